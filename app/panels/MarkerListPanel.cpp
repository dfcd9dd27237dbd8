/*
 * Turns the model's marker times into a column of buttons inside a balloon whose tip points at the
 * host's marker button. RebuildList makes the rows and ends in resized, which sizes the balloon
 * from their number, so markers that change later show only after another rebuild. A row click and
 * a release on the backdrop both close through host.ToggleMarkerList; the row click then also
 * passes its time to the model.
 */
#include "app/panels/MarkerListPanel.h"

#include "app/model/Morvik.h"
#include "app/widgets/DisplayLayout.h"

#include <algorithm>

void MarkerListPanel::MyView::Clear()
{
    rows.clear();
}

// The row becomes a visible child first, while the unique_ptr still holds it; then the array takes
// it over and deletes it in Clear.
void MarkerListPanel::MyView::Add(std::unique_ptr<PushButton> row)
{
    addAndMakeVisible(*row);
    rows.add(row.release());
}

void MarkerListPanel::MyView::LayoutForWidth(int width, int)
{
    for (int i = 0; i < rows.size(); ++i)
        rows.getUnchecked(i)->setBounds(0, static_cast<int>(static_cast<float>(i) * rowHeight), width, static_cast<int>(rowHeight));
    setSize(width, static_cast<int>(static_cast<float>(rows.size()) * rowHeight));
}

MarkerListPanel::MarkerListPanel(ViewHost& viewHost) : host(viewHost)
{
    scroller.SetContent(&listView);
    scroller.SetPaging(1, 0);
    addAndMakeVisible(scroller);
}

MarkerListPanel::~MarkerListPanel()
{
    // listView is declared after scroller and so is destroyed before it; the scroller must let go
    // of its content first.
    scroller.SetContent(nullptr);
}

void MarkerListPanel::RebuildList()
{
    JUCE_ASSERT_MESSAGE_THREAD
    texts.clear();
    listView.Clear();
    const auto* layout = DisplayLayout::getInstance();
    auto& model = host.GetModel();
    model.Lock();
    for (const int seconds : model.state.markerSeconds)
    {
        const juce::String caption = RecorderParameters::FormatSecondsAsTime(seconds);
        texts.add(caption);
        auto row = std::make_unique<PushButton>();
        row->SetText(caption, juce::Justification::centred);
        row->SetColours(juce::Colours::black, juce::Colours::transparentBlack, juce::Colour::greyLevel(0.9f),
                        juce::Colours::white, layout->AccentColour, layout->NeutralColour);
        // The row keeps the time it shows: the model's list may change while
        // the list is open, and an index into it would locate elsewhere.
        row->SetUserValue(seconds);
        row->addListener(this);
        listView.Add(std::move(row));
    }
    model.Unlock();
    // Called by hand because new rows do not change the panel's size, yet they need their font and
    // the balloon needs its new height.
    resized();
}

void MarkerListPanel::resized()
{
    const auto* layout = DisplayLayout::getInstance();
    const int u = layout->Unit;
    const int m = layout->Margin;
    listView.rowHeight = static_cast<float>(layout->RowUnit);
    font = layout->RegularFont.withHeight(listView.rowHeight * 0.8f);
    for (int i = 0; i < listView.GetNumRows(); ++i)
        listView.GetRow(i)->SetFont(font);

    balloon.clear();
    auto* button = host.GetMarkerButton();
    if (button == nullptr || getWidth() <= 0)
        return;
    const auto corner = getLocalPoint(button, juce::Point<int>());
    const int ax = corner.x;
    const int ay = corner.y;
    const float bottom = static_cast<float>(ay - u / 2);
    // With u 40, m 8, rows 40 high and the button at y 600, bottom is 580: five rows give top 364
    // and a scroller exactly 200 high. Twenty rows would start above the panel, so top stops at 80
    // and the rest scrolls.
    const int top = std::max(2 * u, static_cast<int>(bottom - static_cast<float>(listView.GetNumRows()) * listView.rowHeight
                                                     - static_cast<float>(2 * m)));
    const int left = getWidth() - 4 * u - m;
    const int height = static_cast<int>(bottom - static_cast<float>(top));

    balloon.addRoundedRectangle(static_cast<float>(left), static_cast<float>(top), static_cast<float>(4 * u),
                                static_cast<float>(height), static_cast<float>(layout->CornerRadius));
    // The tip is as high as the gap d between balloon and button, and twice as wide at its base: a
    // gap of 20 spans tipX - 20 to tipX + 20.
    const int tipX = static_cast<int>(ax + button->getWidth() * 0.25);
    const int baseY = top + height;
    const int d = ay - baseY;
    balloon.addTriangle(static_cast<float>(tipX), static_cast<float>(ay), static_cast<float>(tipX - d),
                        static_cast<float>(baseY), static_cast<float>(tipX + d), static_cast<float>(baseY));

    scroller.setBounds(left + m, top + m, std::max(0, 4 * u - 2 * m), std::max(0, height - 2 * m));
    scroller.SetPaging(1, 0);
}

void MarkerListPanel::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    g.fillAll(layout->OverlayColour);
    g.setColour(layout->PanelColour);
    g.fillPath(balloon);
}

void MarkerListPanel::mouseUp(const juce::MouseEvent&)
{
    host.ToggleMarkerList();
}

void MarkerListPanel::OnPushButton_Clicked(PushButton* row)
{
    // The time is read before the toggle, so the row is not touched once the list has been closed.
    const int seconds = row->GetUserValue();
    host.ToggleMarkerList();
    auto& model = host.GetModel();
    model.Lock();
    const bool stopped = model.state.IsStopped();
    model.Unlock();
    if (stopped)
        model.SetPendingLocatePoint(seconds);
    else
        model.Locate(seconds);
}
