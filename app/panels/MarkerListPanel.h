#pragma once

#include "app/shell/ViewHost.h"
#include "app/widgets/PushButton.h"
#include "app/widgets/SwipeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The marker list: a balloon over a translucent backdrop pointing at the
    marker button, one row per marker time; tapping a row locates there.
    Message thread. */
class MarkerListPanel : public juce::Component, public PushButton::Listener
{
public:
    /** The rows in the scroller; owns them. */
    class MyView : public SwipeComponentContent
    {
    public:
        /** Deletes every row. */
        void Clear();
        /** Adds `row` (owned) at the end. */
        void Add(std::unique_ptr<PushButton> row);
        int GetNumRows() const { return rows.size(); }
        /** Row `index` (0 .. GetNumRows() - 1). */
        PushButton* GetRow(int index) { return rows.getUnchecked(index); }

        /** Stacks the rows, each `rowHeight` high and `width` wide. */
        void LayoutForWidth(int width, int height) override;

        /** Set by the panel's layout. */
        float rowHeight = 0.0f;

    private:
        juce::OwnedArray<PushButton> rows;
    };

    /** A panel of `host` (not owned, outlives it); hidden until the host shows it. */
    explicit MarkerListPanel(ViewHost& host);
    ~MarkerListPanel() override;

    /** Rebuilds the rows from the model's markers (read under its lock). */
    void RebuildList();

    // The rows' captions, the rows, the scroller and the outline; for tests.
    const juce::StringArray& GetTexts() const noexcept { return texts; }
    MyView& GetListView() noexcept { return listView; }
    SwipeComponent& GetScroller() noexcept { return scroller; }
    const juce::Path& GetBalloon() const noexcept { return balloon; }

    /** Closes the list and locates to the row's time (a pending point while stopped). */
    void OnPushButton_Clicked(PushButton* row) override;

    /** The translucent backdrop and the balloon. */
    void paint(juce::Graphics& g) override;
    /** Sizes the balloon to the rows, pointing at the marker button. */
    void resized() override;
    /** A release beside the rows closes the list. */
    void mouseUp(const juce::MouseEvent& e) override;

private:
    ViewHost& host;
    juce::Path balloon;
    juce::StringArray texts;
    juce::Font font;
    SwipeComponent scroller;
    MyView listView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarkerListPanel)
};
