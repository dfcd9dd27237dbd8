/*
 * Maps parameter numbers to pages and converts values between their text or 16-bit forms and the
 * integers, times and captions used elsewhere. The functions keep no state and can be called in
 * any order. Each Encode function has a Decode partner, and FormatRecorderDateTime and
 * ParseRecorderClock use the same field order, so a change to one side must be matched in the
 * other. Input outside a range is limited, given a fallback text or refused with false.
 */
#include "app/model/RecorderParameters.h"

#include <cmath>
#include <limits>

namespace RecorderParameters
{

// Leaves `page` untouched when it returns false, so a caller must test the result before using it.
bool PageOfParameter(uint16_t number, Page& page) noexcept
{
    switch (number >> 8)
    {
        case 0xB0: case 0xB1: case 0xB2: case 0xB3: page = Page::Settings; return true;
        case 0xC0: page = Page::Files; return true;
        case 0xD0: page = Page::Controllers; return true;
        case 0xE0:
            // The high byte alone would admit all of 0xE000-0xE0FF; with 24 channels 0xE017 is the
            // last meter and 0xE018 is refused.
            if (number >= kMeterLevel + kChannelCount)
                return false;
            page = Page::Meters;
            return true;
        case 0xF0: page = Page::Status; return true;
        default: return false;
    }
}

int IntegerOfText(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (!p.isEmpty() && p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    // Accumulate toward the sign so that INT_MIN is reachable; saturate.
    int64_t value = 0;
    // One more than INT_MAX, the magnitude of INT_MIN. Limiting after each digit keeps the next
    // multiplication by ten far inside 64 bits, however long the text is.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int>::max()) + 1;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int>(-value);
    // "3000000000" is held at 2147483648 and returned as 2147483647; with a minus sign it becomes
    // -2147483648.
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

juce::String FormatSecondsAsTime(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    char text[32];
    // 3725 seconds give 01:02:05. Hours have at most six digits for an int, so the buffer is large
    // enough.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

uint16_t EncodeOutputAttenuation(int decibels) noexcept
{
    // The upper limit keeps the result within 65535, and the product below stays under two
    // million. For example -10 dB gives 20 * 65535 / 30 = 43690.
    decibels = std::min(decibels, 0);
    if (decibels < -30)
        return 0;
    return static_cast<uint16_t>((decibels + 30) * 65535 / 30);
}

int DecodeOutputAttenuation(uint16_t value) noexcept
{
    // x - 0.5 truncated toward zero rounds a negative x to nearest.
    return static_cast<int>(static_cast<float>(value) * 30.0f / 65535.0f - 30.5f);
}

uint16_t EncodeMIDIOffset(int milliseconds) noexcept
{
    milliseconds = std::min(milliseconds, 1000);
    if (milliseconds < -1000)
        return 0;
    // 500 ms gives 1500 * 65535 / 2000 = 49151.25, sent as 49151; 0 ms is sent as 32767.
    return static_cast<uint16_t>((milliseconds + 1000) * 65535 / 2000);
}

int DecodeMIDIOffset(uint16_t value) noexcept
{
    // The exact inverse of the encoding, rounded: the encoding truncates by
    // less than one step (0.03 ms), so every sent value reads back as sent
    // (truncating 500 ms's 49151 would read 499).
    return static_cast<int>(std::lround(static_cast<double>(value) * 2000.0 / 65535.0)) - 1000;
}

juce::String FormatRecorderDateTime(const juce::Time& time)
{
    // juce::Time counts months from 0 and the recorder from 1, hence the + 1 here and the - 1 in
    // ParseRecorderClock.
    return juce::String(time.getYear() - 2000) + ":" + juce::String(time.getMonth() + 1) + ":"
           + juce::String(time.getDayOfMonth()) + ":" + juce::String(time.getHours()) + ":"
           + juce::String(time.getMinutes()) + ":" + juce::String(time.getSeconds());
}

bool ParseRecorderClock(const juce::String& text, juce::int64& millisecondsSince1970)
{
    const juce::StringArray tokens = juce::StringArray::fromTokens(text, ":", "");
    if (tokens.size() != 6)
        return false;
    int fields[6];
    for (int i = 0; i < 6; ++i)
        fields[i] = IntegerOfText(tokens[i]);
    const juce::Time local(2000 + fields[0], fields[1] - 1, fields[2], fields[3], fields[4], fields[5], 0, true);
    millisecondsSince1970 = local.toMilliseconds();
    return true;
}

juce::String TransportStateText(int state)
{
    static const char* const kTexts[] = {"Stop", "Stop", "Preparing Playback", "Preparing Recording",
                                         "Playing", "Paused", "Recording"};
    // The range test comes before the lookup, so kResetTransportState (7) and negative states
    // yield an empty text instead of reading past the table.
    return state >= 0 && state < static_cast<int>(std::size(kTexts)) ? kTexts[state] : "";
}

juce::String PreRecordStateText(int state)
{
    static const char* const kTexts[] = {"", "Preloaded", "Prerecording ON", "Starting Prerecording",
                                         "Starting Preload"};
    return state >= 0 && state < static_cast<int>(std::size(kTexts)) ? kTexts[state] : "";
}

juce::String ClockSourceName(int value)
{
    static const char* const kNames[] = {"Internal Clock", "Wordclock", "Digital I/O", "PTP"};
    return value >= 0 && value < static_cast<int>(std::size(kNames)) ? kNames[value] : "?";
}

int FormatStatusAfter(int operationStatus, int previousFormatStatus) noexcept
{
    // After a successful format (3), a general code such as 257 still returns 3, so the format
    // result survives later operations.
    return operationStatus >= eOPS_FormatStarted && operationStatus <= eOPS_FormatSuccessful ? operationStatus
                                                                                            : previousFormatStatus;
}

juce::String PrintableForLog(const juce::String& text)
{
    juce::String printable;
    // A replaced character becomes a single byte and the others keep their length, so the source's
    // size is enough for the whole result.
    printable.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        // Covers the control ranges below 0x20 and from 0x7F to 0x9F, line breaks included, which
        // would split a log entry.
        printable += (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? juce::juce_wchar('?') : c;
    }
    return printable;
}

} // namespace RecorderParameters
