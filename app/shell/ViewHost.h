#pragma once

#include "app/widgets/BasePopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Morvik;

/** What the pages and their panels need of the main component: the model, the
    component popups open over, the height above its bottom bar, and the popup
    list. Message thread. */
class ViewHost : public PopupOwner
{
public:
    /** The recorder model (outlives every view). */
    virtual Morvik& GetModel() = 0;
    /** The component that popups are added to (the main component itself). */
    virtual juce::Component& GetHostComponent() = 0;
    /** The height of the area above the bottom bar (the progress bar's top). */
    virtual int GetContentHeight() const = 0;
};
