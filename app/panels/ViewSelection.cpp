/*
 * Builds a pop-up menu above the view button and passes the choice on to the host. RebuildButtons
 * asks the host about each entry number and stores that number in the button it makes;
 * OnPushButton_Clicked reads it back to show a page or run a model action. The column and the
 * balloon both take their position from the view button, and paint wraps whatever bounds resized
 * gave the entries. Until the first rebuild there are no entries, and both return early.
 */
#include "app/panels/ViewSelection.h"

#include "app/model/Morvik.h"
#include "app/panels/BaseView.h"
#include "app/widgets/DisplayLayout.h"

ViewSelectionButton::ViewSelectionButton(ViewHost& viewHost) : host(viewHost) {}

void ViewSelectionButton::Clicked()
{
    host.ToggleViewSelection();
}

ViewSelection::ViewSelection(ViewHost& viewHost) : host(viewHost) {}

void ViewSelection::RebuildButtons()
{
    JUCE_ASSERT_MESSAGE_THREAD
    buttons.clear();
    const auto* layout = DisplayLayout::getInstance();
    for (int entry = 0; entry < kEntryLimit; ++entry)
    {
        if (!host.IsViewAvailable(entry))
            continue;
        auto button = std::make_unique<PushButton>();
        button->SetSquareBackground();
        button->SetColours(juce::Colours::black, juce::Colours::transparentBlack, juce::Colour::greyLevel(0.9f),
                           juce::Colours::white, layout->AccentColour, layout->NeutralColour);
        const auto captionJustification = juce::Justification::centredLeft;
        if (entry == kExitPlaylist)
        {
            button->SetIcon(layout->PlaylistIcon, 0.0f);
            button->SetText("Exit Playlist", captionJustification);
        }
        else if (entry == kSaveMixerToSong)
        {
            button->SetIcon(layout->SaveIcon, 0.0f);
            button->SetText("Save Mixer to Song", captionJustification);
        }
        else
        {
            if (const auto* view = host.GetView(entry))
            {
                button->SetIcon(view->Icon, 0.0f);
                button->SetText(view->Title, captionJustification);
            }
            button->SetBlinkMode(entry == host.GetCurrentView() ? PushButton::kBlinkHighlighted
                                                                 : PushButton::kBlinkNormal);
        }
        // Skipped entries leave no hole in the array, so an index is not an entry number: without
        // entry 1, index 1 holds entry 2. The click handler must use this value.
        button->SetUserValue(entry);
        button->addListener(this);
        addAndMakeVisible(*button);
        // The array becomes the owner here; addAndMakeVisible only links the child.
        buttons.add(button.release());
    }
    // A rebuild need not change this component's size, so the new buttons are laid out explicitly.
    resized();
}

juce::Rectangle<int> ViewSelection::ViewButtonBounds() const
{
    const auto* viewButton = host.GetViewButton();
    if (viewButton == nullptr)
        return {};
    // The button's bounds are relative to its own parent and have to be converted to this
    // component's coordinates.
    return getLocalArea(viewButton->getParentComponent(), viewButton->getBounds());
}

void ViewSelection::resized()
{
    if (buttons.isEmpty())
        return;
    const int u = DisplayLayout::getInstance()->Unit;
    const auto anchor = ViewButtonBounds();
    const int x = anchor.getX() + anchor.getWidth() / 6;
    // The column ends half a unit above the view button. With u = 40, three entries and an anchor
    // top of 700, y starts at 560 and the last entry ends at 680.
    int y = anchor.getY() - u / 2 - buttons.size() * u;
    for (auto* button : buttons)
    {
        button->setBounds(x, y, 5 * u, u);
        y += u;
    }
}

void ViewSelection::paint(juce::Graphics& g)
{
    if (buttons.isEmpty())
        return;
    const auto* layout = DisplayLayout::getInstance();
    g.fillAll(layout->OverlayColour);

    const auto anchor = ViewButtonBounds();
    const auto first = buttons.getUnchecked(0)->getBounds();
    // The entries' indent, a sixth of the view button's width, is reused as the balloon's margin
    // above and below the column.
    const int d = first.getX() - anchor.getX();
    const int top = first.getY() - d;
    const int bottom = buttons.getUnchecked(buttons.size() - 1)->getBottom() + d;
    juce::Path balloon;
    balloon.addRoundedRectangle(static_cast<float>(first.getX()), static_cast<float>(top),
                                static_cast<float>(first.getWidth()), static_cast<float>(bottom - top),
                                static_cast<float>(layout->CornerRadius));
    const int apexX = static_cast<int>(anchor.getX() + 0.75 * anchor.getWidth());
    const int apexY = anchor.getY();
    // The tip is as high as half its base, which gives it a right angle. Continuing with u = 40
    // and an indent of 10, bottom is 690, the apex 700 and reach 10.
    const int reach = apexY - bottom;
    balloon.addTriangle(static_cast<float>(apexX), static_cast<float>(apexY), static_cast<float>(apexX - reach),
                        static_cast<float>(bottom), static_cast<float>(apexX + reach), static_cast<float>(bottom));
    g.setColour(layout->PanelColour);
    g.fillPath(balloon);
}

void ViewSelection::mouseUp(const juce::MouseEvent&)
{
    host.ToggleViewSelection();
}

void ViewSelection::OnPushButton_Pressed(PushButton* pressed)
{
    for (auto* button : buttons)
        if (button != pressed && button->GetBlinkMode() != PushButton::kBlinkNormal)
            button->SetBlinkMode(PushButton::kBlinkNormal);
}

void ViewSelection::OnPushButton_Clicked(PushButton* button)
{
    const int entry = button->GetUserValue();
    if (entry == kExitPlaylist)
    {
        host.GetModel().ExitPlaylist();
        // The model leaves the playlist before page 0 is shown.
        host.ShowView(0);
    }
    else if (entry == kSaveMixerToSong)
    {
        host.GetModel().SaveMixerToSong();
        setVisible(false);
    }
    else
    {
        host.ShowView(entry);
    }
}
