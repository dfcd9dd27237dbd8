#pragma once

#include "app/model/Morvik.h"
#include "app/panels/BaseView.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/PushButton.h"
#include "app/widgets/SwipeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The file browser (view 3 "Browser"): the recorder's drive listing as rows
    of icon and name in one rounded box that scrolls; the parent folder and the
    root as buttons "Back " and "Root" in the header; a close and a refresh
    button. Tapping a row opens it on the recorder; sliding a song row to the
    left past half its width and releasing asks whether to delete it. Message
    thread only. */
class FilePanel : public BaseView,
                  public PushButton::Listener,
                  public Morvik::StatusListener,
                  public Morvik::BrowserListener
{
  public:
    /** Row types: the entry's typedValue AND kTypeMask. */
    static constexpr int kTypeMask = 0xF000;
    static constexpr int kTypeNone = 0x0000;
    static constexpr int kTypeFolder = 0x1000;
    static constexpr int kTypeStereoSong = 0x2000;
    static constexpr int kTypeMultitrackSong = 0x3000;
    static constexpr int kTypeOpensHome = 0x4000;
    static constexpr int kTypePlaylist = 0x5000;
    static constexpr int kTypeInert = 0x7000;
    /** Whether a typedValue (or a row type) is a stereo or multitrack song. */
    static bool IsSongType(int typedValue) noexcept
    {
        const int type = typedValue & kTypeMask;
        return type == kTypeStereoSong || type == kTypeMultitrackSong;
    }
    /** How long a tap's browse wait may stay, milliseconds. */
    static constexpr int kBrowseWaitMilliseconds = 20000;
    /** The slide-back animation's step, milliseconds. */
    static constexpr int kGlideMilliseconds = 50;

    /** One entry of the listing: a list row, or a header button. */
    class ViewItemElement : public juce::Component, public juce::Timer
    {
      public:
        /** A row for `entry` (null: an empty row, index -1); `model` not
            owned, outlives the row. Type-0 rows are named "Back " (index 0)
            or "Root". Sized r x r. */
        ViewItemElement(Morvik* model, const BrowserEntry* entry);
        ~ViewItemElement() override;

        /** The nearest ancestor that is a FilePanel, or null. */
        FilePanel* FindFilePanel() const;
        /** Sets the width to fit icon and name (the header buttons). */
        void SizeToName();

        /** The entry's value (-1 without an entry). */
        int GetIndex() const noexcept { return index; }
        /** The entry's full listing text. */
        const juce::String& GetText() const noexcept { return text; }
        /** typedValue AND kTypeMask. */
        int GetType() const noexcept { return type; }
        /** Pixels slid to the left (<= 0). */
        int GetSlide() const noexcept { return slide; }
        bool IsDeleteArmed() const noexcept { return deleteArmed; }
        bool HasMoved() const noexcept { return moved; }
        /** The strip's words while slid ("Delete file ?", or "Delete file on
            release !" when armed); empty while not slid. */
        juce::String GetSlideLabel() const;
        /** The type's icon in the unit square. */
        const juce::Path& GetIcon() const noexcept { return icon; }

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;
        /** Every 50 ms while gliding back: a quarter of the slide left goes. */
        void timerCallback() override;

      private:
        void PaintSlideStrip(juce::Graphics& g, int w, int h) const;
        void PaintIcon(juce::Graphics& g, juce::Colour colour, float x0, int s, int y0) const;
        void Tap();

        Morvik* model;
        int index = -1;
        juce::String text;
        bool moved = false;
        bool deleteArmed = false;
        int type = 0;
        int slide = 0;
        juce::Path icon;
        bool pressed = false; // our own flag: the framework reads the live pointer

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewItemElement)
    };

    /** The rounded box holding the rows; deletes them. */
    class ViewItem : public juce::Component
    {
      public:
        ViewItem() = default;
        ~ViewItem() override;
        /** Stacks the rows, each `width` x u; sets and returns the box's height. */
        int LayoutRows(int width);
        void paint(juce::Graphics& g) override;

      private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewItem)
    };

    /** The swipe container's content: the boxes, one under the other. */
    class View : public SwipeComponentContent
    {
      public:
        View() = default;
        void LayoutForWidth(int width, int height) override;

      private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(View)
    };

    /** A page of `owner` (not owned, outlives the panel); joins the model's
        status and browser listeners. */
    explicit FilePanel(ViewHost& owner);
    /** Leaves the model's listener lists. */
    ~FilePanel() override;

    /** Opens the parent folder when the listing has one: true; else false. */
    bool GoUp();

    /** close: back to the previous view; refresh: the listing again. */
    void OnPushButton_Clicked(PushButton* button) override;
    /** Keeps the rows while entries, selection and kind are as shown (their
        enablement follows the transport); otherwise rebuilds. Hides the
        browse wait either way. */
    void OnStatusChanged() override;
    /** Rebuilds the rows and the header buttons from the listing. */
    void OnBrowserListChanged() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The main component the rows reach. */
    ViewHost& GetOwner() noexcept { return owner; }
    // For tests: the current folder, the rows, the header rows and buttons.
    const juce::String& GetPathText() const noexcept { return pathText; }
    int GetNumRows() const { return listBox->getNumChildComponents(); }
    ViewItemElement* GetRow(int row) const;
    ViewItemElement* GetUpElement() const noexcept { return upElement.get(); }
    ViewItemElement* GetRootElement() const noexcept { return rootElement.get(); }
    PushButton& GetCloseButton() noexcept { return closeButton; }
    PushButton& GetRefreshButton() noexcept { return refreshButton; }
    SwipeComponent& GetSwipe() noexcept { return swipe; }
    ViewItem& GetListBox() noexcept { return *listBox; }

  private:
    /** What a rebuild showed, to tell a status change from a new listing. */
    struct ShownEntry
    {
        uint16_t value;
        uint16_t typedValue;
        juce::String text;
        bool operator==(const ShownEntry& other) const
        {
            return value == other.value && typedValue == other.typedValue && text == other.text;
        }
    };

    void Rebuild();
    void HideBrowseWait();
    /** Whether a playlist plays (state read under the model's lock). */
    static bool IsPlaylistPlaying(const MorvikState& state);
    /** Whether the row is disabled while a playlist plays. */
    static bool IsPlaylistRow(const ViewItemElement& row);
    std::vector<ShownEntry> ListingOf(const MorvikState& state) const;
    /** Whether the state's entries are those the last rebuild showed. */
    bool IsListingShown(const MorvikState& state) const;
    std::unique_ptr<ViewItemElement> MakeHeaderRow(const BrowserEntry& entry);

    ViewHost& owner;
    View view;
    SwipeComponent swipe;
    PushButton closeButton;
    PushButton refreshButton;
    std::unique_ptr<ViewItemElement> upElement;
    std::unique_ptr<ViewItemElement> rootElement;
    std::unique_ptr<ViewItem> listBox;
    juce::String pathText;
    juce::Font titleFont;
    juce::Font pathFont;
    std::vector<ShownEntry> shownEntries;
    ViewHost::SelectedRecorder shownSelection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilePanel)
};
