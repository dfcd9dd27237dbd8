#pragma once

#include "app/widgets/ScriptedAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Morvik;

/** The About box: over the dimmed main component a panel with the program's
    icon, its version, whether the control network is reachable, the maker's
    notice and two scripted animations (the maker's logo and name; an endless
    roll of "Powered by" logos and credits). A click beside its children hides
    it; a click on the logos opens the maker's page; a double click on the
    credits toggles a technical overlay (screen metrics, rendering engines).
    Message thread only. */
class AboutBox : public juce::Component, public juce::Timer
{
  public:
    /** Fades in the maker's logo, then the program's name, then stops. */
    class Logos : public ScriptedAnimation
    {
      public:
        Logos();
        /** Told of a click (mouse release) on the logos. */
        std::function<void()> onClick;
        void mouseUp(const juce::MouseEvent& e) override;
    };

    /** "Powered by" and the network makers' logos, then the credit lines,
        for ever. */
    class Credits : public ScriptedAnimation
    {
      public:
        static constexpr int kFirstCreditId = 4096;
        Credits();
        bool IsOverlayShown() const noexcept { return overlay; }
        /** Toggles the technical overlay and repaints the box over it. */
        void mouseDoubleClick(const juce::MouseEvent& e) override;

      private:
        void AddCredit(const juce::String& dedication, const juce::String& name);
        int nextId = kFirstCreditId;
        bool overlay = false;
    };

    /** The rendering engines of the main window and the one in force. */
    struct Engines
    {
        juce::StringArray names;
        int current = -1;
    };

    /** Built hidden; `model` (not owned) outlives the box. */
    explicit AboutBox(Morvik& model);
    ~AboutBox() override;

    /** Shows the box in front and starts both animations and the 500 ms
        repaint that keeps the network line current. */
    void Show();
    /** Hides the box and stops its timer and both animations. */
    void Hide();

    /** The network line for the manager's address text (empty: none found). */
    static juce::String NetworkLine(const juce::String& managerAddress);
    /** The maker's notice under the network line. */
    static juce::String Notice();

    /** Opens a web page; the default browser unless replaced (tests never launch). */
    std::function<void(const juce::URL&)> launcher;
    /** Where the overlay reads the window's rendering engines (none by default). */
    std::function<Engines()> engines;

    juce::Rectangle<float> GetBox() const noexcept { return box; }
    float GetIconSize() const noexcept { return iconSize; }
    const juce::String& GetVersionText() const noexcept { return versionText; }
    const juce::Font& GetVersionFont() const noexcept { return textFont; }
    /** Height of one text line under the logos. */
    float GetTextLineHeight() const noexcept;
    Logos& GetLogos() noexcept { return logos; }
    Credits& GetCredits() noexcept { return credits; }

    void paint(juce::Graphics& g) override;
    /** The technical overlay, while the credits have it on. */
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    /** A release on the box itself (outside the animations) hides it. */
    void mouseUp(const juce::MouseEvent& e) override;
    /** Repaints the box (the network line follows the network). */
    void timerCallback() override;

  private:
    void PaintTexts(juce::Graphics& g);

    Morvik& model;
    juce::Rectangle<float> box;
    Logos logos;
    Credits credits;
    float iconSize = 0.0f;
    juce::String versionText;
    juce::Font textFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutBox)
};
