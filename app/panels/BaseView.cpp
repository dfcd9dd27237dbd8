/*
 * Stores a page's identity and leaves backdrop handling to overriding subclasses.
 */
#include "app/panels/BaseView.h"

BaseView::BaseView(int viewIndex, const juce::String& title) : ViewIndex(viewIndex), Title(title)
{
    Icon.setUsingNonZeroWinding(true);
}

void BaseView::LieOnBackdrop(juce::Colour) {}
