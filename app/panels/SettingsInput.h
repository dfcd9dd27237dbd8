#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The checks of what the user types into the settings rows. Pure; any thread. */
namespace SettingsInput
{
/** Four decimal parts 0 to 255 separated by dots, spaces around the text and
    each part allowed; the canonical form ("192.168.1.20"), or none. */
[[nodiscard]] std::optional<juce::String> CanonicalAddress(const juce::String& text);

/** An address whose bits are ones then zeros, not 0.0.0.0, in canonical form;
    or none. */
[[nodiscard]] std::optional<juce::String> CanonicalSubnetMask(const juce::String& text);

/** The leading decimal number of `text` after spaces; 0 when it has none. */
[[nodiscard]] int LeadingNumber(const juce::String& text);

/** A date and time typed as six numbers, month and day counted from 1. */
struct DateFields
{
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
};

/** Which fields are wrong, and the local time they give when none is. */
struct DateCheck
{
    bool year = true, month = true, day = true, hours = true, minutes = true, seconds = true;
    std::optional<juce::Time> time;
};

/** Checks the ranges (year 2000 to 2099, month 1-12, day 1-31, hours 0-23,
    minutes and seconds 0-59), then that the date and time exist in local time:
    a day past the month's end marks the day wrong, a time in a daylight-saving
    gap the hours. */
[[nodiscard]] DateCheck CheckDate(const DateFields& fields);

/** The local-time fields of `time`. */
[[nodiscard]] DateFields LocalFields(const juce::Time& time);
} // namespace SettingsInput
