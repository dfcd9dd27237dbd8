#pragma once

#include "host/devices/ParameterAnswers.h"
#include "host/tasks/BaseTaskProcess.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{
class BaseBinaryData;
}

namespace QVG
{
class CQVMessage_SM_D_CollectSetupDataReply;
class CQVMessage_SM_D_CollectSetupDataRequest;
class CQVMessage_SM_D_RestoreSetupDataReply;
class CQVMessage_SM_D_RestoreSetupDataRequest;
class CQVContainerMessage;
class CQVMessage_Generic;
class CQVMessage_SM_GetDeviceInfoReply;
class CQVMessage_SM_GetDeviceInfoRequest;
} // namespace QVG

namespace QVMOXI
{

class CBaseLocalDevice;

/** A peer's request (message of container) to device: starts the process
    that answers it. Core lock, protocol thread. */
void StartAnsweringProcess(CBaseLocalDevice& device, const QVG::CQVContainerMessage& container,
                           QVG::CQVMessage_Generic& message) noexcept;

/** Answers one device-information request to a local device of this host.
    Created with the request, it prepares its reply (the request's TID, the
    asker as destination, the device as source), lets the device answer by
    info code and sends the reply when the answer is complete. An answer
    still pending when the retry interval (2000 ms, with the core's
    device-information retry flag) or the 60-second guard passes goes out
    with what it holds. Owned by the task manager; core lock, protocol
    thread. */
class CTaskProcessSMGetDeviceInfo final : public CBaseTaskProcess, public IParameterAnswer
{
  public:
    static constexpr uint32_t kRetryInterval = 2000;

    /** Result codes of the answer operations. */
    static constexpr uint16_t kAnswered = 0;
    static constexpr uint16_t kReplyFull = 8;
    static constexpr uint16_t kNotServed = 10;
    static constexpr uint16_t kNothingFits = 22;

    /** Creates and registers the process for request from asker to device,
        then answers it (sent at once when complete). Null when the process
        cannot be made or registered (logged; nothing is sent). Core lock. */
    static CTaskProcessSMGetDeviceInfo* CreateAndAnswer(CBaseLocalDevice& device,
                                                        const QVG::CQVMessage_SM_GetDeviceInfoRequest& request,
                                                        const QVNS::DeviceID& asker,
                                                        QVG::CTaskManager& manager) noexcept;

    uint16_t GetInfoCode() const noexcept { return infoCode_; }

    // Answer operations: each returns kAnswered, or kNotServed when this
    // process's info code is not one it serves. Core lock.

    /** A text property (kind 22); sent. */
    uint16_t AnswerPropertyString(uint16_t code, const QVNS::UTF8String& text) noexcept;
    /** A numeric property (kind 23: high word, low word); sent. */
    uint16_t AnswerPropertyNumeric(uint16_t code, int64_t value) noexcept;
    /** One chunk of a binary property from offset (kind 37): as many bytes
        as the reply's 1024 bytes leave; sent. kNothingFits (reply sent with
        an empty chunk) when no byte is left from the offset. */
    uint16_t AnswerPropertyBinary(uint16_t code, const QVNS::BaseBinaryData& data, uint32_t offset) noexcept;
    /** A selector value text: one item (2359, kind 31, sent) or one item of
        a list (2368, kind 34: sent when last, or kReplyFull, sent with the
        items so far, when the item no longer fits). */
    uint16_t AnswerInfo2359(uint16_t listNumber, uint16_t index, uint16_t value, const QVNS::UTF8String& text,
                            bool last) noexcept;
    /** An index-list item: one (828, kind 33) or one of a list (831, kind
        35), sent as AnswerInfo2359 sends. */
    uint16_t AnswerInfo828(uint16_t listNumber, uint16_t position, const QVNS::UTF8String& text, bool last) noexcept;

    // IParameterAnswer: the parameter descriptions (4401, 4413, 8244, 12594,
    // 12595), the path (8259) and a modifier's data type (9014); each sent.
    uint16_t AnswerParameterInfo(const QVNS::SectionID& section, const QVNS::ParameterID& reference,
                                 const QVNS::UTF8String& name, uint16_t word1, uint16_t word2, uint16_t word3,
                                 uint16_t word4) noexcept override;
    uint16_t AnswerParameterInfo2(const QVNS::SectionID& section, const QVNS::ParameterID& reference,
                                  const QVNS::UTF8String& name, uint16_t word1, uint16_t word2, uint16_t word6,
                                  uint16_t word3, uint16_t word4, uint16_t word5) noexcept override;
    uint16_t AnswerParameterInfo3(const QVNS::SectionID& section, const QVNS::ParameterID& reference,
                                  const QVNS::UTF8String& name, uint16_t word1, uint16_t word2,
                                  const QVNS::UTF8String& text2, const QVNS::UTF8String& text3,
                                  const QVNS::UTF8String& text4, uint16_t word3, uint16_t word4, uint16_t word5,
                                  uint16_t word6) noexcept override;
    uint16_t AnswerParameterPath(const QVNS::ParameterID& reference, const QVNS::UTF8String& path) noexcept override;
    uint16_t AnswerPerfMsgInfo(const QVNS::ParameterID& reference, const QVNS::Value& a, const QVNS::Value& b,
                               const QVNS::Value& c) noexcept override;

  protected:
    /** The time-out answer: the reply with whatever it holds. */
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskProcessSMGetDeviceInfo() noexcept;
    /** Answers by info code; true when the reply is complete. */
    bool Answer(CBaseLocalDevice& device) noexcept;
    bool AnswerDeviceInformation(CBaseLocalDevice& device) noexcept;
    bool AnswerProperty(CBaseLocalDevice& device, uint32_t mode, uint32_t offset) noexcept;
    bool AnswerObject(CBaseLocalDevice& device) noexcept;
    bool AnswerListItems(CBaseLocalDevice& device, bool selector, bool several) noexcept;
    /** The parameter questions; true (the reply complete, possibly empty). */
    bool AnswerParameter(CBaseLocalDevice& device) noexcept;
    bool IsParameterInfoCode() const noexcept;
    /** Sends the reply unless already done; kAnswered. */
    uint16_t Complete() noexcept;
    /** A list-form item was stored (or refused when stored is false): sends
        when last or refused; the answer's code. */
    uint16_t CompleteListItem(bool stored, bool last) noexcept;

    QVG::CQVMessage_SM_GetDeviceInfoReply* reply_ = nullptr; // inside the reply container
    uint32_t infoCode_ = 0;
    uint16_t arguments_[4] = {};
    QVNS::SectionID section_;
    QVNS::ParameterID parameter_;
    uint32_t offset_ = 0;
    bool listStarted_ = false;
};

/** Answers one setup-data collect request: the device (and through it the
    application) supplies the chunk with the request's TID as key; the reply
    goes out when it does, refused (result 1) when the device does not take
    the request, timed out (result 2) when nobody answers in time. Owned by
    the task manager; core lock. */
class CTaskProcessSMCollectSnapshotData final : public CBaseTaskProcess
{
  public:
    /** The largest chunk a reply carries. */
    static constexpr uint32_t kChunkLimit = 1024;

    /** Creates, registers and hands the request to device; null when the
        process cannot be made (logged, nothing sent). Core lock. */
    static CTaskProcessSMCollectSnapshotData* Create(CBaseLocalDevice& device, const QVNS::DeviceID& asker,
                                                     const QVG::CQVMessage_SM_D_CollectSetupDataRequest& request,
                                                     QVG::CTaskManager& manager) noexcept;
    /** Sends the chunk (result 0, status, next offset, length bytes, last
        flag) and is done: 0; 23, nothing sent and still pending, when the
        chunk is longer than the request's limit. Core lock. */
    uint16_t SendReply(uint8_t status, uint32_t nextOffset, uint32_t length, bool last,
                       const uint8_t* data) noexcept;
    uint32_t GetChunkLimit() const noexcept { return chunkLimit_; }

  protected:
    /** The time-out answer: result 2, last flag, no data. */
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskProcessSMCollectSnapshotData() noexcept;

    QVG::CQVMessage_SM_D_CollectSetupDataReply* reply_ = nullptr; // inside the reply container
    uint8_t dataType_ = 0;
    uint32_t offset_ = 0;
    uint32_t chunkLimit_ = kChunkLimit;
};

/** Answers one setup-data restore chunk: the device takes the data with
    the request's TID as key and answers later; refused gives status 7, a
    time-out status 28. Owned by the task manager; core lock. */
class CTaskProcessSMRestoreSnapshotData final : public CBaseTaskProcess
{
  public:
    /** Creates, registers and hands the chunk to device; null when the
        process cannot be made (logged, nothing sent). Core lock. */
    static CTaskProcessSMRestoreSnapshotData* Create(CBaseLocalDevice& device, const QVNS::DeviceID& asker,
                                                     const QVG::CQVMessage_SM_D_RestoreSetupDataRequest& request,
                                                     QVG::CTaskManager& manager) noexcept;
    /** Sends status, the request's offset and nextOffset, and is done. Core lock. */
    void SendReply(uint8_t status, uint32_t nextOffset) noexcept;

  protected:
    /** The time-out answer: status 28, values 0. */
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskProcessSMRestoreSnapshotData() noexcept;
    void Fill(uint8_t status, uint32_t value, uint32_t nextOffset) noexcept;

    QVG::CQVMessage_SM_D_RestoreSetupDataReply* reply_ = nullptr; // inside the reply container
    uint32_t offset_ = 0;
};

/** The application's answers to a pending setup-data request of device,
    found by its key (the process's TID): a collect chunk, a restore reply,
    or the prepared reply as it stands. 9 when no such request is pending;
    else the process's result. Core lock. */
uint16_t SendCollectSetupDataChunk(CBaseLocalDevice& device, uint16_t key, uint16_t status, uint32_t nextOffset,
                                   uint32_t length, bool last, const uint8_t* bytes) noexcept;
uint16_t SendRestoreSetupDataReply(CBaseLocalDevice& device, uint16_t key, uint16_t status,
                                   uint32_t nextOffset) noexcept;
uint16_t CompleteSetupDataRequest(CBaseLocalDevice& device, uint16_t key) noexcept;

} // namespace QVMOXI
