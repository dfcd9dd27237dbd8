#pragma once

#include "app/model/AvailableDeviceList.h"
#include "app/model/Collectors.h"
#include "app/model/MorvikState.h"
#include "app/model/MeterLaw.h"
#include "app/model/PlatformEmulation.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "net/types/DeviceTypes.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** The application's back end: it starts and stops the host, publishes the
    program's device with its five outputs, keeps the device list, connects
    the outputs to the selected recorder, holds the recorder's state, tells
    the listeners of it, offers one setter per recorder command and runs
    Demo Mode. Message thread unless said otherwise. */
class Morvik : private QVNS::IMOXI_NotificationHandler,
              private QVNS::IMOXI_OnDemandNotificationHandler,
              private QVNS::IOutput_NotificationHandler,
              private juce::AsyncUpdater,
              private AvailableDeviceList::Listener,
              private juce::Timer,
              private PlatformEmulation::Owner
{
  public:
    static constexpr int kChannelCount = RecorderParameters::kChannelCount;
    static constexpr int kSilence = -6400;
    /** Commands within this many milliseconds of a selection are dropped. */
    static constexpr uint32_t kSelectionGuardMilliseconds = 250;

    class StatusListener
    {
      public:
        virtual ~StatusListener() = default;
        virtual void OnStatusChanged() = 0;
        virtual void OnDeviceInfoChanged() {}
        virtual void OnDeviceErrorsChanged(const juce::String& errors) { juce::ignoreUnused(errors); }
        virtual void OnPositionChanged() {}
        virtual void OnPlaylistStatusChanged() {}
        virtual void OnOperationStatusChanged() {}
        virtual void OnMADIConfigurationChanged() {}
        virtual void OnPlaylistItemsChanged() {}
        /** A channel reached 0 dB (-1: the marks were reset). Also called on
            the protocol thread with the core lock held: touch no component. */
        virtual void OnChannelOverflow(int channel) { juce::ignoreUnused(channel); }
    };

    class SettingsListener
    {
      public:
        virtual ~SettingsListener() = default;
        virtual void OnSettingsChanged() = 0;
        virtual void OnNetworkInfoChanged() {}
    };

    class MixerListener
    {
      public:
        virtual ~MixerListener() = default;
        virtual void OnSoloChanged(int channel) = 0;
        virtual void OnMuteChanged(int channel) = 0;
        virtual void OnPanChanged(int channel) = 0;
        virtual void OnFaderChanged(int channel) = 0;
    };

    class MetersListener
    {
      public:
        virtual ~MetersListener() = default;
        /** Called at once where the level arrives: the protocol thread with
            the core lock held for a recorder, the message thread in Demo
            Mode. Touch no component here. */
        virtual void OnMeterLevel(int channel, int level, bool overflow) = 0;
    };

    class BrowserListener
    {
      public:
        virtual ~BrowserListener() = default;
        virtual void OnBrowserListChanged() = 0;
    };

    /** One recorder command as the network path sends it. */
    struct Command
    {
        RecorderParameters::Page page = RecorderParameters::Page::Status;
        uint16_t number = 0;
        ValueReport::Kind kind = ValueReport::Kind::Selector;
        uint16_t value = 0;
        juce::String text;
    };

    /** Takes the setters' commands on the network path (the host's outputs,
        or a test's recorder). Message thread. */
    class CommandSink
    {
      public:
        virtual ~CommandSink() = default;
        virtual void SendCommand(const Command& command) = 0;
    };

    Morvik();
    ~Morvik() override;

    // Listener registration; each listener is held once, called last added
    // first, and may be removed during a call.
    void AddStatusListener(StatusListener* listener);
    void RemoveStatusListener(StatusListener* listener);
    void AddSettingsListener(SettingsListener* listener);
    void RemoveSettingsListener(SettingsListener* listener);
    void AddMixerListener(MixerListener* listener);
    void RemoveMixerListener(MixerListener* listener);
    void AddMetersListener(MetersListener* listener);
    void RemoveMetersListener(MetersListener* listener);
    void AddBrowserListener(BrowserListener* listener);
    void RemoveBrowserListener(BrowserListener* listener);

    /** The lock that guards the state against the report path: the host's
        core lock while there is a host, else a lock of the model's own.
        Re-entrant. */
    void Lock() override;
    void Unlock() override;

    /** The commands' network path, or null. The sink outlives its use. */
    void SetCommandSink(CommandSink* sink) noexcept { commandSink_ = sink; }

    using MillisecondCounter = uint32_t (*)();
    /** The counter the setters' guard reads (juce::Time's by default). */
    void SetMillisecondCounter(MillisecondCounter counter) noexcept { millisecondCounter_ = counter; }

    /** Starts Demo Mode: a new emulation replaces any running one and its
        reports, with the null identity, are taken. */
    void StartDemo();
    /** Ends Demo Mode (nothing when it does not run). */
    void StopDemo();
    bool IsDemoRunning() const noexcept { return emulation_ != nullptr; }
    PlatformEmulation* GetEmulation() noexcept { return emulation_.get(); }

    /** The recorder whose reports are taken (its maker, model and device
        number); none: only Demo Mode's reports are. Restarts the setters'
        guard. */
    void SetExpectedSender(std::optional<QVNS::DeviceID> sender);

    /** A value report from a recorder: taken only from the expected sender
        (the null identity while Demo Mode runs). Protocol thread with the
        core lock held, or the message thread in Demo Mode. */
    void ReceiveReport(const QVNS::DeviceID& sender, const ValueReport& report);

    // The meter path.
    void ResetOverflow();
    void SetMeterValues(const std::array<uint16_t, kChannelCount>& values) override;
    int GetMeterLevel(int channel) const noexcept;
    bool HasOverflow(int channel) const noexcept;

    // Notification helpers: each sets its flag and triggers the update.
    void NotifyStatusChanged() override;
    void NotifyPositionChanged();
    void NotifySettingsChanged();
    void NotifyBrowserChanged() override;
    void NotifyPlaylistItemsChanged() override;
    /** ORs information bits in (1 device, 2 network) and triggers the update. */
    void SetDirtyFlags(int bits) override;
    /** Clears the bits; true when any was set. */
    bool TakeDirtyFlags(int bits);

    /** Whether the setters' guard has passed since the last selection. */
    bool IsSelectionSettled() const noexcept;

    // Setters, one per recorder command.
    void SetClockSource(int index);
    void SetFootswitch(int index);
    void SetDateTime(const juce::Time& time);
    void SetDHCP(int mode);
    void SetStaticIP(const juce::String& text);
    void SetSubnetMask(const juce::String& text);
    void SetSampleRate(int index);
    void SetResolution(int index);
    void SetTrackCount(int index);
    void SetPreRecording(bool on);
    void SetAutoPlay(bool on);
    void SetOutputAttenuation(int decibels);
    void SetMIDIOffset(int milliseconds);
    void SetPlaybackMode(int index);
    void SetStereoOutputs96k(int index);
    void SetStereoOutputs48k(int index);
    void SetMultitrackOutPostFader(bool on);
    void FormatDrive();
    void SaveSettings();
    void LoadSettings();
    void SetMADIInput(int index);
    void SetMADIMode(int index);
    void SetMADIFrame(int index);
    void SetMADI48kOut(int block, int index);
    void SetMADI96kOut(int block, int index);
    void SetMADIInputAssignment(int block, int index);
    void BrowseItem(int value);
    void DeleteFile(int value);
    void SendTransportKey(int key);
    void Locate(int seconds);
    void SetLoopRange(int start, int end);
    void SelectPlaylistItem(int value);
    void ExitPlaylist();
    void ToggleSolo(int channel);
    void ToggleMute(int channel);
    void SetPan(int channel, int value);
    void SetFaderLevel(int channel, int value);
    void SaveMixerToSong();
    void AcknowledgeErrors(const juce::String& code);
    /** Keeps a locate point for the next transport key while stopped. */
    void SetPendingLocatePoint(int seconds);

    MorvikState state;

    // --- The device list and the selection (message thread) ---

    /** Selects a recorder of the device list, or starts Demo Mode for null
        (and for an entry without a recorder, a placeholder). Re-selecting
        the selected recorder restarts its collectors and refresh. */
    void SelectDevice(MorvikDevice::Ptr entry);
    /** The selected entry; null for none and in Demo Mode. */
    MorvikDevice::Ptr GetSelectedDevice() const;
    /** "Demo" in Demo Mode, else the selected entry's display name, else "Select a device". */
    juce::String GetDeviceDisplayName() const;
    /** The network manager's IPv4 address as "a.b.c.d" (first octet first); empty while unknown. */
    juce::String GetKSRHostAddressText() const;
    /** Connected to the manager with a selected recorder that is present; true in Demo Mode. */
    bool IsConnected() const;
    /** Neither a recorder selected nor Demo Mode running. */
    bool IsNoDeviceSelected() const;
    /** Nothing selected, or the selected kind is 1 (the 24-track model). */
    bool IsMorvikonOrNoDevice() const;
    /** Nothing selected, or the selected kind is 2 or 3 (the second model). */
    bool IsMorvimaxOrNoDevice() const;
    /** Nothing selected, or the selected kind is neither 2 nor 3. */
    bool IsNotMorvimaxOrNoDevice() const;
    /** Nothing selected, or the selected kind is not 2. */
    bool IsNotKind2OrNoDevice() const;

    /** The recorders on the network; the views listen to it and read its
        entries. */
    AvailableDeviceList deviceList;
    /** The selected recorder's properties and option lists. */
    Mv_PropertyCollector propertyCollector{*this};
    Mv_SelectorListCollector listCollector{*this};

    // --- The host (message thread) ---

    using HostFactory = std::function<QVNS::IMOXI*()>;
    /** The host's maker for StartNetwork (CreateMOXI by default); a test's
        or a configured host. */
    void SetHostFactory(HostFactory factory) { hostFactory_ = std::move(factory); }
    /** Discovery's options for StartNetwork (IMOXI::SetKSRSearchOptions);
        (1, 0, 0) unless set: any manager, on loopback and every adapter. */
    void SetSearchOptions(uint32_t mode, uint32_t address, uint32_t netmask)
    {
        searchOptions_ = {mode, address, netmask};
    }
    /** Creates the host, publishes "Morvikon Remote" with its five outputs,
        registers the model and the device list and starts the host. Once. */
    void StartNetwork();
    /** Stops the device list and the collectors, stops and releases the
        host; no host callback reaches the model afterwards. */
    void StopNetwork();
    /** Connects again after StopHost (wake from sleep). */
    void StartHost();
    /** Stops the refresh timer and disconnects, keeping the host (sleep). */
    void StopHost();
    /** Asks the browser's entries and their types again. */
    void RefreshBrowserLists();
    /** The host, null before StartNetwork and after StopNetwork. Any thread. */
    QVNS::IMOXI* GetHost() const noexcept { return host_.load(); }
    /** The selected entry's kind (MorvikDevice::GetKind), 0 without one. */
    int GetSelectedKind() const;
    /** The recorder input each output is connected to (0xFFFF: none), in
        output order Status, Meters, Controllers, Files, Settings. */
    std::array<uint16_t, 5> GetInputNumbers() const { return inputNumbers_; }

  protected:
    /** The network path of a command: the command sink when one is set,
        else the command's output, while the recorder is connected. Never
        called within the guard or in Demo Mode. */
    virtual void SendCommand(const Command& command);

  private:
    template <typename ListenerType>
    using Listeners = juce::ListenerList<ListenerType>;

    void handleAsyncUpdate() override;

    // PlatformEmulation::Owner
    void ReceiveDemoReport(const ValueReport& report) override;
    MorvikState& GetState() override { return state; }

    void ApplyEffect(const ReportEffect& effect);
    void RunMeterPath(int channel, uint16_t linearValue);

    /** The guard and the Demo Mode branch of every setter: true when the
        setter goes on to the network path. */
    bool PassesGuard() const noexcept;
    void Send(RecorderParameters::Page page, uint16_t number, ValueReport::Kind kind, uint16_t value,
              const juce::String& text = {});
    void SendSelector(RecorderParameters::Page page, uint16_t number, int value);
    void SendModifier(RecorderParameters::Page page, uint16_t number, int value);
    void SendText(RecorderParameters::Page page, uint16_t number, const juce::String& text);

    juce::CriticalSection lockWithoutHost_;
    Listeners<StatusListener> statusListeners_;
    Listeners<StatusListener> overflowListeners_; // the same ones, for the meter path
    Listeners<SettingsListener> settingsListeners_;
    Listeners<MixerListener> mixerListeners_;
    Listeners<MetersListener> metersListeners_;
    Listeners<BrowserListener> browserListeners_;

    PiecewiseLinearMap meterLaw_;
    std::array<std::atomic<int>, kChannelCount> meterLevel_{};
    std::array<std::atomic<bool>, kChannelCount> overflow_{};

    std::atomic<bool> statusChanged_{false}, errorsChanged_{false}, positionChanged_{false},
        playlistStatusChanged_{false}, playlistItemsChanged_{false}, operationStatusChanged_{false},
        madiChanged_{false}, settingsChanged_{false}, browserChanged_{false};
    std::array<std::atomic<bool>, kChannelCount> soloChanged_{}, muteChanged_{}, panChanged_{}, faderChanged_{};
    juce::CriticalSection infoFlagsLock_;
    int infoFlags_ = 0;

    std::optional<QVNS::DeviceID> expectedSender_;
    uint32_t selectionTime_ = 0;
    MillisecondCounter millisecondCounter_ = &juce::Time::getMillisecondCounter;
    bool demoRunning_ = false; // set before the emulation's first report
    CommandSink* commandSink_ = nullptr;
    std::unique_ptr<PlatformEmulation> emulation_;
    MorvikDevice::Ptr selectedDevice_;
    HostFactory hostFactory_;
    std::array<uint32_t, 3> searchOptions_{1, 0, 0}; // mode, address, netmask
    std::atomic<QVNS::IMOXI*> host_{nullptr};
    std::array<uint16_t, 5> inputNumbers_{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    QVNS::ILocalDevice* localDevice_ = nullptr;
    std::array<QVNS::IOutput*, 5> outputs_{};

    // QVNS::IOutput_NotificationHandler: the recorder's value reports.
    void OnModifierValue(QVNS::IOutput* output, const QVNS::Endpoint* source, const QVNS::ParameterID* parameter,
                         const QVNS::Value* value, const char* text, uint16_t flags) override;
    void OnSelectorValue(QVNS::IOutput* output, const QVNS::Endpoint* source, const QVNS::ParameterID* parameter,
                         uint16_t value, const char* text, uint16_t flags, uint16_t index) override;
    void OnTextValue(QVNS::IOutput* output, const QVNS::Endpoint* source, const QVNS::ParameterID* parameter,
                     const char* text, uint16_t flags) override;
    void OnSelectorListChanged(QVNS::IOutput* output, QVNS::IListID* list, uint16_t itemIndex) override;

    // QVNS::IMOXI_NotificationHandler and the on-demand flush.
    void OnMOXI_Notification(QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint& data) override;
    void OnMOXI_NotificationQueued(QVNS::IMOXI* moxi) override;
    // AvailableDeviceList::Listener
    void OnAvailableDeviceList_ListChanged() override;
    // juce::Timer: the refresh-all.
    void timerCallback() override;
    void _QueryRefreshAllParameters();
    /** The collectors' reset and the meters' silence of every selection. */
    void ResetCollectorsAndMeters();
    void StartCollectors();
    void ConnectOutputs(MorvikDevice& entry);
    // The own device and its five outputs.
    void CreateOwnDevice();
    void ForgetOwnDevice();
    void ClearOutputDestinations();
    void AddOutputDestinations(const QVNS::DeviceID& recorder);
    /** Asks the recorder's Status, Controllers and Settings inputs to resend. */
    void RequestOutputRefresh();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Morvik)
};
