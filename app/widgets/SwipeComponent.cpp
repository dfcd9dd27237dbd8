#include "app/widgets/SwipeComponent.h"

#include "app/widgets/WidgetClock.h"

namespace
{

constexpr int kMoveMilliseconds = 300;
constexpr int kSampleMilliseconds = 50;
// A new velocity sample is taken when more than this has passed since the last.
constexpr juce::uint32 kSampleAgeMilliseconds = 49;
constexpr int kFlickVelocity = 10;

float Clamped(float value, int minimum)
{
    return juce::jlimit(static_cast<float>(minimum), 0.0f, value);
}

juce::ComponentAnimator& Animator()
{
    return juce::Desktop::getInstance().getAnimator();
}

} // namespace

int SnapToStep(float target, float step, int velocity, int minimum)
{
    jassert(step > 0.0f);
    // The truncations are deliberate: for the (negative) offsets snapped here,
    // (int)(t / s - 0.5) sends an exact half to the more negative multiple.
    auto snapped = static_cast<int>(static_cast<float>(static_cast<int>(target / step - 0.5f)) * step);
    if (velocity < -kFlickVelocity)
        snapped = static_cast<int>(static_cast<float>(snapped) - step);
    else if (velocity > kFlickVelocity)
        snapped = static_cast<int>(static_cast<float>(snapped) + step);
    if (snapped >= 1)
        snapped = 0;
    if (snapped < minimum)
        snapped = minimum;
    return snapped;
}

//==============================================================================
SwipeComponent::VP::VP()
{
    for (auto* bar : {&horizontalBar, &verticalBar})
    {
        bar->setAutoHide(false);
        bar->addListener(this);
        addChildComponent(bar);
    }
}

SwipeComponent::VP::~VP()
{
    SetContent(nullptr);
}

void SwipeComponent::VP::SetContent(SwipeComponentContent* newContent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (content != nullptr)
    {
        Animator().cancelAnimation(content, false);
        content->removeComponentListener(this);
        removeChildComponent(content);
    }
    content = newContent;
    pinned = nullptr;
    scrollEnable = 1;
    ResetScrollState();
    if (content != nullptr)
    {
        content->addComponentListener(this);
        addAndMakeVisible(content);
        content->setTopLeftPosition(0, 0);
    }
    resized();
}

void SwipeComponent::VP::ResetScrollState()
{
    minimumX = minimumY = 0;
    x = xTarget = y = yTarget = 0.0f;
    horizontalBar.setEnabled(true);
    verticalBar.setEnabled(true);
}

void SwipeComponent::VP::SetPaging(int page, int count)
{
    JUCE_ASSERT_MESSAGE_THREAD
    verticalPage = page;
    verticalPageCount = count;
    resized();
}

void SwipeComponent::VP::SetHorizontalPaging(int page, int count)
{
    JUCE_ASSERT_MESSAGE_THREAD
    horizontalPage = page;
    horizontalPageCount = count;
    resized();
}

void SwipeComponent::VP::resized()
{
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard(layingOut, true);
    if (content == nullptr)
    {
        horizontalBar.setVisible(false);
        verticalBar.setVisible(false);
        return;
    }
    const auto w = getWidth();
    const auto h = getHeight();
    content->LayoutForWidth(w, h);
    const bool wide = content->getWidth() > w;
    horizontalBar.setVisible(wide);
    if (wide)
    {
        horizontalBar.setBounds(0, h - kBarThickness, w, kBarThickness);
        content->LayoutForWidth(w, h - kBarThickness);
    }
    const bool tall = content->getHeight() > h;
    verticalBar.setVisible(tall);
    if (tall)
    {
        verticalBar.setBounds(w - kBarThickness, 0, kBarThickness, h);
        content->LayoutForWidth(w - kBarThickness, content->getHeight());
    }
    minimumX = juce::jmin(0, w - content->getWidth());
    minimumY = juce::jmin(0, h - content->getHeight());
    horizontalSnapStep = static_cast<float>(horizontalPageCount * horizontalPage);
    verticalSnapStep = static_cast<float>(verticalPageCount * verticalPage);
    horizontalBar.setRangeLimits(0.0, content->getWidth(), juce::dontSendNotification);
    verticalBar.setRangeLimits(0.0, content->getHeight(), juce::dontSendNotification);
    if (pinned != nullptr)
        PinComponent(pinned.getComponent());
    else
        SnapContent(false, 0, 0);
}

void SwipeComponent::VP::SnapContent(bool immediately, int velocityX, int velocityY)
{
    if (pinned != nullptr || content == nullptr)
        return;
    if (horizontalPage == 0 && verticalPage == 0)
        return;
    const auto usedWidth = horizontalPage != 0 ? content->getWidth() : getWidth();
    const auto usedHeight = scrollEnable > 0 ? content->getHeight() : getHeight();
    if (usedWidth == 0 || usedHeight == 0)
        return;
    if (horizontalPage != 0 && horizontalSnapStep > 1.0f)
        x = xTarget = static_cast<float>(SnapToStep(xTarget, horizontalSnapStep, velocityX, minimumX));
    if (scrollEnable > 0)
    {
        y = yTarget;
        if (verticalSnapStep > 0.0f)
            y = yTarget = static_cast<float>(SnapToStep(yTarget, verticalSnapStep, velocityY, minimumY));
    }
    x = juce::jmax(x, static_cast<float>(minimumX));
    y = juce::jmax(y, static_cast<float>(minimumY));
    yTarget = y;
    PlaceContent(immediately);
}

void SwipeComponent::VP::PlaceContent(bool immediately)
{
    const juce::Rectangle<int> bounds(static_cast<int>(x), static_cast<int>(y), content->getWidth(),
                                      content->getHeight());
    if (immediately)
    {
        MoveContentNow(bounds);
        return;
    }
    Animator().animateComponent(content, bounds, 1.0f, kMoveMilliseconds, false, 1.0, 0.0);
    horizontalBar.setCurrentRange(-content->getX(), getWidth(), juce::dontSendNotification);
    verticalBar.setCurrentRange(-content->getY(), getHeight(), juce::dontSendNotification);
}

void SwipeComponent::VP::MoveContentNow(juce::Rectangle<int> bounds)
{
    // An earlier animated move would otherwise carry on (or, finished, put the
    // content back at its destination) over the drag, wheel, bar or pin.
    Animator().cancelAnimation(content, false);
    content->setBounds(bounds);
}

void SwipeComponent::VP::DragContent(juce::Point<int> displacement, bool fine)
{
    if (scrollEnable <= 0 || content == nullptr)
        return;
    if (horizontalPage > 0)
    {
        xTarget = Clamped(x + static_cast<float>(displacement.x), minimumX);
        MoveContentNow(content->getBounds().withX(static_cast<int>(xTarget)));
        horizontalSnapStep = static_cast<float>(fine ? horizontalPage : horizontalPageCount * horizontalPage);
    }
    else if (verticalPage > 0)
    {
        yTarget = Clamped(y + static_cast<float>(displacement.y), minimumY);
        MoveContentNow(content->getBounds().withY(static_cast<int>(yTarget)));
        verticalSnapStep = static_cast<float>(fine ? verticalPage : verticalPageCount * verticalPage);
    }
}

void SwipeComponent::VP::WheelContent(float delta)
{
    if (scrollEnable <= 0 || content == nullptr)
        return;
    verticalSnapStep = static_cast<float>(verticalPage);
    yTarget = Clamped(yTarget - delta * 10.0f * static_cast<float>(verticalPage), minimumY);
    SnapContent(true, 0, 0);
}

void SwipeComponent::VP::StepHorizontally(bool towardsStart, bool singlePage)
{
    if (content == nullptr)
        return;
    const auto step = (singlePage || horizontalPageCount == 0) ? horizontalPage : horizontalPageCount * horizontalPage;
    x = xTarget = Clamped(x + static_cast<float>(towardsStart ? step : -step), minimumX);
    const juce::Rectangle<int> bounds(static_cast<int>(x), content->getY(), content->getWidth(),
                                      content->getHeight());
    Animator().animateComponent(content, bounds, 1.0f, kMoveMilliseconds, false, 0.0, 0.0);
}

void SwipeComponent::VP::PinComponent(juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (content == nullptr || component == nullptr)
        return;
    jassert(content == component || content->isParentOf(component));
    pinned = component;
    const auto pinOffset = -content->getLocalPoint(component, juce::Point<int>()).y;
    scrollEnable = pinOffset;
    horizontalBar.setEnabled(false);
    verticalBar.setEnabled(false);
    MoveContentNow(content->getBounds().withPosition(static_cast<int>(x), pinOffset));
}

void SwipeComponent::VP::UnpinComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    pinned = nullptr;
    if (dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return;
    horizontalBar.setEnabled(true);
    verticalBar.setEnabled(true);
    scrollEnable = 1;
}

void SwipeComponent::VP::componentMovedOrResized(juce::Component& component, bool wasMoved, bool)
{
    if (wasMoved && &component == content)
    {
        horizontalBar.setCurrentRange(-content->getX(), getWidth(), juce::dontSendNotification);
        verticalBar.setCurrentRange(-content->getY(), getHeight(), juce::dontSendNotification);
    }
}

void SwipeComponent::VP::scrollBarMoved(juce::ScrollBar* bar, double newRangeStart)
{
    if (scrollEnable <= 0)
        return;
    if (bar == &horizontalBar)
    {
        horizontalSnapStep = static_cast<float>(horizontalPage);
        xTarget = Clamped(static_cast<float>(-newRangeStart), minimumX);
    }
    else
    {
        verticalSnapStep = static_cast<float>(verticalPage);
        yTarget = Clamped(static_cast<float>(-newRangeStart), minimumY);
    }
    SnapContent(true, 0, 0);
}

//==============================================================================
const juce::Identifier SwipeComponent::kNoSwipe{"NOSWIPE"};

SwipeComponent::SwipeComponent()
{
    setWantsKeyboardFocus(true);
    addAndMakeVisible(viewport);
}

SwipeComponent::~SwipeComponent()
{
    stopTimer();
    DetachContent();
}

void SwipeComponent::DetachContent()
{
    if (content == nullptr)
        return;
    // Everything that observes the content lets go of it, so that a replaced
    // or deleted content is never touched again.
    content->removeMouseListener(this);
    content->removeComponentListener(this);
    viewport.SetContent(nullptr);
    content = nullptr;
}

void SwipeComponent::SetContent(SwipeComponentContent* newContent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    DetachContent();
    content = newContent;
    if (content == nullptr)
        return;
    content->addComponentListener(this);
    viewport.SetContent(content);
    content->addMouseListener(this, true);
}

void SwipeComponent::SetPaging(int page, int count)
{
    viewport.SetPaging(page, count);
}

void SwipeComponent::PinComponent(juce::Component* component)
{
    viewport.PinComponent(component);
}

void SwipeComponent::UnpinComponent()
{
    viewport.UnpinComponent();
}

void SwipeComponent::UpdateLayout()
{
    viewport.resized();
}

bool SwipeComponent::IsSwipeAllowed(const juce::Component* component) const
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        if (!c->getProperties()[kNoSwipe].isVoid())
            return false;
        if (c->getParentComponent() == this)
            break;
    }
    return true;
}

void SwipeComponent::mouseDown(const juce::MouseEvent& event)
{
    if (dynamic_cast<juce::TextEditor*>(event.eventComponent) == nullptr
        && juce::Component::getCurrentlyFocusedComponent() != nullptr)
        juce::Component::unfocusAllComponents();
    if (event.source.getIndex() != 0)
    {
        ++pointersDown;
        return;
    }
    // A row deleted under a held pointer (a rebuilt list) never sends its
    // release, so the first pointer's press starts the count afresh.
    pointersDown = 1;
    sampleTime = WidgetClock::GetMillisecondCounter();
    // Screen positions: the row under the pointer moves with the content, so
    // positions relative to it would not change while the content follows.
    last = previous = event.getScreenPosition();
    startTimer(kSampleMilliseconds);
}

void SwipeComponent::timerCallback()
{
    const auto now = WidgetClock::GetMillisecondCounter();
    if (!WidgetClock::HasPassed(now, sampleTime + kSampleAgeMilliseconds))
        return;
    velocity = last - previous;
    previous = last;
    sampleTime = now;
}

void SwipeComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (!IsSwipeAllowed(event.eventComponent) || event.source.getIndex() != 0)
        return;
    last = event.getScreenPosition();
    const bool right = event.mods.isRightButtonDown();
    if (pointersDown == 1 && !right)
    {
        if (event.mods.isLeftButtonDown() || event.source.isTouch())
            viewport.DragContent(event.getOffsetFromDragStart(), false);
    }
    else if (pointersDown >= 2 || right)
        viewport.DragContent(event.getOffsetFromDragStart(), true);
}

void SwipeComponent::mouseUp(const juce::MouseEvent& event)
{
    pointersDown = juce::jmax(0, pointersDown - 1);
    if (pointersDown != 0 || !IsSwipeAllowed(event.eventComponent))
        return;
    stopTimer();
    viewport.SnapContent(false, velocity.x, velocity.y);
    sampleTime = 0;
    velocity = {};
}

void SwipeComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A wheel event over the content reaches the container twice: as its mouse
    // listener, and again when the viewport passes it up to its parent. Only the
    // listener's copy counts, so one notch scrolls once.
    if (event.eventComponent == this && event.originalComponent != this)
        return;
    if (wheel.deltaY == 0.0f)
        return;
    viewport.WheelContent(wheel.isReversed ? wheel.deltaY : -wheel.deltaY);
}

bool SwipeComponent::keyPressed(const juce::KeyPress& key)
{
    const bool ctrl = key.getModifiers().isCtrlDown();
    if (key.isKeyCode(juce::KeyPress::leftKey))
        viewport.StepHorizontally(true, ctrl);
    else if (key.isKeyCode(juce::KeyPress::rightKey))
        viewport.StepHorizontally(false, ctrl);
    else
        return false;
    return true;
}

void SwipeComponent::resized()
{
    viewport.setBounds(getLocalBounds());
}

void SwipeComponent::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (wasResized && &component == content)
        viewport.resized();
}

void SwipeComponent::componentBeingDeleted(juce::Component& component)
{
    if (&component == content)
        DetachContent();
}
