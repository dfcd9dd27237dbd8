#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A list or page of rows shown in a SwipeComponent. The container never owns it. */
class SwipeComponentContent : public juce::Component
{
public:
    /** Lays the rows out for a visible `width` and sets the content's own size (the
        height its rows need). `height` is the height available. Message thread. */
    virtual void LayoutForWidth(int width, int height) = 0;
};

/** The nearest multiple of `step` to `target` on one axis, one step further in
    the direction of a flick (|velocity| above 10), then 0 when at or above 1 and
    `minimum` when below it. An exact half goes to the more negative multiple.
    `step` must be above 0. Pure; any thread. */
[[nodiscard]] int SnapToStep(float target, float step, int velocity, int minimum);

/** The touch-style scroll container of the views: the content is dragged from
    anywhere on it, snaps to pages when released, flicks one page further on a
    fast release, follows the wheel, the scroll bars and the arrow keys, and holds
    still while a row's text field is pinned. Components carrying the property
    "NOSWIPE" (or inside one) keep their drags. Message thread only. */
class SwipeComponent : public juce::Component, public juce::ComponentListener, public juce::Timer
{
public:
    /** The viewport: holds the content (moved directly, its position the negative
        scroll offset), the two scroll bars and the scroll state. */
    class VP : public juce::Component, public juce::ComponentListener, public juce::ScrollBar::Listener
    {
    public:
        /** Thickness of both scroll bars, pixels. */
        static constexpr int kBarThickness = 20;

        /** Empty, with both bars hidden; no paging. */
        VP();
        /** Lets go of a content that is still alive; never deletes it. */
        ~VP() override;

        /** Shows `content` (not owned; nullptr for none) from offset 0 and lays out. */
        void SetContent(SwipeComponentContent* content);
        /** Vertical paging: `page` pixels (0 = no vertical scrolling), snapping to
            `count` pages (0 = no snapping); lays out again. */
        void SetPaging(int page, int count);
        /** Horizontal paging, as SetPaging for the x axis; lays out again. */
        void SetHorizontalPaging(int page, int count);
        /** Holds `component` (inside the content) at the top of the viewport and
            disables swiping, the wheel and the bars until UnpinComponent. */
        void PinComponent(juce::Component* component);
        /** Ends a pin; scrolling returns unless a text field still has the focus. */
        void UnpinComponent();

        /** Snaps both axes to their steps (immediately or animated in 300 ms), a
            velocity above 10 pixels per sample going one step further. */
        void SnapContent(bool immediately, int velocityX, int velocityY);
        /** Moves the content by the pointer's displacement since the press, within
            its ends; `fine` snaps the next release to single pages. */
        void DragContent(juce::Point<int> displacement, bool fine);
        /** Wheel scroll by `delta` notches (positive: towards the end). */
        void WheelContent(float delta);
        /** Arrow keys: moves one horizontal page-step towards the start (`towardsStart`)
            or the end, one page only when `singlePage`; animated. */
        void StepHorizontally(bool towardsStart, bool singlePage);

        /** True while swiping, the wheel and the bars are enabled (no pin). */
        [[nodiscard]] bool IsScrollEnabled() const noexcept { return scrollEnable > 0; }
        /** The content shown (not owned), or nullptr. */
        [[nodiscard]] SwipeComponentContent* GetContent() const noexcept { return content; }
        /** The bars, children of the viewport, shown while the content is larger. */
        [[nodiscard]] juce::ScrollBar& GetHorizontalBar() noexcept { return horizontalBar; }
        [[nodiscard]] juce::ScrollBar& GetVerticalBar() noexcept { return verticalBar; }

        void resized() override;
        void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
        void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;

    private:
        void PlaceContent(bool immediately);
        void MoveContentNow(juce::Rectangle<int> bounds);
        void ResetScrollState();

        int horizontalPage = 0;
        int horizontalPageCount = 0;
        int verticalPage = 0;
        int verticalPageCount = 0;
        int minimumX = 0;
        float x = 0.0f;
        float xTarget = 0.0f;
        int minimumY = 0;
        float y = 0.0f;
        float yTarget = 0.0f;
        // Above 0 while scrolling is enabled; while a component is pinned it holds
        // the pin offset (<= 0).
        int scrollEnable = 1;
        float horizontalSnapStep = 0.0f;
        float verticalSnapStep = 0.0f;
        SwipeComponentContent* content = nullptr;
        juce::ScrollBar horizontalBar{false};
        juce::ScrollBar verticalBar{true};
        bool layingOut = false;
        // A rebuilt list may delete the pinned row: it is then simply no longer pinned.
        juce::Component::SafePointer<juce::Component> pinned;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VP)
    };

    /** Property that keeps a component's drags (and its children's) out of swiping. */
    static const juce::Identifier kNoSwipe;

    /** Empty; wants the keyboard focus (arrow keys). */
    SwipeComponent();
    /** Stops observing a content that is still alive; never deletes it. */
    ~SwipeComponent() override;

    /** Shows `content` (not owned; nullptr empties the container). A previous
        content is first detached from the container and the viewport. The content
        may be deleted before the container: the container then forgets it. */
    void SetContent(SwipeComponentContent* content);
    /** Vertical paging of the viewport (VP::SetPaging). */
    void SetPaging(int page, int count);
    /** See VP::PinComponent. */
    void PinComponent(juce::Component* component);
    /** See VP::UnpinComponent. */
    void UnpinComponent();
    /** Lays the viewport out again. */
    void UpdateLayout();

    /** False when `component` or one of its parents inside the container carries
        "NOSWIPE" with a value. */
    [[nodiscard]] bool IsSwipeAllowed(const juce::Component* component) const;

    /** The inner viewport (a child filling the container). */
    [[nodiscard]] VP& GetViewport() noexcept { return viewport; }
    /** Pointers pressed on the content and not yet released. */
    [[nodiscard]] int GetPointersDown() const noexcept { return pointersDown; }
    /** The last sampled pointer velocity, screen pixels per 50 ms sample. */
    [[nodiscard]] juce::Point<int> GetVelocity() const noexcept { return velocity; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component& component) override;
    /** The velocity sampler, every 50 ms while the first pointer is down. */
    void timerCallback() override;

private:
    void DetachContent();

    SwipeComponentContent* content = nullptr;
    int pointersDown = 0;
    juce::Point<int> last;
    juce::Point<int> previous;
    juce::uint32 sampleTime = 0;
    juce::Point<int> velocity;
    VP viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwipeComponent)
};
