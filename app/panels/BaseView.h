#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the pages the main component switches between: the page's number in
    the view list, the caption of its view-selection entry and its icon. View
    numbers: 0 Home, 1 Mixer, 2 Meters, 3 Browser, 4 Settings. Message thread. */
class BaseView : public juce::Component
{
public:
    /** Stores the page's `viewIndex` and `title`; the icon starts empty. */
    BaseView(int viewIndex, const juce::String& title);

    /** The page's number in the main component's view list. */
    const int ViewIndex;
    /** Caption of the page's entry in the view selection. */
    const juce::String Title;
    /** The page's icon in the unit square, non-zero winding; empty unless the
        subclass fills it in its constructor. */
    juce::Path Icon;

    /** Tells the page that it lies on plain `colour`, which its parent paints
        under the whole page. A page whose content repaints often may then cache
        that content on the colour as one opaque image; by default nothing
        changes. Message thread. */
    virtual void LieOnBackdrop(juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseView)
};
