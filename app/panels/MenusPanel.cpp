/*
 * Builds the stack of settings pages for the selected recorder and keeps their rows up to date.
 * Model reports arrive in the listener callbacks: those that may change which pages are needed
 * call ScheduleRebuild, whose timer ends in Rebuild, and each refreshes some or all of the rows
 * already there. The flags fullMenu and madiShown record what the present pages were built for.
 * deviceItems and networkItems point into those pages, so they must be emptied and refilled
 * whenever the pages are deleted.
 */
#include "app/panels/MenusPanel.h"

#include "app/panels/VI_ChoiceRows.h"
#include "app/panels/VI_StatusRows.h"
#include "app/panels/VI_SwitchSliderRows.h"
#include "app/panels/VI_TextRows.h"
#include "app/panels/ViewItem.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

#include <algorithm>

namespace
{
const char* const kTitle = "Settings";

/** A wrench: a ring-shaped head with its jaw opening, and a handle. */
const char* const kWrenchPath =
    "M 70 8 A 22 22 0 0 0 48 36 L 10 74 A 9 9 0 0 0 22 86 L 60 48 A 22 22 0 0 0 88 28 L 76 40 L 64 36 "
    "L 60 24 L 72 12 A 22 22 0 0 0 70 8 Z M 16 76 A 4 4 0 1 1 16 84 A 4 4 0 1 1 16 76 Z";

const char* const kCrossPath =
    "M44.8956696,38.0729464 L29.3749554,22.5523661 L44.8951339,7.03191964 L37.9679464,0.104598214 "
    "L22.4475,15.6250446 L6.92758929,0.105133929 L0,7.03191964 L15.5203125,22.5520982 L0,38.0729464 "
    "L6.92758929,45 L22.4480357,29.4794196 L37.9682143,44.9994643 L44.8956696,38.0729464";

// Scales SVG path data into the unit square with its proportions kept, leaving `inset` free at
// each side: 0.2 gives a box from 0.2 to 0.8.
juce::Path FittedPath(const char* data, float inset)
{
    auto path = juce::Drawable::parseSVGPath(data);
    path.applyTransform(path.getTransformToScaleToFit(inset, inset, 1.0f - 2.0f * inset, 1.0f - 2.0f * inset, true));
    return path;
}

/** Builds a page: its rows made visible, in order, then the page itself. */
class PageBuilder
{
  public:
    explicit PageBuilder(const juce::String& title) : page(new ViewItem(title)) {}

    // Returns the row with its own type, so that a caller can also put it in one of the refresh
    // lists.
    template <typename Row>
    Row* Add(Row* row)
    {
        page->addAndMakeVisible(row);
        return row;
    }

    // Hands the page to `content`, which deletes it later. Nothing owns the page before this call,
    // so each builder has to end with it.
    void AddTo(juce::Component& content)
    {
        content.addAndMakeVisible(page);
    }

  private:
    ViewItem* page;
};
} // namespace

MenusPanel::View::~View()
{
    // A JUCE component only detaches its children when destroyed, so the pages made with new must
    // be deleted here.
    deleteAllChildren();
}

void MenusPanel::View::RefreshAll()
{
    for (auto* page : getChildren())
        for (auto* child : page->getChildren())
            if (auto* row = dynamic_cast<ViewItemElement*>(child))
                row->Refresh();
}

void MenusPanel::View::LayoutForWidth(int width, int)
{
    const auto g = static_cast<float>(DisplayLayout::getInstance()->Margin);
    float y = 0.0f;
    for (auto* child : getChildren())
    {
        if (auto* page = dynamic_cast<ViewItem*>(child))
        {
            page->LayoutForWidth(width);
            page->setTopLeftPosition(0, static_cast<int>(y));
            // The next page starts a margin below this one, in whole pixels: with a margin of 10,
            // pages 100 and 60 high sit at 0 and 110, y ends at 180, and the size below drops the
            // last margin to give 170.
            y = static_cast<float>(static_cast<int>(static_cast<float>(page->getHeight()) + g + y));
        }
    }
    setSize(width, std::max(0, static_cast<int>(y - g))); // no pages yet: empty
}

MenusPanel::MenusPanel(ViewHost& host) : BaseView(4, kTitle), owner(host), model(host.GetModel())
{
    Icon = FittedPath(kWrenchPath, 0.1f);
    closeButton.SetIcon(FittedPath(kCrossPath, 0.2f), 0.0f);
    closeButton.addListener(this);
    addAndMakeVisible(closeButton);
    swipe.SetContent(&content);
    addAndMakeVisible(swipe);
    model.AddSettingsListener(this);
    model.AddStatusListener(this);
    // There are no pages yet, so even this unforced call starts the timer, and the first pages
    // appear when it fires.
    ScheduleRebuild(false);
    content.RefreshAll();
}

MenusPanel::~MenusPanel()
{
    stopTimer();
    // The model outlives the main component's views, so it would call a
    // destroyed menu.
    model.RemoveSettingsListener(this);
    model.RemoveStatusListener(this);
    swipe.SetContent(nullptr);
}

// With no recorder selected the full menu is shown; a selected recorder gets it only if its kind
// is 1. The others lose the general, recording, playback and MADI pages and two of the playback
// mode rows.
bool MenusPanel::IsFullMenu() const
{
    const auto recorder = owner.GetSelectedRecorder();
    return !recorder.selected || recorder.kind == 1;
}

void MenusPanel::ScheduleRebuild(bool force)
{
    // An empty container counts as out of date, whatever the flags say, because their initial
    // values describe no built page.
    if (!force && content.getNumChildComponents() > 0 && IsFullMenu() == fullMenu &&
        model.state.madiPresent == madiShown)
        return;
    // Starting a running timer restarts its interval, so a burst of changes ends in one rebuild
    // after the last of them.
    startTimer(kRebuildMilliseconds);
}

void MenusPanel::timerCallback()
{
    Rebuild();
}

void MenusPanel::ReleaseFocus()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf(focused))
    {
        // The search begins at the focused component's parent, so it finds the row around a text
        // field. The edit is committed while the row still has its focus.
        if (auto* row = focused->findParentComponentOfClass<EditableRow>())
            row->CommitEdit();
        focused->giveAwayKeyboardFocus();
    }
    swipe.UnpinComponent();
}

void MenusPanel::Rebuild()
{
    // JUCE timers repeat until stopped; this makes the rebuild happen once for each schedule.
    stopTimer();
    // Must come before the deletion below: the focused or pinned component may be one of the rows
    // about to go.
    ReleaseFocus();
    content.deleteAllChildren();
    deviceItems.clear();
    networkItems.clear();
    // Both flags are stored before building, so that the pages made below and the later comparison
    // in ScheduleRebuild rest on the same values.
    fullMenu = IsFullMenu();
    madiShown = model.state.madiPresent;
    auto& m = model;
    if (fullMenu)
    {
        PageBuilder general("General Settings");
        general.Add(new VI_ClockSourceChoice(m));
        general.Add(new VI_FootswitchChoice(m));
        general.AddTo(content);
        PageBuilder recording("Recording");
        recording.Add(new VI_SampleRateChoice(m));
        recording.Add(new VI_ResolutionChoice(m));
        recording.Add(new VI_TrackCountChoice(m));
        recording.Add(new VI_PreRecordingChoice(m));
        recording.AddTo(content);
        PageBuilder playback("Playback");
        playback.Add(new VI_AutoPlayChoice(m));
        playback.Add(new VI_OutputAttSlider(m));
        playback.Add(new VI_MIDIOffsetSlider(m));
        playback.AddTo(content);
    }
    PageBuilder playbackMode("Playback Mode");
    playbackMode.Add(new VI_PlaybackModeChoice(m));
    playbackMode.Add(new VI_StereoOutputsChoice(m, owner, false));
    if (fullMenu)
    {
        playbackMode.Add(new VI_StereoOutputsChoice(m, owner, true));
        playbackMode.Add(new VI_MultitrackOutPostFaderChoice(m));
    }
    playbackMode.AddTo(content);
    // The MADI pages need both conditions, and each block gets its own row, told apart by its
    // index.
    if (fullMenu && madiShown)
    {
        PageBuilder inputs("Inputs");
        for (int block = 0; block < RecorderParameters::kMADIInputBlocks; ++block)
            inputs.Add(new VI_MADIInputAssignmentChoice(m, block));
        inputs.AddTo(content);
        PageBuilder madi("MADI");
        madi.Add(new VI_MADIInputChoice(m));
        madi.Add(new VI_MADIModeChoice(m));
        madi.Add(new VI_MADIFrameChoice(m));
        for (int block = 0; block < RecorderParameters::kMADI48kBlocks; ++block)
            madi.Add(new VI_MADI48kOutChoice(m, block));
        for (int block = 0; block < RecorderParameters::kMADI96kBlocks; ++block)
            madi.Add(new VI_MADI96kOutChoice(m, block));
        madi.AddTo(content);
    }
    // From here on the pages are the same for both menu kinds. Rows whose values come with device
    // or network reports are also noted in the lists, so that those reports need not refresh the
    // whole menu.
    PageBuilder utilities("Utilities");
    utilities.Add(new VI_CurrentDateTime(m));
    utilities.Add(new VI_FormatDisk(owner));
    deviceItems.push_back(utilities.Add(new VI_SaveLoadSettings(m, owner)));
    utilities.AddTo(content);
    PageBuilder device("Device");
    device.Add(new VI_DeviceName(owner));
    deviceItems.push_back(device.Add(new VI_DeviceFirmware(m)));
    device.AddTo(content);
    PageBuilder network("Network");
    networkItems.push_back(network.Add(new VI_DeviceIP(m)));
    networkItems.push_back(network.Add(new VI_DHCPChoice(m)));
    networkItems.push_back(network.Add(new VI_StaticIP(m)));
    networkItems.push_back(network.Add(new VI_SubnetMask(m)));
    networkItems.push_back(network.Add(new VI_RebootNeeded(m)));
    network.AddTo(content);
    // Adding pages leaves the panel's own size unchanged and so triggers no layout; it is run by
    // hand before the new rows fetch their values.
    resized();
    content.RefreshAll();
}

void MenusPanel::Refresh(const std::vector<ViewItemElement*>& rows)
{
    for (auto* row : rows)
        row->Refresh();
}

void MenusPanel::visibilityChanged()
{
    if (isVisible())
        content.RefreshAll();
}

void MenusPanel::paint(juce::Graphics& g)
{
    const auto& theme = *DisplayLayout::getInstance();
    g.fillAll(theme.BackgroundColour);
    g.setFont(titleFont);
    g.setColour(juce::Colours::white);
    g.drawText(kTitle, theme.Margin, 0, getWidth(), theme.RowUnit, juce::Justification::centredLeft, true);
}

void MenusPanel::resized()
{
    const auto& theme = *DisplayLayout::getInstance();
    const int u2 = theme.RowUnit;
    const int m = theme.Margin;
    closeButton.setBounds(static_cast<int>(static_cast<double>(getWidth()) - u2 - m), 0, u2, u2);
    const int top = closeButton.getBottom();
    // The pages fill what is left under the title row, with a margin on each side: at height 600,
    // row unit 40 and margin 8 they run from 48 to 592.
    swipe.setBounds(m, top + m, getWidth() - 2 * m, getHeight() - 2 * m - top);
    swipe.SetPaging(u2, 3);
    titleFont = FitLayoutFont(kTitle, getWidth(), u2);
}

void MenusPanel::OnPushButton_Clicked(PushButton* button)
{
    if (button == &closeButton)
        owner.ShowPreviousView();
}

void MenusPanel::OnSettingsChanged()
{
    // The rebuild comes later, if at all, so the present rows are refreshed now and show the new
    // values in the meantime.
    ScheduleRebuild(false);
    content.RefreshAll();
}

void MenusPanel::OnNetworkInfoChanged()
{
    ScheduleRebuild(false);
    Refresh(networkItems);
}

void MenusPanel::OnStatusChanged()
{
    // The static address and mask arrive as status reports.
    Refresh(networkItems);
}

void MenusPanel::OnDeviceInfoChanged()
{
    Refresh(deviceItems);
}

void MenusPanel::OnOperationStatusChanged()
{
    content.RefreshAll();
}

void MenusPanel::OnMADIConfigurationChanged()
{
    ScheduleRebuild(false);
    content.RefreshAll();
}
