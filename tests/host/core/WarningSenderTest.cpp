/*
 * Raises warnings through CWarningSender and checks the container each one turns into, its header
 * as well as the warning message inside. The sender asks a fake host for its group mask, own
 * identity, label and broadcast choice, which a test sets beforehand, and hands the finished
 * container to the same fake, which unpacks it into a list. A test raises a warning first and then
 * reads the newest entry. The last test takes the longer way through a connected core and looks
 * for the warning in the link's traffic.
 */
#include "host/core/WarningSender.h"

#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

const QVNS::DeviceID kOwnDevice(0x0E, 0x7F00, 0x00ABCDEF, 0);

// GetText may give null, and a std::string must not be built from a null pointer, so null reads as
// empty here. A missing text and an empty one therefore compare equal in these tests.
std::string TextOf(const QVNS::UTF8String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

/** One warning as it left: header and message fields. */
struct SentWarning
{
    uint16_t flags = 0;
    uint32_t groupMask = 0;
    QVNS::Endpoint sender;
    uint16_t code = 0;
    uint16_t level = 0;
    std::string title;
    std::string text;
};

class FakeWarningHost final : public IWarningHost
{
  public:
    uint32_t GetWarningGroupMask() noexcept override { return 0x11; }
    QVNS::DeviceID GetWarningOwnDevice() noexcept override { return ownDevice; }
    QVNS::UTF8String GetWarningHostLabel() noexcept override { return QVNS::UTF8String(label.c_str()); }
    bool IsWarningBroadcast() noexcept override { return broadcast; }
    bool SendDelayedWarning(QVG::CQVContainerMessage& container) noexcept override
    {
        SentWarning warning;
        warning.flags = container.GetFlags();
        warning.groupMask = container.GetGroupMask();
        warning.sender = container.GetSource();
        // The warning has to be the container's first message. If it is missing or of another
        // type, the cast yields null, the test fails, and the record still goes in with code and
        // level 0.
        const auto* message = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(container.GetMessages().GetFirst());
        EXPECT_NE(message, nullptr);
        if (message != nullptr)
        {
            warning.code = message->GetWarningCode();
            warning.level = message->GetLevel();
            warning.title = TextOf(message->GetTitle());
            warning.text = TextOf(message->GetText());
        }
        sent.push_back(warning);
        // The record is stored before the answer is given, so a refused warning shows up in sent
        // as well.
        return accept;
    }

    QVNS::DeviceID ownDevice = kOwnDevice;
    std::string label;
    bool broadcast = true;
    bool accept = true;
    std::vector<SentWarning> sent;
};

class WarningSenderTest : public ::testing::Test
{
  protected:
    // Needs at least one recorded warning, since back() on an empty vector is undefined.
    const SentWarning& Last() const { return host.sent.back(); }

    // Declared ahead of warnings, which is constructed with it, and so also destroyed after it.
    FakeWarningHost host;
    CWarningSender warnings{host};
};

TEST_F(WarningSenderTest, TheTextsOfEveryWarning)
{
    const QVNS::Endpoint output(0x0E, 1, 5, 0, 3);
    const std::string unreachable = "A unreachable destination has been automatically removed after 60 seconds.";
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the sender and
        // the output come in as arguments.
        bool (*raise)(CWarningSender&, const QVNS::Endpoint&);
        uint16_t code;
        std::string title;
        std::string text;
        bool fromOutput;
    };
    // The label is empty in this test, so the titles start with empty brackets. The run time is
    // given in milliseconds and cut down to whole seconds, 61999 giving 61, and the task ID is
    // padded to four hex digits, 0x2a giving 0x002a. An empty description still leaves the blank
    // after the full stop.
    const Case cases[] = {
        {"trash can", [](CWarningSender& w, const QVNS::Endpoint&) { return w.WarnTrashCanGrowing(57); }, 0x3000,
         "[] Trashcan issue",
         "Trashcan seems to be growing out of control (57 objects). Please check application source code for "
         "missing Release() on hooked object!",
         false},
        {"task count", [](CWarningSender& w, const QVNS::Endpoint&) { return w.WarnTaskCountGrowing(12); }, 0x3001,
         "[] Task issue",
         "Task number seems to be growing out of control (12 tasks). Please check application source code for "
         "missing Reply to Request!",
         false},
        {"running long",
         [](CWarningSender& w, const QVNS::Endpoint&) { return w.WarnTaskRunningLong("Find", 0x2a, 61999, "desc"); },
         0x3010, "[] Task issue", "The task Find (TID:0x002a) is running for 61 seconds. desc", false},
        {"running long, no description",
         [](CWarningSender& w, const QVNS::Endpoint&) { return w.WarnTaskRunningLong("Find", 0x2a, 61000, ""); },
         0x3010, "[] Task issue", "The task Find (TID:0x002a) is running for 61 seconds. ", false},
        {"no reply", [](CWarningSender& w, const QVNS::Endpoint&) { return w.WarnTaskNoReply("Answer", 0x1234); },
         0x3010, "[] Task issue", "The task Answer (TID:0x1234) has no Reply for its Request after 60 seconds.",
         false},
        {"delayed", [](CWarningSender& w, const QVNS::Endpoint&) { return w.WarnDelayedMessages(150); }, 0x3020,
         "[] Too many delayed messages", "The MOXI has 150 delayed messages pending...", false},
        {"unreachable",
         [](CWarningSender& w, const QVNS::Endpoint& e) { return w.WarnUnreachableDestination(e, false); }, 0xF102,
         "[] Unreachable Destination", unreachable, true},
        {"unreachable recording",
         [](CWarningSender& w, const QVNS::Endpoint& e) { return w.WarnUnreachableDestination(e, true); }, 0xF103,
         "[] Unreachable Recording Destination", unreachable, true},
        {"too many",
         [](CWarningSender& w, const QVNS::Endpoint& e) { return w.WarnTooManyDestinations(false, e.id, e.number); },
         0x7100, "[] Too many destination", "", true},
        {"too many recording",
         [](CWarningSender& w, const QVNS::Endpoint& e) { return w.WarnTooManyDestinations(true, e.id, e.number); },
         0x7101, "[] Too many recording destination", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.raise(warnings, output));
        ASSERT_FALSE(host.sent.empty());
        EXPECT_EQ(Last().code, c.code);
        EXPECT_EQ(Last().level, CWarningSender::kLevel);
        EXPECT_EQ(Last().title, c.title);
        EXPECT_EQ(Last().text, c.text);
        // Warnings about an output name that output as sender, the others the own device with
        // number 0.
        EXPECT_EQ(Last().sender, c.fromOutput ? output : QVNS::Endpoint(kOwnDevice, 0));
        EXPECT_EQ(Last().groupMask, 0x11u);
        EXPECT_EQ(Last().flags, 0x6358);
    }
}

TEST_F(WarningSenderTest, TitleLabelSenderAndBroadcastFlag)
{
    host.label = "Remote";
    // Clearing broadcast swaps one flag bit: 0x6358 has 0x8 set where 0x6354 has 0x4, and the rest
    // is the same.
    host.broadcast = false;
    EXPECT_TRUE(warnings.SendWarning(QVNS::Endpoint(QVNS::DeviceID(), 7), 0x1234, 5, "Title", "Body"));
    EXPECT_EQ(Last().title, "[Remote] Title");
    EXPECT_EQ(Last().sender, QVNS::Endpoint(kOwnDevice, 7)) << "a null identity is the own device's; the number stays";
    EXPECT_EQ(Last().flags, 0x6354);
    EXPECT_EQ(Last().level, 5);

    host.ownDevice = QVNS::DeviceID();
    // Null title and text are accepted: the title shrinks to the label with its blank, the text to
    // nothing.
    EXPECT_TRUE(warnings.SendWarning(QVNS::Endpoint(), 1, 1, nullptr, nullptr));
    EXPECT_EQ(Last().sender, QVNS::Endpoint()) << "zeros without an own device";
    EXPECT_EQ(Last().title, "[Remote] ");
    EXPECT_EQ(Last().text, "");

    host.accept = false;
    EXPECT_FALSE(warnings.SendWarning(QVNS::Endpoint(), 1, 1, "t", "x")) << "the port's refusal is returned";
}

class WarningThroughTheHostTest : public CoreFixture
{
};

TEST_F(WarningThroughTheHostTest, SendWarningGoesOutThroughTheDelayedQueue)
{
    ConnectHost();
    core->SetApplicationName("Remote");
    const size_t before = link.sent.size();
    const QVNS::Endpoint sender(0x0E, 1, 2, 0, 3);
    EXPECT_EQ(core->SendWarning(&sender, 0x4242, 0x2000, "Title", "Body"), 0);
    // The warning waits in the delayed queue, so time has to pass before it can be found on the
    // link.
    RunFor(200);
    bool found = false;
    for (size_t i = before; i < link.sent.size() && !found; ++i)
    {
        QVG::CQVContainerMessage container;
        if (!link.ParseSent(i, container))
            continue;
        const auto* warning = dynamic_cast<const QVG::CQVMessage_HM_Warning*>(container.GetMessages().GetFirst());
        if (warning == nullptr || warning->GetWarningCode() != 0x4242)
            continue;
        found = true;
        EXPECT_EQ(container.GetSource(), sender);
        EXPECT_EQ(TextOf(warning->GetTitle()), "[Remote] Title");
        EXPECT_EQ(TextOf(warning->GetText()), "Body");
    }
    // Without this check the test would pass when no warning was sent, as the comparisons sit
    // inside the loop.
    EXPECT_TRUE(found);
}

} // namespace
} // namespace test
} // namespace QVMOXI
