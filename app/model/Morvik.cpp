#include "app/model/Morvik.h"

#include "app/model/NSLogger.h"
#include "app/model/ScopedHostLock.h"
#include "host/core/ComputerMOXI.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/messages/IBaseMessage.h"
#include "net/types/Contract.h"

#include <cstring>

using namespace RecorderParameters;
using Kind = ValueReport::Kind;

namespace
{

constexpr int kDeviceInfoBit = 1;
constexpr int kNetworkInfoBit = 2;

/** Clears a dirty flag; true when it was set. */
bool TakeFlag(std::atomic<bool>& flag) noexcept
{
    return flag.exchange(false);
}

} // namespace

Morvik::Morvik() : meterLaw_(MakeMeterLaw())
{
    for (auto& level : meterLevel_)
        level = kSilence;
    ResetOverflow();
}

Morvik::~Morvik()
{
    stopTimer();
    cancelPendingUpdate();
    propertyCollector.Reset();
    listCollector.Reset();
    selectedDevice_ = nullptr;
    emulation_.reset();
    // Nothing queued may reach the model once its own part is gone.
    DetachFromNotifications();
}

// Listeners ---------------------------------------------------------------
// Added and removed under Lock (the host's core lock once there is one):
// the meter path walks its lists on the protocol thread under that lock.

#define MORVIK_LISTENER_OPERATIONS(Type, list)              \
    void Morvik::Add##Type(Type* listener)                  \
    {                                                       \
        Lock();                                             \
        list.add(listener);                                 \
        Unlock();                                           \
    }                                                       \
    void Morvik::Remove##Type(Type* listener)               \
    {                                                       \
        Lock();                                             \
        list.remove(listener);                              \
        Unlock();                                           \
    }

// A status listener is in two lists: the asynchronous update walks one on
// the message thread, the meter path (OnChannelOverflow) the other under the
// lock, so the two walks never share a list's iteration state.
void Morvik::AddStatusListener(StatusListener* listener)
{
    Lock();
    statusListeners_.add(listener);
    overflowListeners_.add(listener);
    Unlock();
}

void Morvik::RemoveStatusListener(StatusListener* listener)
{
    Lock();
    statusListeners_.remove(listener);
    overflowListeners_.remove(listener);
    Unlock();
}

MORVIK_LISTENER_OPERATIONS(SettingsListener, settingsListeners_)
MORVIK_LISTENER_OPERATIONS(MixerListener, mixerListeners_)
MORVIK_LISTENER_OPERATIONS(MetersListener, metersListeners_)
MORVIK_LISTENER_OPERATIONS(BrowserListener, browserListeners_)

#undef MORVIK_LISTENER_OPERATIONS

void Morvik::Lock()
{
    if (QVNS::IMOXI* host = GetHost())
        host->Lock();
    else
        lockWithoutHost_.enter();
}

void Morvik::Unlock()
{
    if (QVNS::IMOXI* host = GetHost())
        host->Unlock();
    else
        lockWithoutHost_.exit();
}

// Demo Mode and the sender check ---------------------------------------------

void Morvik::StartDemo()
{
    const juce::ScopedLock scoped(lockWithoutHost_);
    expectedSender_.reset();
    emulation_.reset(); // the old one stops reporting before the new one starts
    demoRunning_ = true;
    PlatformEmulation::Owner& owner = *this;
    emulation_ = std::make_unique<PlatformEmulation>(owner);
}

void Morvik::StopDemo()
{
    const juce::ScopedLock scoped(lockWithoutHost_);
    demoRunning_ = false;
    emulation_.reset();
}

void Morvik::SetExpectedSender(std::optional<QVNS::DeviceID> sender)
{
    const juce::ScopedLock scoped(lockWithoutHost_);
    expectedSender_ = sender;
    if (sender.has_value())
        selectionTime_ = millisecondCounter_();
}

void Morvik::ReceiveReport(const QVNS::DeviceID& sender, const ValueReport& report)
{
    QVNS::DeviceID expected;
    if (expectedSender_.has_value())
        expected = *expectedSender_;
    else if (!demoRunning_)
        return; // nothing selected: every report is dropped
    // The sub-number is not compared.
    if (sender.maker != expected.maker || sender.model != expected.model || sender.device != expected.device)
        return;
    ApplyEffect(ApplyReport(state, report));
}

void Morvik::ReceiveDemoReport(const ValueReport& report)
{
    ReceiveReport(QVNS::DeviceID(), report);
}

void Morvik::ApplyEffect(const ReportEffect& effect)
{
    if (effect.meterLevel)
    {
        RunMeterPath(effect.channel, effect.meterValue);
        return;
    }
    if (effect.resetOverflow)
        ResetOverflow();
    struct FlagOfChange
    {
        uint32_t change;
        std::atomic<bool> Morvik::*flag;
    };
    static constexpr FlagOfChange kFlags[] = {
        {ReportEffect::kStatus, &Morvik::statusChanged_},
        {ReportEffect::kErrors, &Morvik::errorsChanged_},
        {ReportEffect::kPosition, &Morvik::positionChanged_},
        {ReportEffect::kPlaylistStatus, &Morvik::playlistStatusChanged_},
        {ReportEffect::kOperationStatus, &Morvik::operationStatusChanged_},
        {ReportEffect::kMADI, &Morvik::madiChanged_},
        {ReportEffect::kSettings, &Morvik::settingsChanged_},
    };
    for (const FlagOfChange& entry : kFlags)
        if ((effect.changes & entry.change) != 0)
            (this->*entry.flag) = true;
    if (effect.channel >= 0 && effect.channel < kChannelCount)
    {
        const auto channel = static_cast<size_t>(effect.channel);
        if ((effect.changes & ReportEffect::kSolo) != 0)
            soloChanged_[channel] = true;
        if ((effect.changes & ReportEffect::kMute) != 0)
            muteChanged_[channel] = true;
        if ((effect.changes & ReportEffect::kPan) != 0)
            panChanged_[channel] = true;
        if ((effect.changes & ReportEffect::kFader) != 0)
            faderChanged_[channel] = true;
    }
    if (effect.changes != 0)
        triggerAsyncUpdate();
}

// Meters ------------------------------------------------------------------

void Morvik::RunMeterPath(int channel, uint16_t linearValue)
{
    MORVIK_ASSERT(channel >= 0 && channel < kChannelCount);
    const auto index = static_cast<size_t>(channel);
    const int level = meterLaw_.Map(linearValue);
    meterLevel_[index] = level;
    if (level == 0 && !overflow_[index].exchange(true))
        overflowListeners_.call([channel](StatusListener& l) { l.OnChannelOverflow(channel); });
    const bool overflow = overflow_[index];
    metersListeners_.call([channel, level, overflow](MetersListener& l) { l.OnMeterLevel(channel, level, overflow); });
}

void Morvik::ResetOverflow()
{
    // The meter path walks the same lists on the protocol thread under the lock.
    Lock();
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        const auto index = static_cast<size_t>(channel);
        overflow_[index] = false;
        const int level = meterLevel_[index];
        metersListeners_.call([channel, level](MetersListener& l) { l.OnMeterLevel(channel, level, false); });
    }
    overflowListeners_.call([](StatusListener& l) { l.OnChannelOverflow(-1); });
    Unlock();
}

void Morvik::SetMeterValues(const std::array<uint16_t, kChannelCount>& values)
{
    for (int channel = 0; channel < kChannelCount; ++channel)
        RunMeterPath(channel, values[static_cast<size_t>(channel)]);
    triggerAsyncUpdate();
}

int Morvik::GetMeterLevel(int channel) const noexcept
{
    return channel >= 0 && channel < kChannelCount ? meterLevel_[static_cast<size_t>(channel)].load() : kSilence;
}

bool Morvik::HasOverflow(int channel) const noexcept
{
    return channel >= 0 && channel < kChannelCount && overflow_[static_cast<size_t>(channel)];
}

// The asynchronous update -------------------------------------------------------

void Morvik::NotifyStatusChanged()
{
    statusChanged_ = true;
    triggerAsyncUpdate();
}

void Morvik::NotifyPositionChanged()
{
    positionChanged_ = true;
    triggerAsyncUpdate();
}

void Morvik::NotifySettingsChanged()
{
    settingsChanged_ = true;
    triggerAsyncUpdate();
}

void Morvik::NotifyBrowserChanged()
{
    browserChanged_ = true;
    triggerAsyncUpdate();
}

void Morvik::NotifyPlaylistItemsChanged()
{
    playlistItemsChanged_ = true;
    triggerAsyncUpdate();
}

void Morvik::SetDirtyFlags(int bits)
{
    {
        const juce::ScopedLock scoped(infoFlagsLock_);
        infoFlags_ |= bits;
    }
    triggerAsyncUpdate();
}

bool Morvik::TakeDirtyFlags(int bits)
{
    const juce::ScopedLock scoped(infoFlagsLock_);
    const bool wasSet = (infoFlags_ & bits) != 0;
    infoFlags_ &= ~bits;
    return wasSet;
}

void Morvik::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (TakeFlag(madiChanged_))
        statusListeners_.call([](StatusListener& l) { l.OnMADIConfigurationChanged(); });
    if (TakeFlag(statusChanged_))
        statusListeners_.call([](StatusListener& l) { l.OnStatusChanged(); });
    if (TakeFlag(errorsChanged_))
    {
        Lock();
        const juce::String errors = state.deviceErrors;
        Unlock();
        statusListeners_.call([&errors](StatusListener& l) { l.OnDeviceErrorsChanged(errors); });
    }
    if (TakeFlag(positionChanged_))
        statusListeners_.call([](StatusListener& l) { l.OnPositionChanged(); });
    if (TakeFlag(playlistStatusChanged_))
        statusListeners_.call([](StatusListener& l) { l.OnPlaylistStatusChanged(); });
    if (TakeFlag(playlistItemsChanged_))
        statusListeners_.call([](StatusListener& l) { l.OnPlaylistItemsChanged(); });
    if (TakeFlag(operationStatusChanged_))
        statusListeners_.call([](StatusListener& l) { l.OnOperationStatusChanged(); });
    if (TakeFlag(settingsChanged_))
        settingsListeners_.call([](SettingsListener& l) { l.OnSettingsChanged(); });
    if (TakeDirtyFlags(kNetworkInfoBit))
        settingsListeners_.call([](SettingsListener& l) { l.OnNetworkInfoChanged(); });
    if (TakeDirtyFlags(kDeviceInfoBit))
        statusListeners_.call([](StatusListener& l) { l.OnDeviceInfoChanged(); });
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        const auto index = static_cast<size_t>(channel);
        if (TakeFlag(soloChanged_[index]))
            mixerListeners_.call([channel](MixerListener& l) { l.OnSoloChanged(channel); });
        if (TakeFlag(muteChanged_[index]))
            mixerListeners_.call([channel](MixerListener& l) { l.OnMuteChanged(channel); });
        if (TakeFlag(panChanged_[index]))
            mixerListeners_.call([channel](MixerListener& l) { l.OnPanChanged(channel); });
        if (TakeFlag(faderChanged_[index]))
            mixerListeners_.call([channel](MixerListener& l) { l.OnFaderChanged(channel); });
    }
    if (TakeFlag(browserChanged_))
        browserListeners_.call([](BrowserListener& l) { l.OnBrowserListChanged(); });
}

// Setters -----------------------------------------------------------------------

bool Morvik::IsSelectionSettled() const noexcept
{
    return millisecondCounter_() - selectionTime_ > kSelectionGuardMilliseconds; // wraps as unsigned
}

bool Morvik::PassesGuard() const noexcept
{
    return IsSelectionSettled();
}

void Morvik::Send(Page page, uint16_t number, Kind kind, uint16_t value, const juce::String& text)
{
    Command command;
    command.page = page;
    command.number = number;
    command.kind = kind;
    command.value = value;
    command.text = text;
    SendCommand(command);
}

void Morvik::SendSelector(Page page, uint16_t number, int value)
{
    Send(page, number, Kind::Selector, static_cast<uint16_t>(value));
}

void Morvik::SendModifier(Page page, uint16_t number, int value)
{
    Send(page, number, Kind::Modifier, static_cast<uint16_t>(value));
}

void Morvik::SendText(Page page, uint16_t number, const juce::String& text)
{
    Send(page, number, Kind::Text, 0, text);
}

// A setter with a plain demo branch: the guard, the emulation's operation, or
// the command on the network path.
#define MORVIK_SELECTOR_SETTER(Name, PageName, Number, DemoCall)  \
    void Morvik::Name(int index)                              \
    {                                                         \
        if (!PassesGuard())                                   \
            return;                                           \
        if (emulation_ != nullptr)                            \
        {                                                     \
            emulation_->DemoCall;                             \
            return;                                           \
        }                                                     \
        SendSelector(Page::PageName, Number, index);          \
    }

MORVIK_SELECTOR_SETTER(SetClockSource, Settings, kClockSource, SetClockSource(index))
MORVIK_SELECTOR_SETTER(SetFootswitch, Settings, kFootswitch, SetFootswitch(index))
MORVIK_SELECTOR_SETTER(SetSampleRate, Settings, kSampleRate, SetSampleRate(index))
MORVIK_SELECTOR_SETTER(SetResolution, Settings, kResolution, SetResolution(index))
MORVIK_SELECTOR_SETTER(SetTrackCount, Settings, kTrackCount, SetTrackCount(index))
MORVIK_SELECTOR_SETTER(SetPlaybackMode, Settings, kPlaybackMode, SetPlaybackMode(index))
MORVIK_SELECTOR_SETTER(SetStereoOutputs96k, Settings, kStereoOut96k, SetStereoOutputs96k(index))
MORVIK_SELECTOR_SETTER(SetStereoOutputs48k, Settings, kStereoOut48k, SetStereoOutputs48k(index))
MORVIK_SELECTOR_SETTER(SetMADIInput, Settings, kMADIInput, SetMADIInput(index))
MORVIK_SELECTOR_SETTER(SetMADIMode, Settings, kMADIMode, SetMADIMode(index))
MORVIK_SELECTOR_SETTER(SetMADIFrame, Settings, kMADIFrame, SetMADIFrame(index))
MORVIK_SELECTOR_SETTER(BrowseItem, Files, kBrowseItem, BrowseItem(index))

#undef MORVIK_SELECTOR_SETTER

void Morvik::SetPreRecording(bool on)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetPreRecording(on);
    SendSelector(Page::Settings, kPreRecording, on ? 1 : 0);
}

void Morvik::SetAutoPlay(bool on)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetAutoPlay(on);
    SendSelector(Page::Settings, kAutoPlay, on ? 1 : 0);
}

void Morvik::SetMultitrackOutPostFader(bool on)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetMultitrackOutPostFader(on);
    SendSelector(Page::Settings, kPostFader, on ? 1 : 0);
}

void Morvik::SetDateTime(const juce::Time& time)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetDateTime(time);
    SendText(Page::Settings, kDateTime, FormatRecorderDateTime(time));
}

void Morvik::SetDHCP(int mode)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
    {
        emulation_->SetDHCP(mode == 1);
    }
    else
    {
        SendSelector(Page::Settings, kDHCP, mode == 1 ? 1 : 0);
        state.rebootNeeded = true;
    }
    state.dhcpMode = mode == 1 ? 1 : 2; // what the recorder's report would store
    SetDirtyFlags(kNetworkInfoBit);
}

void Morvik::SetStaticIP(const juce::String& text)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetStaticIP(text);
    SendText(Page::Settings, kStaticIP, text);
    state.rebootNeeded = true;
}

void Morvik::SetSubnetMask(const juce::String& text)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetSubnetMask(text);
    SendText(Page::Settings, kSubnetMask, text);
    state.rebootNeeded = true;
}

void Morvik::SetOutputAttenuation(int decibels)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetOutputAttenuation(decibels);
    SendModifier(Page::Settings, kOutputAttenuation, EncodeOutputAttenuation(decibels));
}

void Morvik::SetMIDIOffset(int milliseconds)
{
    if (!PassesGuard() || emulation_ != nullptr)
        return;
    SendModifier(Page::Settings, kMIDIOffset, EncodeMIDIOffset(milliseconds));
}

void Morvik::FormatDrive()
{
    if (PassesGuard())
        SendSelector(Page::Settings, kFormatDrive, 0);
}

void Morvik::SaveSettings()
{
    if (PassesGuard())
        SendSelector(Page::Settings, kSaveSettings, 0);
}

void Morvik::LoadSettings()
{
    if (PassesGuard())
        SendSelector(Page::Settings, kLoadSettings, 0);
}

void Morvik::SetMADI48kOut(int block, int index)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetMADI48kOut(block, index);
    SendSelector(Page::Settings, static_cast<uint16_t>(kMADI48kOut + block), index);
}

void Morvik::SetMADI96kOut(int block, int index)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetMADI96kOut(block, index);
    SendSelector(Page::Settings, static_cast<uint16_t>(kMADI96kOut + block), index);
}

void Morvik::SetMADIInputAssignment(int block, int index)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetMADIInputAssignment(block, index);
    SendSelector(Page::Settings, static_cast<uint16_t>(kMADIInputAssignment + block), index);
}

void Morvik::DeleteFile(int value)
{
    if (PassesGuard())
        SendSelector(Page::Files, kDeleteFile, value);
}

void Morvik::SendTransportKey(int key)
{
    if (!PassesGuard() || emulation_ != nullptr)
        return;
    if (state.pendingLocatePoint >= 0.0f)
    {
        Locate(static_cast<int>(state.pendingLocatePoint));
        return;
    }
    SendSelector(Page::Controllers, kTransportKey, key);
}

void Morvik::Locate(int seconds)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        emulation_->Locate(seconds);
    else
        SendText(Page::Controllers, kLocate, juce::String(seconds));
    state.pendingLocatePoint = -1.0f;
}

void Morvik::SetLoopRange(int start, int end)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
    {
        emulation_->SetLoopStart(start);
        emulation_->SetLoopEnd(end);
    }
    else
    {
        // Each point goes out twice, as the recorder expects.
        for (int copy = 0; copy < 2; ++copy)
            SendText(Page::Controllers, kLoopStart, juce::String(start));
        for (int copy = 0; copy < 2; ++copy)
            SendText(Page::Controllers, kLoopEnd, juce::String(end));
    }
    state.pendingLocatePoint = -1.0f;
}

void Morvik::SelectPlaylistItem(int value)
{
    if (PassesGuard() && emulation_ == nullptr)
        SendSelector(Page::Controllers, kPlaylistItem, value);
}

void Morvik::ExitPlaylist()
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->ReloadCurrentSong();
    SendSelector(Page::Controllers, kExitPlaylist, 0);
}

void Morvik::ToggleSolo(int channel)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->ToggleSolo(channel);
    SendSelector(Page::Controllers, static_cast<uint16_t>(kSolo + channel), 2);
}

void Morvik::ToggleMute(int channel)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->ToggleMute(channel);
    SendSelector(Page::Controllers, static_cast<uint16_t>(kMute + channel), 2);
}

void Morvik::SetPan(int channel, int value)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetPan(channel, value);
    SendModifier(Page::Controllers, static_cast<uint16_t>(kPan + channel), value);
}

void Morvik::SetFaderLevel(int channel, int value)
{
    if (!PassesGuard())
        return;
    if (emulation_ != nullptr)
        return emulation_->SetFaderLevel(channel, value);
    SendModifier(Page::Controllers, static_cast<uint16_t>(kFader + channel), value);
}

void Morvik::SaveMixerToSong()
{
    if (PassesGuard() && emulation_ == nullptr)
        SendSelector(Page::Controllers, kSaveMixerToSong, 1);
}

void Morvik::AcknowledgeErrors(const juce::String& code)
{
    if (PassesGuard() && code.isNotEmpty()) // an empty code acknowledges nothing
        SendText(Page::Status, kDeviceErrors, code);
}

void Morvik::SetPendingLocatePoint(int seconds)
{
    if (!state.IsStopped())
    {
        state.pendingLocatePoint = -1.0f;
        return;
    }
    const auto point = static_cast<float>(seconds);
    if (point == state.pendingLocatePoint)
        return;
    state.pendingLocatePoint = point;
    NotifyPositionChanged();
}

// The host -----------------------------------------------------------------------

namespace
{

constexpr uint16_t kOwnModelCode = 2;
constexpr uint32_t kOwnDeviceClass = 0x06800000;
constexpr int kSelectionRefreshMilliseconds = 500;
constexpr int kStableRefreshMilliseconds = 100;

juce::String TextOf(const QVNS::UTF8String& text)
{
    return juce::String::fromUTF8(text.GetText() != nullptr ? text.GetText() : "");
}

/** An IPv4 address kept in network byte order, as a number whose top byte
    is its first octet. */
uint32_t FirstOctetFirst(uint32_t networkOrder) noexcept
{
    uint8_t octets[4];
    std::memcpy(octets, &networkOrder, sizeof octets);
    return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) | octets[3];
}

} // namespace

void Morvik::StartNetwork()
{
    QVNS::IMOXI* host = hostFactory_ ? hostFactory_() : CreateMOXI();
    if (host == nullptr)
        return; // no host: the model stays without a network
    host_ = host;
    host->SetKSRSearchOptions(searchOptions_[0], searchOptions_[1], searchOptions_[2]);
    host->AddNotificationHandler(this);
    CreateOwnDevice();
    deviceList.SetHost(host);
    deviceList.AddListener(this);
    host->SetOnDemandNotificationHandler(this);
    (void)host->Start();
}

void Morvik::StopNetwork()
{
    stopTimer();
    QVNS::IMOXI* host = GetHost();
    if (host == nullptr)
        return;
    {
        const ScopedHostLock hostLock(host);
        deviceList.Stop();
        propertyCollector.Reset();
        listCollector.Reset();
    }
    host->Stop();
    selectedDevice_ = nullptr;
    state.Reset();
    // Nothing of the host may call the model once it is being released.
    host->SetOnDemandNotificationHandler(nullptr);
    host->RemoveNotificationHandler(this);
    deviceList.RemoveListener(this);
    ForgetOwnDevice();
    host_ = nullptr;
    host->Release();
}

void Morvik::StartHost()
{
    if (QVNS::IMOXI* host = GetHost())
        (void)host->Start();
}

void Morvik::StopHost()
{
    stopTimer();
    if (QVNS::IMOXI* host = GetHost())
        host->Stop();
}

void Morvik::RefreshBrowserLists()
{
    const ScopedHostLock hostLock(GetHost());
    listCollector.QueryFileLists(true, true);
}

void Morvik::OnMOXI_NotificationQueued(QVNS::IMOXI*)
{
    if (QVNS::IMOXI* host = GetHost())
        host->ProcessPendingNotifications();
}

void Morvik::OnMOXI_Notification(QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint& data)
{
    const juce::String prefix = "Morvik::OnMOXI_Notification ";
    switch (code)
    {
    case QVNS::MNT_Connected: LogTimestamped(prefix + "MNT_Connected"); break;
    case QVNS::MNT_Disconnected: LogTimestamped(prefix + "MNT_Disconnected"); break;
    case QVNS::MNT_NetworkStable:
        LogTimestamped(prefix + "MNT_NetworkStable");
        if (moxi != nullptr && moxi->IsConnected())
            startTimer(kStableRefreshMilliseconds);
        break;
    case QVNS::MNT_NetworkChanged: LogTimestamped(prefix + "MNT_NetworkChanged"); break;
    case QVNS::MNT_KSRSearchStarted: break;
    case QVNS::MNT_HostKSRFound:
        // The record: host count as maker, the sender's address as device,
        // the host limit as endpoint number.
        LogTimestamped(prefix + "MNT_HostKSRFound IP:0x"
                       + juce::String::toHexString(static_cast<juce::int64>(FirstOctetFirst(data.id.device)))
                       + " MOXI_Cnt: " + juce::String(data.id.maker) + " MOXI_Cnt_Lim: " + juce::String(data.number));
        break;
    default: LogTimestamped(prefix + "(0x" + juce::String::toHexString(static_cast<int>(code)) + ")"); break;
    }
}

void Morvik::OnAvailableDeviceList_ListChanged()
{
    LogTimestamped("Morvik::OnAvailableDeviceList_ListChanged");
    NotifyStatusChanged();
}

void Morvik::timerCallback()
{
    stopTimer();
    _QueryRefreshAllParameters();
}

void Morvik::_QueryRefreshAllParameters()
{
    LogTimestamped("Morvik::_QueryRefreshAllParameters");
    RequestOutputRefresh();
    propertyCollector.Start(selectedDevice_);
    listCollector.QueryFootswitchList();
    listCollector.QueryClockSourceList();
    listCollector.QueryMarkerList();
    listCollector.QueryTrackList();
    listCollector.QueryPlaylistItems();
    listCollector.QueryFileLists(true, true);
}

// The selection ---------------------------------------------------------------

void Morvik::ResetCollectorsAndMeters()
{
    const ScopedHostLock hostLock(GetHost());
    propertyCollector.Reset();
    listCollector.Reset();
    for (auto& level : meterLevel_)
        level = kSilence;
    ResetOverflow();
}

void Morvik::SelectDevice(MorvikDevice::Ptr entry)
{
    stopTimer();
    ResetCollectorsAndMeters();
    const bool reselected = entry != nullptr && entry == selectedDevice_;
    {
        const ScopedHostLock hostLock(GetHost());
        if (reselected)
        {
            // The connections and the state stay; only the collectors start again.
            StartCollectors();
        }
        else
        {
            state.Reset();
            selectedDevice_ = entry;
            ClearOutputDestinations();
            if (entry != nullptr && entry->GetRemoteDevice() != nullptr)
            {
                StopDemo();
                LogTimestamped("Morvik::SelectDevice " + TextOf(entry->GetRemoteDevice()->GetName()));
                SetExpectedSender(entry->GetDeviceID()); // also the setters' guard
                ConnectOutputs(*entry);
                StartCollectors();
            }
            else
            {
                selectedDevice_ = nullptr;
                inputNumbers_.fill(0xFFFF);
                SetExpectedSender(std::nullopt);
                StartDemo();
            }
        }
    }
    NotifyStatusChanged();
    startTimer(kSelectionRefreshMilliseconds);
}

void Morvik::StartCollectors()
{
    propertyCollector.Start(selectedDevice_);
    listCollector.Start(selectedDevice_, inputNumbers_[0], inputNumbers_[2], inputNumbers_[3], inputNumbers_[4]);
}

void Morvik::ConnectOutputs(MorvikDevice& entry)
{
    const int kind = entry.GetKind();
    inputNumbers_ = {0, 1, 2, 3, 4};
    if (kind == 2 || kind == 3)
        inputNumbers_[1] = 0xFFFF; // the second model has no meters input
    AddOutputDestinations(entry.GetDeviceID());
}

MorvikDevice::Ptr Morvik::GetSelectedDevice() const
{
    return selectedDevice_;
}

int Morvik::GetSelectedKind() const
{
    return selectedDevice_ != nullptr ? selectedDevice_->GetKind() : 0;
}

juce::String Morvik::GetDeviceDisplayName() const
{
    if (IsDemoRunning())
        return "Demo";
    if (selectedDevice_ != nullptr)
        return TextOf(selectedDevice_->GetDisplayName());
    return "Select a device";
}

juce::String Morvik::GetKSRHostAddressText() const
{
    const uint32_t address = FirstOctetFirst(deviceList.GetKSRHostAddress());
    if (address == 0)
        return {};
    return juce::String(address >> 24) + "." + juce::String((address >> 16) & 0xFF) + "."
           + juce::String((address >> 8) & 0xFF) + "." + juce::String(address & 0xFF);
}

bool Morvik::IsConnected() const
{
    QVNS::IMOXI* host = GetHost();
    if (host != nullptr && host->IsConnected() && selectedDevice_ != nullptr)
        return selectedDevice_->IsPresent();
    return IsDemoRunning();
}

bool Morvik::IsNoDeviceSelected() const
{
    return selectedDevice_ == nullptr && !IsDemoRunning();
}

bool Morvik::IsMorvikonOrNoDevice() const
{
    return selectedDevice_ == nullptr || GetSelectedKind() == 1;
}

bool Morvik::IsMorvimaxOrNoDevice() const
{
    const int kind = GetSelectedKind();
    return selectedDevice_ == nullptr || kind == 2 || kind == 3;
}

bool Morvik::IsNotMorvimaxOrNoDevice() const
{
    const int kind = GetSelectedKind();
    return selectedDevice_ == nullptr || (kind != 2 && kind != 3);
}

bool Morvik::IsNotKind2OrNoDevice() const
{
    return selectedDevice_ == nullptr || GetSelectedKind() != 2;
}

// The own device and its outputs ---------------------------------------------------

namespace
{

/** Plain outputs locked against changes from the network (0x01000000). */
constexpr uint32_t kOutputType = 0x05000000;
constexpr uint16_t kResultQueuedUnconfirmed = 13;
constexpr const char* kOutputNames[] = {"Status", "Meters", "Controllers", "Files", "Settings"};

} // namespace

void Morvik::CreateOwnDevice()
{
    QVNS::IMOXI* host = GetHost();
    localDevice_ = host->CreateLocalDevice(kOwnModelCode, 0, true, false, kOwnDeviceClass, "Morvikon Remote");
    if (localDevice_ == nullptr)
        return;
    (void)localDevice_->SetUserName("Zorvane");
    for (size_t i = 0; i < outputs_.size(); ++i)
    {
        QVNS::IOutput* output = localDevice_->CreateOutput(kOutputType, kOutputNames[i], QVNS::SectionID());
        outputs_[i] = output;
        if (output == nullptr)
            continue;
        if (QVNS::IBaseOutput* base = output->GetBaseOutput())
            base->SetSnapshotExcluded(true);
        output->AddNotificationHandler(this);
    }
}

void Morvik::ForgetOwnDevice()
{
    for (QVNS::IOutput*& output : outputs_)
    {
        if (output != nullptr)
            output->RemoveNotificationHandler(this);
        output = nullptr;
    }
    localDevice_ = nullptr; // the host's release deletes it
}

void Morvik::ClearOutputDestinations()
{
    for (QVNS::IOutput* output : outputs_)
        if (output != nullptr)
            output->ClearDestinations();
}

void Morvik::AddOutputDestinations(const QVNS::DeviceID& recorder)
{
    for (size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i] != nullptr && inputNumbers_[i] != 0xFFFF)
            (void)outputs_[i]->AddDestination(QVNS::Endpoint(recorder, inputNumbers_[i]));
}

void Morvik::RequestOutputRefresh()
{
    for (Page page : {Page::Status, Page::Controllers, Page::Settings})
        if (QVNS::IOutput* output = outputs_[static_cast<size_t>(page)])
            if (QVNS::IBaseOutput* base = output->GetBaseOutput())
                (void)base->RequestRefresh();
}

void Morvik::SendCommand(const Command& command)
{
    if (commandSink_ != nullptr)
    {
        commandSink_->SendCommand(command);
        return;
    }
    QVNS::IMOXI* host = GetHost();
    QVNS::IOutput* output = outputs_[static_cast<size_t>(command.page)];
    if (host == nullptr || output == nullptr)
        return;
    if (!IsConnected())
    {
        // Nothing waits for the recorder's return: a command then would be stale.
        LogTimestamped("Morvik::SendCommand 0x" + juce::String::toHexString(command.number)
                       + " dropped: the recorder is not connected");
        return;
    }
    const ScopedHostLock hostLock(host);
    QVNS::IBaseMessage* message = nullptr;
    switch (command.kind)
    {
    case Kind::Selector: message = host->CreateSelectorMessageWithValue(command.number, 0, command.value, 0); break;
    case Kind::Modifier:
        message = host->CreateModifierMessageWithShortValue(command.number, 0, command.value, 0);
        break;
    case Kind::Text: message = host->CreateTextMessageWithText(command.number, 0, command.text.toRawUTF8()); break;
    }
    if (message == nullptr)
        return;
    const uint16_t result = output->SendMessage(message);
    message->Release();
    if (result == 0)
        return;
    LogTimestamped("Morvik::SendCommand 0x" + juce::String::toHexString(command.number) + " result "
                   + juce::String(result));
    if (result == kResultQueuedUnconfirmed)
        (void)output->Flush(); // nothing stays queued for a later confirmation
}

// Value reports of the outputs (protocol thread, core lock held) -------------------

namespace
{

QVNS::DeviceID SenderOf(const QVNS::Endpoint* source) noexcept
{
    return source != nullptr ? source->id : QVNS::DeviceID(0xFFFF, 0xFFFF, 0xFFFFFFFFu, 0xFFFF);
}

uint16_t NumberOf(const QVNS::ParameterID* parameter) noexcept
{
    return parameter != nullptr ? static_cast<uint16_t>(parameter->number & 0xFFFF) : 0;
}

} // namespace

void Morvik::OnModifierValue(QVNS::IOutput*, const QVNS::Endpoint* source, const QVNS::ParameterID* parameter,
                             const QVNS::Value* value, const char* text, uint16_t)
{
    if (parameter == nullptr || value == nullptr)
        return;
    ReceiveReport(SenderOf(source), ValueReport::Modifier(NumberOf(parameter), value->value,
                                                          juce::String::fromUTF8(text != nullptr ? text : "")));
}

void Morvik::OnSelectorValue(QVNS::IOutput*, const QVNS::Endpoint* source, const QVNS::ParameterID* parameter,
                             uint16_t value, const char* text, uint16_t, uint16_t)
{
    if (parameter == nullptr)
        return;
    ReceiveReport(SenderOf(source), ValueReport::Selector(NumberOf(parameter), value,
                                                          juce::String::fromUTF8(text != nullptr ? text : "")));
}

void Morvik::OnTextValue(QVNS::IOutput*, const QVNS::Endpoint* source, const QVNS::ParameterID* parameter,
                         const char* text, uint16_t flags)
{
    if (parameter == nullptr)
        return;
    ReceiveReport(SenderOf(source), ValueReport::Text(NumberOf(parameter),
                                                      juce::String::fromUTF8(text != nullptr ? text : ""), flags));
}

void Morvik::OnSelectorListChanged(QVNS::IOutput*, QVNS::IListID* list, uint16_t)
{
    listCollector.RequeryList(list);
}
