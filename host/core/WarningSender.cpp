/*
 * Builds a title and a text for each kind of warning, packs them into a container message and
 * hands that to the host. The Warn methods choose the code and the wording. Those about the host
 * itself go through SendOwn, while those about a destination call SendWarning with that endpoint
 * as sender. SendWarning is the one place where the title gets its label, a missing device is
 * filled in and the message is built, and its result is passed back unchanged.
 */
#include "host/core/WarningSender.h"

#include "net/platform/Log.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"

namespace QVMOXI
{

namespace
{

// The 60 seconds are fixed wording; nothing here measures the time.
constexpr const char* kUnreachableText = "A unreachable destination has been automatically removed after 60 seconds.";

const char* TextOrEmpty(const char* text) noexcept
{
    // Lets callers pass null for a name, title or description, as no null then reaches the string
    // or message builders.
    return text != nullptr ? text : "";
}

const char* TextOrEmpty(const QVNS::UTF8String& text) noexcept
{
    return TextOrEmpty(text.GetText());
}

/** "The task <name> (TID:0x<tid>)", the head of both task texts. */
QVNS::UTF8String TaskHead(const char* taskName, uint16_t taskId) noexcept
{
    QVNS::UTF8String text("The task ");
    static_cast<void>(text.Append(TextOrEmpty(taskName)));
    static_cast<void>(text.Append(" (TID:"));
    static_cast<void>(text.AppendHex16(taskId));
    static_cast<void>(text.Append(")"));
    return text;
}

// Joins the parts without adding blanks, so head and tail bring their own: "The MOXI has ", 12 and
// " delayed messages pending..." give "The MOXI has 12 delayed messages pending...".
QVNS::UTF8String CountText(const char* head, uint32_t count, const char* tail) noexcept
{
    QVNS::UTF8String text(head);
    static_cast<void>(text.AppendDecimal(static_cast<int32_t>(count)));
    static_cast<void>(text.Append(tail));
    return text;
}

} // namespace

bool CWarningSender::SendWarning(const QVNS::Endpoint& sender, uint16_t code, uint16_t level, const char* title,
                                 const char* text) noexcept
{
    // With the label "Studio", the title "Task issue" becomes "[Studio] Task issue"; with an empty
    // label the brackets stay, as "[] Task issue". The append results are ignored, so a failed
    // append does not stop the warning.
    QVNS::UTF8String fullTitle("[");
    static_cast<void>(fullTitle.Append(host_.GetWarningHostLabel()));
    static_cast<void>(fullTitle.Append("] "));
    static_cast<void>(fullTitle.Append(TextOrEmpty(title)));

    // Works on a copy because only the device identity is replaced; the rest of the sender's
    // endpoint goes out as given.
    QVNS::Endpoint source = sender;
    if (source.id.IsNull())
        source.id = host_.GetWarningOwnDevice();

    QVG::CQVContainerMessage container;
    if (QVG::AddHMWarning(container, host_.GetWarningGroupMask(), source, host_.IsWarningBroadcast(), code, level,
                          TextOrEmpty(fullTitle), TextOrEmpty(text)) == nullptr)
    {
        QVG::Log("WarningSender: warning 0x%04x could not be built\n", code);
        return false;
    }
    // The container is a local that ends with this call, so the host must not keep a reference to
    // it.
    return host_.SendDelayedWarning(container);
}

bool CWarningSender::SendOwn(uint16_t code, const char* title, const QVNS::UTF8String& text) noexcept
{
    // Passes a default endpoint, whose identity SendWarning replaces with the own device when it
    // is null. The text must outlive the call, as only its characters are handed on.
    return SendWarning(QVNS::Endpoint(), code, kLevel, title, TextOrEmpty(text));
}

bool CWarningSender::WarnTaskNoReply(const char* taskName, uint16_t taskId) noexcept
{
    QVNS::UTF8String text = TaskHead(taskName, taskId);
    static_cast<void>(text.Append(" has no Reply for its Request after 60 seconds."));
    return SendOwn(kCodeTask, "Task issue", text);
}

bool CWarningSender::WarnTaskRunningLong(const char* taskName, uint16_t taskId, uint32_t waitedMs,
                                         const char* description) noexcept
{
    QVNS::UTF8String text = TaskHead(taskName, taskId);
    static_cast<void>(text.Append(" is running for "));
    // Whole seconds, rounded down: 61999 ms reads as 61.
    static_cast<void>(text.AppendDecimal(static_cast<int32_t>(waitedMs / 1000)));
    static_cast<void>(text.Append(" seconds. "));
    static_cast<void>(text.Append(TextOrEmpty(description)));
    return SendOwn(kCodeTask, "Task issue", text);
}

bool CWarningSender::WarnTaskCountGrowing(uint32_t count) noexcept
{
    // The string CountText returns lives until SendOwn is back, so the characters passed on stay
    // valid.
    return SendOwn(kCodeTaskCount, "Task issue",
                   CountText("Task number seems to be growing out of control (", count,
                             " tasks). Please check application source code for missing Reply to Request!"));
}

bool CWarningSender::WarnTrashCanGrowing(uint32_t count) noexcept
{
    return SendOwn(kCodeTrashCan, "Trashcan issue",
                   CountText("Trashcan seems to be growing out of control (", count,
                             " objects). Please check application source code for missing Release() on hooked "
                             "object!"));
}

bool CWarningSender::WarnDelayedMessages(uint32_t count) noexcept
{
    return SendOwn(kCodeDelayedMessages, "Too many delayed messages",
                   CountText("The MOXI has ", count, " delayed messages pending..."));
}

bool CWarningSender::WarnUnreachableDestination(const QVNS::Endpoint& output, bool recording) noexcept
{
    // The output itself is the sender, so receivers see which endpoint lost its destination; the
    // flag changes the code and title but not the text.
    return recording ? SendWarning(output, kCodeUnreachableRecordingDestination, kLevel,
                                   "Unreachable Recording Destination", kUnreachableText)
                     : SendWarning(output, kCodeUnreachableDestination, kLevel, "Unreachable Destination",
                                   kUnreachableText);
}

bool CWarningSender::WarnTooManyDestinations(bool recording, const QVNS::DeviceID& device, uint16_t objectId) noexcept
{
    // If device is null, SendWarning puts in the own device and keeps objectId.
    const QVNS::Endpoint sender(device, objectId);
    return recording ? SendWarning(sender, kCodeTooManyRecordingDestinations, kLevel,
                                   "Too many recording destination", "")
                     : SendWarning(sender, kCodeTooManyDestinations, kLevel, "Too many destination", "");
}

} // namespace QVMOXI
