/*
 * Drives the file browser panel and its delete question without a recorder: listings are written
 * into the fake host's model, and mouse gestures are called directly on the rows. A test first
 * puts entries into the model state, then notifies the listeners or publishes a status report, and
 * finally inspects the rows the panel built. Taps and slides travel back through the host, which
 * records browse commands, view changes and delete questions, and passes each question on to the
 * real dialog. State has to be in place before the notification that makes the panel read it, and
 * the recordings are cleared just before the step under test. The closing tests replace the
 * hand-written listings with the model's Demo Mode and wait for its answers.
 */
#include "app/panels/DeleteFileQuestion.h"
#include "app/panels/FilePanel.h"
#include "app/widgets/AnimatedWaitComponent.h"

#include "tests/app/panels/PanelTestSupport.h"
#include "tests/app/support/LogLines.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <string>
#include <vector>

namespace
{

/** One entry of a listing: the option's value, its type-coded value, its text. */
struct Listed
{
    uint16_t value;
    // The top hex digit gives the row's type: 0x3001 becomes a row of type 0x3000, while a plain 2
    // leaves type 0.
    uint16_t typedValue;
    // Borrowed, not copied: a text built at run time must stay alive until the listing has been
    // written.
    const char* text;
};

// The parameter numbers by which the tests pick commands out of the sink; both commands carry the
// entry's value, not its row index.
constexpr uint16_t kBrowseItem = 0xC003;
constexpr uint16_t kDeleteFile = 0xC010;

/** Counts browser notifications; registered first, it hears them last. */
struct BrowserCounter : Morvik::BrowserListener
{
    void OnBrowserListChanged() override { ++calls; }
    int calls = 0;
};

/** The listing a recorder gives inside "/Music/": parent, root, then entries. */
std::vector<Listed> MusicFolder()
{
    // Values equal the positions here, and the first two entries feed the header, so row 0 is
    // value 2 and "Song 2" is value 3. The delete tests count on these numbers.
    return {{0, 0, "[Up]"},
            {1, 1, "[Root]"},
            {2, 0x3000, "/Music/Song 1"},
            {3, 0x2000, "/Music/Song 2"},
            {4, 0x1000, "/Music/Live"},
            {5, 0x5000, "/Music/Set list"},
            {6, 0x7000, "/Music/readme"}};
}

// Joins the panel, the delete question and the fake host around one model, so that a gesture on a
// row can be followed to the command it finally sends.
class FilePanelTest : public PanelTest
{
  protected:
    FilePanelTest()
    {
        // Pairs with the removal in the destructor.
        host.model.AddBrowserListener(&browserCounter);
        // Sets the expected sender and moves the fake clock past the selection guard, so that
        // commands from the first tap on reach the sink.
        host.SelectRecorder();
        host.recorder.selected = true;
        host.recorder.present = true;
        host.recorder.kind = 1;
        // The panel's own ViewIndex, so the browser is the current page and showing view 0 counts
        // as a change.
        host.currentView = 3;
        // Added without being made visible, as is the dialog below: a test that finds either one
        // visible knows that the code under test showed it.
        host.addChildComponent(browseWait);
        browseWait.setBounds(host.getLocalBounds());
        host.addAndMakeVisible(panel);
        panel.setBounds(host.getLocalBounds());
        host.addChildComponent(question.GetDialog());
        question.GetDialog().setBounds(host.getLocalBounds());
        // The host has already recorded the question when this runs, so one slide can be checked
        // both in deleteQuestions and in the dialog.
        host.onAskDeleteFile = [this](int value, const juce::String& text) { question.Ask(value, text); };
    }
    // The counter is a member of this fixture and dies before the host's model, which would
    // otherwise keep a pointer to a destroyed listener.
    ~FilePanelTest() override { host.model.RemoveBrowserListener(&browserCounter); }

    /** Writes the listing as the collector does and lets the notification through. */
    void PublishListing(const std::vector<Listed>& listing)
    {
        WriteListing(listing);
        // Read before the notification goes out, so the wait ends whether the listeners are called
        // at once or later from the message loop.
        const int before = browserCounter.calls;
        host.model.NotifyBrowserChanged();
        EXPECT_TRUE(PumpUntil([&] { return browserCounter.calls > before; }));
    }

    // Changes the entries without telling the listeners. Tests use it alone to create the moment
    // when the model is already ahead of the panel.
    void WriteListing(const std::vector<Listed>& listing)
    {
        Write([&](MorvikState& s) {
            s.browserEntries.clear();
            for (const auto& l : listing)
            {
                auto* entry = new BrowserEntry(BrowserEntry::FromOption(l.value, l.text));
                // FromOption is given just the value and the text, so the type has to be set
                // separately.
                entry->typedValue = l.typedValue;
                s.browserEntries.add(entry);
            }
        });
    }

    // Goes through Publish, so the panel hears of the change as a status report, without a browser
    // notification.
    void SetTransport(int transportState, int playbackActivity)
    {
        Publish([&](MorvikState& s) {
            s.transportState = transportState;
            s.playbackActivity = playbackActivity;
        });
    }

    /** The row showing `name`, or null. */
    FilePanel::ViewItemElement* RowNamed(const juce::String& name)
    {
        for (int i = 0; i < panel.GetNumRows(); ++i)
            if (panel.GetRow(i)->getName() == name)
                return panel.GetRow(i);
        return nullptr;
    }

    static juce::MouseEvent At(juce::Component& c, int x, int y, bool drag = false)
    {
        // The press position stays at (10, 10) whatever the current position is, so the
        // displacement is the difference: x = -190 means a drag of 200 to the left.
        return MouseEventBuilder(c).At(static_cast<float>(x), static_cast<float>(y)).DownAt(10, 10).Left().Dragged(drag).Build();
    }

    /** A press at (10, 10), moves to each displacement in turn, no release. */
    static void PressAndMove(FilePanel::ViewItemElement& row, std::initializer_list<juce::Point<int>> moves)
    {
        row.mouseDown(At(row, 10, 10));
        for (const auto& d : moves)
            row.mouseDrag(At(row, 10 + d.x, 10 + d.y, true));
    }

    static void Release(FilePanel::ViewItemElement& row, juce::Point<int> d)
    {
        // Ends the gesture at the displacement of the last move. A displacement of (0, 0) is built
        // as no drag, so pressing and then releasing with {} makes a plain tap.
        row.mouseUp(At(row, 10 + d.x, 10 + d.y, d != juce::Point<int>()));
    }

    static void Click(PushButton& button)
    {
        button.mouseDown(MouseEventBuilder(button).At(5, 5).Left().Build());
        button.mouseUp(MouseEventBuilder(button).At(5, 5).Left().Build());
    }

    /** Slides the song row `name` past half its width and releases it. */
    void SlideToDelete(const juce::String& name)
    {
        auto* row = RowNamed(name);
        // A failed assertion leaves just this helper, not the calling test, which is why callers
        // check afterwards that the dialog is visible.
        ASSERT_NE(row, nullptr) << name;
        // Beyond the arming point by a few pixels: a row 1000 wide is dragged to -505, and arming
        // starts at -501.
        const juce::Point<int> far(-row->getWidth() / 2 - 5, 0);
        PressAndMove(*row, {far});
        Release(*row, far);
    }

    void AnswerQuestion(bool yes)
    {
        // Found by its caption and clicked with the mouse, so the answer takes the dialog's own
        // path.
        auto* button = question.GetDialog().GetButton(yes ? "Yes" : "No");
        ASSERT_NE(button, nullptr);
        Click(*button);
    }

    BrowserCounter browserCounter;
    // An alias for the host's component, the one the panel reaches through GetBrowseWait. The host
    // exists before these members are initialised, so binding to it here is sound.
    AnimatedWaitComponent& browseWait = host.browseWait;
    FilePanel panel{host};
    DeleteFileQuestion question{host.model};
};

// ---------------------------------------------------------------------------
// Listing

struct ListingCase
{
    const char* name;
    std::vector<Listed> listing;
    // Written to host.recorder.kind before the listing is published.
    int kind;
    int transportState;
    int playbackActivity;
    std::vector<std::string> rows; // "name:type:enabled"
    // A missing header element is read as an empty name, so "" expects the element to be absent.
    const char* up;                // header row names ("" none)
    const char* root;
    const char* path;
};

std::string Describe(FilePanel::ViewItemElement& row)
{
    // Gives one comparable string per row, such as "Song 1:3000:on"; the type is in hex without a
    // prefix, and a row without a type shows 0.
    return (row.getName() + ":" + juce::String::toHexString(row.GetType()) + ":" + (row.isEnabled() ? "on" : "off"))
        .toStdString();
}

TEST_F(FilePanelTest, ListingBecomesRowsHeaderAndPath)
{
    // "[Up]" and "[Root]" do not become rows, and a later entry without a type digit turns into a
    // row named "Root" of type 0. The path is the text up to the last slash: "/Music/Song 1" gives
    // "/Music/", and "Song" without a slash gives "/". Kind 2 drops "#PLAYLISTS" and the 0x5000
    // entries but keeps songs and other folders. For kind 1 the same entries stay and are disabled
    // at transport state 4 with activity 2 or state 5 with activity 3; state 1 with activity 2
    // leaves them enabled.
    const ListingCase cases[] = {
        {"root",
         {{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 0x1000, "/MultiTrack"}, {3, 0x1001, "/Stereo"}},
         1, 0, 1,
         {"MultiTrack:1000:on", "Stereo:1000:on"},
         "", "", "/"},
        {"folder",
         MusicFolder(),
         1, 0, 1,
         {"Song 1:3000:on", "Song 2:2000:on", "Live:1000:on", "Set list:5000:on", "readme:7000:on"},
         "Back ", "Root", "/Music/"},
        {"untyped entry",
         {{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 2, "/Music/Song 1"}, {3, 0x3001, "/Music/Song 2"}},
         1, 0, 1,
         {"Root:0:on", "Song 2:3000:on"},
         "Back ", "Root", "/Music/"},
        {"none typed",
         {{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 2, "/A"}, {3, 3, "/B"}},
         1, 0, 1,
         {"Root:0:on", "Root:0:on"},
         "Back ", "Root", "/"},
        {"no slash",
         {{2, 0x2000, "Song"}},
         1, 0, 1,
         {"Song:2000:on"},
         "", "", "/"},
        {"kind 2",
         {{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}, {4, 0x3002, "/Song"},
          {5, 0x1003, "/Stereo"}},
         2, 0, 1,
         {"Song:3000:on", "Stereo:1000:on"},
         "", "", "/"},
        {"playlist playing",
         {{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}, {4, 0x3002, "/Song"}},
         1, 4, 2,
         {"#PLAYLISTS:1000:off", "List:5000:off", "Song:3000:on"},
         "", "", "/"},
        {"playlist paused",
         {{2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}},
         1, 5, 3,
         {"#PLAYLISTS:1000:off", "List:5000:off"},
         "", "", "/"},
        {"playlist stopped",
         {{2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}},
         1, 1, 2,
         {"#PLAYLISTS:1000:on", "List:5000:on"},
         "", "", "/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.recorder.kind = c.kind;
        // Kind and transport are set silently before the listing goes out, so the rebuild it
        // causes sees the whole case at once.
        Write([&](MorvikState& s) {
            s.transportState = c.transportState;
            s.playbackActivity = c.playbackActivity;
        });
        PublishListing(c.listing);
        std::vector<std::string> rows;
        for (int i = 0; i < panel.GetNumRows(); ++i)
            rows.push_back(Describe(*panel.GetRow(i)));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(panel.GetUpElement() != nullptr ? panel.GetUpElement()->getName() : juce::String(), c.up);
        EXPECT_EQ(panel.GetRootElement() != nullptr ? panel.GetRootElement()->getName() : juce::String(), c.root);
        EXPECT_EQ(panel.GetPathText(), c.path);
        // The header is split down the middle: the way up must end in the left half and the root
        // must begin in the right half.
        if (panel.GetUpElement() != nullptr && panel.GetRootElement() != nullptr)
        {
            EXPECT_EQ(panel.GetUpElement()->getParentComponent(), &panel);
            EXPECT_LT(panel.GetUpElement()->getRight(), panel.getWidth() / 2);
            EXPECT_GT(panel.GetRootElement()->getX(), panel.getWidth() / 2);
        }
    }
}

TEST_F(FilePanelTest, SnapshotsOfTheListings)
{
    Write([](MorvikState& s) { s.transportState = 0; });
    PublishListing({{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 0x1000, "/MultiTrack"}, {3, 0x1001, "/Stereo"},
                    {4, 0x4002, "/Update"}});
    Snapshot::Take(panel, "root");

    PublishListing(MusicFolder());
    const auto folder = Snapshot::Take(panel, "folder");
    ASSERT_NE(panel.GetUpElement(), nullptr);
    // The header's arrows and names are drawn; the rows' icons are white.
    EXPECT_GT(folder.CountDrawn(panel.GetUpElement()->getBounds(), DisplayLayout::getInstance()->BackgroundColour), 0);

    // The kind alone notifies nobody; the listing published next makes the panel read it.
    host.recorder.kind = 2;
    PublishListing({{2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}, {4, 0x3002, "/Song"}});
    Snapshot::Take(panel, "kind2");

    // Back to kind 1, because kind 2 would drop the playlist rows and leave no rows 1 and 2 to
    // compare below.
    host.recorder.kind = 1;
    Write([](MorvikState& s) {
        s.transportState = 4;
        s.playbackActivity = 2;
    });
    PublishListing({{2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}, {4, 0x3002, "/Song"}});
    const auto playing = Snapshot::Take(panel, "playlistplaying");
    // A disabled row draws grey, an enabled one white.
    const auto rowArea = [&](int row) { return panel.getLocalArea(panel.GetRow(row), panel.GetRow(row)->getLocalBounds()); };
    EXPECT_EQ(CountExactly(playing.GetImage(), rowArea(1), juce::Colours::white), 0);
    EXPECT_GT(CountExactly(playing.GetImage(), rowArea(2), juce::Colours::white), 0);
}

TEST_F(FilePanelTest, PlaylistRowsFollowThePlaybackWithoutARebuild)
{
    Write([](MorvikState& s) {
        s.transportState = 4;
        s.playbackActivity = 2;
    });
    PublishListing({{2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}, {4, 0x3002, "/Song"}});
    // Kept to compare identities later: an update in place must leave this same component at row
    // 1.
    auto* list = panel.GetRow(1);
    EXPECT_FALSE(list->isEnabled());
    SetTransport(0, 1); // the playback ended
    // Asserted before the pointer is used again, since a rebuild could have deleted the row it
    // points to.
    ASSERT_EQ(panel.GetRow(1), list); // the same row, kept
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(panel.GetRow(0)->isEnabled());

    // Entries changed, told only by a status report: the listing is built again.
    WriteListing({{2, 0x1000, "/#PLAYLISTS"}, {3, 0x5001, "/List"}, {4, 0x3002, "/Song"}, {5, 0x2003, "/Other"}});
    // Repeats the transport values already in force, so the changed entries are the one difference
    // the panel can react to.
    SetTransport(0, 1);
    ASSERT_EQ(panel.GetNumRows(), 4);
    EXPECT_EQ(panel.GetRow(3)->getName(), "Other");

    // Another kind selected: the listing is built again.
    host.recorder.kind = 2;
    SetTransport(0, 1);
    // Four entries less "#PLAYLISTS" and "List", which kind 2 leaves out: "Song" and "Other"
    // remain.
    EXPECT_EQ(panel.GetNumRows(), 2);
}

// ---------------------------------------------------------------------------
// Rows

// Horizontal distances at or above kHalfWidth - 100 stand for "minus half the
// row's width" plus (value - kHalfWidth) more to the left.
constexpr int kHalfWidth = 1000;

struct RowCase
{
    const char* name;
    int type;                            // the row's type (its listing text is "/Music/x")
    std::vector<juce::Point<int>> moves; // displacements from the press, in order
    // The expected GetSlide in the same encoding as the moves. The slide stops at half the row's
    // width, so a move of kHalfWidth + 1 still expects kHalfWidth.
    int slide;                           // after the moves
    bool armed;
    const char* label;
    bool asks;  // the release asks the delete question
    bool opens; // the release sends the browse command with the row's value
    int view;   // the view shown after the release, -1 none, kPrevious the previous one
};

// A marker, not a view index: it moves the check from shownViews to the count of previous-view
// calls.
constexpr int kPrevious = 99;

TEST_F(FilePanelTest, RowsSlideArmAndTap)
{
    // Rows are one Unit high, so this is half a row's height, the distance a press may wander and
    // still be a tap.
    const int half = DisplayLayout::getInstance()->Unit / 2;
    // Just the song types 0x2000 and 0x3000 slide here; a folder or playlist dragged sideways
    // still opens on release. Vertical travel beyond half the height cancels the tap, while
    // exactly half does not. The arming point is one pixel past half the width: w/2 shows the
    // question label, w/2 + 1 arms, and moving back disarms. A song that has slid and returned to
    // 0 does not open, because the press has already stopped being a tap.
    const RowCase cases[] = {
        {"tap folder", 0x1000, {}, 0, false, "", false, true, -1},
        {"tap stereo song", 0x2000, {}, 0, false, "", false, true, kPrevious},
        {"tap multitrack song", 0x3000, {}, 0, false, "", false, true, kPrevious},
        {"tap 0x4000", 0x4000, {}, 0, false, "", false, true, 0},
        {"tap playlist", 0x5000, {}, 0, false, "", false, true, 0},
        {"tap 0x7000", 0x7000, {}, 0, false, "", false, false, -1},
        {"tap other type", 0x9000, {}, 0, false, "", false, true, -1},
        {"song moved h/2 is still a tap", 0x3000, {{-half, 0}}, 0, false, "", false, true, kPrevious},
        {"song slid h/2 + 1", 0x3000, {{-half - 1, 0}}, -half - 1, false, "Delete file ?", false, false, -1},
        {"song slid w/2 - 1", 0x2000, {{kHalfWidth - 1, 0}}, kHalfWidth - 1, false, "Delete file ?", false, false, -1},
        {"song slid w/2", 0x2000, {{kHalfWidth, 0}}, kHalfWidth, false, "Delete file ?", false, false, -1},
        {"song slid w/2 + 1", 0x3000, {{kHalfWidth + 1, 0}}, kHalfWidth, true, "Delete file on release !", true, false, -1},
        {"armed, back under w/2", 0x3000, {{kHalfWidth + 1, 0}, {-100, 0}}, -100, false, "Delete file ?", false, false, -1},
        {"armed, back under h/2", 0x3000, {{kHalfWidth + 1, 0}, {-5, 0}}, 0, false, "", false, false, -1},
        {"folder does not slide", 0x1000, {{-300, 0}}, 0, false, "", false, true, -1},
        {"playlist does not slide", 0x5000, {{kHalfWidth + 1, 0}}, 0, false, "", false, true, 0},
        {"vertical swipe", 0x1000, {{0, half + 1}}, 0, false, "", false, false, -1},
        {"vertical move of h/2", 0x1000, {{0, -half}}, 0, false, "", false, true, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Value 7 differs from the row's index 0, so a command that carried the index would be
        // caught.
        PublishListing({{0, 0, "[Up]"}, {1, 1, "[Root]"}, {7, static_cast<uint16_t>(c.type), "/Music/x"}});
        auto* row = panel.GetRow(0);
        ASSERT_NE(row, nullptr);
        const int w2 = row->getWidth() / 2;
        // Turns the table's encoding into pixels. With w2 = 500, 1001 becomes -(500 + 1001 - 1000)
        // = -501 and 999 becomes -499; smaller numbers such as -300 pass unchanged.
        const auto resolve = [&](int x) { return x >= kHalfWidth - 100 ? -(w2 + x - kHalfWidth) : x; };
        host.sent.clear();
        host.shownViews.clear();
        host.deleteQuestions.clear();
        // A case that asked leaves the dialog open, so it is closed before the next one.
        question.GetDialog().setVisible(false);
        // The count runs on through the cases, so the check below uses the difference.
        const int previousCalls = host.previousViewCalls;

        row->mouseDown(At(*row, 10, 10));
        // Stays (0, 0) when a case has no moves, which makes the release a plain tap.
        juce::Point<int> last;
        for (const auto& d : c.moves)
        {
            last = {resolve(d.x), d.y};
            row->mouseDrag(At(*row, 10 + last.x, 10 + last.y, true));
        }
        EXPECT_EQ(row->GetSlide(), resolve(c.slide));
        EXPECT_EQ(row->IsDeleteArmed(), c.armed);
        EXPECT_EQ(row->GetSlideLabel(), c.label);
        // Taken before the release, which starts the glide that brings the slide back to 0.
        const bool slid = row->GetSlide() < 0;

        Release(*row, last);
        EXPECT_EQ(host.deleteQuestions.size(), c.asks ? 1u : 0u);
        if (c.asks)
        {
            EXPECT_EQ(host.deleteQuestions[0].value, 7);
            EXPECT_EQ(host.deleteQuestions[0].text, "/Music/x");
        }
        const auto browse = host.sink.Of(kBrowseItem);
        ASSERT_EQ(browse.size(), c.opens ? 1u : 0u);
        if (c.opens)
        {
            EXPECT_EQ(browse[0].value, 7);
        }
        // The release merely asks; the delete command has to wait for the answer.
        EXPECT_EQ(host.sink.Of(kDeleteFile).size(), 0u);
        EXPECT_EQ(host.shownViews, c.view < 0 || c.view == kPrevious ? std::vector<int>{} : std::vector<int>{c.view});
        EXPECT_EQ(host.previousViewCalls - previousCalls, c.view == kPrevious ? 1 : 0);
        // The wait appears together with the browse command and for no other outcome.
        EXPECT_EQ(browseWait.isVisible(), c.opens);
        EXPECT_EQ(row->isTimerRunning(), slid); // a slid row glides back, whatever follows
        EXPECT_FALSE(row->IsDeleteArmed());
        browseWait.Hide();
    }
}

TEST_F(FilePanelTest, DisabledAndEmptyRowsSendNothing)
{
    // Disables the playlist in row 0; row 1 is a song whose text is empty. Both then get a tap and
    // a slide past the arming point.
    Write([](MorvikState& s) {
        s.transportState = 4;
        s.playbackActivity = 3;
    });
    PublishListing({{2, 0x5000, "/List"}, {3, 0x3001, ""}});
    host.sent.clear();
    for (int i = 0; i < panel.GetNumRows(); ++i)
    {
        SCOPED_TRACE(i);
        auto* row = panel.GetRow(i);
        PressAndMove(*row, {});
        Release(*row, {});
        PressAndMove(*row, {{-row->getWidth() / 2 - 1, 0}});
        Release(*row, {-row->getWidth() / 2 - 1, 0});
    }
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.deleteQuestions.empty());
    EXPECT_TRUE(host.shownViews.empty());
    EXPECT_EQ(host.previousViewCalls, 0);
    // Also shows that the loop above really visited both rows, and guards the access to row 1.
    ASSERT_EQ(panel.GetNumRows(), 2);
    EXPECT_TRUE(Snapshot::Take(*panel.GetRow(1), "empty").DrawnBounds().isEmpty()); // an empty text paints nothing
}

TEST_F(FilePanelTest, ARowGlidesBackInQuarterSteps)
{
    PublishListing(MusicFolder());
    auto* row = RowNamed("Song 1");
    ASSERT_NE(row, nullptr);
    PressAndMove(*row, {{-400, 0}});
    Release(*row, {-400, 0});
    std::vector<int> steps;
    // The timer callback is called by hand, so no real time passes; the limit of 100 ends the loop
    // if the glide never settles.
    for (int tick = 0; tick < 100 && row->isTimerRunning(); ++tick)
    {
        row->timerCallback();
        steps.push_back(row->GetSlide());
    }
    ASSERT_FALSE(steps.empty());
    // One tick takes off a quarter of the distance: 400 / 4 = 100, so -400 becomes -300.
    EXPECT_EQ(steps.front(), -300);
    EXPECT_EQ(steps.back(), 0);
    // Strict growth rules out a glide that rounding holds in place short of 0.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GT(steps[i], steps[i - 1]);
    EXPECT_FALSE(row->isTimerRunning());
}

TEST_F(FilePanelTest, TheRedStripGrowsOpaqueAndTheLabelAppears)
{
    PublishListing(MusicFolder());
    auto* row = RowNamed("Song 1");
    ASSERT_NE(row, nullptr);
    const int w = row->getWidth();
    const int h = row->getHeight();
    const struct
    {
        int slide;
        const char* snapshot;
    } cases[] = {{-100, nullptr}, {-300, "slide"}, {-(w / 2) - 10, "armed"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slide);
        PressAndMove(*row, {{c.slide, 0}});
        // Read back rather than taken from the table, because the last case asks for 10 pixels
        // more than the slide allows.
        const int slide = row->GetSlide();
        // The narrow slide is taken from the row alone, where the strip's transparency can still
        // be measured; the others are taken within the panel, over the list box.
        const auto shot = c.snapshot != nullptr ? Snapshot::Take(panel, c.snapshot) : Snapshot::Take(*row, "strip");
        const auto origin = c.snapshot != nullptr ? panel.getLocalPoint(row, juce::Point<int>()) : juce::Point<int>();
        // Opacity rises from 0.4 to 1 at half the width. For a row 1000 wide, a slide of -100
        // gives 0.4 + 0.6 * 100 / 500 = 0.52.
        const float alpha = 0.4f + 0.6f * static_cast<float>(slide) / static_cast<float>(-(w / 2));
        const auto strip = shot.ColourAt(origin.x + w - 2, origin.y + 2);
        if (c.snapshot == nullptr)
        {
            EXPECT_TRUE(ColourNear(strip, juce::Colour(255, 0, 0).withAlpha(alpha), 3));
        }
        else
        {
            EXPECT_GT(strip.getRed(), 150); // over the list box
        }
        // The covered part is the overlay, the label only once the strip outgrows it.
        const juce::Rectangle<int> labelArea(origin.x + w + slide, origin.y, -slide, h);
        const int white = CountExactly(shot.GetImage(), labelArea, juce::Colours::white);
        if (c.slide == -100)
        {
            EXPECT_EQ(white, 0);
        }
        // The armed case asks its question here, so the dialog is hidden again and the glide run
        // to its end before the next press.
        Release(*row, {c.slide, 0});
        question.GetDialog().setVisible(false);
        for (int tick = 0; tick < 100 && row->isTimerRunning(); ++tick)
            row->timerCallback();
    }
}

TEST_F(FilePanelTest, EscapeGoesUpInAFolderOnly)
{
    PublishListing(MusicFolder());
    host.sent.clear();
    // Returns true when there is a parent to open and sends the value of "[Up]", which is 0. At
    // the root it returns false and sends nothing.
    EXPECT_TRUE(panel.GoUp());
    ASSERT_EQ(host.sink.Of(kBrowseItem).size(), 1u);
    EXPECT_EQ(host.sink.Of(kBrowseItem)[0].value, 0);

    PublishListing({{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 0x1000, "/MultiTrack"}});
    host.sent.clear();
    EXPECT_FALSE(panel.GoUp());
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(FilePanelTest, HeaderButtonsOpenTheParentAndTheRoot)
{
    PublishListing(MusicFolder());
    host.sent.clear();
    for (auto* header : {panel.GetUpElement(), panel.GetRootElement()})
    {
        ASSERT_NE(header, nullptr);
        header->mouseDown(At(*header, 10, 10));
        header->mouseUp(At(*header, 10, 10));
    }
    // The header elements send the values of their own entries, 0 for the parent and 1 for the
    // root, and the browser stays the current view.
    const auto browse = host.sink.Of(kBrowseItem);
    ASSERT_EQ(browse.size(), 2u);
    EXPECT_EQ(browse[0].value, 0);
    EXPECT_EQ(browse[1].value, 1);
    EXPECT_TRUE(host.shownViews.empty());
}

TEST_F(FilePanelTest, LayoutAtTheWindowSize)
{
    PublishListing(MusicFolder());
    // With r = 60 and m = 10 the close button starts at x = 1130, the refresh button at 1010, and
    // the list area at y = 130 with a height of 760, ending one margin above the bottom.
    const int r = DisplayLayout::getInstance()->RowUnit;
    const int m = DisplayLayout::getInstance()->Margin;
    const int u = DisplayLayout::getInstance()->Unit;
    EXPECT_EQ(panel.GetCloseButton().getBounds(), juce::Rectangle<int>(1200 - r - m, 0, r, r));
    EXPECT_EQ(panel.GetRefreshButton().getBounds(), juce::Rectangle<int>(1200 - r - m - 2 * r, 0, r, r));
    EXPECT_EQ(panel.GetSwipe().getBounds(), juce::Rectangle<int>(m, 2 * r + m, 1200 - 2 * m, 900 - 2 * r - 2 * m));
    ASSERT_NE(panel.GetUpElement(), nullptr);
    ASSERT_NE(panel.GetRootElement(), nullptr);
    // The header halves keep one margin between them, centred on x = 600: with m = 10 they meet at
    // 595 and 605.
    EXPECT_EQ(panel.GetUpElement()->getRight(), 600 - m / 2);
    EXPECT_EQ(panel.GetRootElement()->getX(), 600 + m / 2);
    EXPECT_EQ(panel.GetUpElement()->getHeight(), r);
    ASSERT_EQ(panel.GetNumRows(), 5);
    for (int i = 0; i < panel.GetNumRows(); ++i)
        EXPECT_EQ(panel.GetRow(i)->getBounds(), juce::Rectangle<int>(0, i * u, panel.GetListBox().getWidth(), u));
    // The box is as tall as its five rows, independent of the visible area around it.
    EXPECT_EQ(panel.GetListBox().getHeight(), 5 * u);
    EXPECT_EQ(panel.ViewIndex, 3);
    EXPECT_EQ(panel.Title, "Browser");
    EXPECT_FALSE(panel.Icon.isEmpty());
}

TEST_F(FilePanelTest, CloseReturnsToThePreviousViewAndRefreshAsksAgain)
{
    Click(panel.GetCloseButton());
    EXPECT_EQ(host.previousViewCalls, 1);
    EXPECT_TRUE(host.shownViews.empty());
    Click(panel.GetRefreshButton());
    EXPECT_EQ(host.browserRefreshes, 1);
}

TEST_F(FilePanelTest, AnyRebuildOrStatusChangeEndsTheBrowseWait)
{
    PublishListing(MusicFolder());
    for (int step = 0; step < 2; ++step)
    {
        SCOPED_TRACE(step);
        // Raised again in both steps, since the first one hides it: step 0 ends it by a new
        // listing, step 1 by a status report with the listing unchanged.
        browseWait.Show(FilePanel::kBrowseWaitMilliseconds);
        if (step == 0)
            PublishListing(MusicFolder());
        else
            Publish();
        EXPECT_FALSE(browseWait.isVisible());
    }
}

TEST_F(FilePanelTest, LongTextsAndControlCharactersStayInTheirBoxes)
{
    const juce::String longName = juce::String::repeatedString("Very long song name ", 40);
    const juce::String control = juce::String("/Music/Tab\tNew\nline") + juce::String::charToString(7);
    // Named strings, because the listing holds bare pointers: the buffers of temporaries would be
    // gone before the entries are written.
    const std::string longPath = ("/Music/" + longName).toStdString();
    const std::string controlPath = control.toStdString();
    PublishListing({{0, 0, "[Up]"}, {1, 1, "[Root]"}, {2, 0x3000, longPath.c_str()}, {3, 0x2000, controlPath.c_str()},
                    {4, 0x1000, "/Music/Sub"}});
    ASSERT_EQ(panel.GetNumRows(), 3);
    for (int i = 0; i < panel.GetNumRows(); ++i)
    {
        auto* row = panel.GetRow(i);
        const auto shot = Snapshot::Take(*row, "text");
        // One line, centred: the top and bottom of the text column stay empty.
        const int tx = 2 * row->getHeight();
        // Text that wrapped or broke at the tab or newline would spill into this band or the lower
        // one. The row's last pixel line is left out of the checks.
        EXPECT_EQ(shot.CountDrawn({tx, 0, row->getWidth() - tx, 4}), 0);
        EXPECT_EQ(shot.CountDrawn({tx, row->getHeight() - 5, row->getWidth() - tx, 4}), 0);
        EXPECT_GT(shot.CountDrawn({tx, 0, row->getWidth() - tx, row->getHeight() - 1}), 0) << row->getName();
    }
}

// ---------------------------------------------------------------------------
// Delete

TEST_F(FilePanelTest, TheQuestionNamesTheFileAndYesDeletesIt)
{
    PublishListing(MusicFolder());
    SlideToDelete("Song 2");
    ASSERT_TRUE(question.GetDialog().isVisible());
    EXPECT_EQ(question.GetValue(), 3);
    // The dialog names the last part of the path, not the whole of "/Music/Song 2".
    EXPECT_EQ(question.GetMessage(), juce::String(DeleteFileQuestion::kQuestion) + "\nSong 2");
    Snapshot::Take(question.GetDialog(), "deletefile");
    // Cleared after the slide, so the total of one below proves that Yes sends the delete command
    // and nothing else.
    host.sent.clear();
    AnswerQuestion(true);
    EXPECT_FALSE(question.GetDialog().isVisible());
    const auto deletes = host.sink.Of(kDeleteFile);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].value, 3);
    EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(FilePanelTest, NoDeletesNothing)
{
    PublishListing(MusicFolder());
    SlideToDelete("Song 1");
    host.sent.clear();
    AnswerQuestion(false);
    EXPECT_FALSE(question.GetDialog().isVisible());
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(FilePanelTest, AListingChangedWhileAskingNeverDeletesAnotherFile)
{
    auto without = MusicFolder();
    // Leaves a gap: the values run 0, 1, 2, 4, 5, 6, and the 3 held by the question names no
    // entry.
    without.erase(without.begin() + 3); // "Song 2" removed
    auto shifted = MusicFolder();
    // The dangerous case: "Song 2" moves from 3 to 2 and "Live" from 4 to 3, so a delete sent with
    // the remembered 3 would hit "Live".
    shifted.erase(shifted.begin() + 2); // "Song 1" removed: the values after it shift down
    for (auto& entry : shifted)
        if (entry.value > 2)
            --entry.value;
    const struct
    {
        const char* name;
        std::vector<Listed> listing;
        bool notified; // the new listing reached the views before the answer
    } cases[] = {{"that file removed", without, true},
                 {"one before it removed", shifted, true},
                 {"removed, answer first", without, false},
                 {"shifted, answer first", shifted, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PublishListing(MusicFolder());
        SlideToDelete("Song 2");
        ASSERT_TRUE(question.GetDialog().isVisible());
        host.sent.clear();
        LogLines log;
        if (c.notified)
        {
            // The open question has to close by itself once the new listing no longer has its file
            // under the remembered value.
            PublishListing(c.listing);
            EXPECT_FALSE(question.GetDialog().isVisible());
        }
        else
        {
            // No notification goes out, so the dialog is still open on the old listing and the
            // answer must be checked against the model's current entries.
            WriteListing(c.listing);
            AnswerQuestion(true);
            EXPECT_FALSE(question.GetDialog().isVisible());
            // The condition is never met, so this waits the full 50 ms and gives a late command
            // time to show up.
            PumpUntil([&] { return false; }, 50);
        }
        EXPECT_TRUE(host.sink.Of(kDeleteFile).empty());
        ASSERT_FALSE(log.Get().isEmpty());
        // The refused delete is logged with the file's name, so it does not vanish silently.
        EXPECT_TRUE(log.Get()[0].contains("Song 2"));
    }
}

TEST_F(FilePanelTest, AnUnrelatedListingChangeKeepsTheQuestion)
{
    PublishListing(MusicFolder());
    SlideToDelete("Song 2");
    auto more = MusicFolder();
    // Appended at the end, so the values before it stay put and 3 still means "Song 2".
    more.push_back({7, 0x2000, "/Music/Song 3"});
    PublishListing(more);
    EXPECT_TRUE(question.GetDialog().isVisible());
    host.sent.clear();
    AnswerQuestion(true);
    ASSERT_EQ(host.sink.Of(kDeleteFile).size(), 1u);
    EXPECT_EQ(host.sink.Of(kDeleteFile)[0].value, 3);
}

TEST_F(FilePanelTest, AStatusReportMidSlideKeepsTheRow)
{
    PublishListing(MusicFolder());
    auto* row = RowNamed("Song 1");
    ASSERT_NE(row, nullptr);
    // Becomes null if the row is deleted, which a plain pointer could not show, so the survival
    // check comes before any further use of the row.
    const juce::Component::SafePointer<FilePanel::ViewItemElement> held(row);
    PressAndMove(*row, {{-200, 0}});
    Publish([](MorvikState& s) { s.recorderTime += 1; }); // the recorder's clock, each second
    ASSERT_NE(held.getComponent(), nullptr);
    EXPECT_EQ(RowNamed("Song 1"), row);
    EXPECT_EQ(row->GetSlide(), -200);
    // The same press goes on: it passes the arming point, and a second status report before the
    // release must not disarm it.
    const juce::Point<int> far(-row->getWidth() / 2 - 1, 0);
    row->mouseDrag(At(*row, 10 + far.x, 10, true));
    Publish();
    Release(*row, far);
    ASSERT_EQ(host.deleteQuestions.size(), 1u);
    // "Song 1" is value 2 in the listing.
    EXPECT_EQ(host.deleteQuestions[0].value, 2);
}

} // namespace

// ---------------------------------------------------------------------------
// Demo Mode: the emulated drive through the browser and the remote display

namespace
{

// Runs the same panel against the model's emulation, which produces listings and state changes in
// its own time, so the steps wait for results instead of writing them.
class DemoBrowseTest : public FilePanelTest
{
  protected:
    DemoBrowseTest()
    {
        // Clears the recorder that the base fixture selected, before the demo starts.
        host.recorder = {};
        host.model.StartDemo();
        // The base constructor publishes no listing, so the first count comes from the emulation
        // and the root is ready when a test begins.
        EXPECT_TRUE(PumpUntil([&] { return browserCounter.calls > 0; }));
    }
    // Runs before the base destructor, so the emulation is stopped while the counter, the panel
    // and the model still exist.
    ~DemoBrowseTest() override { host.model.StopDemo(); }

    /** Taps the row `name` and waits for the emulation's new listing. */
    void TapAndWaitForListing(const juce::String& name)
    {
        auto* row = RowNamed(name);
        ASSERT_NE(row, nullptr) << name;
        // Read before the press, so a listing that arrives during the release is still counted.
        const int before = browserCounter.calls;
        row->mouseDown(At(*row, 10, 10));
        row->mouseUp(At(*row, 10, 10));
        EXPECT_TRUE(PumpUntil([&] { return browserCounter.calls > before; }));
    }
};

TEST_F(DemoBrowseTest, FoldersSongsAndThePlaylistOpen)
{
    // The emulation's paths start with the root's empty name and a "/".
    ASSERT_NE(RowNamed("MultiTrack"), nullptr);
    EXPECT_EQ(panel.GetPathText(), "//");
    EXPECT_EQ(panel.GetUpElement(), nullptr);

    TapAndWaitForListing("MultiTrack");
    EXPECT_EQ(panel.GetPathText(), "//MultiTrack/");
    ASSERT_NE(panel.GetUpElement(), nullptr);
    ASSERT_NE(RowNamed("Multitrack song 2"), nullptr);
    EXPECT_EQ(RowNamed("Multitrack song 2")->GetType(), FilePanel::kTypeMultitrackSong);

    auto* song = RowNamed("Multitrack song 2");
    song->mouseDown(At(*song, 10, 10));
    song->mouseUp(At(*song, 10, 10));
    // Opening a song is awaited through the model's state rather than a new listing. The lock is
    // held just for one comparison, so the emulation can write between polls.
    EXPECT_TRUE(PumpUntil([&] {
        host.model.Lock();
        const bool loaded = host.model.state.songName == "Multitrack song 2";
        host.model.Unlock();
        return loaded;
    }));
    EXPECT_EQ(host.previousViewCalls, 1); // back to the page before the browser

    // The song left the listing of "MultiTrack" in place, so the playlist folder inside it can be
    // tapped directly.
    TapAndWaitForListing("#PLAYLISTS");
    auto* playlist = RowNamed("Demonstration Playlist");
    ASSERT_NE(playlist, nullptr);
    host.shownViews.clear();
    playlist->mouseDown(At(*playlist, 10, 10));
    playlist->mouseUp(At(*playlist, 10, 10));
    EXPECT_EQ(host.shownViews, std::vector<int>{0}); // the home page
    EXPECT_TRUE(PumpUntil([&] {
        host.model.Lock();
        const bool playing = host.model.state.IsPlaybackInProgress();
        host.model.Unlock();
        return playing;
    }));

    // Works although the fake host now has view 0 current and the playlist is running. The wait is
    // for the path itself, which shows that the parent of "#PLAYLISTS" is "MultiTrack".
    EXPECT_TRUE(panel.GoUp());
    EXPECT_TRUE(PumpUntil([&] { return panel.GetPathText() == "//MultiTrack/"; }));
    EXPECT_TRUE(host.sent.empty()); // Demo Mode never reaches the network path
}

} // namespace
