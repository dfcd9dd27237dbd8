#pragma once

#include "app/model/Morvik.h"
#include "app/widgets/ImgStripPushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The mixer's page selector in the header: a reset button "^" and one button
    per page of channels; collects the channels that reached full scale and
    reddens their page and "^". Message thread, except SetOverflowChannel. */
class ViewSelector : public juce::Component, public juce::Button::Listener, private juce::AsyncUpdater
{
public:
    /** Told which channels to show. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Show `perPage` channels from index `first`. */
        virtual void OnViewSelector_PageChanged(int first, int perPage) = 0;
    };

    static constexpr int kChannelCount = Morvik::kChannelCount;

    /** A selector on `model` (not owned, outlives it); no buttons until RebuildButtons. */
    explicit ViewSelector(Morvik& model);
    ~ViewSelector() override;

    /** The page's listener (not owned, may be null). */
    void SetListener(Listener* pageListener) noexcept { listener = pageListener; }

    /** Builds the buttons for the top-level window's width and `height`, sizes
        itself and re-sends the current page. */
    void RebuildButtons(int height);

    /** Any thread (the protocol thread with the core lock held): a channel
        (0..23) reached full scale, or a negative one: the marks were reset.
        Touches no component; the buttons follow asynchronously. */
    void SetOverflowChannel(int channel);

    // The page shown, as the last build or click left it.
    int GetFirstChannel() const noexcept { return firstChannel; }
    int GetChannelsPerPage() const noexcept { return channelsPerPage; }
    int GetPageCount() const noexcept { return pageCount; }
    /** The reset button, or null before the first build. */
    ImgStripPushButton* GetResetButton();
    /** Page button `page` (0-based), or null. */
    ImgStripPushButton* GetPageButton(int page);
    /** Applies waiting overflow marks now (what the asynchronous update does). */
    void ApplyOverflowMarks() { handleAsyncUpdate(); }

    /** A page button shows its page; "^" resets the model's overflow marks. */
    void buttonClicked(juce::Button* button) override;
    /** Centres the row of buttons. */
    void resized() override;

private:
    void handleAsyncUpdate() override;

    Morvik& model;
    Listener* listener = nullptr;
    int firstChannel = 0;
    int channelsPerPage = 8;
    int pageCount = 0;
    int rowWidth = 0;
    int pageButtonWidth = 0;
    std::vector<std::unique_ptr<ImgStripPushButton>> buttons; // reset first, then the pages

    juce::CriticalSection overflowLock; // held only to append, clear or copy
    std::vector<int> overflowChannels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewSelector)
};
