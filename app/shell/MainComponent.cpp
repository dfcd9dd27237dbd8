/*
 * Assembles the main window from header, pages, panels, dialogs and bottom bar, and keeps it in
 * step with the recorder model. The model reports through the On... callbacks; where these read
 * its state, they copy it under its lock, release the lock and then update components. ShowView()
 * switches between pages and UpdateControls() enables or disables the bottom controls. Both go by
 * currentView and lastTransportState, which hold the page on show and the transport state handled
 * last. Answers to the confirm dialogs go the other way, as commands to the model.
 */
#include "app/shell/MainComponent.h"

#include "app/panels/ViewAvailability.h"
#include "app/resources/BinaryData.h"
#include "app/shell/ViewFactory.h"
#include "app/widgets/DisplayLayout.h"
#include "net/types/Contract.h"

namespace
{

// Indexed by error number minus one, so the order is part of the meaning: an entry put in the
// middle would shift the texts of all later numbers. The table covers 1 to 25.
const char* const kErrorTexts[] = {
    "Device data & time not set!",
    "File System not supported! \nPlease format the drive",
    "Error reading drive!",
    "Song playback aborted!",
    "Loading song failed",
    "Song play error! Playback failed",
    "Recording error! Directory creation failed!",
    "Start recording failed!",
    "Prerecording failed!",
    "Max take number reached!",
    "No disk space for recording!",
    "Gapless recording error!",
    "Song play error! Bit depth not supported",
    "Song play error! Samplerate mismatch",
    "Song play error! Incorrect number of channels in song",
    "Song play error! Clock not in sync",
    "Song play error! Settings file error",
    "Song play error! Parsing problem",
    "Format drive failed!",
    "Recording error! Clock not in sync",
    "Recording error! Encoders not ready",
    "Recording error! Setup timed out",
    "Recording error! Max take number reached",
    "Song play error! Decoders not ready",
    "Song play error! Loading timed out",
};
constexpr uint32_t kErrorTextCount = sizeof(kErrorTexts) / sizeof(kErrorTexts[0]);

// In the order of the Question values, which index this table and `questions` alike.
const char* const kQuestionTexts[MainComponent::kQuestionCount] = {
    "Are you sure you want to stop playback?",
    "Are you sure you want to stop recording?",
    "Are you sure you want to format the USB drive?",
    "Are you sure you want to load settings?",
    "Are you sure you want to save settings?",
    nullptr, // the error dialog is filled from each error list
};

// One hour, so a busy display in practice stands until a later status replaces or hides it; a
// result gets 3 seconds.
constexpr int kBusyMilliseconds = 3600000;
constexpr int kResultMilliseconds = 3000;

/** The text split at every ",", empty tokens kept; none for an empty text. */
juce::StringArray SplitErrorList(const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;
    // start stays one past the last comma found. "a,,b" gives "a", "" and "b"; a trailing comma
    // gives an empty last token, and text without a comma comes back as one token.
    int start = 0;
    for (int comma = text.indexOfChar(','); comma >= 0; comma = text.indexOfChar(start, ','))
    {
        tokens.add(text.substring(start, comma));
        start = comma + 1;
    }
    tokens.add(text.substring(start));
    return tokens;
}

// False in states 7, 8 and 10 even for a slave, and false for a selected slave that is not
// present; UpdateLoopAndProgress() then treats it like a master.
bool IsFollowingSlave(const ViewAvailabilityFacts& f)
{
    const int s = f.transportState;
    return s != 7 && s != 8 && s != 10 && f.recorder.selected && f.recorder.present
           && f.recorder.syncRole == ViewHost::kSyncSlave && !f.selectorF00C;
}

} // namespace

MainComponent::MainComponent(Morvik& recorderModel)
    : model(recorderModel), deleteQuestion(recorderModel), header(*this), devicePanel(*this), home(CreateHomeView(*this)), mixer(*this),
      meters(*this), browser(CreateBrowserView(*this)), settings(CreateSettingsView(*this)), viewButton(*this),
      footer(*this), transportKeys(*this), progressBar(*this, loopButton), markerButton(*this), aboutBox(model),
      viewSelection(*this), markerList(*this)
{
    // The background fills every pixel: nothing behind it needs painting.
    setOpaque(true);
    for (auto& question : questions)
        question = std::make_unique<ConfirmDialog>(this);
    background = juce::ImageCache::getFromMemory(BinaryData::texture_orange_bottom_png,
                                                 BinaryData::texture_orange_bottom_pngSize);
    // Children are stacked in the order they are added: header and bottom bar lowest, then pages,
    // panels and dialogs, and last the marker and wait components. Those added with
    // addChildComponent() start hidden.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&header, &footer, &viewButton, &loopButton,
                                                                       &progressBar, &transportKeys})
        addAndMakeVisible(c);
    // Indexed by the view constants; ShowView() and resized() rely on this order.
    views = {home.get(), &mixer, &meters, browser.get(), settings.get()};
    // Both lie on the plain background (above the textured bottom), and their
    // meters repaint at 20 Hz: each is one opaque image with its meters over it.
    for (BaseView* page : {static_cast<BaseView*>(&mixer), static_cast<BaseView*>(&meters)})
        page->LieOnBackdrop(DisplayLayout::getInstance()->BackgroundColour);
    for (auto* view : views)
        addChildComponent(view);
    addChildComponent(aboutBox);
    addChildComponent(viewSelection);
    addChildComponent(devicePanel);
    AddQuestions();
    addChildComponent(deleteQuestion.GetDialog());
    for (juce::Component* c : std::initializer_list<juce::Component*>{&markerButton, &markerList, &browseWait,
                                                                       &operationWait, &longPressRing})
        addChildComponent(c);
    header.GetPageSelector().SetListener(&mixer);
    // Registered after the children are in place, since the callbacks reach into them.
    model.AddStatusListener(this);
    model.deviceList.AddListener(this);
    ShowView(kHome);
    // The device panel was added hidden, so this opens it: the window starts with the choice of a
    // device.
    ToggleDeviceSelection();
    UpdateControls(); // nothing is reachable yet: the controls start disabled
    setSize(800, 600);
    setWantsKeyboardFocus(true);
}

MainComponent::~MainComponent()
{
    model.RemoveStatusListener(this);
    model.deviceList.RemoveListener(this);
    // Header and mixer are both members; clearing the pointer means the header holds none to a
    // mixer that may be destroyed first.
    header.GetPageSelector().SetListener(nullptr);
    CloseAllPopups();
}

void MainComponent::AddQuestions()
{
    for (int i = 0; i < kQuestionCount; ++i)
    {
        if (kQuestionTexts[i] != nullptr)
            questions[static_cast<size_t>(i)]->AddMessage({}, kQuestionTexts[i], ConfirmDialog::kQuestion);
        addChildComponent(*questions[static_cast<size_t>(i)]);
    }
}

MainComponent::ErrorMessage MainComponent::DescribeErrorToken(const juce::String& token)
{
    // The first two characters are dropped as a prefix; the rest is hex, with the kind in the top
    // 4 bits and the number in the lower 28. "0x40000003" gives number 3, "Error reading drive!",
    // and kind 4, a timed warning. "0x00000020" is number 32, past the table, and shows "Unknown
    // error 0x00000020".
    const auto c = static_cast<uint32_t>(token.substring(2).getHexValue32());
    const uint32_t n = c & 0x0FFFFFFFu;
    ErrorMessage message;
    // Number 0, which a token too short to hold digits also gives, returns without marking the
    // message as shown, and the caller skips it.
    if (n == 0)
        return message;
    message.shown = true;
    message.text = n <= kErrorTextCount ? juce::String(kErrorTexts[n - 1]) : "Unknown error " + token;
    switch (c >> 28)
    {
    case 0:
    case 8:
        message.title = "Error!";
        break;
    case 4:
        message.title = "Warning!";
        message.kind = ConfirmDialog::kTimedMessage;
        break;
    default:
        break;
    }
    return message;
}

// Without a selection the recorder comes back in its default state, so `selected` has to be tested
// before the other fields mean anything.
ViewHost::SelectedRecorder MainComponent::GetSelectedRecorder() const
{
    SelectedRecorder recorder;
    const auto entry = model.GetSelectedDevice();
    if (entry == nullptr)
        return recorder;
    recorder.selected = true;
    model.Lock();
    recorder.present = entry->IsPresent();
    model.Unlock();
    recorder.kind = entry->GetKind();
    recorder.syncRole = entry->GetSyncRole();
    return recorder;
}

juce::String MainComponent::GetSelectedRecorderName()
{
    if (model.IsDemoRunning())
        return "Demo";
    const auto entry = model.GetSelectedDevice();
    if (entry == nullptr)
        return "Select a device";
    const QVNS::UTF8String name = entry->GetDisplayName();
    return juce::String::fromUTF8(name.GetText() != nullptr ? name.GetText() : "");
}

int MainComponent::RenameSelectedRecorder(const juce::String& name)
{
    const auto entry = model.GetSelectedDevice();
    QVNS::IRemoteDevice* device = entry != nullptr ? entry->GetRemoteDevice() : nullptr;
    if (device == nullptr)
        return 0;
    // The numbers are read under the lock, which is released before GenericChange(), so this
    // method does not hold it during that call.
    model.Lock();
    const uint32_t deviceNumber = device->GetDeviceID().device;
    const uint32_t groupMask = device->GetGroupMask();
    model.Unlock();
    return device->GenericChange(name.toRawUTF8(), 255, deviceNumber, groupMask);
}

void MainComponent::SetLoopMode(int mode)
{
    progressBar.GetLoopModes().SetMode(mode);
}

BaseView* MainComponent::GetView(int view)
{
    return view >= 0 && view < kViewCount ? views[static_cast<size_t>(view)] : nullptr;
}

bool MainComponent::IsViewAvailable(int view)
{
    return IsViewAvailableFor(ReadViewAvailabilityFacts(model, currentView, lastTransportState, GetSelectedRecorder()),
                              view);
}

// The device panel is not among these, so it stays open when ShowView() runs; SelectDevice() or
// its own toggle closes it.
void MainComponent::HidePanels(bool keepViewSelection)
{
    if (!keepViewSelection)
        viewSelection.setVisible(false);
    markerList.setVisible(false);
    header.GetStatusHeader().GetPopup().setVisible(false);
}

void MainComponent::ShowView(int view)
{
    if (view == currentView)
        return;
    HidePanels(false);
    CloseAllPopups();
    if (auto* page = GetView(currentView))
        page->setVisible(false);
    // Browser and settings are not remembered, so going from the mixer to the browser and on to
    // the settings still leaves the mixer as the page to return to.
    if (currentView < kBrowser)
        previousView = currentView;
    currentView = view;
    if (auto* page = GetView(view))
    {
        page->setVisible(true);
        page->toFront(true);
        viewButton.SetIcon(page->Icon, 0.0f);
        viewButton.resized();
        viewButton.repaint();
    }
    // The page just came to the front and would cover a running wait display; false leaves the
    // keyboard focus with the page.
    for (auto* wait : {&browseWait, &operationWait})
        if (wait->isVisible())
            wait->toFront(false);
    header.UpdatePageSelectorVisibility();
}

void MainComponent::TogglePanel(juce::Component& panel, const std::function<void()>& rebuild,
                                juce::Component* keepOnTop)
{
    if (panel.isVisible())
    {
        panel.setVisible(false);
        return;
    }
    HidePanels(false);
    rebuild();
    panel.toFront(true);
    panel.setVisible(true);
    // The button that opened it stays on top, so that it closes it again.
    if (keepOnTop != nullptr)
        keepOnTop->toFront(false);
}

void MainComponent::ToggleDeviceSelection()
{
    TogglePanel(devicePanel, [this] { devicePanel.RebuildItems(); }, nullptr);
}

void MainComponent::ToggleViewSelection()
{
    TogglePanel(viewSelection, [this] { viewSelection.RebuildButtons(); }, &viewButton);
}

void MainComponent::ToggleMarkerList()
{
    TogglePanel(markerList, [this] { markerList.RebuildList(); }, &markerButton);
}

void MainComponent::SelectDevice(MorvikDeviceRef device)
{
    // The model comes first: the device name, UpdateControls() and IsViewAvailable() all go by the
    // new selection.
    model.SelectDevice(device);
    auto& button = header.GetDeviceButton();
    button.SetText(model.GetDeviceDisplayName(), juce::Justification::centredLeft);
    devicePanel.setVisible(false);
    UpdateControls();
    button.Refresh();
    if (!IsViewAvailable(currentView))
        ShowView(kHome);
    StartSettingsRebuild(*settings);
}

// Returns at once; the answer arrives later in OnConfirmDialog_Answered(), which tells the
// questions apart by dialog pointer.
void MainComponent::Ask(Question question)
{
    auto& dialog = *questions[static_cast<size_t>(question)];
    dialog.setVisible(true);
    dialog.toFront(true);
}

void MainComponent::SetControlEnabled(juce::Component& control, bool enabled)
{
    if (control.isEnabled() == enabled)
        return;
    control.setEnabled(enabled);
    control.repaint();
}

void MainComponent::SetButtonEnabled(PushButton& button, bool enabled)
{
    if (button.isEnabled() != enabled)
        button.SetEnabled(enabled);
}

bool MainComponent::IsRecorderReachable()
{
    return model.IsConnected();
}

void MainComponent::UpdateControls()
{
    header.UpdateStatusVisibility();
    // Without a connection the window falls back to home, empties footer and progress bar and
    // disables the bottom controls; the availability facts below are not read.
    if (!model.IsConnected())
    {
        if (currentView != kHome)
            ShowView(kHome);
        footer.Clear();
        progressBar.Clear();
        home->repaint();
        SetButtonEnabled(viewButton, false);
        SetButtonEnabled(loopButton, false);
        SetControlEnabled(transportKeys, false);
        SetControlEnabled(progressBar, false);
        return;
    }
    SetButtonEnabled(viewButton, true);
    SetControlEnabled(transportKeys, true);
    transportKeys.ResetLastTransportState();
    UpdateLoopAndProgress(ReadViewAvailabilityFacts(model, currentView, lastTransportState, GetSelectedRecorder()));
}

void MainComponent::UpdateLoopAndProgress(const ViewAvailabilityFacts& f)
{
    const int s = f.transportState;
    const bool playlist = f.playbackActivity == 2 || f.playbackActivity == 3;
    const bool unavailable = s == 7 || s == 8 || s == 10;
    // A master, or a slave that is not following, loses both loop button and progress bar. For the
    // rest, state 3 turns off the loop button but leaves the bar on, and state 7 turns off both. A
    // slave in state 7 fails IsFollowingSlave() and so ends in the middle branch.
    if (IsFollowingSlave(f))
    {
        SetButtonEnabled(loopButton, !(playlist || s == 3 || s == 6 || unavailable));
    }
    else if (f.recorder.selected
             && (f.recorder.syncRole == ViewHost::kSyncSlave || f.recorder.syncRole == ViewHost::kSyncMaster))
    {
        SetButtonEnabled(loopButton, false);
        SetControlEnabled(progressBar, false);
        return;
    }
    else
    {
        SetButtonEnabled(loopButton, !(playlist || unavailable || s == 3 || s == 6));
    }
    SetControlEnabled(progressBar, !unavailable);
}

void MainComponent::OnStatusChanged()
{
    browseWait.Hide();
    model.Lock();
    const int s = model.state.transportState;
    const bool hasMarkers = !model.state.markerSeconds.isEmpty();
    model.Unlock();
    if (s != lastTransportState)
    {
        viewSelection.RebuildButtons();
        markerList.setVisible(false);
        header.GetStatusHeader().GetPopup().setVisible(false);
        CloseAllPopups();
        const bool onSettings = currentView == kSettings;
        const bool onBrowserOrSettings = onSettings || currentView == kBrowser;
        // Home replaces the settings in state 4, and either browser or settings in state 6 or
        // after leaving 7 or 8. From 7 to 0 on the browser, for example, goes home; from 0 to 4
        // the browser stays.
        if ((s == 4 && onSettings) || ((s == 6 || lastTransportState == 7 || lastTransportState == 8) && onBrowserOrSettings))
            ShowView(kHome);
        // Stored after the test above, which needs the old state, and before UpdateControls(),
        // which passes the new one on.
        lastTransportState = s;
    }
    markerButton.setVisible((s == 0 || s == 1 || s == 2 || s == 4 || s == 5) && hasMarkers);
    home->resized();
    UpdateControls();
}

void MainComponent::OnDeviceErrorsChanged(const juce::String& errors)
{
    auto& dialog = *questions[kDeviceErrors];
    const juce::StringArray tokens = SplitErrorList(errors);
    // Cleared first, so that OK acknowledges nothing after the list has emptied; with errors it
    // becomes the first token, the one OK reports back.
    currentErrorCode.clear();
    if (tokens.isEmpty())
    {
        dialog.setVisible(false);
        return;
    }
    dialog.Clear();
    currentErrorCode = tokens[0];
    bool queued = false;
    for (const auto& token : tokens)
    {
        const ErrorMessage message = DescribeErrorToken(token);
        if (!message.shown)
            continue;
        dialog.AddMessage(message.title, message.text, message.kind);
        dialog.setVisible(true);
        dialog.toFront(true);
        queued = true;
    }
    // A list of nothing but zero codes leaves nothing to acknowledge.
    if (!queued)
        dialog.setVisible(false);
}

void MainComponent::ShowOperationBusy(const juce::String& text)
{
    operationWait.SetState(text, AnimatedWaitComponent::kBusy);
    resultShown = false;
    operationWait.Show(kBusyMilliseconds);
}

// A result needs a busy display to replace; without one it is dropped. resultShown then keeps the
// next idle status from hiding it: the statuses 1, 3, 256 show "Formatting drive", then "Format
// successful", which 256 leaves standing for its 3000 ms.
void MainComponent::ShowOperationResult(const juce::String& text, int state)
{
    if (!operationWait.isVisible())
        return;
    operationWait.SetState(text, state);
    resultShown = true;
    operationWait.Show(kResultMilliseconds);
}

void MainComponent::HideOperationUnlessResult()
{
    if (!resultShown)
        operationWait.Hide();
}

void MainComponent::OnOperationStatusChanged()
{
    model.Lock();
    const int v = model.state.operationStatus;
    model.Unlock();
    // Exact values come first, the low 4 bits decide the rest: 513 says "Loading Playlist", while
    // 769 (0x301) is not listed and says "Busy" by its low digit 1. Low digits above 3 change
    // nothing.
    switch (v)
    {
    case 1: return ShowOperationBusy("Formatting drive");
    case 2: return ShowOperationResult("Format failed!", AnimatedWaitComponent::kFailed);
    case 3: return ShowOperationResult("Format successful", AnimatedWaitComponent::kDone);
    case 256: return HideOperationUnlessResult();
    case 513: return ShowOperationBusy("Loading Playlist");
    case 514: return ShowOperationResult("Loading Playlist failed!", AnimatedWaitComponent::kFailed);
    case 515: resultShown = false; return operationWait.Hide();
    default: break;
    }
    switch (v & 0xF)
    {
    case 0: return HideOperationUnlessResult();
    case 1: return ShowOperationBusy("Busy");
    case 2: return ShowOperationResult("Failed!", AnimatedWaitComponent::kFailed);
    case 3: resultShown = false; return operationWait.Hide();
    default: break;
    }
}

void MainComponent::OnChannelOverflow(int channel)
{
    header.GetPageSelector().SetOverflowChannel(channel);
}

void MainComponent::OnConfirmDialog_Answered(ConfirmDialog* dialog, bool yes)
{
    dialog->setVisible(false);
    if (!yes)
        return;
    // Both stop questions send the same key. A "no" has already returned above, so it sends
    // nothing.
    if (dialog == questions[kStopPlayback].get() || dialog == questions[kStopRecording].get())
        model.SendTransportKey(PushButtonTransport::kStop);
    else if (dialog == questions[kFormatDrive].get())
        model.FormatDrive();
    else if (dialog == questions[kLoadSettings].get())
        model.LoadSettings();
    else if (dialog == questions[kSaveSettings].get())
        model.SaveSettings();
}

void MainComponent::OnConfirmDialog_Ok(ConfirmDialog* dialog)
{
    dialog->setVisible(false);
    if (currentErrorCode.isNotEmpty())
        model.AcknowledgeErrors(currentErrorCode);
}

void MainComponent::OnConfirmDialog_OkForAll(ConfirmDialog* dialog)
{
    dialog->setVisible(false);
    model.AcknowledgeErrors("[ALL]");
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(DisplayLayout::getInstance()->BackgroundColour);
    const int W = getWidth();
    // A border of 10 pixels is cut from the image: the source starts at 10, 10 and is 20 smaller.
    // The check below also skips an image that did not load, whose width of 0 gives -20.
    const int sw = juce::jmin(background.getWidth(), W) - 20;
    const int sh = juce::jmin(background.getHeight(), getHeight() - progressBar.getY()) - 20;
    if (sw > 4 && sh > 4)
        g.drawImage(background, 0, progressBar.getY(), W, getHeight() - progressBar.getY(), 10, 10, sw, sh);
}

void MainComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    if (W == 0 || H == 0)
        return;
    auto* theme = DisplayLayout::getInstance();
    theme->SetScreenSize(W, H);
    const int u = theme->Unit;
    const int m = theme->Margin;
    header.setBounds(0, 0, W, u);
    // Has to run before the page height, which is measured from the progress bar. With u 50, m 10
    // and H 600 the bar starts at 470 and the pages at 60 with height 400, so they end 10 above
    // it.
    LayoutBottomBar(u, m, W, H);
    const int top = static_cast<int>(1.2f * static_cast<float>(u));
    const int pageHeight = static_cast<int>(static_cast<float>(progressBar.getY()) - 0.2f * static_cast<float>(u)
                                            - 1.2f * static_cast<float>(u));
    // The pages end above the textured bottom: they lie on the plain background.
    MORVIK_ASSERT(top + pageHeight <= progressBar.getY());
    for (auto* page : {views[kHome], views[kMixer], views[kMeters]})
        page->setBounds(0, top, W, pageHeight);
    const auto all = getLocalBounds();
    browser->setBounds(all);
    settings->setBounds(all);
    aboutBox.setBounds(all);
    CloseAllPopups();
    for (juce::Component* c : std::initializer_list<juce::Component*>{&devicePanel, &viewSelection, &markerList})
        c->setBounds(all);
    for (auto& question : questions)
        question->setBounds(all);
    deleteQuestion.GetDialog().setBounds(all);
    operationWait.setBounds(all);
    browseWait.setBounds(all);
    longPressRing.setBounds(juce::Rectangle<int>(3 * u, 3 * u).withCentre(all.getCentre()));
}

void MainComponent::LayoutBottomBar(int u, int m, int W, int H)
{
    // With the same numbers the bar spans 470 to 530 and the buttons 540 to 590, leaving m between
    // them and below.
    progressBar.setBounds(0, H - 3 * m - 2 * u, W, u + m);
    viewButton.setBounds(m, H - m - u, u, u);
    loopButton.setBounds(viewButton.getRight() + m, viewButton.getY(), u, u);
    footer.setBounds(W - m - 2 * u, viewButton.getY(), 2 * u, u);
    markerButton.setBounds(footer.getRight() - u, footer.getY(), u, u);
    const int w = static_cast<int>(TransportKeys::GetIdealWidth());
    const int room = footer.getX() - loopButton.getRight() - 2 * m;
    // Centred if the keys fit with a margin on both sides, but not closer than m to the loop
    // button. At W 800, u 50 and m 10 the room is 550: a width of 400 starts at 200. Wider keys
    // are given the whole gap from 120 to 690, without margins.
    if (w <= room)
        transportKeys.setBounds(juce::jmax(loopButton.getRight() + m, (W - w) / 2), viewButton.getY(), w, u);
    else
        transportKeys.setBounds(loopButton.getRight(), viewButton.getY(), footer.getX() - loopButton.getRight(), u);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Plain Escape is handled in the browser and the settings; elsewhere false lets the key travel
    // on.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    if (currentView == kBrowser)
    {
        if (!BrowserGoUp(*browser))
            ShowPreviousView();
        return true;
    }
    if (currentView == kSettings)
    {
        ShowPreviousView();
        return true;
    }
    return false;
}
