/*
 * Shows a queue of messages over a dimmed background and reports the user's answer to a listener.
 * AddMessage appends an entry and picks the mode, which decides the visible buttons, their places
 * and whether the countdown runs; the list reads the same queue through the model methods. Clicks
 * and an expired countdown go to the listener and leave the queue alone, so emptying it is up to
 * the owner, through Clear. The layout depends on the queue as well as on the size, so AddMessage
 * runs resized itself.
 */
#include "app/widgets/ConfirmDialog.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"
#include "app/widgets/WidgetClock.h"

namespace
{

constexpr int kCountdownTickMs = 100;
const juce::Colour kTitleColour{255, 165, 0};
const juce::Colour kOlderTextColour{128, 128, 128};

} // namespace

ConfirmDialog::ConfirmDialog(Listener* dialogListener) : listener(dialogListener)
{
    // The listener must not be null: the click and countdown handlers call it unchecked.
    jassert(listener != nullptr);
    setAlwaysOnTop(true);
    const auto accent = DisplayLayout::getInstance()->AccentColour;
    const std::pair<PushButton*, const char*> buttons[] = {
        {&yesButton, "Yes"}, {&noButton, "No"}, {&okButton, "OK"}, {&okForAllButton, "OK for all"}};
    for (const auto& [button, text] : buttons)
    {
        button->SetText(text, juce::Justification::centred);
        button->SetColours(juce::Colours::white, accent, accent.brighter(0.4f), juce::Colours::black, accent,
                           juce::Colours::white);
        button->addListener(this);
        addChildComponent(button);
    }
    yesButton.setVisible(true);
    noButton.setVisible(true);
    list.setModel(this);
    addAndMakeVisible(list);
}

ConfirmDialog::~ConfirmDialog()
{
    stopTimer();
    list.setModel(nullptr);
}

PushButton* ConfirmDialog::GetButton(const juce::String& text)
{
    for (auto* button : {&yesButton, &noButton, &okButton, &okForAllButton})
        if (button->GetText() == text)
            return button;
    return nullptr;
}

void ConfirmDialog::ShowButtonsForMode()
{
    yesButton.setVisible(mode == kQuestion);
    noButton.setVisible(mode == kQuestion);
    okButton.setVisible(mode != kQuestion);
    okForAllButton.setVisible(mode == kQueue);
}

void ConfirmDialog::AddMessage(const juce::String& title, const juce::String& text, int type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // An unknown type would leave the dialog without a button to answer it.
    if (type < kQuestion || type > kTimedMessage)
        type = kMessage;
    queue.add(new Entry{title, text, type});
    // A lone entry keeps its own type. A second one of any type switches to kQueue, which replaces
    // Yes and No with OK and OK for all and stops a running countdown.
    mode = queue.size() == 1 ? type : kQueue;
    ShowButtonsForMode();
    shownAt = WidgetClock::GetMillisecondCounter();
    if (mode == kTimedMessage)
        startTimer(kCountdownTickMs);
    else
        stopTimer();
    list.updateContent();
    resized();
}

void ConfirmDialog::Clear()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Stopping the countdown here keeps a cleared timed message from
    // acknowledging whatever the owner queues next.
    stopTimer();
    titleColumn = 0;
    queue.clear();
    mode = kQuestion;
    shownAt = 0;
    ShowButtonsForMode();
    list.updateContent();
}

int ConfirmDialog::getNumRows()
{
    return queue.size();
}

void ConfirmDialog::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    // A row past the end gives null here, and nothing is drawn.
    const auto* entry = queue[row];
    if (entry == nullptr)
        return;
    if (titleColumn != 0)
    {
        g.setFont(titleFont);
        g.setColour(kTitleColour);
        g.drawFittedText(entry->title, 0, 0, titleColumn, height, juce::Justification::centred, 2, 1.0f);
    }
    g.setFont(textFont);
    g.setColour(row == 0 ? juce::Colours::black : kOlderTextColour);
    g.drawFittedText(entry->text, titleColumn, 0, width - titleColumn, height, juce::Justification::centred,
                     2, 1.0f);
    // With several entries the first row is framed as the current one, and the other rows except
    // the last get a line below. The width test keeps the line's width, width - 60, above zero.
    if (row == 0 && queue.size() > 1)
        g.drawRoundedRectangle(0.0f, 2.0f, static_cast<float>(width), static_cast<float>(height - 4), 8.0f,
                               1.0f);
    else if (row != queue.size() - 1 && width - 40 > 20)
        g.fillRect(20, height - 1, width - 60, 1);
}

void ConfirmDialog::OnPushButton_Clicked(PushButton* button)
{
    if (button == &yesButton || button == &noButton)
        listener->OnConfirmDialog_Answered(this, button == &yesButton);
    else if (button == &okButton)
    {
        // Stopped before the listener runs, so the countdown cannot send a second OK for the same
        // message.
        stopTimer();
        listener->OnConfirmDialog_Ok(this);
    }
    else if (button == &okForAllButton)
        listener->OnConfirmDialog_OkForAll(this);
}

void ConfirmDialog::timerCallback()
{
    // Elapsed time modulo 2^32: correct across the counter's wrap.
    if (WidgetClock::GetMillisecondCounter() - shownAt < kAutoOkMilliseconds)
    {
        // Repainting advances the ring that paint draws from the elapsed time.
        repaint();
        return;
    }
    stopTimer();
    listener->OnConfirmDialog_Ok(this);
}

void ConfirmDialog::visibilityChanged()
{
    // A hidden dialog must not acknowledge a message by itself; showing it again does not restart
    // the countdown.
    if (!isVisible())
        stopTimer();
}

void ConfirmDialog::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    g.fillAll(layout->OverlayColour);
    g.setColour(layout->PanelColour);
    g.fillRoundedRectangle(box.expanded(static_cast<int>(rowUnit)).toFloat(),
                           static_cast<float>(layout->CornerRadius));
    if (mode != kTimedMessage)
        return;
    const auto elapsed = static_cast<float>(WidgetClock::GetMillisecondCounter() - shownAt);
    const float fraction = juce::jlimit(0.0f, 1.0f, elapsed / static_cast<float>(kAutoOkMilliseconds));
    const auto side = static_cast<float>(okButton.getHeight());
    juce::Path ring;
    // The ring is one button height wide and stands one height to the left of OK; halfway through
    // the time it is half full, clockwise from the top.
    ring.addPieSegment(static_cast<float>(okButton.getX()) - 2.0f * side, static_cast<float>(okButton.getY()),
                       side, side, 0.0f, fraction * juce::MathConstants<float>::twoPi, 0.5f);
    g.setColour(kTitleColour);
    g.fillPath(ring);
}

void ConfirmDialog::FitFonts(const juce::Font& base, int boxWidth, float unit)
{
    titleFont = base;
    textFont = base;
    // One size serves all rows: both fonts start at base and shrink to the smallest fit among the
    // entries. titleColumn must be set before this runs.
    for (const auto* entry : queue)
    {
        if (entry->title.isNotEmpty())
        {
            const auto fitted = FitLayoutFont(entry->title, titleColumn - 8, static_cast<int>(unit));
            if (fitted.getHeight() < titleFont.getHeight())
                titleFont = fitted;
        }
        const auto fitted = FitLayoutFont(entry->text, static_cast<int>(boxWidth - titleColumn - 8),
                                          static_cast<int>(2.0f * unit));
        if (fitted.getHeight() < textFont.getHeight())
            textFont = fitted;
    }
}

void ConfirmDialog::PlaceButtons(int buttonWidth, int rowY)
{
    // Leaves three equal gaps: a box 600 wide with buttons of 120 gives gaps of 120, so the
    // buttons start 120 and 360 from the box's left edge.
    const int gap = (box.getWidth() - 2 * buttonWidth) / 3;
    const juce::Point<int> left{box.getX() + gap, rowY};
    const juce::Point<int> right{box.getRight() - gap - buttonWidth, rowY};
    yesButton.setTopLeftPosition(left);
    noButton.setTopLeftPosition(right);
    if (mode == kMessage || mode == kTimedMessage)
        okButton.setTopLeftPosition(box.getX() + box.getWidth() / 2 - okButton.getWidth() / 2, rowY);
    else
        okButton.setTopLeftPosition(left);
    okForAllButton.setTopLeftPosition(right);
}

void ConfirmDialog::resized()
{
    const auto* layout = DisplayLayout::getInstance();
    const int w = getWidth();
    const int h = getHeight();
    rowUnit = static_cast<float>(layout->RowUnit);
    const float unit = rowUnit;

    bool anyTitle = false;
    for (const auto* entry : queue)
        anyTitle = anyTitle || entry->title.isNotEmpty();
    // At a width of 1000, a queue without titles gets a 500 box, all of it for text; a single
    // title makes it 600, with 120 for the title column.
    int boxWidth = static_cast<int>(w * 0.5);
    titleColumn = 0;
    if (anyTitle)
    {
        boxWidth = static_cast<int>(w * 0.6);
        titleColumn = static_cast<int>(boxWidth / 5.0);
    }
    const auto base = layout->RegularFont.withHeight(unit * 0.8f);
    FitFonts(base, boxWidth, unit);

    list.setRowHeight(std::max(1, static_cast<int>(2.0f * unit)));
    list.updateContent();
    // Each entry takes two units, and the buttons with the space above them two more, up to 60% of
    // the height. With unit 30 and height 600, two entries give 180; six would need 420 but get
    // 360, which leaves the list 300 and makes it scroll.
    const int boxHeight = static_cast<int>(
        std::min(static_cast<float>(h) * 0.6f, static_cast<float>(queue.size()) * 2.0f * unit + 2.0f * unit));

    const int buttonWidth = static_cast<int>(base.getStringWidthFloat("YES") * 3.0f);
    for (auto* button : {&yesButton, &noButton, &okButton, &okForAllButton})
    {
        button->SetFont(base);
        button->setSize(buttonWidth, static_cast<int>(unit));
    }
    box = {w / 2 - boxWidth / 2, h / 2 - boxHeight / 2, boxWidth, boxHeight};
    list.setBounds(box.getX(), box.getY(), boxWidth,
                   static_cast<int>(static_cast<float>(boxHeight) - unit - unit));
    PlaceButtons(buttonWidth, box.getY() + boxHeight - static_cast<int>(unit));
}
