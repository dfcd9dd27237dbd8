#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/NotificationManager_MOXI_RemoteDevice_Find.h"
#include "host/tasks/BaseTask.h"
#include "host/tasks/IAsync.h"
#include "host/tasks/IDeviceEnumerationContext.h"
#include "net/wire/DeviceSearchRecords.h"

#include <cstdint>

namespace QVG
{

class CQVMessage_SM_DeviceFoundReply;

/** The find-first request of the device enumeration: the values it carries
    and how it is sent. Resends carry the attempt number. Core lock. */
class CTaskFindFirstDevice : public CBaseTask
{
  public:
    /** The values of the request, in wire order of the record. */
    struct Request
    {
        QVNS::DeviceID source;   ///< the host's own device
        bool withMachineName = false; ///< option bit 0
        bool withName = false;        ///< option bit 1
        QVNS::DeviceID start;    ///< the device after which the enumeration starts (null: the beginning)
        uint32_t masks[6] = {};  ///< (required, excluded) over aggregate, aggregate-input, aggregate-output flags
        uint32_t groupMask = 0;
        uint16_t identity[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}; ///< maker, model and two more; 0xFFFF any
    };

    CTaskFindFirstDevice() noexcept : CBaseTask(TaskType::kFindFirstDevice, "CTaskFindFirstDevice") {}

    const Request& GetRequest() const noexcept { return request_; }
    void SetRequest(const Request& request) noexcept { request_ = request; }
    /** The enumeration record the request carries. */
    DeviceEnumerationRecord MakeRecord() const noexcept { return MakeRecord(request_); }
    /** The enumeration record of request. */
    static DeviceEnumerationRecord MakeRecord(const Request& request) noexcept;

    /** An enumeration reply (20) goes to OnDeviceFound, any other to
        OnSearchEnd; the task is done with its first reply. */
    void OnReply(const CQVMessage_Generic& message) override;

  protected:
    void Send(uint32_t attempt) override;
    virtual void OnDeviceFound(const CQVMessage_Generic& reply) = 0;
    virtual void OnSearchEnd(const CQVMessage_Generic& reply) = 0;

  private:
    Request request_;
};

/** Find-next (direction 1) or find-previous (0) from an enumeration record
    that a reply handed back. Core lock. */
class CTaskFindForeignDevice : public CBaseTask
{
  public:
    static constexpr uint8_t kDirectionNext = 1;
    static constexpr uint8_t kDirectionPrevious = 0;

    CTaskFindForeignDevice() noexcept : CBaseTask(TaskType::kFindForeignDevice, "CTaskFindForeignDevice") {}

    void SetRequest(const QVNS::DeviceID& source, uint8_t direction, const DeviceEnumerationRecord& record) noexcept
    {
        source_ = source;
        direction_ = direction;
        record_ = record;
    }
    uint8_t GetDirection() const noexcept { return direction_; }
    const DeviceEnumerationRecord& GetRecord() const noexcept { return record_; }

    /** As the find-first task's. */
    void OnReply(const CQVMessage_Generic& message) override;

  protected:
    void Send(uint32_t attempt) override;
    virtual void OnDeviceFound(const CQVMessage_Generic& reply) = 0;
    virtual void OnSearchEnd(const CQVMessage_Generic& reply) = 0;

  private:
    QVNS::DeviceID source_;
    uint8_t direction_ = kDirectionNext;
    DeviceEnumerationRecord record_;
};

} // namespace QVG

namespace QVMOXI
{

class CMOXICore;

/** Where a device search stopped, handed to the application with a found
    device: an enumeration record, or (filtered flag set) a search filter
    whose position is the found device. Registered at release level 70; the
    application releases it. Its fields are set before it is handed out and
    never change afterwards. */
class CDeviceEnumerationContext : public CMOXIObject, public QVNS::IDeviceEnumerationContext
{
  public:
    static constexpr uint16_t kObjectType = 0x8002;
    static constexpr uint32_t kReleaseLevel = 70;

    /** An enumeration context of core (filtered flag clear). */
    explicit CDeviceEnumerationContext(CMOXICore& core) noexcept;

    /** A registered context holding record, or one holding filter; one
        reference for the caller; null when it could not be made or
        registered (nothing left). Core lock. */
    static CDeviceEnumerationContext* Create(CMOXICore& core, const QVG::DeviceEnumerationRecord& record) noexcept;
    static CDeviceEnumerationContext* Create(CMOXICore& core, const QVG::DeviceSearchFilter& filter) noexcept;

    bool IsFiltered() const noexcept { return filtered_; }
    const QVG::DeviceEnumerationRecord& GetRecord() const noexcept { return record_; }
    const QVG::DeviceSearchFilter& GetFilter() const noexcept { return filter_; }

  protected:
    void Cleanup() override {}

  private:
    static CDeviceEnumerationContext* Admit(CDeviceEnumerationContext* context) noexcept;

    bool filtered_ = false;
    QVG::DeviceEnumerationRecord record_;
    QVG::DeviceSearchFilter filter_;
};

/** What the three search tasks share: the application's handle, the return
    manager with its handler, and the step that turns a found device into a
    proxy, a context and one result. Core lock. */
class SearchReturn
{
  public:
    SearchReturn(CMOXICore& core) noexcept;

    /** Attaches the application's handler; false when it cannot be. */
    bool Attach(QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler) noexcept;
    /** Posts one result (queued or at once) unless the handler was detached,
        then detaches it: a search reports once. */
    void Report(QVG::IAsyncTask* task, bool queue, uint32_t status, QVNS::IRemoteDevice* device,
                QVNS::IDeviceEnumerationContext* context) noexcept;
    /** OnFinish's result: 135 when timed out, else 132. */
    void ReportFinish(QVG::IAsyncTask* task, bool queue, bool timedOut) noexcept;
    /** The found device's proxy (found or created, filled from reply;
        declared when markDeclared) and the context made by makeContext;
        the result status (found) when both exist, else 132. Every reference
        taken here is released before it returns. */
    template <class MakeContext>
    void ReportFound(QVG::IAsyncTask* task, const QVG::CQVMessage_SM_DeviceFoundReply& reply,
                     const QVG::CTransportAddress& address, bool markDeclared, uint32_t found,
                     MakeContext makeContext) noexcept;

    CMOXICore& GetCore() const noexcept { return core_; }

  private:
    CMOXICore& core_;
    NotificationManager_MOXI_RemoteDevice_Find returns_;
};

/** An enumeration search task (on Search: find first or find foreign)
    that answers the application: a found device becomes a proxy (declared
    when markDeclared) and an enumeration context, the end a 128. */
template <class Search, bool markDeclared> class EnumerationSearch : public Search, public QVNS::IAsync
{
  public:
    explicit EnumerationSearch(CMOXICore& core) noexcept : return_(core) {}
    uint32_t GetUserData() const noexcept override { return this->GetUserValue(); }
    SearchReturn& GetReturn() noexcept { return return_; }

  protected:
    void OnDeviceFound(const QVG::CQVMessage_Generic& reply) override;
    void OnSearchEnd(const QVG::CQVMessage_Generic& reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    SearchReturn return_;
    bool resentStatuses_ = false; // would select 133 and 134; nothing sets it
};

/** The find-first task that answers the application; it declares the proxy. */
class CTaskMOXIFindFirstDevice final : public EnumerationSearch<QVG::CTaskFindFirstDevice, true>
{
  public:
    using EnumerationSearch::EnumerationSearch;
};

/** The find-next / find-previous task that answers the application. */
class CTaskMOXIFindForeignDevice final : public EnumerationSearch<QVG::CTaskFindForeignDevice, false>
{
  public:
    using EnumerationSearch::EnumerationSearch;
};

/** The filtered device search: kind 0 from the start, 1 onwards, 2
    backwards from the filter's position. Reports 133 / 134 when it was
    answered only after a resend. */
class CTaskFilteredDeviceSearch final : public QVG::CBaseTask, public QVNS::IAsync
{
  public:
    static constexpr uint32_t kKindFirst = 0;
    static constexpr uint32_t kKindNext = 1;
    static constexpr uint32_t kKindPrevious = 2;

    CTaskFilteredDeviceSearch(CMOXICore& core, const QVG::DeviceSearchFilter& filter, uint32_t kind) noexcept;
    uint32_t GetUserData() const noexcept override { return GetUserValue(); }
    const QVG::DeviceSearchFilter& GetFilter() const noexcept { return filter_; }
    uint32_t GetKind() const noexcept { return kind_; }
    SearchReturn& GetReturn() noexcept { return return_; }

    void OnReply(const QVG::CQVMessage_Generic& message) override;

  protected:
    void Send(uint32_t attempt) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    SearchReturn return_;
    QVG::DeviceSearchFilter filter_;
    uint32_t kind_;
    bool resent_ = false;
};

/** Retry scheme of the enumeration searches and of the filtered search. */
constexpr uint32_t kEnumerationRetryInterval = 2000;
constexpr uint32_t kEnumerationResendLimit = 4;
constexpr uint32_t kFilteredRetryInterval = 500;
constexpr uint32_t kFilteredResendLimit = 10;

// Creation functions: each builds, attaches the handler and registers the
// task (no owner, no destination); null when the handler cannot be attached
// or no TID is free. The caller starts it (StartNow). Core lock.

/** The values of a find-first request (group mask the core's). */
QVG::CTaskFindFirstDevice::Request MakeFindFirstRequest(CMOXICore& core, const QVNS::DeviceID& source,
                                                        const QVNS::DeviceID& start, uint16_t options,
                                                        const uint32_t (&masks)[6], const uint16_t* identity) noexcept;
/** Find first; options bit 0 asks for the machine name, bit 1 for the name.
    identity: maker, model and two more words (0xFFFF any), or null for any. */
CTaskMOXIFindFirstDevice* CreateFindFirst(CMOXICore& core, const QVNS::DeviceID& source, const QVNS::DeviceID& start,
                                          uint16_t options, const uint32_t (&masks)[6], const uint16_t* identity,
                                          QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                          uint32_t userValue) noexcept;
/** Find next (direction 1) or previous (0) from record. */
CTaskMOXIFindForeignDevice* CreateFindForeign(CMOXICore& core, const QVNS::DeviceID& source, uint8_t direction,
                                              const QVG::DeviceEnumerationRecord& record,
                                              QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                              uint32_t userValue) noexcept;
/** A filtered search of kind; kind 0 takes the application's filter with
    mode bit 15 set and the core's group mask as its value, kinds 1 and 2 a
    context's filter unchanged. */
CTaskFilteredDeviceSearch* CreateFilteredSearch(CMOXICore& core, const QVG::DeviceSearchFilter& filter, uint32_t kind,
                                                QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                uint32_t userValue) noexcept;

} // namespace QVMOXI
