/*
 * Splits the mixer's channels into pages and tells the listener which page to show. RebuildButtons
 * picks the page size from the window width and makes the buttons, so it has to run before there
 * is anything to click or mark. Overflow reports may come from another thread: SetOverflowChannel
 * stores them under a lock and triggers an asynchronous update, and handleAsyncUpdate colours the
 * buttons on the message thread. A click on the reset button goes to the model; the marks kept
 * here are cleared by a negative channel number.
 */
#include "app/panels/ViewSelector.h"

#include "app/resources/BinaryData.h"
#include "app/widgets/DisplayLayout.h"

#include <algorithm>

namespace
{

juce::Image Strip(const void* data, int size)
{
    // JUCE's cache finds the image by its data address, so rebuilding the buttons can reuse a
    // decoded strip.
    return juce::ImageCache::getFromMemory(data, size);
}

constexpr int kGap = 4;

} // namespace

ViewSelector::ViewSelector(Morvik& recorder) : model(recorder) {}

ViewSelector::~ViewSelector()
{
    // AsyncUpdater must not be destroyed while an update is still pending.
    cancelPendingUpdate();
}

ImgStripPushButton* ViewSelector::GetResetButton()
{
    return buttons.empty() ? nullptr : buttons.front().get();
}

ImgStripPushButton* ViewSelector::GetPageButton(int page)
{
    const auto index = static_cast<size_t>(page) + 1;
    // Index 0 is the reset button. Page -1 would wrap round to it, which the test for a negative
    // page prevents.
    return page >= 0 && index < buttons.size() ? buttons[index].get() : nullptr;
}

void ViewSelector::RebuildButtons(int height)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int u = DisplayLayout::getInstance()->Unit;
    const auto* top = getTopLevelComponent();
    const int windowWidth = top != nullptr ? top->getWidth() : getWidth();
    // With 24 channels and u = 40 a channel needs 90 pixels: a window 1920 wide offers 80 and gets
    // pages of 8, one 2400 wide offers 100 and gets a single page of 24.
    channelsPerPage = 2 * u + 10 > windowWidth / kChannelCount ? 8 : 24;
    // Moves back to the start of the page that holds the old first channel: 16 becomes 0 when
    // pages grow from 8 to 24.
    firstChannel -= firstChannel % channelsPerPage;
    pageCount = kChannelCount / channelsPerPage;

    buttons.clear();
    auto reset = std::make_unique<ImgStripPushButton>();
    const auto square = Strip(BinaryData::squarebutton_png, BinaryData::squarebutton_pngSize);
    reset->SetImages(square, square);
    reset->setButtonText("^");
    reset->CaptionOffColour = juce::Colours::white;
    reset->CaptionOnColour = juce::Colours::red;
    reset->setTooltip("Reset overflow");
    buttons.push_back(std::move(reset));

    const auto off = Strip(BinaryData::rect2button_png, BinaryData::rect2button_pngSize);
    const auto on = Strip(BinaryData::rect2button_orange_png, BinaryData::rect2button_orange_pngSize);
    for (int page = 0; page < pageCount; ++page)
    {
        const int first = page * channelsPerPage + 1;
        const int last = (page + 1) * channelsPerPage;
        auto button = std::make_unique<ImgStripPushButton>();
        button->SetImages(off, on);
        button->setButtonText(juce::String(first) + " - " + juce::String(last));
        button->setTooltip("Show channels " + juce::String(first) + " to " + juce::String(last));
        button->setToggleState(first - 1 == firstChannel, juce::dontSendNotification);
        buttons.push_back(std::move(button));
    }
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->addListener(this);
        addChildComponent(*buttons[i]);
        // A single page leaves nothing to choose, so its button exists but stays hidden.
        buttons[i]->setVisible(i == 0 || pageCount > 1);
    }

    setBounds(getX(), getY(), static_cast<int>(pageCount * u * 2 + u), height);
    // setBounds calls resized only when the size changes, yet the new buttons have no bounds so
    // far.
    resized();
    if (listener != nullptr)
        listener->OnViewSelector_PageChanged(firstChannel, channelsPerPage);
    // The new buttons carry no marks, so the stored ones are applied again.
    triggerAsyncUpdate();
}

void ViewSelector::SetOverflowChannel(int channel)
{
    if (channel >= kChannelCount)
        return;
    {
        const juce::ScopedLock hold(overflowLock);
        // Repeated channels are kept, since the update only asks whether some entry falls on a
        // page.
        if (channel < 0)
            overflowChannels.clear();
        else
            overflowChannels.push_back(channel);
    }
    triggerAsyncUpdate();
}

void ViewSelector::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<int> marked;
    {
        const juce::ScopedLock hold(overflowLock);
        // Working on a copy keeps the lock short for the reporting thread.
        marked = overflowChannels;
    }
    if (buttons.empty())
        return;
    buttons.front()->setToggleState(!marked.empty(), juce::dontSendNotification);
    for (int page = 0; page < pageCount; ++page)
    {
        const int first = page * channelsPerPage;
        // With 8 channels per page, page 1 covers 8 to 15, so channel 10 reddens it.
        const bool hit = std::any_of(marked.begin(), marked.end(),
                                     [&](int channel) { return channel >= first && channel < first + channelsPerPage; });
        auto& button = *buttons[static_cast<size_t>(page) + 1];
        button.CaptionOffColour = button.CaptionOnColour = hit ? juce::Colours::red : juce::Colours::white;
        button.repaint();
    }
}

void ViewSelector::buttonClicked(juce::Button* clicked)
{
    if (!buttons.empty() && clicked == buttons.front().get())
    {
        model.ResetOverflow();
        return;
    }
    for (size_t i = 1; i < buttons.size(); ++i)
    {
        if (buttons[i].get() != clicked)
            continue;
        // Button 3 is page 2, which starts at channel 16 with 8 per page. The field is set before
        // the call so that the getters already agree with what the listener is told.
        firstChannel = static_cast<int>(i - 1) * channelsPerPage;
        if (listener != nullptr)
            listener->OnViewSelector_PageChanged(firstChannel, channelsPerPage);
        for (size_t j = 1; j < buttons.size(); ++j)
            buttons[j]->setToggleState(j == i, juce::dontSendNotification);
        return;
    }
}

void ViewSelector::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int n = pageCount;
    if (n < 1 || buttons.empty())
        return;
    // With w = 280, h = 40 and three pages, each page button is (280 - 40 - 12) / 3 = 76 wide and
    // the row takes 280. Clamping to 0 keeps a narrow component from giving negative widths.
    pageButtonWidth = std::max(0, (w - h - kGap * n) / n);
    rowWidth = h + n * (pageButtonWidth + kGap);
    const int size = static_cast<int>(h * 0.7);
    const int y = (h - size) / 2;
    int x = (w - rowWidth) / 2;
    buttons.front()->setBounds(x, y, size, size);
    x += size + kGap;
    for (size_t i = 1; i < buttons.size(); ++i)
    {
        buttons[i]->setBounds(x, y, pageButtonWidth, size);
        x += pageButtonWidth + kGap;
    }
}
