/*
 * Reads the installed source if there is one, else the steady clock; the source pointer is atomic
 * because any thread may read it.
 */
#include "app/widgets/WidgetClock.h"

#include <atomic>
#include <chrono>

namespace
{

std::atomic<WidgetClock::Source*> installedSource{nullptr};

juce::int64 SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

juce::int64 WidgetClock::GetMilliseconds()
{
    // Loaded once, so the pointer tested is also the one called, even if SetSource runs in
    // between.
    if (auto* source = installedSource.load())
        return source->GetMilliseconds();
    return SteadyMilliseconds();
}

juce::uint32 WidgetClock::GetMillisecondCounter()
{
    return static_cast<juce::uint32>(static_cast<juce::uint64>(GetMilliseconds()) & 0xFFFFFFFFu);
}

void WidgetClock::SetSource(Source* source) noexcept
{
    installedSource.store(source);
}
