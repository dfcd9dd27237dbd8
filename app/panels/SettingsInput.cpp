/*
 * Turns typed text into checked values and reports a failure through the return value. Both
 * address functions share one parser, so they accept the same spellings, and they build their
 * result anew from the parsed numbers. The date check tests the ranges first, then sends the
 * fields through local time and back to see whether they survive.
 */
#include "app/panels/SettingsInput.h"

#include <array>

namespace SettingsInput
{
namespace
{
/** The four parts of a dotted address, or none. */
std::optional<std::array<uint32_t, 4>> AddressParts(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text.trim(), ".", {});
    if (parts.size() != 4)
        return std::nullopt;
    std::array<uint32_t, 4> values{};
    for (int i = 0; i < 4; ++i)
    {
        const auto part = parts[i].trim();
        // The digit test refuses signs and inner spaces, and at most three digits keep the value
        // below 1000. Leading zeros pass and disappear: "010" becomes 10.
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly("0123456789"))
            return std::nullopt;
        const int value = part.getIntValue();
        if (value > 255)
            return std::nullopt;
        values[static_cast<size_t>(i)] = static_cast<uint32_t>(value);
    }
    return values;
}

juce::String Join(const std::array<uint32_t, 4>& parts)
{
    return juce::String(parts[0]) + "." + juce::String(parts[1]) + "." + juce::String(parts[2]) + "." +
           juce::String(parts[3]);
}
} // namespace

std::optional<juce::String> CanonicalAddress(const juce::String& text)
{
    const auto parts = AddressParts(text);
    if (!parts)
        return std::nullopt;
    return Join(*parts);
}

std::optional<juce::String> CanonicalSubnetMask(const juce::String& text)
{
    const auto parts = AddressParts(text);
    if (!parts)
        return std::nullopt;
    const uint32_t bits = ((*parts)[0] << 24) | ((*parts)[1] << 16) | ((*parts)[2] << 8) | (*parts)[3];
    const uint32_t inverted = ~bits;
    // Ones then zeros: the inverted mask is a run of low ones, so adding one
    // leaves no bit in common with it.
    if (bits == 0 || (inverted & (inverted + 1)) != 0)
        return std::nullopt;
    return Join(*parts);
}

int LeadingNumber(const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto digits = trimmed.initialSectionContainingOnly("0123456789");
    // Nine digits always fit an int; a longer number is cut, not refused.
    return digits.isEmpty() ? 0 : digits.substring(0, 9).getIntValue();
}

DateFields LocalFields(const juce::Time& time)
{
    return {time.getYear(), time.getMonth() + 1, time.getDayOfMonth(),
            time.getHours(), time.getMinutes(), time.getSeconds()};
}

DateCheck CheckDate(const DateFields& f)
{
    DateCheck check;
    check.year = f.year >= 2000 && f.year <= 2099;
    check.month = f.month >= 1 && f.month <= 12;
    check.day = f.day >= 1 && f.day <= 31;
    check.hours = f.hours >= 0 && f.hours <= 23;
    check.minutes = f.minutes >= 0 && f.minutes <= 59;
    check.seconds = f.seconds >= 0 && f.seconds <= 59;
    if (!(check.year && check.month && check.day && check.hours && check.minutes && check.seconds))
        return check;
    // juce::Time counts months from 0 and carries an excess day over: 31 April comes back as 1
    // May, which fails the day comparison.
    const juce::Time time(f.year, f.month - 1, f.day, f.hours, f.minutes, f.seconds, 0, true);
    const auto back = LocalFields(time);
    check.day = back.year == f.year && back.month == f.month && back.day == f.day;
    check.hours = back.hours == f.hours && back.minutes == f.minutes;
    if (check.day && check.hours)
        check.time = time;
    return check;
}
} // namespace SettingsInput
