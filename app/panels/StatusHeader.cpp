/*
 * Draws the recorder's status as one line in the header, the same facts in a popup, and two
 * counters in a footer. Model callbacks copy the values under the model's lock, pick a mode and
 * build the line, then ask the host for a layout. FitToSize chooses font and width, and resized
 * decides between the whole line and the compact form. Painting works from these copies and takes
 * no lock. The popup holds no data of its own but reads the header's fields, so the header must
 * update them first.
 */
#include "app/panels/StatusHeader.h"

#include "app/shell/ViewHost.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

namespace
{

constexpr int kMinutesPerDay = 1440;
constexpr int kDaysPerYear = 365;
// FitToSize sizes the font by this sample instead of the current line, so the text size does not
// jump when the line changes.
const char* const kTemplate = "WWWW 99 Ch | 99.9 kHz | 24-bit | Int. Clock | 99h99m W";
const char* const kInfo = "Info";
const char* const kDiskFull = "Disk Full! ";

/** The non-empty pieces joined by " | ": a line is always whole. */
juce::String JoinPieces(std::initializer_list<const juce::String*> pieces)
{
    // Skipping empty pieces avoids doubled or dangling separators: an empty track text, "48 kHz"
    // and "24-bit" give "48 kHz | 24-bit".
    juce::String joined;
    for (const auto* piece : pieces)
        if (piece->isNotEmpty())
            joined += (joined.isEmpty() ? juce::String() : juce::String(" | ")) + *piece;
    return joined;
}

juce::Path FittedSymbol(juce::Path path)
{
    // Fits the shape into the middle band of a unit square with its proportions kept, so paint
    // only scales it by symbolSize. The circle ends up 0.6 wide and high.
    path.applyTransform(path.getTransformToScaleToFit(0.0f, 0.2f, 1.0f, 0.6f, true));
    return path;
}

bool IsOtherModel(const ViewHost::SelectedRecorder& recorder)
{
    // False when nothing is selected, so the callers then act as they do for kind 1.
    return recorder.selected && recorder.kind != 1;
}

} // namespace

juce::String FormatRemainingMinutes(int minutes)
{
    const int m = juce::jmax(0, minutes);
    if (m < kMinutesPerDay)
        return juce::String::formatted("%02d h %02d m", m / 60, m % 60);
    // Both divisions round down: 2879 minutes show as "1 d", and 729 days as "1 y".
    const int days = m / kMinutesPerDay;
    if (days < kDaysPerYear)
        return juce::String(days) + " d";
    return juce::String(days / kDaysPerYear) + " y";
}

// ---------------------------------------------------------------------------
// StatusHeader

StatusHeader::StatusHeader(ViewHost& viewHost) : host(viewHost)
{
    juce::Path circle;
    circle.addEllipse(0.0f, 0.0f, 40.0f, 40.0f);
    recordSymbol = FittedSymbol(circle);
    juce::Path triangle;
    triangle.addTriangle(0.0f, 0.0f, 40.0f, 20.0f, 0.0f, 40.0f);
    playSymbol = FittedSymbol(triangle);
    auto& model = host.GetModel();
    model.AddStatusListener(this);
    model.AddSettingsListener(this);
    // Fills the texts at once instead of waiting for a change in the model. A new component is
    // still invisible, so BuildStatusLine does not ask the host for a layout from inside this
    // constructor.
    OnStatusChanged();
    OnSettingsChanged();
}

StatusHeader::~StatusHeader()
{
    stopTimer();
    host.GetModel().RemoveStatusListener(this);
    host.GetModel().RemoveSettingsListener(this);
}

StatusHeader::Symbol StatusHeader::GetSymbol() const
{
    if (shownText.isEmpty() || shownText == kInfo)
        return Symbol::kNone;
    // Playing (1) and stopped (2) share the play symbol. Modes 0 and 4 have none, so the disk
    // warning stands alone.
    if (mode == 1 || mode == 2)
        return Symbol::kPlay;
    return mode == 3 ? Symbol::kRecord : Symbol::kNone;
}

void StatusHeader::OnStatusChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& model = host.GetModel();
    // The lock is released by hand, so no return may be added before Unlock. The later work, which
    // can call into the host, runs without it.
    model.Lock();
    const auto& state = model.state;
    const int t = state.transportState;
    stopped = state.IsStopped();
    // Modes: 0 none of the states below, 1 playing, 2 stopped, 3 recording or stopped with
    // pre-recording on. The disk check further down can replace any of them with 4.
    mode = 0;
    if (stopped)
        mode = state.preRecording ? 3 : 2;
    else if (state.IsPlaying())
        mode = 1;
    else if (state.IsRecording())
        mode = 3;
    const bool known = t >= 0 && t <= 6;
    songTrackText = state.songTrackText;
    songRateText = state.songSampleRateText;
    songResolutionText = state.songResolutionText;
    // Until the recorder reports the time left it is unknown: never a full disk.
    const bool reported = state.statusValue2Reported;
    timeLeftText = reported ? FormatRemainingMinutes(state.statusValue2) : juce::String();
    const bool diskFull = known && reported && state.statusValue2 < kDiskFullMinutes;
    model.Unlock();
    if (diskFull)
    {
        mode = 4;
        // Starting a running timer again would restart its interval, so frequent status changes
        // could hold back the blinking.
        if (!isTimerRunning())
            startTimer(kBlinkMilliseconds);
    }
    else
        stopTimer();
    BuildStatusLine();
}

void StatusHeader::OnSettingsChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& model = host.GetModel();
    // Fetched before the lock is taken, so the host is not called while the model is locked.
    const auto recorder = host.GetSelectedRecorder();
    model.Lock();
    const auto& state = model.state;
    trackCountText = state.trackCountText;
    sampleRateText = state.sampleRateText;
    resolutionText = state.resolutionText;
    clockText = state.clockSourceText;
    clockName = IsOtherModel(recorder) ? juce::String() : state.clockSourceName;
    model.Unlock();
    BuildStatusLine();
}

void StatusHeader::UpdateDeviceLines()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::String modelName = IsOtherModel(host.GetSelectedRecorder()) ? "Morvimax" : "Morvikon";
    auto& state = host.GetModel().state;
    const auto firmware = state.GetFirmwareVersion();
    const auto address = state.GetIPAddress();
    // A missing value gives an empty line rather than a bare label, because the popup neither
    // counts nor draws a row whose text is empty.
    firmwareLine = firmware.isEmpty() ? juce::String() : modelName + " Firmware: " + firmware;
    addressLine = address.isEmpty() ? juce::String() : modelName + " IP: " + address;
}

void StatusHeader::OnDeviceInfoChanged()
{
    UpdateDeviceLines();
}

void StatusHeader::OnNetworkInfoChanged()
{
    UpdateDeviceLines();
}

void StatusHeader::BuildStatusLine()
{
    if (mode <= 1)
        line = JoinPieces({&songTrackText, &songRateText, &songResolutionText, &clockText});
    else if (mode <= 3)
        line = JoinPieces({&trackCountText, &sampleRateText, &resolutionText, &clockText, &timeLeftText});
    else
        line = kDiskFull + timeLeftText;
    // Kind 1 shows the playback column, 2 the recording column, 3 both. resized changes it to 3
    // when the header turns compact, as "Info" alone tells the user nothing.
    popupKind = stopped ? 3 : (mode <= 1 ? 1 : 2);
    // shownText takes over the line only in resized, so a mere repaint would still draw the old
    // text.
    if (isVisible())
        host.LayoutHeader();
}

void StatusHeader::Clear()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* text : {&songTrackText, &songRateText, &songResolutionText, &clockText, &clockName,
                       &trackCountText, &sampleRateText, &resolutionText, &timeLeftText, &line, &shownText})
        text->clear();
    // The popup is hidden too, since only a tap on a compact header toggles it.
    compact = false;
    popup.setVisible(false);
    mode = 0;
    // A disk warning may still be blinking and would go on repainting an empty header.
    stopTimer();
    repaint();
}

int StatusHeader::NeedFor(const juce::String& text) const
{
    // Depends on the measures of the last FitToSize. With a text 300.2 wide, a symbol of 24, a "W"
    // of 12 and a space of 4 the need is 301 + 40 = 341.
    return static_cast<int>(std::ceil(textFont.getStringWidthFloat(text)) + symbolSize + wWidth + spaceWidth);
}

void StatusHeader::FitToSize(float height, float availableWidth)
{
    const auto* theme = DisplayLayout::getInstance();
    textFont = FitFont(theme->RegularFont, kTemplate, static_cast<int>(availableWidth), static_cast<int>(height));
    // A fit under 40 percent of the height would be too small to read, so the title font replaces
    // it, even if the line then no longer fits and turns compact. The title font is also the upper
    // limit.
    if (height * 0.4f > textFont.getHeight() || textFont.getHeight() > theme->TitleFont.getHeight())
        textFont = theme->TitleFont;
    boldFont = textFont.boldened();
    // These three measures must be set before NeedFor is called, and paint uses them as well.
    wWidth = textFont.getStringWidthFloat("W");
    spaceWidth = textFont.getStringWidthFloat(" ");
    symbolSize = height * 0.6f;
    int need = NeedFor(line);
    // "Info" is drawn without a symbol, so symbolSize is left out; the "W" and the space make room
    // for the triangle.
    if (static_cast<float>(need) > availableWidth)
        need = static_cast<int>(std::ceil(textFont.getStringWidthFloat(kInfo)) + wWidth + spaceWidth + 10.0f);
    // A new line of the same width must still be shown: lay out whatever
    // the size does.
    const auto before = getBounds();
    setSize(need, static_cast<int>(height));
    if (getBounds() == before)
        resized();
}

void StatusHeader::resized()
{
    shownText = line;
    // FitToSize and this test use the same NeedFor, so a width chosen for the whole line passes
    // here, while the narrower "Info" width makes the header compact.
    if (NeedFor(line) > getWidth())
    {
        compact = true;
        // A full disk keeps its time left in view, where it blinks in red, instead of hiding
        // behind "Info".
        shownText = mode == 4 ? timeLeftText : juce::String(kInfo);
        popupKind = 3;
    }
    else
    {
        compact = false;
        popup.setVisible(false);
    }
    const int u = DisplayLayout::getInstance()->Unit;
    const int k = popupKind == 3 ? 6 : 3;
    // Right-aligned in the view parent, starting one header height down. With a unit of 50 and a
    // parent 800 wide, kind 3 gives x 500, width 300 and height 200.
    popup.setBounds(host.GetViewParent().getWidth() - k * u, getHeight(), k * u, 4 * u);
    // The popup has no parent until the first tap.
    if (popup.getParentComponent() != nullptr)
        popup.toFront(false);
    // New texts can arrive while the bounds stay the same, and then setBounds alone causes no
    // repaint.
    if (popup.isVisible())
        popup.repaint();
    repaint();
}

void StatusHeader::paint(juce::Graphics& g)
{
    if (shownText.isEmpty())
        return;
    const auto* theme = DisplayLayout::getInstance();
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(theme->NeutralColour);
    g.setFont(textFont);
    // x is the right edge of the text. The compact form moves it left past the triangle, and the
    // symbol is placed from it as well.
    int x = getWidth();
    if (compact)
    {
        juce::Path triangle;
        triangle.addTriangle(w - wWidth, h / 2.0f, w, h / 2.0f, w - wWidth / 2.0f,
                             h / 2.0f + textFont.getAscent() / 2.0f);
        g.fillPath(triangle);
        x = static_cast<int>(static_cast<float>(static_cast<int>(w - wWidth)) - spaceWidth);
    }
    // The text is left out only in the dark half of a running blink. The timer can stop with
    // blinkPhase false, and the line must show then too.
    if (!(isTimerRunning() && !blinkPhase))
    {
        if (mode == 4)
            g.setColour(theme->RedColour);
        g.drawText(shownText, 0, 0, x, getHeight(), juce::Justification::centredRight, true);
        g.setColour(theme->NeutralColour);
    }
    const auto symbol = GetSymbol();
    if (symbol == Symbol::kNone)
        return;
    // The text is right-aligned, so the symbol ends where the text begins: with x 341, a text of
    // 300.2 and a symbol of 24 it starts at 16.
    const float sx = static_cast<float>(x) - std::ceil(textFont.getStringWidthFloat(shownText)) - symbolSize;
    g.fillPath(symbol == Symbol::kPlay ? playSymbol : recordSymbol,
               juce::AffineTransform::scale(symbolSize).translated(sx, (h - symbolSize) * 0.5f));
}

void StatusHeader::mouseDown(const juce::MouseEvent&)
{
    if (!compact)
        return;
    if (popup.isVisible())
        return popup.setVisible(false);
    // Adds the popup still hidden, with the bounds resized gave it. On later taps it is already a
    // child and adding it again changes nothing.
    host.GetViewParent().addChildComponent(popup);
    popup.toFront(false);
    popup.setVisible(true);
}

void StatusHeader::timerCallback()
{
    // Two ticks make one blink, so the text is hidden for 250 ms and then shown for 250 ms.
    blinkPhase = !blinkPhase;
    repaint();
}

// ---------------------------------------------------------------------------
// StatusHeader::PopupInfo

int StatusHeader::PopupInfo::RowCount() const
{
    // Six rows are half a row of space at the top, the title, three entries, one for the separator
    // and half a row at the bottom. The recording column adds one for the time left, counted even
    // when that is empty. Must match the steps of y in paint.
    int rows = 6 + (owner.popupKind == 2 || owner.popupKind == 3 ? 1 : 0);
    for (const auto* text : {&owner.clockName, &owner.firmwareLine, &owner.addressLine})
        rows += text->isNotEmpty() ? 1 : 0;
    return rows;
}

float StatusHeader::PopupInfo::PaintColumn(juce::Graphics& g, const juce::StringArray& entries, float x,
                                           float y, float cw, float row) const
{
    // Numbers of all entries end on one vertical line, their units start there.
    float a = 0.0f, b = 0.0f;
    const auto tokensOf = [](const juce::String& entry)
    {
        // Splitting at hyphens as well as spaces lets "24-bit" line up with "48 kHz": number
        // first, unit second.
        auto tokens = juce::StringArray::fromTokens(entry, " -", "");
        tokens.removeEmptyStrings();
        return tokens;
    };
    const auto font = g.getCurrentFont();
    for (const auto& entry : entries)
    {
        const auto tokens = tokensOf(entry);
        if (tokens.size() > 0)
            a = juce::jmax(a, font.getStringWidthFloat(tokens[0]));
        if (tokens.size() > 1)
            b = juce::jmax(b, font.getStringWidthFloat(tokens[1]));
    }
    const auto base = static_cast<float>(static_cast<int>(x + cw - font.getStringWidthFloat("WWW")));
    for (const auto& entry : entries)
    {
        const auto tokens = tokensOf(entry);
        // With two or more tokens the number ends at base - b, whatever its own width. For base
        // 200, b 40 and a number 20 wide the entry starts at 140 and its unit near 160.
        const float start = tokens.size() > 1 ? base - (font.getStringWidthFloat(tokens[0]) + b)
                                              : base - (b + a - font.getStringWidthFloat(entry)) / 2.0f;
        g.drawText(entry, juce::Rectangle<float>(start, y, cw, row), juce::Justification::centredLeft, false);
        y += row;
    }
    return y;
}

void StatusHeader::PopupInfo::paint(juce::Graphics& g)
{
    const auto* theme = DisplayLayout::getInstance();
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto m = static_cast<float>(theme->Margin);
    g.setColour(theme->PanelColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(theme->CornerRadius));
    g.setColour(juce::Colours::black);
    const int kind = owner.popupKind;
    const float row = h / static_cast<float>(RowCount());
    // Two columns and four margins fill the width: with w 300 and m 10 a column is 130 wide, and
    // the columns start at 10 and 160. A single column is centred instead.
    const float cw = (w - 4.0f * m) / 2.0f;
    float x = kind == 3 ? m : (w - cw) * 0.5f;
    float y = row * 1.5f;
    const auto column = [&](const char* title, const juce::StringArray& entries)
    {
        g.setFont(owner.boldFont.withHeight(row));
        g.drawText(title, juce::Rectangle<float>(x, row / 2.0f, cw, row), juce::Justification::centred, false);
        g.setFont(owner.textFont.withHeight(row));
        // Each column overwrites y, so the separator follows the last one drawn. For kind 3 that
        // is the recording column, which has at least as many entries as the playback column.
        y = PaintColumn(g, entries, x, row * 1.5f, cw, row);
        x += 2.0f * m + cw;
    };
    if (kind == 1 || kind == 3)
        column("Playback", {owner.songTrackText, owner.songRateText, owner.songResolutionText});
    if (kind == 2 || kind == 3)
    {
        juce::StringArray entries{owner.trackCountText, owner.sampleRateText, owner.resolutionText};
        if (owner.timeLeftText.isNotEmpty())
            entries.add(owner.timeLeftText);
        column("Recording", entries);
    }
    // Draws the separator only if something is left of the width after an inset of one row on both
    // sides.
    if (w - row > row)
        g.fillRect(static_cast<int>(row), static_cast<int>(y + row / 2.0f), static_cast<int>(w - 2.0f * row), 1);
    y += row;
    g.setFont(owner.textFont.withHeight(row));
    // Must skip the same texts as RowCount, or the rows no longer fill the height as planned.
    for (const auto* text : {&owner.clockName, &owner.firmwareLine, &owner.addressLine})
    {
        if (text->isEmpty())
            continue;
        g.drawText(*text, juce::Rectangle<float>(0.0f, y, w, row), juce::Justification::centred, false);
        y += row;
    }
}

void StatusHeader::PopupInfo::mouseDown(const juce::MouseEvent&)
{
    setVisible(false);
}

// ---------------------------------------------------------------------------
// StatusFooter

StatusFooter::StatusFooter(ViewHost& viewHost) : host(viewHost)
{
    host.GetModel().AddStatusListener(this);
    OnStatusChanged();
}

StatusFooter::~StatusFooter()
{
    host.GetModel().RemoveStatusListener(this);
}

juce::String StatusFooter::Label(const juce::String& word, int count)
{
    return "  " + word + (count > 1 ? "s" : "");
}

void StatusFooter::Clear()
{
    // The counts may keep their old values, because paint skips a row by its empty text.
    markersText.clear();
    dropoutsText.clear();
    repaint();
}

void StatusFooter::OnStatusChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    markersText.clear();
    dropoutsText.clear();
    auto& model = host.GetModel();
    model.Lock();
    const bool recording = model.state.IsRecording();
    // Copied even when not recording; only the texts decide what is shown, and paint needs the
    // counts for the plural.
    markers = model.state.statusValue3;
    dropouts = model.state.statusValue4;
    model.Unlock();
    // Counts below 1 show nothing.
    if (recording && markers > 0)
        markersText = juce::String(markers);
    if (recording && dropouts > 0)
        dropoutsText = juce::String(dropouts);
    repaint();
}

void StatusFooter::resized()
{
    // Half the height because two rows are stacked. The sample is the longer of the two labels, so
    // "Markers" fits as well.
    labelFont = FitLayoutFont("99  Dropouts ", getWidth(), getHeight() / 2);
    numberFont = DisplayLayout::getInstance()->BoldFont.withHeight(labelFont.getHeight());
}

void StatusFooter::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black);
    const int w = getWidth();
    const int half = getHeight() / 2;
    const int labelWidth = static_cast<int>(std::ceil(labelFont.getStringWidthFloat("  Dropouts ")));
    const int numberWidth = static_cast<int>(std::ceil(numberFont.getStringWidthFloat("99")));
    // x0 is where the number ends and the label begins, with the pair centred. For w 200, a number
    // of 30 and a label of 90 it is 70, which leaves 40 free on either side. A count above 99
    // grows to the left.
    const int x0 = w - (w - numberWidth - labelWidth) / 2 - labelWidth;
    const auto rowOf = [&](const juce::String& number, const juce::String& label, int y)
    {
        if (number.isEmpty())
            return;
        g.setFont(labelFont);
        g.drawText(label, x0, y, w, half, juce::Justification::centredLeft, false);
        g.setFont(numberFont);
        g.drawText(number, 0, y, x0, half, juce::Justification::centredRight, false);
    };
    // Each counter has a fixed row, so markers stay in the lower half even when there are no
    // dropouts.
    rowOf(dropoutsText, Label("Dropout", dropouts), 0);
    rowOf(markersText, Label("Marker", markers), half);
}
