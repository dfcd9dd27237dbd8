#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/MessageCodes.h"

#include <cstdint>
#include <memory>

// The SM messages that act on another device: its outputs' destinations, its
// name and number, recording, setup data (snapshots), signals, service
// keepalives, controller assignment and learn mode.
//
// Offsets are from the message's first byte; every field is little-endian.
// The four setup-data classes carry the transaction head (18 bytes), every
// other class the plain head (6 bytes). Classes that carry a text or a data
// block own a copy of it. Not thread-safe: a message belongs to one thread at
// a time (the container that owns it).

namespace QVG
{

// Codes (family SM).
constexpr uint32_t kCodeSMRemoteDestination = MakeCode(kFamilySM, 81);                        // 0x10002351
constexpr uint32_t kCodeSMRemoteGenericChange = MakeCode(kFamilySM, 82);                      // 0x10002352
constexpr uint32_t kCodeSMBRecordingControl = MakeCode(kFamilySM, 96);                        // 0x10002360
constexpr uint32_t kCodeSMDRecordingControl = MakeCode(kFamilySM, 97);                        // 0x10002361
constexpr uint32_t kCodeSMDCollectSetupDataRequest = MakeCode(kFamilySM, 112, kRequestMark);  // 0x10042370
constexpr uint32_t kCodeSMDCollectSetupDataReply = MakeCode(kFamilySM, 112, kReplyMark);      // 0x10022370
constexpr uint32_t kCodeSMDRestoreSetupDataRequest = MakeCode(kFamilySM, 113, kRequestMark);  // 0x10042371
constexpr uint32_t kCodeSMDRestoreSetupDataReply = MakeCode(kFamilySM, 113, kReplyMark);      // 0x10022371
constexpr uint32_t kCodeSMSignalToTarget = MakeCode(kFamilySM, 128);                          // 0x10002380
constexpr uint32_t kCodeSMSignal = MakeCode(kFamilySM, 129);                                  // 0x10002381
constexpr uint32_t kCodeSMBinarySignalToTarget = MakeCode(kFamilySM, 130);                    // 0x10002382
constexpr uint32_t kCodeSMBinarySignal = MakeCode(kFamilySM, 131);                            // 0x10002383
constexpr uint32_t kCodeSMServiceDevice = MakeCode(kFamilySM, 144);                           // 0x10002390
constexpr uint32_t kCodeSMDAssignController = MakeCode(kFamilySM, 145);                       // 0x10002391
constexpr uint32_t kCodeSMLearn = MakeCode(kFamilySM, 146);                                   // 0x10002392

/** Changes the destinations or recording destinations of a device's outputs
    (35 bytes): head; operation (16) at 6; object ID (16, an output or
    controller, 0xFFFF all) at 8; endpoint A at 10; endpoint B at 22; at 34 a
    flag byte carrying A's disabled flag in bit 0 and B's in bit 1. */
class CQVMessage_SM_Remote_Destination : public CQVMessage_Generic
{
public:
    // Operations as the senders use them (the receiver's meaning is its own).
    static constexpr uint16_t kDropAllDestinations = 5;
    static constexpr uint16_t kDropAllDestinationsWithSubDevices = 6;
    static constexpr uint16_t kDropDestinations = 0x104;
    static constexpr uint16_t kAddDestination = 0x301;
    static constexpr uint16_t kReplaceDestination = 0x702;
    static constexpr uint16_t kRemoveDestination = 0x303;
    static constexpr uint16_t kDropAllRecordingDestinations = 133;
    static constexpr uint16_t kDropAllRecordingDestinationsWithSubDevices = 134;
    static constexpr uint16_t kDropRecordingDestinations = 0x184;
    static constexpr uint16_t kAddRecordingDestination = 0x381;
    static constexpr uint16_t kReplaceRecordingDestination = 0x782;
    static constexpr uint16_t kRemoveRecordingDestination = 0x383;
    static constexpr uint16_t kInputDisconnects = 0x307;

    static constexpr uint16_t kSize = 35;

    /** For the parser: every field zero. */
    CQVMessage_SM_Remote_Destination() noexcept : CQVMessage_Generic(kCodeSMRemoteDestination) {}
    /** Copies both endpoints with their disabled flags. */
    CQVMessage_SM_Remote_Destination(uint16_t operation, uint16_t objectId, const QVNS::Endpoint& a,
                                     const QVNS::Endpoint& b) noexcept
        : CQVMessage_Generic(kCodeSMRemoteDestination), operation_(operation), objectId_(objectId), a_(a), b_(b) {}

    uint16_t GetOperation() const noexcept { return operation_; }
    uint16_t GetObjectID() const noexcept { return objectId_; }
    /** Endpoint A with its disabled flag as carried by the flag byte. */
    const QVNS::Endpoint& GetEndpointA() const noexcept { return a_; }
    const QVNS::Endpoint& GetEndpointB() const noexcept { return b_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint16_t operation_ = 0;
    uint16_t objectId_ = 0;
    QVNS::Endpoint a_;
    QVNS::Endpoint b_;
};

/** Renames, renumbers or regroups a device (19 + name bytes): head; 16-bit 0
    at 6; new device number (32) at 8; new group mask (32) at 12; the new name
    as a text at 16; then the 8-bit allow-renumber value (255: leave it). */
class CQVMessage_SM_Remote_GenericChange : public CQVMessage_Generic
{
public:
    static constexpr uint8_t kKeepAllowRenumber = 255;
    static constexpr uint16_t kMinimumLength = 18;

    /** For the parser: every field zero, no name. */
    CQVMessage_SM_Remote_GenericChange() noexcept : CQVMessage_Generic(kCodeSMRemoteGenericChange) {}
    /** name: a C string (copied; none, or one too long for a text, gives no name). */
    CQVMessage_SM_Remote_GenericChange(const char* name, uint8_t allowRenumber, uint32_t newDevice,
                                       uint32_t newGroupMask) noexcept;

    const QVNS::UTF8String& GetName() const noexcept { return name_; }
    uint8_t GetAllowRenumber() const noexcept { return allowRenumber_; }
    uint32_t GetNewDeviceNumber() const noexcept { return newDevice_; }
    uint32_t GetNewGroupMask() const noexcept { return newGroupMask_; }

    uint16_t GetSize() const override;
    /** 18: the head, the fixed fields and the name's count; the name and the
        last byte are checked as they are read. */
    uint16_t GetMinimumLength() const override { return kMinimumLength; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    QVNS::UTF8String name_;
    uint32_t newDevice_ = 0;
    uint32_t newGroupMask_ = 0;
    uint8_t allowRenumber_ = 0;
};

/** Starts or stops recording on every device (8 bytes): head; command (16) at 6.
    Sent without destination lists. */
class CQVMessage_SM_B_RecordingControl : public CQVMessage_Generic
{
public:
    static constexpr uint16_t kStart = 1;
    static constexpr uint16_t kStop = 2;
    static constexpr uint16_t kSize = 8;

    CQVMessage_SM_B_RecordingControl() noexcept : CQVMessage_Generic(kCodeSMBRecordingControl) {}
    explicit CQVMessage_SM_B_RecordingControl(uint16_t command) noexcept
        : CQVMessage_Generic(kCodeSMBRecordingControl), command_(command) {}

    uint16_t GetCommand() const noexcept { return command_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint16_t command_ = 0;
};

/** Starts or stops recording on one device or one of its endpoints (10 bytes):
    head; command (16) at 6; endpoint ID (16) at 8, used by 5 and 6. */
class CQVMessage_SM_D_RecordingControl : public CQVMessage_Generic
{
public:
    static constexpr uint16_t kStartDevice = 1;
    static constexpr uint16_t kStopDevice = 2;
    static constexpr uint16_t kStartEndpoint = 5;
    static constexpr uint16_t kStopEndpoint = 6;
    static constexpr uint16_t kSize = 10;

    CQVMessage_SM_D_RecordingControl() noexcept : CQVMessage_Generic(kCodeSMDRecordingControl) {}
    CQVMessage_SM_D_RecordingControl(uint16_t command, uint16_t endpointId) noexcept
        : CQVMessage_Generic(kCodeSMDRecordingControl), command_(command), endpointId_(endpointId) {}

    uint16_t GetCommand() const noexcept { return command_; }
    uint16_t GetEndpointID() const noexcept { return endpointId_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint16_t command_ = 0;
    uint16_t endpointId_ = 0;
};

/** Asks a device for one chunk of its setup data (30 bytes): transaction head;
    data type (8) at 18 (1: the device's built-in setup data); 8-bit 0 at 19;
    offset of the wanted chunk (32) at 20; continuation (32) at 24 (0 for the
    first chunk, which makes the device collect anew); maximum chunk length
    (16) at 28. */
class CQVMessage_SM_D_CollectSetupDataRequest : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint8_t kBuiltInSetupData = 1;
    static constexpr uint16_t kSize = 30;

    CQVMessage_SM_D_CollectSetupDataRequest() noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDCollectSetupDataRequest) {}
    CQVMessage_SM_D_CollectSetupDataRequest(uint16_t transactionId, const QVNS::DeviceID& requester, uint8_t dataType,
                                            uint32_t offset, uint32_t continuation, uint16_t maximumLength) noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDCollectSetupDataRequest, transactionId, requester),
          offset_(offset), continuation_(continuation), maximumLength_(maximumLength), dataType_(dataType) {}

    uint8_t GetDataType() const noexcept { return dataType_; }
    uint32_t GetOffset() const noexcept { return offset_; }
    uint32_t GetContinuation() const noexcept { return continuation_; }
    uint16_t GetMaximumLength() const noexcept { return maximumLength_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint32_t offset_ = 0;
    uint32_t continuation_ = 0;
    uint16_t maximumLength_ = 0;
    uint8_t dataType_ = 0;
};

/** One chunk of a device's setup data (32 + n bytes): transaction head; result
    (8) at 18 (0 done, else refused); status (8) at 19 (64 when data follows);
    data type (8) at 20; last-chunk flag (8) at 21; data length n (16) at 22;
    offset of this chunk (32) at 24; offset of the next chunk (32) at 28; the n
    data bytes at 32 (owned). */
class CQVMessage_SM_D_CollectSetupDataReply : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint8_t kResultDone = 0;
    static constexpr uint8_t kResultRefused = 1;
    static constexpr uint8_t kStatusDataFollows = 64;
    static constexpr uint16_t kFixedSize = 32;
    /** The most data bytes the 16-bit length field and the 16-bit message size both hold. */
    static constexpr uint32_t kMaxDataLength = 0xFFFFu - kFixedSize;

    /** For the parser: result 1 (refused), everything else 0, no data. */
    CQVMessage_SM_D_CollectSetupDataReply() noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDCollectSetupDataReply) {}
    /** A refused reply (result 1, no data) to transaction transactionId of requester. */
    CQVMessage_SM_D_CollectSetupDataReply(uint16_t transactionId, const QVNS::DeviceID& requester) noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDCollectSetupDataReply, transactionId, requester) {}

    /** Sets every field and replaces the data by a copy of n bytes (none for
        n = 0). False, and the message left without data (length 0) but with the
        other fields set, when n exceeds kMaxDataLength, when bytes is missing
        for n > 0 or when the copy cannot be allocated. */
    bool SetData(uint8_t result, uint8_t status, uint8_t dataType, uint32_t offset, uint32_t nextOffset, uint32_t n,
                 uint8_t lastChunk, const void* bytes) noexcept;

    uint8_t GetResult() const noexcept { return result_; }
    uint8_t GetStatus() const noexcept { return status_; }
    uint8_t GetDataType() const noexcept { return dataType_; }
    uint8_t GetLastChunk() const noexcept { return lastChunk_; }
    uint32_t GetOffset() const noexcept { return offset_; }
    uint32_t GetNextOffset() const noexcept { return nextOffset_; }
    uint16_t GetDataLength() const noexcept { return dataLength_; }
    /** The data (owned by the message), or none when the length is 0. */
    const uint8_t* GetData() const noexcept { return data_.get(); }

    uint16_t GetSize() const override { return ClampSize(kFixedSize + uint32_t{dataLength_}); }
    uint16_t GetMinimumLength() const override { return kFixedSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t offset_ = 0;
    uint32_t nextOffset_ = 0;
    uint16_t dataLength_ = 0;
    uint8_t result_ = kResultRefused;
    uint8_t status_ = 0;
    uint8_t dataType_ = 0;
    uint8_t lastChunk_ = 0;
};

/** One chunk of setup data for a device to restore (30 + n bytes): transaction
    head; data length n (16) at 18; offset (32) at 20; a second value (32) at
    24, passed through to the restoring side; data type (8) at 28; last-chunk
    flag (8) at 29; the n data bytes at 30 (owned). */
class CQVMessage_SM_D_RestoreSetupDataRequest : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint16_t kFixedSize = 30;
    /** The longest chunk SetData attaches. */
    static constexpr uint32_t kMaxDataLength = 1024;

    CQVMessage_SM_D_RestoreSetupDataRequest() noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDRestoreSetupDataRequest) {}
    /** A request without data; SetData fills it. */
    CQVMessage_SM_D_RestoreSetupDataRequest(uint16_t transactionId, const QVNS::DeviceID& requester) noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDRestoreSetupDataRequest, transactionId, requester) {}

    /** Sets the fields and replaces the data. A copy of the bytes is kept only
        for 1 <= n <= kMaxDataLength; any other length leaves the message without
        data and with data length 0 (30 bytes on the wire), so its size and what
        it writes stay equal. False only when an accepted length could not be
        copied (bytes missing or no memory); the message is then without data. */
    bool SetData(uint8_t dataType, uint32_t offset, uint32_t secondValue, uint32_t n, uint8_t lastChunk,
                 const void* bytes) noexcept;

    uint8_t GetDataType() const noexcept { return dataType_; }
    uint32_t GetOffset() const noexcept { return offset_; }
    uint32_t GetSecondValue() const noexcept { return secondValue_; }
    uint8_t GetLastChunk() const noexcept { return lastChunk_; }
    uint16_t GetDataLength() const noexcept { return dataLength_; }
    /** The data (owned by the message), or none when the length is 0. */
    const uint8_t* GetData() const noexcept { return data_.get(); }

    uint16_t GetSize() const override { return ClampSize(kFixedSize + uint32_t{dataLength_}); }
    uint16_t GetMinimumLength() const override { return kFixedSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t offset_ = 0;
    uint32_t secondValue_ = 0;
    uint16_t dataLength_ = 0;
    uint8_t dataType_ = 0;
    uint8_t lastChunk_ = 0;
};

/** The answer to a restore chunk (29 bytes): transaction head; pad to 4; a
    value copied from the request (32) at 20; the next offset (32) at 24;
    status (8) at 28 (10 until set). */
class CQVMessage_SM_D_RestoreSetupDataReply : public CQVMessage_Generic_Reply_Request
{
public:
    static constexpr uint8_t kStatusUnset = 10;
    static constexpr uint16_t kSize = 29;

    /** For the parser: status 10, values 0. */
    CQVMessage_SM_D_RestoreSetupDataReply() noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDRestoreSetupDataReply) {}
    /** Status 10, values 0; the answering process sets them. */
    CQVMessage_SM_D_RestoreSetupDataReply(uint16_t transactionId, const QVNS::DeviceID& requester) noexcept
        : CQVMessage_Generic_Reply_Request(kCodeSMDRestoreSetupDataReply, transactionId, requester) {}

    uint8_t GetStatus() const noexcept { return status_; }
    void SetStatus(uint8_t status) noexcept { status_ = status; }
    /** The value copied from the request. */
    uint32_t GetValue() const noexcept { return value_; }
    void SetValue(uint32_t value) noexcept { value_ = value; }
    uint32_t GetNextOffset() const noexcept { return nextOffset_; }
    void SetNextOffset(uint32_t nextOffset) noexcept { nextOffset_ = nextOffset; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint32_t value_ = 0;
    uint32_t nextOffset_ = 0;
    uint8_t status_ = kStatusUnset;
};

/** A system signal (30 + text bytes), number 128 to a target, 129 without:
    head; signal code (16) at 6; four values (16 each) at 8, 10, 12, 14; the
    endpoint the signal carries at 16 (its disabled flag is not sent); the data
    text at 28. */
class CQVMessage_SM_Signal : public CQVMessage_Generic
{
public:
    static constexpr size_t kValueCount = 4;
    static constexpr uint16_t kMinimumLength = 28;

    /** For the parser: code 0x10002380, every field zero, no text; the parser keeps the code received. */
    CQVMessage_SM_Signal() noexcept : CQVMessage_Generic(kCodeSMSignalToTarget) {}
    /** Code 0x10002380 when toTarget, else 0x10002381; text: a C string (copied;
        none gives an empty text). */
    CQVMessage_SM_Signal(bool toTarget, uint16_t signalCode, uint16_t value1, uint16_t value2, uint16_t value3,
                         uint16_t value4, const char* text, const QVNS::Endpoint& endpoint) noexcept;

    /** True for number 128 (to a target). */
    bool IsToTarget() const noexcept { return GetNumber() == GetCodeNumber(kCodeSMSignalToTarget); }
    uint16_t GetSignalCode() const noexcept { return signalCode_; }
    /** Value index 0 to 3; 0 for any other index. */
    uint16_t GetValue(size_t index) const noexcept { return index < kValueCount ? values_[index] : uint16_t{0}; }
    /** The endpoint the signal carries (disabled flag clear when received). */
    const QVNS::Endpoint& GetEndpoint() const noexcept { return endpoint_; }
    const QVNS::UTF8String& GetText() const noexcept { return text_; }

    uint16_t GetSize() const override;
    uint16_t GetMinimumLength() const override { return kMinimumLength; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    QVNS::UTF8String text_;
    QVNS::Endpoint endpoint_;
    uint16_t values_[kValueCount] = {0, 0, 0, 0};
    uint16_t signalCode_ = 0;
};

/** A binary system signal (10 + n bytes), number 130 to a target, 131 without:
    head; signal code (16) at 6; data length n (16) at 8; n data bytes at 10 (owned). */
class CQVMessage_SM_BinarySignal : public CQVMessage_Generic
{
public:
    static constexpr uint16_t kFixedSize = 10;
    /** The most data bytes the 16-bit message size holds. */
    static constexpr uint32_t kMaxDataLength = 0xFFFFu - kFixedSize;

    /** For the parser: code 0x10002382, no data; the parser keeps the code received. */
    CQVMessage_SM_BinarySignal() noexcept : CQVMessage_Generic(kCodeSMBinarySignalToTarget) {}
    /** Code 0x10002382 when toTarget, else 0x10002383, with a copy of n bytes.
        The body stays empty (length 0) when the copy cannot be had: no memory,
        no bytes, or n above kMaxDataLength. */
    CQVMessage_SM_BinarySignal(bool toTarget, uint16_t signalCode, const void* bytes, uint32_t n) noexcept;

    /** True for number 130 (to a target). */
    bool IsToTarget() const noexcept { return GetNumber() == GetCodeNumber(kCodeSMBinarySignalToTarget); }
    uint16_t GetSignalCode() const noexcept { return signalCode_; }
    uint16_t GetDataLength() const noexcept { return dataLength_; }
    /** The data (owned by the message), or none when the length is 0. */
    const uint8_t* GetData() const noexcept { return data_.get(); }

    uint16_t GetSize() const override { return ClampSize(kFixedSize + uint32_t{dataLength_}); }
    uint16_t GetMinimumLength() const override { return kFixedSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    std::unique_ptr<uint8_t[]> data_;
    uint16_t signalCode_ = 0;
    uint16_t dataLength_ = 0;
};

/** A service keepalive (8 bytes): head; service kind (16) at 6 (1 from a
    device's periodic step, 2 from the remote-device collection). */
class CQVMessage_SM_ServiceDevice : public CQVMessage_Generic
{
public:
    static constexpr uint16_t kKindDeviceStep = 1;
    static constexpr uint16_t kKindCollectionKeepalive = 2;
    static constexpr uint16_t kSize = 8;

    CQVMessage_SM_ServiceDevice() noexcept : CQVMessage_Generic(kCodeSMServiceDevice) {}
    explicit CQVMessage_SM_ServiceDevice(uint16_t kind) noexcept : CQVMessage_Generic(kCodeSMServiceDevice), kind_(kind) {}

    uint16_t GetKind() const noexcept { return kind_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint16_t kind_ = 0;
};

/** Assigns or unassigns a device's controllers (38 bytes): head; operation
    (16) at 6; controller ID (16) at 8; the ControllerInfo (28 bytes, F4 moved
    behind F7) at 10. */
class CQVMessage_SM_D_AssignController : public CQVMessage_Generic
{
public:
    static constexpr uint16_t kAssign = 0;
    static constexpr uint16_t kUnassign = 1;
    static constexpr uint16_t kUnassignAll = 2;
    static constexpr uint16_t kUnassignAllWithFlag = 3;
    static constexpr uint16_t kSize = 38;

    CQVMessage_SM_D_AssignController() noexcept : CQVMessage_Generic(kCodeSMDAssignController) {}
    CQVMessage_SM_D_AssignController(uint16_t operation, uint16_t controllerId, const QVNS::ControllerInfo& info) noexcept
        : CQVMessage_Generic(kCodeSMDAssignController), info_(info), operation_(operation), controllerId_(controllerId) {}

    uint16_t GetOperation() const noexcept { return operation_; }
    uint16_t GetControllerID() const noexcept { return controllerId_; }
    /** The record (its target's disabled flag is not carried). */
    const QVNS::ControllerInfo& GetControllerInfo() const noexcept { return info_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    QVNS::ControllerInfo info_;
    uint16_t operation_ = 0;
    uint16_t controllerId_ = 0;
};

/** Puts a controller into learn mode or stops it (10 bytes): head; mode (16)
    at 6 (0 stops, non-zero starts); controller ID (16) at 8. */
class CQVMessage_SM_Learn : public CQVMessage_Generic
{
public:
    static constexpr uint16_t kSize = 10;

    CQVMessage_SM_Learn() noexcept : CQVMessage_Generic(kCodeSMLearn) {}
    CQVMessage_SM_Learn(uint16_t mode, uint16_t controllerId) noexcept
        : CQVMessage_Generic(kCodeSMLearn), mode_(mode), controllerId_(controllerId) {}

    uint16_t GetMode() const noexcept { return mode_; }
    uint16_t GetControllerID() const noexcept { return controllerId_; }

    uint16_t GetSize() const override { return kSize; }
    uint16_t GetMinimumLength() const override { return kSize; }

protected:
    bool WriteTo(ByteWriter& writer) const override;
    bool ReadFrom(ByteReader& reader) override;

private:
    uint16_t mode_ = 0;
    uint16_t controllerId_ = 0;
};

} // namespace QVG
