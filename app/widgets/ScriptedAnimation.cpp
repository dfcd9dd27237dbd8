/*
 * Plays a list of steps from a timer: each tick runs the steps that are due, moves the fades on
 * and repaints. Steps create items and fades, a wait step moves waitUntil forward, and paint draws
 * the items with the opacity the fades gave them. Items and fades refer to steps by index, so
 * appending steps during play does not upset them. Fades also hold plain pointers to items, so the
 * two lists must be cleared together.
 */
#include "app/widgets/ScriptedAnimation.h"

#include "app/widgets/WidgetClock.h"

ScriptedAnimation::Step ScriptedAnimation::Step::Text(int id, juce::Colour colour, const juce::String& text, float x,
                                                      float y, float size)
{
    Step s;
    s.kind = StepKind::kText;
    s.id = id;
    s.colour = colour;
    s.text = text;
    s.x = x;
    s.y = y;
    s.size = size;
    return s;
}

ScriptedAnimation::Step ScriptedAnimation::Step::Picture(int id, juce::Colour colour,
                                                         const juce::Array<juce::Image>& images, float x, float y,
                                                         float size)
{
    // Shares the placement fields with a text step; only the kind and the images differ.
    Step s = Text(id, colour, {}, x, y, size);
    s.kind = StepKind::kImage;
    s.images = images;
    return s;
}

ScriptedAnimation::Step ScriptedAnimation::Step::FadeIn(int id, int duration)
{
    Step s;
    s.kind = StepKind::kFadeIn;
    s.id = id;
    s.duration = duration;
    return s;
}

ScriptedAnimation::Step ScriptedAnimation::Step::FadeOut(int id, int duration)
{
    Step s = FadeIn(id, duration);
    s.kind = StepKind::kFadeOut;
    return s;
}

ScriptedAnimation::Step ScriptedAnimation::Step::Wait(int duration)
{
    Step s;
    s.kind = StepKind::kWait;
    s.duration = duration;
    return s;
}

ScriptedAnimation::Step ScriptedAnimation::Step::Stop()
{
    // A default step already has the stop kind.
    return Step{};
}

ScriptedAnimation::~ScriptedAnimation()
{
    stopTimer();
}

void ScriptedAnimation::AddStep(const Step& step)
{
    steps.add(step);
}

void ScriptedAnimation::Start()
{
    Reset();
    running = true;
    startTimer(kTickMilliseconds);
}

void ScriptedAnimation::Reset()
{
    // Fades go with the items they point to; one left behind would write to a deleted item on the
    // next tick. The timer and the running flag are left alone.
    fades.clear();
    items.clear();
    nextStep = 0;
    // Due at once, also where the counter is about to wrap.
    waitUntil = WidgetClock::GetMillisecondCounter() - 1;
}

void ScriptedAnimation::Stop()
{
    stopTimer();
    Reset();
    running = false;
}

void ScriptedAnimation::timerCallback()
{
    const uint32_t now = WidgetClock::GetMillisecondCounter();
    while (WidgetClock::HasPassed(now, waitUntil))
    {
        // Clearing waits until the first step is due again, so a wait at the end of the script
        // keeps the last picture on show for its full time.
        if (nextStep == 0)
        {
            fades.clear();
            items.clear();
        }
        if (nextStep >= steps.size())
            break;
        // A stop step ends the tick without moving the fades or repainting, and nextStep stays on
        // it. The items stay on show.
        if (!Execute(now))
            return;
        if (++nextStep >= steps.size())
        {
            nextStep = 0;
            // Leaving here limits a tick to one pass; a script without waits would otherwise loop
            // forever, as waitUntil would stay in the past.
            break;
        }
    }
    AdvanceFades(now);
    repaint();
}

bool ScriptedAnimation::Execute(uint32_t now)
{
    const Step& step = steps.getReference(nextStep);
    switch (step.kind)
    {
    case StepKind::kText:
    case StepKind::kImage:
        AddItem(nextStep);
        break;
    case StepKind::kFadeIn:
    case StepKind::kFadeOut:
        AddFade(nextStep, now);
        break;
    case StepKind::kWait:
        // Counted from this tick, so the next step runs on the first tick after the time is over.
        // A negative duration becomes 0 instead of a huge unsigned wait.
        waitUntil = now + static_cast<uint32_t>(juce::jmax(0, step.duration));
        break;
    case StepKind::kStop:
        // The running flag stays set, so a later resize plays the script again.
        stopTimer();
        return false;
    }
    return true;
}

void ScriptedAnimation::AddItem(int stepIndex)
{
    const Step& step = steps.getReference(stepIndex);
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // A new item has opacity 0 and remains invisible until a fade step names its id.
    auto item = std::make_unique<Item>();
    item->step = stepIndex;
    item->height = h * step.size;
    if (step.kind == StepKind::kText)
    {
        item->font = juce::Font(juce::jlimit(0.1f, 10000.0f, item->height));
        item->width = item->font.getStringWidthFloat(step.text);
    }
    else if (!step.images.isEmpty())
    {
        const auto& first = step.images.getReference(0);
        // The first image sets the proportions: 64 x 32 shown 100 high becomes 200 wide.
        item->width = first.getHeight() > 0
                          ? static_cast<float>(first.getWidth()) * item->height / static_cast<float>(first.getHeight())
                          : 0.0f;
        item->image = first;
        // With images in increasing size the last one narrower than the target wins: from widths
        // 64, 128 and 256 for a target of 200, the 128 one is taken. If none is narrower, the
        // first stays.
        for (const auto& candidate : step.images)
            if (static_cast<float>(candidate.getWidth()) < item->width)
                item->image = candidate;
    }
    // The inner maximum keeps the range valid for an item larger than the animation, which then
    // starts at 0. In a width of 400, an item 100 wide centred at 0.05 would start at -30; it is
    // moved to 0 and its centre becomes 50.
    const float left = juce::jlimit(0.0f, juce::jmax(0.0f, w - item->width), w * step.x - item->width / 2);
    const float top = juce::jlimit(0.0f, juce::jmax(0.0f, h - item->height), h * step.y - item->height / 2);
    item->x = left + item->width / 2;
    item->y = top + item->height / 2;
    items.add(item.release());
}

void ScriptedAnimation::AddFade(int stepIndex, uint32_t now)
{
    // A fade for an id that is not on show is dropped. If several items share the id, the earliest
    // one is faded.
    Item* item = FindItemOfId(steps.getReference(stepIndex).id);
    if (item == nullptr)
        return;
    const Step& step = steps.getReference(stepIndex);
    // Handling this here also keeps AdvanceFades from dividing by zero.
    if (step.duration <= 0)
    {
        // A fade of no length takes its end value at once.
        item->opacity = step.kind == StepKind::kFadeIn ? 1.0f : 0.0f;
        return;
    }
    auto fade = std::make_unique<Fade>();
    fade->step = stepIndex;
    fade->item = item;
    fade->start = now;
    fades.add(fade.release());
}

void ScriptedAnimation::AdvanceFades(uint32_t now)
{
    // Going backwards allows removal inside the loop. It also applies the oldest fade last, so
    // that one decides when two fades share an item.
    for (int i = fades.size(); --i >= 0;)
    {
        const Fade& fade = *fades.getUnchecked(i);
        const Step& step = steps.getReference(fade.step);
        // The unsigned difference stays right when the counter wraps. After 250 of 1000 ms p is
        // 0.25, giving opacity 0.25 for a fade in and 0.75 for a fade out, whatever the opacity
        // was before.
        const float p = static_cast<float>(now - fade.start) / static_cast<float>(step.duration);
        const float limited = juce::jmin(1.0f, p);
        fade.item->opacity = step.kind == StepKind::kFadeIn ? limited : 1.0f - limited;
        // The end value has been written by now, so the fade can go.
        if (p > 1.0f)
            fades.remove(i);
    }
}

ScriptedAnimation::Item* ScriptedAnimation::FindItemOfId(int id) const
{
    for (auto* item : items)
        if (steps.getReference(item->step).id == id)
            return item;
    return nullptr;
}

const ScriptedAnimation::Item* ScriptedAnimation::FindItem(int id) const
{
    return FindItemOfId(id);
}

void ScriptedAnimation::paint(juce::Graphics& g)
{
    // Creation order is drawing order, so later items cover earlier ones.
    for (const auto* item : items)
    {
        const Step& step = steps.getReference(item->step);
        const auto box = item->Bounds();
        if (step.kind == StepKind::kText)
        {
            // The fade's opacity replaces the alpha of the step's own colour.
            g.setColour(step.colour.withAlpha(item->opacity));
            g.setFont(item->font);
            g.drawText(step.text, box, juce::Justification::centred, true);
        }
        else if (item->image.isValid())
        {
            // Only the alpha of this colour affects the image.
            g.setColour(juce::Colours::white.withAlpha(item->opacity));
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImage(item->image, box);
        }
    }
}

void ScriptedAnimation::resized()
{
    // Item positions and fonts are stored in pixels for the old size, so the script has to build
    // them again.
    if (running)
        Start();
}
