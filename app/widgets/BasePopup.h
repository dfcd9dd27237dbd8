#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BasePopup;

/** Keeps the popups that must close together (the main component implements
    it). Message thread. */
class PopupOwner
{
public:
    virtual ~PopupOwner() = default;
    /** Appends `popup` (not owned) to the list. */
    virtual void AddPopup(BasePopup* popup) = 0;
    /** Removes `popup` from the list; nothing when it is not listed. */
    virtual void RemovePopup(BasePopup* popup) = 0;
    /** Closes the first listed popup until none is left, and ends even when a
        popup's Close leaves it listed. */
    virtual void CloseAllPopups() = 0;
};

/** A popup list for an owner to hold: the list and CloseAllPopups. Message thread. */
class PopupList : public PopupOwner
{
public:
    void AddPopup(BasePopup* popup) override;
    void RemovePopup(BasePopup* popup) override;
    void CloseAllPopups() override;

    /** How many popups are listed. */
    int GetNumPopups() const { return popups.size(); }

private:
    juce::Array<BasePopup*> popups;
};

/** Base of the popups the main component can close together: listed with its
    owner from construction to destruction. Message thread. */
class BasePopup : public juce::Component
{
public:
    /** Adds this popup to `owner` (not owned; it must outlive the popup). */
    explicit BasePopup(PopupOwner& owner);
    /** Removes this popup from its owner's list. */
    ~BasePopup() override;

    /** Closes and deletes the popup. */
    virtual void Close() = 0;

protected:
    PopupOwner& popupOwner;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BasePopup)
};
