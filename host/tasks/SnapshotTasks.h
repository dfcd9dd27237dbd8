#pragma once

#include "host/tasks/BaseTask.h"
#include "host/tasks/IAsync.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>

namespace QVNS
{

/** The results of the setup-data exchanges with a remote device; called
    directly, once per request, on the protocol thread with the core lock
    held (each call timed as a call into the application). */
class IRemoteDevice_Snapshot_AsyncReturnHandler
{
  public:
    /** One collected chunk: status 129 with the reply's values and data
        (valid during the call), 128 refused, 132 failed, 135 no reply. */
    virtual void OnRemoteDevice_CollectSnapshotData_Return(IAsync* request, uint32_t status, uint8_t replyStatus,
                                                           uint8_t dataType, uint32_t offset, uint32_t nextOffset,
                                                           uint16_t dataLength, bool lastChunk,
                                                           const uint8_t* data) = 0;
    /** A restored chunk: the reply's status and two values; 1 for another
        reply, 28 no reply, 14 failed or cancelled. */
    virtual void OnRemoteDevice_RestoreSnapshotData_Return(IAsync* request, uint32_t result, uint32_t value,
                                                           uint32_t nextOffset) = 0;

  protected:
    virtual ~IRemoteDevice_Snapshot_AsyncReturnHandler() = default;
};

} // namespace QVNS

namespace QVMOXI
{

class CMOXICore;
class CRemoteDevice;

/** What both setup-data tasks share: the asked device (replies are taken
    from it alone), the handler and its timed direct call. */
class CSnapshotTask : public QVG::CBaseTask, public QVNS::IAsync
{
  public:
    static constexpr uint32_t kRetryInterval = 20000;

    uint32_t GetUserData() const noexcept override { return GetUserValue(); }
    /** Only the device asked (maker, model and device number). */
    bool IsReplySource(const QVNS::DeviceID& source) const noexcept override;

  protected:
    CSnapshotTask(uint16_t type, const char* name, CMOXICore& core, const QVNS::DeviceID& device,
                  QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler) noexcept;
    /** Calls the handler once (it is forgotten), timed. */
    template <class Call> void CallHandler(Call call) noexcept;
    /** The handler hears nothing more. */
    void ForgetHandler() noexcept { handler_ = nullptr; }
    /** Registers (no owner, the retry scheme of the flag) and starts; false when no TID is free. */
    bool Enlist(uint32_t userValue) noexcept;

    CMOXICore& core_;
    const QVNS::DeviceID device_;

  private:
    QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler_;
};

/** Asks a device for one chunk of its setup data (SM 112). Type 0x2009. */
class CTaskCollectSnapshotData final : public CSnapshotTask
{
  public:
    /** A started task, or null. Core lock taken. */
    static CTaskCollectSnapshotData* Create(CRemoteDevice& proxy, uint8_t dataType, uint32_t offset,
                                            uint32_t continuation, uint16_t maximumLength,
                                            QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                            uint32_t userValue) noexcept;
    void OnReply(const QVG::CQVMessage_Generic& message) override;

  protected:
    void Send(uint32_t attempt) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskCollectSnapshotData(CMOXICore& core, const QVNS::DeviceID& device,
                             QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler) noexcept;

    uint8_t dataType_ = 0;
    uint32_t offset_ = 0;
    uint32_t continuation_ = 0;
    uint16_t maximumLength_ = 0;
};

/** Sends a device one chunk of setup data to restore (SM 113). Type 0x2003. */
class CTaskRestoreSnapshotData final : public CSnapshotTask
{
  public:
    /** Result codes reported without a fitting reply. */
    static constexpr uint32_t kResultOtherReply = 1;
    static constexpr uint32_t kResultFailed = 14;
    static constexpr uint32_t kResultTimedOut = 28;

    /** A started task, or null: also for a length outside 1 to 1024 (such a
        chunk would go out empty and could be confirmed as restored). Core
        lock taken. */
    static CTaskRestoreSnapshotData* Create(CRemoteDevice& proxy, uint8_t dataType, uint32_t offset,
                                            uint32_t secondValue, uint16_t length, uint8_t lastChunk,
                                            const void* data, QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                            uint32_t userValue) noexcept;
    void OnReply(const QVG::CQVMessage_Generic& message) override;

  protected:
    void Send(uint32_t attempt) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskRestoreSnapshotData(CMOXICore& core, const QVNS::DeviceID& device,
                             QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler) noexcept;

    QVG::CQVContainerMessage container_;
};

} // namespace QVMOXI
