#pragma once

#include "app/widgets/BasePopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Morvik;

/** What the pages and their panels need of the main component: the model, the
    component popups open over, the height above its bottom bar, the marker
    list's toggle and button, and the popup list. Message thread. */
class ViewHost : public PopupOwner
{
public:
    /** The recorder model (outlives every view). */
    virtual Morvik& GetModel() = 0;
    /** The component the views and their popups live in (the main component);
        its width is the window's. */
    virtual juce::Component& GetViewParent() = 0;
    /** The height of the area above the bottom bar (the progress bar's top). */
    virtual int GetContentHeight() const = 0;
    /** Opens the marker list, or closes it when it is open. */
    virtual void ToggleMarkerList() = 0;
    /** The marker button the list points at, or null. */
    virtual juce::Component* GetMarkerButton() = 0;
};
