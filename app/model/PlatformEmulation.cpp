/*
 * Stands in for a recorder: each setter hands its value to the owner as a report, during the call
 * itself. Browsing is a round trip: ShowFolder packs a child's index and kind into an entry value,
 * and BrowseItem unpacks it to change folder, load a song or start the playlist. LoadSong and
 * BuildPlaylist then combine reports with direct writes to the owner's state under its lock, and
 * notify at the end. The current folder and song are plain pointers into the tree under root_,
 * which is built once in the constructor and must keep its nodes while they are in use.
 */
#include "app/model/PlatformEmulation.h"

using namespace RecorderParameters;

namespace
{

constexpr int kMeterIntervalMilliseconds = 50;
constexpr int kMeterDrawRange = 32767; // draws stay below full scale: no demo overflow
constexpr uint16_t kInitialPan = 0x8000;
constexpr uint16_t kInitialFader = 0xA000;

// Values outside 0 to 2 give an empty text instead of reading past the table.
juce::String OnOffText(int value)
{
    static const char* const kTexts[] = {"Off", "On", "Toggle"};
    return value >= 0 && value < 3 ? kTexts[value] : "";
}

// Searches by key, so a table may list its values in any order and with gaps, as the footswitch
// one does with 3 before 2. An unlisted value gives an empty text.
juce::String TableText(int value, std::initializer_list<std::pair<int, const char*>> table)
{
    for (const auto& [key, text] : table)
        if (key == value)
            return text;
    return {};
}

// The upper bound is exclusive: with 24 channels, base + 23 is the last number that belongs to the
// range.
bool InChannelRange(uint16_t number, uint16_t base)
{
    return number >= base && number < base + kChannelCount;
}

} // namespace

// Recurses up to the root, which has no name and so adds a lone slash: the first song's path is
// "//MultiTrack/Multitrack song 1".
juce::String PlatformEmulation::DemoNode::GetPath() const
{
    return (parent != nullptr ? parent->GetPath() : juce::String()) + "/" + name;
}

juce::String PlatformEmulation::ItemText(uint16_t number, int value)
{
    // Solo and mute use one number per channel, so they are matched as ranges before the switch,
    // which handles single numbers.
    if (InChannelRange(number, kSolo) || InChannelRange(number, kMute))
        return OnOffText(value);
    switch (number)
    {
        case kDHCP: case kPreRecording: case kAutoPlay: case kPostFader: return OnOffText(value);
        case kClockSource: return TableText(value, {{0, "Int. Clock"}, {1, "Wordclock"}, {2, "Digital I/O"}});
        case kFootswitch: return TableText(value, {{0, "Play"}, {1, "Play-Pause"}, {3, "Play-Stop"}, {2, "Record"}});
        case kSampleRate:
            return TableText(value, {{1, "44.1 kHz"}, {2, "48 kHz"}, {3, "88.2 kHz"}, {4, "96 kHz"}});
        case kResolution: return TableText(value, {{16, "16-bit"}, {24, "24-bit"}});
        case kTrackCount:
            return TableText(value, {{2, "Stereo"}, {4, "4 Ch"}, {8, "8 Ch"}, {12, "12 Ch"}, {16, "16 Ch"},
                                     {20, "20 Ch"}, {24, "24 Ch"}});
        case kPlaybackMode:
            return TableText(value, {{0, "Continuous"}, {1, "Shuffle"}, {2, "Repeat One"}, {3, "Repeat All"}});
        // The value is the first channel of an output pair: 1 gives "1-2" and 23 gives "23-24".
        // Even or out-of-range values have no text.
        case kStereoOut96k: case kStereoOut48k:
            if (value >= 1 && value <= 23 && value % 2 == 1)
                return juce::String(value) + "-" + juce::String(value + 1);
            return {};
        default: return {};
    }
}

// Reports, state access, locking and notifications all reach the owner before this constructor
// returns, so the owner must be ready for them when it creates the emulation.
PlatformEmulation::PlatformEmulation(Owner& owner) : owner_(owner)
{
    random_.setSeedRandomly();
    markerRandom_.setSeedRandomly();
    startTimer(kMeterIntervalMilliseconds);

    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        SetPan(channel, kInitialPan);
        SetFaderLevel(channel, kInitialFader);
    }
    SetClockSource(0);
    SetFootswitch(0);
    SetDateTime(juce::Time::getCurrentTime());
    SetDHCP(true);
    SetStaticIP("192.168.1.54");
    SetSubnetMask("255.255.255.0");
    // Selector values are codes, not always the quantity itself: 2 reads as "48 kHz" here, while
    // the resolution below is its own bit count.
    SetSampleRate(2);
    SetResolution(24);
    SetTrackCount(24);
    SetPreRecording(true);
    SetAutoPlay(false);
    SetOutputAttenuation(0);
    SetPlaybackMode(0);
    SetStereoOutputs96k(1);
    SetStereoOutputs48k(1);
    SetMADIInput(0);
    SetMADIMode(0);
    SetMADIFrame(0);
    // Routes each block to the index equal to its own number, as do the two loops that follow.
    for (int block = 0; block < kMADI48kBlocks; ++block)
        SetMADI48kOut(block, block);
    for (int block = 0; block < kMADI96kBlocks; ++block)
        SetMADI96kOut(block, block);
    for (int block = 0; block < kMADIInputBlocks; ++block)
        SetMADIInputAssignment(block, block);

    // Also loads the first song, so the Locate below has a length to work with and reports 185
    // seconds remaining; without a song the length would count as 0.
    BuildDemoTree();

    SetTransportState(0);
    SetPreRecordState();
    SetF012Value(1);
    Locate(0);
    SetLoopStart(0);
    SetLoopEnd(0);
    ReportNumber(kStatusValue1, 0);
    ReportNumber(kStatusValue1 + 1, 246);
    ReportNumber(kStatusValue1 + 2, 1);
    ReportNumber(kStatusValue1 + 3, 0);

    // Address and firmware version go straight into the state instead of through a report, so the
    // dirty bits are raised here, and only when SetTextIfChanged returns true.
    MorvikState& state = owner_.GetState();
    if (state.SetTextIfChanged("192.168.1.20", state.ipAddress))
        owner_.SetDirtyFlags(2);
    if (state.SetTextIfChanged("1234", state.firmwareVersion))
        owner_.SetDirtyFlags(1);

    // The current folder is still the root, so the first listing has no "[Up]" or "[Root]" entry.
    ShowFolder();
}

PlatformEmulation::~PlatformEmulation()
{
    // Stops the callback while its random generator still exists; the Timer base is destroyed only
    // after this class's own members.
    stopTimer();
}

void PlatformEmulation::timerCallback()
{
    std::array<uint16_t, kChannelCount> levels{};
    // nextInt excludes its bound, so the levels run from 0 to 32766.
    for (uint16_t& level : levels)
        level = static_cast<uint16_t>(random_.nextInt(kMeterDrawRange));
    owner_.SetMeterValues(levels);
}

// Reports ------------------------------------------------------------------

void PlatformEmulation::ReportSelector(uint16_t number, int value, const juce::String& text)
{
    // The report carries 16 bits while the fields hold an int, so a value must lie within 0 to
    // 65535 to arrive unchanged.
    owner_.ReceiveDemoReport(ValueReport::Selector(number, static_cast<uint16_t>(value), text));
}

void PlatformEmulation::ReportModifier(uint16_t number, int value, const juce::String& text)
{
    owner_.ReceiveDemoReport(ValueReport::Modifier(number, static_cast<uint16_t>(value), text));
}

void PlatformEmulation::ReportText(uint16_t number, const juce::String& text)
{
    owner_.ReceiveDemoReport(ValueReport::Text(number, text));
}

// Setters ------------------------------------------------------------------

void PlatformEmulation::SetClockSource(int index) { ReportSelector(kClockSource, clockSource_ = index); }
// In these one-line setters the assignment is also the argument, so the field already holds the
// new value when the owner receives the report.
void PlatformEmulation::SetFootswitch(int index) { ReportSelector(kFootswitch, footswitch_ = index); }
void PlatformEmulation::SetSampleRate(int index) { ReportSelector(kSampleRate, sampleRate_ = index); }
void PlatformEmulation::SetResolution(int index) { ReportSelector(kResolution, resolution_ = index); }
void PlatformEmulation::SetTrackCount(int index) { ReportSelector(kTrackCount, trackCount_ = index); }
void PlatformEmulation::SetPlaybackMode(int index) { ReportSelector(kPlaybackMode, playbackMode_ = index); }
void PlatformEmulation::SetStereoOutputs96k(int index) { ReportSelector(kStereoOut96k, stereoOut96k_ = index); }
void PlatformEmulation::SetStereoOutputs48k(int index) { ReportSelector(kStereoOut48k, stereoOut48k_ = index); }

// Flags are reported as 0 or 1, and the two-argument ReportSelector looks up the "Off" or "On"
// text by number.
void PlatformEmulation::SetDHCP(bool on)
{
    dhcp_ = on;
    ReportSelector(kDHCP, on ? 1 : 0);
}

void PlatformEmulation::SetPreRecording(bool on)
{
    preRecording_ = on;
    ReportSelector(kPreRecording, on ? 1 : 0);
}

void PlatformEmulation::SetAutoPlay(bool on)
{
    autoPlay_ = on;
    ReportSelector(kAutoPlay, on ? 1 : 0);
}

void PlatformEmulation::SetMultitrackOutPostFader(bool on)
{
    postFader_ = on;
    ReportSelector(kPostFader, on ? 1 : 0);
}

// The explicit empty text selects the three-argument overload and bypasses ItemText, which has no
// table for the MADI numbers.
void PlatformEmulation::SetMADIInput(int index) { ReportSelector(kMADIInput, madiInput_ = index, {}); }
void PlatformEmulation::SetMADIMode(int index) { ReportSelector(kMADIMode, madiMode_ = index, {}); }
void PlatformEmulation::SetMADIFrame(int index) { ReportSelector(kMADIFrame, madiFrame_ = index, {}); }

// Each block has a report number of its own, base plus block: block 3 reports as kMADI48kOut + 3.
void PlatformEmulation::SetMADI48kOut(int block, int index)
{
    if (block >= 0 && block < kMADI48kBlocks)
        madi48kOut_[static_cast<size_t>(block)] = index;
    ReportSelector(static_cast<uint16_t>(kMADI48kOut + block), index, {});
}

void PlatformEmulation::SetMADI96kOut(int block, int index)
{
    if (block >= 0 && block < kMADI96kBlocks)
        madi96kOut_[static_cast<size_t>(block)] = index;
    ReportSelector(static_cast<uint16_t>(kMADI96kOut + block), index, {});
}

void PlatformEmulation::SetMADIInputAssignment(int block, int index)
{
    if (block >= 0 && block < kMADIInputBlocks)
        madiInputAssignment_[static_cast<size_t>(block)] = index;
    ReportSelector(static_cast<uint16_t>(kMADIInputAssignment + block), index, {});
}

void PlatformEmulation::SetStaticIP(const juce::String& text)
{
    staticIP_ = text;
    ReportText(kStaticIP, text);
}

void PlatformEmulation::SetSubnetMask(const juce::String& text)
{
    subnetMask_ = text;
    ReportText(kSubnetMask, text);
}

void PlatformEmulation::SetOutputAttenuation(int decibels)
{
    // The kept and displayed value is never above zero: 6 is shown as "0dB" and -12 as "-12dB".
    outputAttenuation_ = std::min(decibels, 0);
    outputAttenuationValue_ = EncodeOutputAttenuation(decibels);
    ReportModifier(kOutputAttenuation, outputAttenuationValue_, juce::String(outputAttenuation_) + "dB");
}

void PlatformEmulation::SetDateTime(const juce::Time& time)
{
    clockTime_ = time;
    const juce::String text = FormatRecorderDateTime(time);
    ReportText(kDateTime, text);
    // The emulated clock now reads the time set, as a recorder's clock report
    // would tell (the model ignores the 0xB002 echo).
    ReportText(kRecorderClock, text);
}

void PlatformEmulation::ToggleSolo(int channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    // A reference into the array, so the flip below changes the stored flag itself. An invalid
    // channel has already returned, with nothing changed or reported.
    bool& solo = solo_[static_cast<size_t>(channel)];
    solo = !solo;
    ReportSelector(static_cast<uint16_t>(kSolo + channel), solo ? 1 : 0);
}

void PlatformEmulation::ToggleMute(int channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    bool& mute = mute_[static_cast<size_t>(channel)];
    mute = !mute;
    // Gives the text directly; ItemText would yield the same for a mute number.
    ReportSelector(static_cast<uint16_t>(kMute + channel), mute ? 1 : 0, mute ? "On" : "Off");
}

void PlatformEmulation::SetPan(int channel, int value)
{
    // Guards the array index and also the report number, which would otherwise fall outside the
    // pan range.
    if (channel < 0 || channel >= kChannelCount)
        return;
    pan_[static_cast<size_t>(channel)] = value;
    ReportModifier(static_cast<uint16_t>(kPan + channel), value);
}

void PlatformEmulation::SetFaderLevel(int channel, int value)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    fader_[static_cast<size_t>(channel)] = value;
    ReportModifier(static_cast<uint16_t>(kFader + channel), value);
}

// Elapsed and remaining time are reported together so that they add up to the song's length: 45 in
// a song of 185 seconds leaves 140. LoadSong must therefore set currentSong_ before calling this.
void PlatformEmulation::Locate(int seconds)
{
    position_ = seconds;
    ReportNumber(kElapsedTime, seconds);
    ReportNumber(kRemainingTime, (currentSong_ != nullptr ? currentSong_->length : 0) - seconds);
}

void PlatformEmulation::SetLoopStart(int seconds) { ReportNumber(kLoopStartTime, loopStart_ = seconds); }
void PlatformEmulation::SetLoopEnd(int seconds) { ReportNumber(kLoopEndTime, loopEnd_ = seconds); }

void PlatformEmulation::SetTransportState(int state) { ReportNumber(kTransportState, transportState_ = state); }

void PlatformEmulation::SetPreRecordState()
{
    preRecordState_ = 2;
    ReportNumber(kPreRecordState, preRecordState_);
}

void PlatformEmulation::SetF012Value(int value) { ReportNumber(kPlaybackActivity, playbackActivity_ = value); }

void PlatformEmulation::SetPlaylistPosition(int entryState, int number)
{
    ReportNumber(kPlaylistEntryState, entryState);
    ReportNumber(kPlaylistEntryNumber, number);
}

void PlatformEmulation::SelectFirstPlaylistItem() { ReportSelector(kPlaylistItem, 1, {}); }
void PlatformEmulation::FeedPlaylistName(const juce::String& name) { ReportText(kPlaylistName, name); }

// The demo tree ----------------------------------------------------------------

PlatformEmulation::DemoNode& PlatformEmulation::AddNode(DemoNode& parent, int kind, const juce::String& name)
{
    // The parent owns the child, and the child points back without owning. Growing the vector
    // moves the owning pointers but not the nodes, so the returned reference, the parent links and
    // currentSong_ stay valid as siblings are added.
    auto node = std::make_unique<DemoNode>();
    node->kind = kind;
    node->name = name;
    node->parent = &parent;
    parent.children.push_back(std::move(node));
    return *parent.children.back();
}

PlatformEmulation::DemoNode& PlatformEmulation::AddSong(DemoNode& parent, int kind, const juce::String& name,
                                                        int length, int trackCount, int markerCount,
                                                        int playlistNumber1, int playlistNumber2)
{
    DemoNode& song = AddNode(parent, kind, name);
    song.length = length;
    song.rateCode = 1;
    song.bits = 24;
    for (int track = 0; track < trackCount; ++track)
        song.tracks.add(track);
    // Markers fall on whole tens, from 10 seconds up to at least 20 before the end: a length of
    // 185 gives 16 steps, hence 10 to 160. Songs under 30 seconds have no steps and get no
    // markers, which also keeps nextInt from receiving a bound of zero or less.
    const int steps = (length - 20) / 10;
    for (int i = 0; i < markerCount && steps > 0; ++i)
        song.markers.add(10 + 10 * markerRandom_.nextInt(steps));
    // The draws come in random order. Equal draws are kept, so two markers can share a position.
    song.markers.sort();
    song.playlistNumber1 = playlistNumber1;
    song.playlistNumber2 = playlistNumber2;
    return song;
}

void PlatformEmulation::BuildDemoTree()
{
    using Node = DemoNode;
    Node& multiTrack = AddNode(root_, Node::kFolder, "MultiTrack");
    AddNode(AddNode(multiTrack, Node::kFolder, "#PLAYLISTS"), Node::kPlaylist, "Demonstration Playlist");
    Node& first = AddSong(multiTrack, Node::kMultitrackSong, "Multitrack song 1", 185, 24, 6, 2, 5);
    AddSong(multiTrack, Node::kMultitrackSong, "Multitrack song 2", 230, 12, 3, 1, 5);
    AddSong(multiTrack, Node::kMultitrackSong, "Multitrack song 3", 160, 8, 0, 2, 5);
    AddSong(multiTrack, Node::kMultitrackSong, "Multitrack song 4", 200, 16, 2, 0, 5);
    // Called only after the following songs were added, because LoadSong looks up the next
    // sibling: here it finds "Multitrack song 2", while an earlier call would report "--------".
    LoadSong(first);
    Node& music = AddNode(root_, Node::kFolder, "Music");
    AddNode(music, Node::kFolder, "#PLAYLISTS");
    AddSong(music, Node::kStereoSong, "Stereo song 1", 185, 2, 0, 0, 0);
    AddSong(music, Node::kStereoSong, "Stereo song 2", 230, 2, 0, 0, 0);
}

void PlatformEmulation::LoadSong(DemoNode& song)
{
    // Held until the function returns, so the owner gets the reports and the notification below
    // with its lock taken. ShowFolder and BuildPlaylist lock for themselves and are called after
    // this one, not from within it.
    ScopedOwnerLock locked(owner_);
    currentSong_ = &song;
    static const char* const kRateTexts[] = {"", "44.1 kHz", "48 kHz", "88.2 kHz", "96 kHz"};
    ReportText(kSongName, song.name);
    ReportNumber(kSongLength, song.length);
    // The empty first entry lets rate codes 1 to 4 index the table directly; other codes report an
    // empty text.
    ReportText(kSongSampleRate, song.rateCode >= 1 && song.rateCode <= 4 ? kRateTexts[song.rateCode] : "");
    ReportText(kSongResolution, juce::String(song.bits) + "-bit");
    ReportText(kSongTrackFormat, song.tracks.size() == 2 ? juce::String("Stereo") : juce::String(song.tracks.size()) + " Ch");
    Locate(0);
    SetLoopStart(0);
    SetLoopEnd(0);

    // Stops one short of the end, so the last child has no successor: "Multitrack song 4" reports
    // the dashes.
    const DemoNode* next = nullptr;
    if (song.parent != nullptr)
    {
        auto& siblings = song.parent->children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == &song)
                next = siblings[i + 1].get();
    }
    ReportText(kNextSongName, next != nullptr ? next->name : juce::String("--------"));

    MorvikState& state = owner_.GetState();
    state.markerSeconds = song.markers;
    state.trackValues = song.tracks;
    state.trackListReceived = true;

    if (song.IsSong())
    {
        const bool stereo = song.kind == DemoNode::kStereoSong;
        // Stereo gives 0 and multitrack 1, and playlist mode adds 2 to either.
        SetF012Value(playlistMode_ ? (stereo ? 2 : 3) : (stereo ? 0 : 1));
        // Song 1 reports 2 and 5 in playlist mode, but 3 and 5 outside it. Callers must set
        // playlistMode_ before loading, since this and the lines below depend on it.
        SetPlaylistPosition(playlistMode_ ? song.playlistNumber1 : 3, song.playlistNumber2);
    }
    SetTransportState(playlistMode_ ? 1 : 0);
    // Reported outside playlist mode too, with an empty text, so that an earlier playlist name is
    // replaced.
    FeedPlaylistName(playlistMode_ ? juce::String("Demonstration Playlist") : juce::String());
    state.clockSourceValues = {0, 1, 3, 2};
    // Comes last, so whoever reacts to it finds the lists and song values complete.
    owner_.NotifyStatusChanged();
}

void PlatformEmulation::ShowFolder()
{
    ScopedOwnerLock locked(owner_);
    MorvikState& state = owner_.GetState();
    state.browserEntries.clear();
    // Only the root lacks a parent. The values 0 and 1 have no kind bits, which is how BrowseItem
    // tells navigation from a child.
    if (currentFolder_->parent != nullptr)
    {
        state.browserEntries.add(new BrowserEntry(BrowserEntry::FromOption(0, "[Up]")));
        state.browserEntries.add(new BrowserEntry(BrowserEntry::FromOption(1, "[Root]")));
    }
    // The kind takes the top four bits and the index the low byte: "Multitrack song 1", second in
    // its folder, becomes 0x3001. BrowseItem reads back eight index bits, so a folder can hold at
    // most 256 addressable children. The values apply to the current folder only, so the list must
    // be rebuilt whenever that changes.
    for (size_t i = 0; i < currentFolder_->children.size(); ++i)
    {
        const DemoNode& child = *currentFolder_->children[i];
        const auto value = static_cast<uint16_t>(static_cast<int>(i) + child.kind);
        state.browserEntries.add(new BrowserEntry(BrowserEntry::FromOption(value, child.GetPath())));
    }
    owner_.NotifyBrowserChanged();
}

void PlatformEmulation::BuildPlaylist()
{
    ScopedOwnerLock locked(owner_);
    MorvikState& state = owner_.GetState();
    // Cleared before the song is checked, so without one the owner is notified of an empty list.
    state.playlistItems.clear();
    if (currentSong_ != nullptr && currentSong_->parent != nullptr)
    {
        auto& siblings = currentSong_->parent->children;
        bool reached = false;
        uint16_t value = 0;
        for (const auto& sibling : siblings)
        {
            // Stays true from the current song onwards, so the playlist starts there and leaves
            // out earlier siblings: with song 2 loaded it holds songs 2, 3 and 4, with values 0, 1
            // and 2.
            reached = reached || sibling.get() == currentSong_;
            if (!reached || !sibling->IsSong())
                continue;
            auto* item = new MorvikPlaylistItem();
            item->value = value++;
            item->title = sibling->name;
            item->subtitle = sibling->GetPath();
            item->number1 = sibling->playlistNumber1;
            item->number2 = sibling->playlistNumber2;
            state.playlistItems.add(item);
        }
    }
    SelectFirstPlaylistItem();
    owner_.NotifyPlaylistItemsChanged();
}

void PlatformEmulation::BrowseItem(int value)
{
    // Splits the value made by ShowFolder: 0x3001 gives index 1 and kind 0x3000.
    const int index = value & 0xFF;
    const int kind = value & 0xF000;
    if (kind == 0)
    {
        // At the root, value 0 has nowhere to go and simply lists the root again; values above 1
        // without a kind are ignored.
        if (index == 0 && currentFolder_->parent != nullptr)
            currentFolder_ = currentFolder_->parent;
        else if (index == 1)
            currentFolder_ = &root_;
        else if (index != 0)
            return;
        ShowFolder();
        return;
    }
    // Rejects an index beyond the current folder, such as one from a listing of a larger folder.
    if (index >= static_cast<int>(currentFolder_->children.size()))
        return;
    DemoNode& child = *currentFolder_->children[static_cast<size_t>(index)];
    switch (kind)
    {
        case DemoNode::kFolder:
            // The kind in the value must agree with the node found at that index; on a mismatch
            // nothing changes.
            if (child.kind != DemoNode::kFolder)
                return;
            currentFolder_ = &child;
            ShowFolder();
            break;
        case 0x2000: case 0x3000: case 0x4000:
            if (!child.IsSong())
                return;
            // Must precede LoadSong, which chooses the transport state, playlist name and entry
            // numbers from this flag.
            playlistMode_ = false;
            LoadSong(child);
            break;
        case DemoNode::kPlaylist:
            // The playlist has no songs of its own: it reloads the current song and lists that
            // song's later siblings, so it needs one to be loaded.
            if (child.kind != DemoNode::kPlaylist || currentSong_ == nullptr)
                return;
            playlistMode_ = true;
            LoadSong(*currentSong_);
            BuildPlaylist();
            break;
        default: break;
    }
}

void PlatformEmulation::ReloadCurrentSong()
{
    // Cleared even when no song is loaded. With a song, the reload then reports transport state 0
    // and an empty playlist name.
    playlistMode_ = false;
    if (currentSong_ != nullptr)
        LoadSong(*currentSong_);
}
