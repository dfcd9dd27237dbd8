/*
 * Feeds model states to a StatusHeader and a StatusFooter and checks the text, symbol, popup and
 * pixels they end up with. The fixtures work in two steps: Write changes the model, and Publish
 * brings the change to the panel. The header's width comes from a layout hook that reads `room`,
 * so a test sets `room` first and then publishes to see the new form. Blinking is stepped by
 * calling the timer callback by hand, so no test waits for real time.
 */
#include "app/panels/StatusHeader.h"
#include "tests/app/panels/PanelTestSupport.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <memory>

namespace
{

using Symbol = StatusHeader::Symbol;

constexpr float kHeight = 37.0f;

class StatusHeaderTest : public PanelTest
{
  protected:
    // The recorder texts and the song texts differ in channels, rate and resolution (24 Ch against
    // 16 Ch, for instance), so the shown line reveals which group it was built from. The layout
    // hook dereferences `header`, so it is installed after the header exists. The closing Publish
    // brings these texts to the new header.
    StatusHeaderTest()
    {
        Write([](MorvikState& s)
              {
                  s.trackCountText = "24 Ch";
                  s.sampleRateText = "48 kHz";
                  s.resolutionText = "24-bit";
                  s.clockSourceText = "Int. Clock";
                  s.clockSourceName = "Internal";
                  s.songTrackText = "16 Ch";
                  s.songSampleRateText = "44.1 kHz";
                  s.songResolutionText = "16-bit";
              });
        header = std::make_unique<StatusHeader>(host);
        host.parent.addAndMakeVisible(*header);
        host.onLayoutHeader = [this] { header->FitToSize(kHeight, room); };
        Publish({}, false, true);
    }

    // Publishes the four fields the header's mode depends on. `reported` travels apart from
    // `minutes`, so that 0 minutes left can be told from a time not known yet: the first means a
    // full disk, the second just leaves the time out of the line.
    void Status(int transportState, bool preRecording, int minutes, bool reported)
    {
        Publish([=](MorvikState& s)
                {
                    s.transportState = transportState;
                    s.preRecording = preRecording;
                    s.statusValue2 = minutes;
                    s.statusValue2Reported = reported;
                });
    }

    // Width offered to the header at its next layout. The full line fits into 1000, while 120
    // forces the compact form.
    float room = 1000.0f;
    std::unique_ptr<StatusHeader> header;
};

TEST(FormatRemainingMinutes, ByDaysAndYears)
{
    // Under 1440 minutes the text has hours and minutes (75 = 1 * 60 + 15), from 1440 whole days,
    // from 525600 whole years. Fractions are cut, not rounded: 525599 / 1440 is just under 365 and
    // gives 364 d. Negative minutes read as zero.
    const struct
    {
        int minutes;
        const char* text;
    } cases[] = {{0, "00 h 00 m"},     {29, "00 h 29 m"}, {75, "01 h 15 m"},   {1439, "23 h 59 m"},
                 {1440, "1 d"},        {2880, "2 d"},     {525599, "364 d"}, {525600, "1 y"},
                 {-5, "00 h 00 m"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(FormatRemainingMinutes(c.minutes), c.text);
    }
}

TEST_F(StatusHeaderTest, ModeTable)
{
    const struct
    {
        const char* name;
        int transportState;
        bool preRecording;
        int minutes;
        bool reported;
        int mode;
        const char* shown;
        Symbol symbol;
        bool blinking;
    } cases[] = {
        {"stopped", 0, false, 246, true, 2, "24 Ch | 48 kHz | 24-bit | Int. Clock | 04 h 06 m", Symbol::kPlay, false},
        {"stopped, pre-recording", 1, true, 246, true, 3, "24 Ch | 48 kHz | 24-bit | Int. Clock | 04 h 06 m",
         Symbol::kRecord, false},
        {"playing", 4, true, 246, true, 1, "16 Ch | 44.1 kHz | 16-bit | Int. Clock", Symbol::kPlay, false},
        {"starting playback", 2, false, 246, true, 1, "16 Ch | 44.1 kHz | 16-bit | Int. Clock", Symbol::kPlay,
         false},
        {"recording", 6, false, 75, true, 3, "24 Ch | 48 kHz | 24-bit | Int. Clock | 01 h 15 m", Symbol::kRecord,
         false},
        {"disk full", 0, false, 20, true, 4, "Disk Full! 00 h 20 m", Symbol::kNone, true},
        {"disk full while recording", 6, false, 29, true, 4, "Disk Full! 00 h 29 m", Symbol::kNone, true},
        {"time left not reported yet", 0, false, 0, false, 2, "24 Ch | 48 kHz | 24-bit | Int. Clock",
         Symbol::kPlay, false},
        {"negative minutes", 0, false, -5, true, 4, "Disk Full! 00 h 00 m", Symbol::kNone, true},
        {"no recorder", 7, false, 20, true, 0, "16 Ch | 44.1 kHz | 16-bit | Int. Clock", Symbol::kNone, false},
        {"maintenance", 10, false, 0, true, 0, "16 Ch | 44.1 kHz | 16-bit | Int. Clock", Symbol::kNone, false},
        {"days", 0, false, 2880, true, 2, "24 Ch | 48 kHz | 24-bit | Int. Clock | 2 d", Symbol::kPlay, false},
    };
    // All rows run on one header, so the order of the table matters: "no recorder" follows a
    // blinking row and thereby proves that leaving mode 4 stops the timer.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Status(c.transportState, c.preRecording, c.minutes, c.reported);
        EXPECT_EQ(header->GetMode(), c.mode);
        EXPECT_EQ(header->GetShownText(), c.shown);
        EXPECT_EQ(header->GetSymbol(), c.symbol);
        EXPECT_EQ(header->isTimerRunning(), c.blinking);
        EXPECT_FALSE(header->IsCompact());
    }
}

TEST_F(StatusHeaderTest, LineIsWholeAfterClear)
{
    Status(0, false, 246, true);
    // Clear empties the header but not the model, so the next Publish must bring back the whole
    // line although no field has changed in between.
    header->Clear();
    EXPECT_TRUE(header->GetShownText().isEmpty());
    EXPECT_EQ(header->GetMode(), 0);
    Publish({}, false, true);
    EXPECT_EQ(header->GetShownText(), "24 Ch | 48 kHz | 24-bit | Int. Clock | 04 h 06 m");
    Write([](MorvikState& s) { s.sampleRateText.clear(); });
    Publish({}, false, true);
    EXPECT_EQ(header->GetShownText(), "24 Ch | 24-bit | Int. Clock | 04 h 06 m")
        << "an empty piece goes with its separator";
}

TEST_F(StatusHeaderTest, CompactHeaderShowsInfoAndTogglesThePopup)
{
    Status(0, false, 246, true);
    const int fullWidth = header->getWidth();
    room = 120.0f;
    // The same state again: it is published just to have the header laid out with the smaller
    // `room`.
    Status(0, false, 246, true);
    EXPECT_LT(header->getWidth(), fullWidth);
    EXPECT_TRUE(header->IsCompact());
    EXPECT_EQ(header->GetShownText(), "Info");
    EXPECT_EQ(header->GetSymbol(), Symbol::kNone);
    EXPECT_EQ(header->GetPopupKind(), 3);
    const auto& font = header->GetTextFont();
    // Only the width of "Info" is rounded up before the sum, and the cast then cuts the total.
    // With widths of 30.2, 11.6 and 4.5 that is 31 + 11.6 + 4.5 + 10 = 57.1, so 57 pixels.
    EXPECT_EQ(header->getWidth(), static_cast<int>(std::ceil(font.getStringWidthFloat("Info")) +
                                                   font.getStringWidthFloat("W") +
                                                   font.getStringWidthFloat(" ") + 10.0f));
    Snapshot::Take(*header, "compact");

    auto& popup = header->GetPopup();
    header->mouseDown(MouseEventBuilder(*header).At(5, 5).Left().Build());
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.getParentComponent(), &host.parent);
    const int u = DisplayLayout::getInstance()->Unit;
    // The popup is a child of the host's parent, so these are the parent's coordinates: right edge
    // at 1200, top at the header's height. A unit of 40 would give x = 960 and a size of 240 x
    // 160.
    EXPECT_EQ(popup.getBounds(), juce::Rectangle<int>(1200 - 6 * u, header->getHeight(), 6 * u, 4 * u));
    header->mouseDown(MouseEventBuilder(*header).At(5, 5).Left().Build());
    EXPECT_FALSE(popup.isVisible());
    // Opens the popup a third time, so that the tap on the popup itself has something to hide.
    header->mouseDown(MouseEventBuilder(*header).At(5, 5).Left().Build());
    popup.mouseDown(MouseEventBuilder(popup).At(5, 5).Left().Build());
    EXPECT_FALSE(popup.isVisible()) << "a tap on the popup hides it";

    Status(0, false, 20, true);
    EXPECT_EQ(header->GetShownText(), "00 h 20 m") << "in mode 4 only the time left";
    // More room alone changes nothing yet, so the header is still compact and the next tap opens
    // the popup. Without that tap the check that leaving compact mode hides the popup would pass
    // for a popup that was never open.
    room = 1000.0f;
    header->mouseDown(MouseEventBuilder(*header).At(5, 5).Left().Build());
    Status(0, false, 246, true);
    EXPECT_FALSE(header->IsCompact());
    EXPECT_FALSE(popup.isVisible()) << "leaving compact mode hides the popup";
    header->mouseDown(MouseEventBuilder(*header).At(5, 5).Left().Build());
    EXPECT_FALSE(popup.isVisible()) << "no popup outside compact mode";
}

TEST_F(StatusHeaderTest, FirmwareAndAddressLinesNameTheModel)
{
    Write([](MorvikState& s)
          {
              // SetTextIfChanged takes the new text first and the field to change second.
              s.SetTextIfChanged("2.1.7", s.firmwareVersion);
              s.SetTextIfChanged("192.168.1.20", s.ipAddress);
          });
    header->OnDeviceInfoChanged();
    EXPECT_EQ(header->GetFirmwareLine(), "Morvikon Firmware: 2.1.7");
    EXPECT_EQ(header->GetAddressLine(), "Morvikon IP: 192.168.1.20");
    EXPECT_EQ(header->GetClockName(), "Internal");

    for (const int kind : {2, 3})
    {
        SCOPED_TRACE(kind);
        // The recorder kind is set before the calls that make the header rebuild its lines. Kinds
        // 2 and 3 both change the name in front and drop the clock name, although the model still
        // holds "Internal".
        host.recorder = {true, true, kind, 0};
        header->OnNetworkInfoChanged();
        Publish({}, false, true);
        EXPECT_EQ(header->GetFirmwareLine(), "Morvimax Firmware: 2.1.7");
        EXPECT_EQ(header->GetAddressLine(), "Morvimax IP: 192.168.1.20");
        EXPECT_TRUE(header->GetClockName().isEmpty());
    }
    // Without a version the whole line is empty; the name must not stand there alone.
    Write([](MorvikState& s) { s.SetTextIfChanged("", s.firmwareVersion); });
    header->OnDeviceInfoChanged();
    EXPECT_TRUE(header->GetFirmwareLine().isEmpty());
}

TEST_F(StatusHeaderTest, PopupRowsPerKind)
{
    Write([](MorvikState& s) { s.SetTextIfChanged("2.1.7", s.firmwareVersion); });
    header->OnDeviceInfoChanged();
    room = 120.0f;
    auto& popup = header->GetPopup();
    // No tap opens the popup in this test, so it gets its parent and, further down, its size by
    // hand.
    host.parent.addChildComponent(popup);
    const struct
    {
        const char* name;
        int transportState;
        int kind, rows; // 6, one more with the recording column, one per line (clock name, firmware)
    } cases[] = {{"kind-1", 4, 1, 8}, {"kind-2", 6, 2, 9}, {"kind-3", 0, 3, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        room = 1000.0f;
        Status(c.transportState, false, 246, true);
        ASSERT_EQ(header->GetPopupKind(), c.kind);
        popup.setSize(6 * DisplayLayout::getInstance()->Unit, 4 * DisplayLayout::getInstance()->Unit);
        EXPECT_EQ(popup.RowCount(), c.rows);
        const auto shot = Snapshot::Take(popup, "PopupInfo", c.name);
        const int w = popup.getWidth();
        const int row = popup.getHeight() / c.rows;
        // A strip one row high that starts half a row down and covers the left quarter. For a
        // height of 160 and 9 rows, a row is 17 pixels and the strip runs from y = 8 to 25. Black
        // pixels in it mean that a title begins at the left.
        const auto titleLeft = juce::Rectangle<int>(0, row / 2, w / 4, row);
        const int drawnLeft = CountExactly(shot.GetImage(), titleLeft, juce::Colours::black);
        EXPECT_EQ(drawnLeft > 0, c.kind == 3) << "the titles stand side by side only for kind 3";
    }
}

TEST_F(StatusHeaderTest, SnapshotsAndRedOnlyInTheBlinkOnPhase)
{
    const auto red = DisplayLayout::getInstance()->RedColour;
    const auto reds = [&](const Snapshot& shot)
    { return CountExactly(shot.GetImage(), shot.GetImage().getBounds(), red); };
    Status(4, false, 246, true);
    EXPECT_EQ(reds(Snapshot::Take(*header, "song-line")), 0);
    Status(0, false, 246, true);
    EXPECT_EQ(reds(Snapshot::Take(*header, "recorder-line")), 0);
    Status(0, false, 20, true);
    EXPECT_GT(reds(Snapshot::Take(*header, "disk-full")), 0);
    // Flips the blink phase at once instead of waiting for the timer.
    header->timerCallback();
    const auto off = Snapshot::Take(*header, "disk-full-blink-off");
    EXPECT_TRUE(off.DrawnBounds().isEmpty()) << "the whole text blinks";
}

class StatusFooterTest : public PanelTest
{
  protected:
    StatusFooterTest()
    {
        footer = std::make_unique<StatusFooter>(host);
        host.parent.addAndMakeVisible(*footer);
        footer->setBounds(0, 0, 74, 37);
    }
    std::unique_ptr<StatusFooter> footer;
};

TEST_F(StatusFooterTest, CountsWhileRecordingOnly)
{
    const struct
    {
        const char* name;
        int transportState, markers, dropouts;
        const char* markersText;
        const char* dropoutsText;
    } cases[] = {
        {"recording", 6, 1, 2, "1", "2"},  {"preparing", 3, 3, 0, "3", ""}, {"stopped", 0, 1, 2, "", ""},
        {"none", 6, 0, 0, "", ""},         {"negative", 6, -1, -4, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Publish([&c](MorvikState& s)
                {
                    s.transportState = c.transportState;
                    s.statusValue3 = c.markers;
                    s.statusValue4 = c.dropouts;
                });
        EXPECT_EQ(footer->GetMarkersText(), c.markersText);
        EXPECT_EQ(footer->GetDropoutsText(), c.dropoutsText);
    }
    EXPECT_EQ(StatusFooter::Label("Dropout", 2), "  Dropouts");
    EXPECT_EQ(StatusFooter::Label("Marker", 1), "  Marker");
    // The last row of the table left both counts negative, so there would be nothing to draw
    // without this.
    Publish([](MorvikState& s) { s.transportState = 6; s.statusValue3 = 1; s.statusValue4 = 2; });
    const auto shot = Snapshot::Take(*footer, "counts");
    // 37 / 2 = 18, so the halves cover rows 0 to 17 and 18 to 35. Black pixels in both prove that
    // the two counts stand one above the other.
    const int half = footer->getHeight() / 2;
    EXPECT_GT(CountExactly(shot.GetImage(), {0, 0, footer->getWidth(), half}, juce::Colours::black), 0);
    EXPECT_GT(CountExactly(shot.GetImage(), {0, half, footer->getWidth(), half}, juce::Colours::black), 0);
    footer->Clear();
    EXPECT_TRUE(Snapshot::Take(*footer, "cleared").DrawnBounds().isEmpty());
}

} // namespace
