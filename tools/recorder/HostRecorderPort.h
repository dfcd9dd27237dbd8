#pragma once

#include "host/core/ComputerMOXI.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/IInput.h"
#include "host/devices/ILists.h"
#include "net/platform/PosixIPHelper.h"
#include "tools/recorder/RecorderStandIn.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace QVNS
{
class IMOXI;
class ILocalDevice;
class IParameter;
} // namespace QVNS

namespace RecorderStandIn
{

/** The stand-in's network side on a host of our stack: a device of maker
    14 with inputs #0-#4, one parameter per recorder parameter, the option
    lists as selector lists and the four properties. The host seeks the
    manager at the configured address only (never a broadcast).

    Commands arrive on the host's protocol thread with the core lock held;
    they are only queued there and taken by the program's loop, so that the
    engine's lock is never taken inside the core lock. */
class HostRecorderPort : public RecorderPort,
                         private QVNS::IInput_NotificationHandler,
                         private QVNS::IInput_ParameterNotificationHandler,
                         private QVNS::ISelectorItemListProvider,
                         private QVNS::IBaseLocalDevice_NotificationHandler
{
  public:
    /** A command as it arrived, with its source's text form. */
    struct Arrival
    {
        Command command;
        std::string source;
    };

    /** log may also be called on the host's protocol thread (a rename). */
    HostRecorderPort(const ProgramOptions& options, StandIn::LogSink log);
    /** Releases the host (its threads stop). */
    ~HostRecorderPort() override;
    HostRecorderPort(const HostRecorderPort&) = delete;
    HostRecorderPort& operator=(const HostRecorderPort&) = delete;

    /** Creates the host, the device, its inputs, parameters and properties
        from the engine's values and lists, and starts the host; false when
        the host or the device could not be made. Program thread. */
    bool Open(const StandIn& standIn);
    /** As Open, on a host made with these settings (discovery's ports and
        addresses are still the options'). */
    bool Open(const StandIn& standIn, QVMOXI::ComputerMOXISettings settings);
    /** The commands that arrived since the last call, oldest first. */
    std::vector<Arrival> TakeArrivals();

    bool Join() override;
    void Leave() override;
    void SendReports(const std::vector<Report>& reports) override;
    void PublishList(uint16_t number, const std::vector<ListItem>& items, bool announce) override;

  private:
    struct Slot
    {
        QVNS::IParameter* parameter = nullptr;
        Kind kind = Kind::Text;
        QVNS::ISelectorItemList* items = nullptr;
        std::vector<ListItem> options; // under listMutex_
        std::optional<Report> last;     // what a source asking for the value gets; under valuesMutex_
    };

    /** No adapters: discovery asks the fixed address only. */
    struct NoAdapters : QVG::IAdapterSource
    {
        uint32_t GetAdapters(std::vector<QVG::AdapterPair>& pairs) noexcept override
        {
            pairs.clear();
            return 0;
        }
    };

    bool CreateParameters(const StandIn& standIn);
    /** Sets the parameter to the report's value: a report to its sources. */
    void Set(QVNS::IParameter& parameter, const Report& report);
    void Queue(QVNS::IParameter* parameter, Kind kind, uint16_t value, const std::string& text,
               const QVNS::Endpoint& source);
    void Queue(int input, uint16_t number, Kind kind, uint16_t value, const std::string& text,
               const QVNS::Endpoint& source);

    // QVNS::IInput_NotificationHandler (protocol thread, core lock held): a
    // value message no parameter took goes to the engine, which rejects it.
    void OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool recording) override;
    void OnSourceChange(QVNS::IInput*, const QVNS::Endpoint*, uint32_t) override {}

    // QVNS::IInput_ParameterNotificationHandler (protocol thread, core lock held)
    void OnParameterValueWanted(QVNS::IParameter* parameter, uint16_t itemIndex) override;
    void OnModifierValueReceived(QVNS::IParameter* parameter, uint16_t value,
                                 QVNS::IModifierMessage* message) override;
    void OnSelectorValueReceived(QVNS::IParameter* parameter, const char* itemText,
                                 QVNS::ISelectorMessage* message) override;
    void OnTextValueReceived(QVNS::IParameter* parameter, QVNS::ITextMessage* message) override;
    // QVNS::IBaseLocalDevice_NotificationHandler (protocol thread, core lock
    // held): a rename is logged; the host declares the device again itself.
    void OnLocalDeviceEvent(QVNS::IBaseLocalDevice* device, uint16_t eventCode) override;
    // QVNS::ISelectorItemListProvider
    void GetSelectorItem(QVNS::ISelectorItemList* list, uint16_t index, QVNS::UTF8String* text,
                         uint16_t* value) override;

    const ProgramOptions options_;
    StandIn::LogSink log_;
    NoAdapters adapters_;
    QVNS::IMOXI* host_ = nullptr;
    QVNS::ILocalDevice* device_ = nullptr;
    std::array<QVNS::IInput*, 5> inputs_{};
    std::map<uint16_t, Slot> slots_;
    std::mutex listMutex_;
    std::mutex valuesMutex_; // taken inside the core lock, never around it
    std::mutex arrivalsMutex_;
    std::vector<Arrival> arrivals_;
};

} // namespace RecorderStandIn
