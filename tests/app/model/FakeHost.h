/*
 * Stands in for the host, its local device and remote recorders, so that a test decides when and
 * how each request is answered. The model's asynchronous calls become FakeRequest records in
 * FakeHost; the test picks one with Pending or Count and passes it to an Answer method, which
 * calls the stored handler under the core lock. Answering does not take a request out of Pending:
 * only its cancelled flag does, set by CancelAsync or by the test. Records are kept until the host
 * is destroyed, so pointers to them stay valid after an answer or a cancel.
 */
#pragma once

#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/ILists.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "tests/app/model/HostStubs.h"
#include "tests/host/core/NotificationTestSupport.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace modeltest
{

// Declared early because a FakeRequest points to its device, while the device class itself needs
// FakeHost.
class FakeRemoteDevice;

/** One of the model's outputs: its creation, handlers and destinations. */
class FakeOutput : public StubOutput
{
  public:
    FakeOutput(uint16_t outputId, std::string outputName, uint32_t typeWord)
        : id(outputId), name(std::move(outputName)), type(typeWord)
    {
    }
    QVNS::IBaseOutput* GetBaseOutput() noexcept override { return this; }
    uint16_t GetID() noexcept override { return id; }
    void SetSnapshotExcluded(bool excluded) noexcept override { snapshotExcluded = excluded; }
    void AddNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept override
    {
        // Handlers are not checked for duplicates: one added twice is listed twice, and a single
        // removal takes out both.
        handlers.push_back(handler);
    }
    void RemoveNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept override
    {
        handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
    }
    void ClearDestinations() noexcept override
    {
        destinations.clear();
        // Counted even when there was nothing to clear, so a test can see the call itself.
        ++clears;
    }
    uint16_t AddDestination(const QVNS::Endpoint& endpoint) noexcept override
    {
        destinations.push_back(endpoint);
        return 0;
    }
    uint16_t RequestRefresh() noexcept override
    {
        // The attempt is counted before the result is chosen, so refused refreshes count too.
        ++refreshes;
        // Refresh fails with 21 until a destination has been added, and again after
        // ClearDestinations.
        return destinations.empty() ? 21 : 0;
    }

    const uint16_t id;
    const std::string name;
    const uint32_t type;
    bool snapshotExcluded = false;
    int clears = 0;
    int refreshes = 0;
    // Neither handlers nor destinations are used to send anything; they only show what the model
    // registered.
    std::vector<QVNS::IOutput_NotificationHandler*> handlers;
    std::vector<QVNS::Endpoint> destinations;
};

/** The program's own device: its creation arguments and outputs. */
class FakeLocalDevice : public StubLocalDevice
{
  public:
    QVNS::IBaseLocalDevice* GetBaseLocalDevice() noexcept override { return this; }
    QVNS::ILocalDevice* GetLocalDevice() noexcept override { return this; }
    uint16_t SetUserName(const char* text) noexcept override
    {
        // Null is stored as an empty name, since a std::string cannot be assigned from a null
        // pointer.
        userName = text != nullptr ? text : "";
        return 0;
    }
    QVNS::IOutput* CreateOutput(uint32_t typeWord, const char* outputName, const QVNS::SectionID&) noexcept override
    {
        // The identifier is the number of outputs before this one is added: the first output gets
        // 0, the second 1. The name must not be null, because it is turned into a std::string
        // directly.
        outputs.push_back(std::make_unique<FakeOutput>(static_cast<uint16_t>(outputs.size()), outputName, typeWord));
        // The device keeps ownership. The pointer stays valid when more outputs are added, as only
        // the owning pointers move.
        return outputs.back().get();
    }

    uint16_t model = 0;
    uint32_t deviceClass = 0;
    std::string name;
    std::string userName;
    std::vector<std::unique_ptr<FakeOutput>> outputs;
};

/** One asynchronous request the model made, with what it asked. */
struct FakeRequest : QVNS::IAsync
{
    // The kind tells which handler and which arguments below were filled in; the others keep their
    // defaults.
    enum class Kind
    {
        Find,
        FindNext,
        Property,
        ParameterInfo,
        ListItems,
    };

    uint32_t GetUserData() const noexcept override { return 0; }

    Kind kind = Kind::Find;
    // Null for Find and FindNext, which are asked of the host and not of a device.
    FakeRemoteDevice* device = nullptr;
    // At most one of these four handlers is set, and CancelAsync relies on the null ones to find
    // whom to answer.
    QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* findHandler = nullptr;
    QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* propertyHandler = nullptr;
    QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* infoHandler = nullptr;
    QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* itemsHandler = nullptr;
    uint16_t property = 0;
    uint16_t maker = 0;
    uint16_t model = 0;
    // A copy, so it can still be read after the caller's identifier has gone.
    QVNS::ParameterID parameter;
    // Not owned: whoever made the list identifier must keep it alive until the request has been
    // answered.
    QVNS::IListID* list = nullptr;
    uint16_t firstIndex = 0;
    bool several = false;
    // Also set by tests to mark a request as answered, which hides it from Pending and makes a
    // later CancelAsync return false.
    bool cancelled = false;
};

/** A selector-list identifier that is only its address and a number. */
class FakeListID : public CountedStub<QVNS::IListID>
{
  public:
    explicit FakeListID(uint16_t listNumber) : number(listNumber) {}
    bool IsNull() noexcept override { return false; }
    // The text is the same for each list, so lists are told apart by address or number and not by
    // this.
    QVNS::UTF8String ToString() noexcept override { return QVNS::UTF8String("list"); }

    const uint16_t number;
};

/** The host as the model sees it, driven by the test: requests are recorded
    and answered when the test says, under the fake's core lock. */
class FakeHost : public QVMOXI::test::FakeMOXI
{
  public:
    // Only counted. The test owns the fake, so releasing it must not destroy it.
    void Release() noexcept override { ++releases; }
    void SetOnDemandNotificationHandler(QVNS::IMOXI_OnDemandNotificationHandler* handler) noexcept override
    {
        onDemand = handler;
    }
    void SetKSRSearchOptions(uint32_t mode, uint32_t address, uint32_t netmask) noexcept override
    {
        searchOptions = {mode, address, netmask};
    }
    QVNS::ILocalDevice* CreateLocalDevice(uint16_t model, uint32_t, bool, bool, uint32_t deviceClass,
                                          const char* name) noexcept override
    {
        // A second call destroys the earlier local device together with its outputs, so pointers
        // to them must not be kept across it.
        localDevice = std::make_unique<FakeLocalDevice>();
        localDevice->model = model;
        localDevice->deviceClass = deviceClass;
        localDevice->name = name != nullptr ? name : "";
        return localDevice.get();
    }
    uint16_t Start() noexcept override
    {
        ++starts;
        return 0;
    }
    void Stop() noexcept override { ++stops; }
    // Lock and Unlock use the same recursive mutex as the answers, so a handler called by an
    // answer can lock again on its own thread.
    void Lock() noexcept override { mutex.lock(); }
    void Unlock() noexcept override { mutex.unlock(); }
    bool IsConnected() noexcept override { return connected; }
    uint32_t GetKSRHostAddress() noexcept override { return ksrAddress; }
    void AddNotificationHandler(QVNS::IMOXI_NotificationHandler* handler) noexcept override
    {
        handlers.push_back(handler);
    }
    void RemoveNotificationHandler(QVNS::IMOXI_NotificationHandler* handler) noexcept override
    {
        // Each removal call is recorded, even for a handler that was not registered, so tests can
        // check that it happened exactly once.
        removedHandlers.push_back(handler);
        handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
    }
    /** Marks the request cancelled; with answerCancels the handler hears 132
        before this returns, as the host may do. */
    bool CancelAsync(QVNS::IAsync* handle) noexcept override;
    QVNS::IAsync* RemoteDevice_Find(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint32_t, uint16_t maker, uint16_t model, uint32_t, uint16_t,
                                    QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                    uint32_t) noexcept override
    {
        // Without a connection the call returns null and records nothing, so Pending and Count do
        // not see it.
        if (!connected)
            return nullptr;
        FakeRequest& request = NewRequest(FakeRequest::Kind::Find, nullptr);
        request.findHandler = handler;
        request.maker = maker;
        request.model = model;
        return &request;
    }
    QVNS::IAsync* RemoteDevice_FindNext(QVNS::IDeviceEnumerationContext*,
                                        QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                        uint32_t) noexcept override
    {
        if (!connected)
            return nullptr;
        FakeRequest& request = NewRequest(FakeRequest::Kind::FindNext, nullptr);
        // Shares the handler field with Find, so AnswerFind serves both kinds. The enumeration
        // context is not kept.
        request.findHandler = handler;
        return &request;
    }

    FakeRequest& NewRequest(FakeRequest::Kind kind, FakeRemoteDevice* device)
    {
        // Taken here because the model may send requests from the message thread as well as from
        // inside a locked callback.
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        // Each request has its own allocation, so references handed out earlier survive the growth
        // of the vector.
        requests.push_back(std::make_unique<FakeRequest>());
        requests.back()->kind = kind;
        requests.back()->device = device;
        return *requests.back();
    }
    /** Requests of a kind not cancelled, oldest first. */
    std::vector<FakeRequest*> Pending(FakeRequest::Kind kind) const
    {
        std::vector<FakeRequest*> found;
        for (const auto& request : requests)
            if (request->kind == kind && !request->cancelled)
                found.push_back(request.get());
        return found;
    }
    size_t Count(FakeRequest::Kind kind) const
    {
        size_t n = 0;
        // Cancelled and answered requests count too, which lets a test prove that no new one was
        // made.
        for (const auto& request : requests)
            n += request->kind == kind ? 1u : 0u;
        return n;
    }

    // Answers, each under the core lock as the protocol thread gives them.
    void AnswerFind(FakeRequest& request, uint32_t status, QVNS::IRemoteDevice* device);
    void AnswerProperty(FakeRequest& request, uint32_t status, const char* text);
    void AnswerSelectorInfo(FakeRequest& request, uint16_t number, QVNS::IListID* list);
    void AnswerNoData(FakeRequest& request);
    void AnswerItem(FakeRequest& request, uint32_t status, uint16_t index, uint16_t value, const char* text);
    /** A host notification to every registered handler, under the core lock. */
    void Notify(uint32_t code, const QVNS::Endpoint& data = QVNS::Endpoint());

    // Plays the host's core lock. It has to be recursive: an answer holds it while the handler may
    // call NewRequest or CancelAsync, which take it again.
    std::recursive_mutex mutex;
    std::unique_ptr<FakeLocalDevice> localDevice;
    QVNS::IMOXI_OnDemandNotificationHandler* onDemand = nullptr;
    // Held in the order mode, address, netmask.
    std::array<uint32_t, 3> searchOptions{};
    int starts = 0;
    int stops = 0;
    int releases = 0;
    bool connected = true;
    uint32_t ksrAddress = 0;
    // Off by default, so a cancel is silent unless a test asks for the callback.
    bool answerCancels = false;
    std::vector<QVNS::IMOXI_NotificationHandler*> handlers;
    std::vector<QVNS::IMOXI_NotificationHandler*> removedHandlers;
    std::vector<std::unique_ptr<FakeRequest>> requests;
};

/** A recorder's proxy: identity, name and presence set by the test; its
    queries become FakeHost requests. */
class FakeRemoteDevice : public StubRemoteDevice
{
  public:
    // The host is held by reference and must outlive the device.
    FakeRemoteDevice(FakeHost& owner, QVNS::DeviceID identity, std::string deviceName)
        : host(owner), id(identity), name(std::move(deviceName))
    {
    }

    bool IsPresent() noexcept override { return present; }
    QVNS::DeviceID GetDeviceID() noexcept override { return id; }
    QVNS::UTF8String GetName() noexcept override { return QVNS::UTF8String(name.c_str()); }
    QVNS::IMOXI* GetMOXI() noexcept override { return &host; }
    void AddWatcher(uint16_t mask, QVNS::IRemoteDevice_WatcherNotificationHandler* handler) noexcept override
    {
        // Only the mask of the latest call is kept, whichever handler it came with.
        watchMask = mask;
        watchers.push_back(handler);
    }
    void RemoveWatcher(QVNS::IRemoteDevice_WatcherNotificationHandler* handler) noexcept override
    {
        watchers.erase(std::remove(watchers.begin(), watchers.end(), handler), watchers.end());
        // Records the calling thread, so a test can check that entries are released on the message
        // thread and not on the protocol thread.
        watcherRemovedOn = std::this_thread::get_id();
    }
    QVNS::IAsync* GetProperty(uint32_t, uint16_t code, QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler,
                              uint32_t) noexcept override
    {
        // A refused query returns null and leaves no request behind, unlike one that is accepted
        // and then cancelled.
        if (refuseQueries)
            return nullptr;
        FakeRequest& request = host.NewRequest(FakeRequest::Kind::Property, this);
        request.propertyHandler = handler;
        request.property = code;
        return &request;
    }
    QVNS::IAsync* GetParameterInfo(uint32_t, const QVNS::SectionID*, uint16_t, const QVNS::ParameterID* parameter,
                                   QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
                                   uint32_t) noexcept override
    {
        if (refuseQueries)
            return nullptr;
        FakeRequest& request = host.NewRequest(FakeRequest::Kind::ParameterInfo, this);
        request.infoHandler = handler;
        // The pointer may be null; the request then keeps a default-constructed parameter.
        if (parameter != nullptr)
            request.parameter = *parameter;
        return &request;
    }
    QVNS::IAsync* GetSelectorParameterValueText(
        QVNS::IListID* list, uint16_t firstIndex, bool several,
        QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler, uint32_t) noexcept override
    {
        if (refuseQueries)
            return nullptr;
        FakeRequest& request = host.NewRequest(FakeRequest::Kind::ListItems, this);
        request.itemsHandler = handler;
        request.list = list;
        request.firstIndex = firstIndex;
        request.several = several;
        return &request;
    }

    FakeHost& host;
    QVNS::DeviceID id;
    std::string name;
    // Atomic because a test may change it while another thread asks for it.
    std::atomic<bool> present{true};
    bool refuseQueries = false;
    uint16_t watchMask = 0;
    std::vector<QVNS::IRemoteDevice_WatcherNotificationHandler*> watchers;
    // Equal to no running thread's identifier until RemoveWatcher is first called.
    std::thread::id watcherRemovedOn;
};

inline bool FakeHost::CancelAsync(QVNS::IAsync* handle) noexcept
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Handles are compared by address only. One that is unknown, null or already cancelled matches
    // nothing and gives false.
    for (const auto& request : requests)
        if (request.get() == handle && !request->cancelled)
        {
            // Set before the handler is called, so a handler that cancels the same handle again
            // gets false and does not recurse.
            request->cancelled = true;
            if (answerCancels)
            {
                // Find, FindNext, Property and ListItems requests hear 132 here with no data; a
                // ParameterInfo request is only marked.
                if (request->findHandler != nullptr)
                    request->findHandler->OnMOXI_RemoteDevice_Find_Return(handle, 132, nullptr, nullptr);
                if (request->propertyHandler != nullptr)
                    request->propertyHandler->OnRemoteDevice_GetPropertyString_Return(handle, 132, request->property,
                                                                                      nullptr);
                if (request->itemsHandler != nullptr)
                    request->itemsHandler->OnRemoteDevice_GetSelectorParameterValueText_Return(
                        handle, 132, request->list, 0, 0, nullptr);
            }
            return true;
        }
    return false;
}

inline void FakeHost::AnswerFind(FakeRequest& request, uint32_t status, QVNS::IRemoteDevice* device)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // One core serves every answer, while the context below lives only for this call. The handler
    // therefore has to ask for the next device before it returns.
    static QVMOXI::test::FakeObjectCore core;
    QVMOXI::test::FakeEnumerationContext context(&core);
    request.findHandler->OnMOXI_RemoteDevice_Find_Return(&request, status, device, &context);
}

inline void FakeHost::AnswerProperty(FakeRequest& request, uint32_t status, const char* text)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // The property code comes from the request, so the reply always matches what was asked; the
    // test chooses only status and text.
    request.propertyHandler->OnRemoteDevice_GetPropertyString_Return(&request, status, request.property, text);
}

inline void FakeHost::AnswerSelectorInfo(FakeRequest& request, uint16_t number, QVNS::IListID* list)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // The reply repeats the requested parameter with only its number replaced, which lets a test
    // give the model a number it did not know when it asked.
    QVNS::ParameterID described = request.parameter;
    described.number = number;
    request.infoHandler->OnRemoteDevice_GetParameterInfo_Selector_Return(&request, nullptr, &described, "name",
                                                                         nullptr, 0, list, 0, 0, 0);
}

inline void FakeHost::AnswerNoData(FakeRequest& request)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // The alternative to AnswerSelectorInfo for the same kind of request: the handler hears that
    // there is no data and gets no parameter or list.
    request.infoHandler->OnRemoteDevice_GetParameterInfo_NoData_Return(&request, nullptr);
}

inline void FakeHost::AnswerItem(FakeRequest& request, uint32_t status, uint16_t index, uint16_t value,
                                 const char* text)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // The list identifier is the one from the request, so the handler can match the item to its
    // list. One request can be answered several times, once for each item.
    request.itemsHandler->OnRemoteDevice_GetSelectorParameterValueText_Return(&request, status, request.list, index,
                                                                             value, text);
}

inline void FakeHost::Notify(uint32_t code, const QVNS::Endpoint& data)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // A handler may remove itself or others while it is being notified, which would upset a loop
    // over the live vector. With the copy, one removed during this pass is still called once more.
    const auto copy = handlers;
    for (QVNS::IMOXI_NotificationHandler* handler : copy)
        handler->OnMOXI_Notification(this, code, data);
}

} // namespace modeltest
