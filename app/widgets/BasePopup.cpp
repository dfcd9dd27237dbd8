#include "app/widgets/BasePopup.h"

BasePopup::BasePopup(PopupOwner& owner) : popupOwner(owner)
{
    popupOwner.AddPopup(this);
}

BasePopup::~BasePopup()
{
    popupOwner.RemovePopup(this);
}

void PopupList::AddPopup(BasePopup* popup)
{
    popups.addIfNotAlreadyThere(popup);
}

void PopupList::RemovePopup(BasePopup* popup)
{
    popups.removeFirstMatchingValue(popup);
}

void PopupList::CloseAllPopups()
{
    while (!popups.isEmpty())
    {
        auto* first = popups.getUnchecked(0);
        first->Close();
        // A popup that stays listed after its Close would keep this loop going.
        if (!popups.isEmpty() && popups.getUnchecked(0) == first)
            popups.remove(0);
    }
}
