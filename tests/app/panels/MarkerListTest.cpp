/*
 * Drives the marker list's button and panel against a fake view host and checks the row texts,
 * what a tap does and where the balloon sits. The fixture puts both components on one host. A test
 * writes marker seconds into the host's model, then calls RebuildList, because the panel keeps
 * showing the rows of its last rebuild. Mouse events are built by hand and passed straight to the
 * components. The outcome is read from the host's toggle count, its sent texts and the model's
 * pending locate point.
 */
#include "app/panels/MarkerListButton.h"
#include "app/panels/MarkerListPanel.h"

#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

namespace
{

class MarkerListTest : public GuiTest
{
protected:
    MarkerListTest()
    {
        host.SelectRecorder();
        host.markerButton = &button;
        const int u = DisplayLayout::getInstance()->Unit;
        host.addAndMakeVisible(button);
        // The right and bottom edges end 7 short of 1200 and 900; the balloon test relies on this
        // for its expected right edge of 1200 - 7.
        button.setBounds(1200 - 7 - u, 900 - 7 - u, u, u);
        host.addAndMakeVisible(panel);
        panel.setBounds(host.getLocalBounds());
    }

    void SetMarkers(std::initializer_list<int> seconds, int transportState = 0)
    {
        // The model's lock is held over the clear, the refill and the transport state, so a reader
        // that takes it never meets a half-filled list.
        host.model.Lock();
        host.model.state.markerSeconds.clearQuick();
        for (const int s : seconds)
            host.model.state.markerSeconds.add(s);
        host.model.state.transportState = transportState;
        host.model.Unlock();
    }

    // The row is used without a null check, so the index must name a row that the last RebuildList
    // made.
    void ClickRow(int index)
    {
        auto* row = panel.GetListView().GetRow(index);
        row->mouseDown(MouseEventBuilder(*row).At(5, 5).Left().Build());
        row->mouseUp(MouseEventBuilder(*row).At(5, 5).Left().Build());
    }

    FakeViewHost host;
    MarkerListButton button{host};
    MarkerListPanel panel{host};
};

TEST_F(MarkerListTest, RowsShowTheMarkerTimesInOrder)
{
    SetMarkers({0, 75, 3725});
    panel.RebuildList();
    // 3725 s is 1 * 3600 + 2 * 60 + 5, hence 01:02:05.
    EXPECT_EQ(panel.GetTexts(), juce::StringArray({"00:00:00", "00:01:15", "01:02:05"}));
    ASSERT_EQ(panel.GetListView().GetNumRows(), 3);
    EXPECT_EQ(panel.GetListView().GetRow(1)->GetText(), "00:01:15");
    EXPECT_EQ(panel.GetListView().GetRow(1)->getBounds(), juce::Rectangle<int>(0, 37, panel.GetScroller().getWidth() - 0, 37)
                                                              .withWidth(panel.GetListView().getWidth()));
    Snapshot::Take(panel, "open");
}

TEST_F(MarkerListTest, TappingARowLocatesStoppedOrPlaying)
{
    const struct
    {
        // In states 0 and 1 a tap stores the time as the pending locate point and sends nothing;
        // in 4 and 6 it sends the time and leaves the point alone.
        int transportState;
        bool sends;
    } cases[] = {{0, false}, {1, false}, {4, true}, {6, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.transportState);
        SetMarkers({0, 75, 3725}, c.transportState);
        // Without this reset the 75 stored by the state 1 case would still be there when the state
        // 4 case expects -1.
        host.model.state.pendingLocatePoint = -1.0f;
        panel.RebuildList();
        host.sent.clear();
        const int toggles = host.markerListToggles;
        ClickRow(1);
        EXPECT_EQ(host.markerListToggles, toggles + 1);
        if (c.sends)
        {
            ASSERT_EQ(host.sent.size(), 1u);
            EXPECT_EQ(host.sent[0].text, "75");
            EXPECT_EQ(host.model.state.pendingLocatePoint, -1.0f);
        }
        else
        {
            EXPECT_TRUE(host.sent.empty());
            EXPECT_EQ(host.model.state.pendingLocatePoint, 75.0f);
        }
    }
}

TEST_F(MarkerListTest, ARowKeepsItsTimeWhenTheMarkersChangeWhileOpen)
{
    SetMarkers({10, 20, 30}, 4);
    panel.RebuildList();
    // The model now holds one marker and no rebuild follows, so index 2 exists only as a row. The
    // row must send the 30 it was built with, not look the time up again.
    SetMarkers({5}, 4);
    host.sent.clear();
    ClickRow(2);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].text, "30");
    EXPECT_EQ(panel.GetTexts().size(), 3); // not followed until opened again
}

TEST_F(MarkerListTest, BackdropTapClosesWithoutLocating)
{
    SetMarkers({75}, 4);
    panel.RebuildList();
    host.sent.clear();
    panel.mouseUp(MouseEventBuilder(panel).At(10, 10).Left().Build());
    EXPECT_EQ(host.markerListToggles, 1);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(MarkerListTest, BalloonPointsAtTheButtonAndStopsBelowTheTop)
{
    const int u = DisplayLayout::getInstance()->Unit;
    SetMarkers({1, 2, 3});
    panel.RebuildList();
    const auto few = panel.GetBalloon().getBounds();
    EXPECT_FLOAT_EQ(few.getBottom(), static_cast<float>(button.getY()));
    EXPECT_FLOAT_EQ(few.getWidth(), static_cast<float>(4 * u));
    EXPECT_FLOAT_EQ(few.getRight(), static_cast<float>(1200 - 7));

    host.model.Lock();
    host.model.state.markerSeconds.clearQuick();
    // The 100 markers run from 0 to 99 * 61 = 6039 s, enough rows for the balloon to reach its
    // upper limit of two units from the top.
    for (int i = 0; i < 100; ++i)
        host.model.state.markerSeconds.add(i * 61);
    host.model.Unlock();
    panel.RebuildList();
    const auto many = panel.GetBalloon().getBounds();
    EXPECT_FLOAT_EQ(many.getY(), static_cast<float>(2 * u));
    EXPECT_GT(panel.GetListView().getHeight(), panel.GetScroller().getHeight()); // the rows scroll
    Snapshot::Take(panel, "many");
}

TEST_F(MarkerListTest, ButtonTogglesTheListAndCountsTheMarkers)
{
    button.mouseDown(MouseEventBuilder(button).At(5, 5).Left().Build());
    button.mouseUp(MouseEventBuilder(button).At(5, 5).Left().Build());
    EXPECT_EQ(host.markerListToggles, 1);

    const float h = static_cast<float>(button.getHeight());
    const auto one = button.BadgeBounds("3");
    EXPECT_GE(one.getWidth(), one.getHeight()); // never narrower than high
    EXPECT_FLOAT_EQ(one.getRight(), static_cast<float>(button.getWidth()));
    EXPECT_FLOAT_EQ(one.getY(), h * 0.1f);
    const auto three = button.BadgeBounds("123");
    EXPECT_GT(three.getWidth(), one.getWidth());
    EXPECT_FLOAT_EQ(three.getRight(), static_cast<float>(button.getWidth()));

    // Three markers give the text "3", the same text that the bounds in `one` were worked out for,
    // so that rectangle is the right place to probe the picture.
    SetMarkers({0, 75, 3725});
    auto shot = Snapshot::Take(button, "badge");
    const auto centre = one.getCentre().toInt();
    EXPECT_GT(shot.CountDrawn(one.toNearestInt(), shot.ColourAt(centre.x - 3, centre.y)), 0); // the digit
}

} // namespace
