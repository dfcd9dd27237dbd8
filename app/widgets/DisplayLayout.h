#pragma once

#include "app/widgets/ScreenMetrics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** An icon drawn in the button's colour plus an overlay drawn in a second colour. */
struct LoopModeIcon
{
    juce::Path Icon;
    juce::Path Overlay;
};

/** The theme: the one object every view takes its sizes, fonts, colours and icon
    shapes from. Sizes derive from one unit that follows the screen and the main
    component's size (SetScreenSize). Created on first getInstance, deleted by the
    framework's deleted-at-shutdown pass. Message thread only (no lock). */
class DisplayLayout : private juce::DeletedAtShutdown
{
public:
    /** The theme, created on first use. Make the program's look-and-feel the
        default first: the loop-mode words are laid out in the embedded face.
        Message thread. */
    static DisplayLayout* getInstance();

    /** Copies `metrics` into Metrics, then SetScreenSize with its size. */
    void SetMetrics(const ScreenMetrics& metrics);

    /** Recomputes the units for a main component of `width` x `height` logical
        pixels on the screen in Metrics. Called on every layout. */
    void SetScreenSize(int width, int height);

    // Sizes, in logical pixels. Before the first SetScreenSize they are the
    // Desktop profile's (1200 x 900, 96 dpi, scale 1).
    int Unit = 37;
    int RowUnit = 37;
    int Margin = 7;
    int SmallMargin = 5;
    int CornerRadius = 5;

    /** Set by the header's layout (bold face at 0.32 u); the default font before. */
    juce::Font CaptionFont;
    /** Set by the header's layout (regular face at 0.56 u); the default font before. */
    juce::Font TitleFont;

    ScreenMetrics Metrics;

    const juce::Colour OverlayColour{0xD9404040};
    const juce::Colour PanelColour{0xFFFFFFFF};
    const juce::Colour BackgroundColour{0xFF202020};
    const juce::Colour BarColour{0xFF2E2E2E};
    const juce::Colour BarTextColour{0xFFFFFFFF};
    const juce::Colour CursorColour{0xFFD0D0D0};
    const juce::Colour CursorGlowColour{0x4CFFFFFF};
    /** Glow radius = CursorGlowScale x cursor radius. */
    const float CursorGlowScale = 1.6f;
    /** Cursor radius = half the cursor width / CursorSizeDivisor. */
    const float CursorSizeDivisor = 2.2f;
    const juce::Colour NeutralColour{0xFF989898};
    const juce::Colour AccentColour{0xFFF56A00};
    const juce::Colour GreenColour{0xFF40DE5B};
    const juce::Colour AmberColour{0xFFFF9C25};
    const juce::Colour RedColour{0xFFFF0000};
    const juce::Colour ListColour{0xFF404040};
    const juce::Colour ListAltColour{0xFF505050};
    const juce::Colour SwitchOnColour{0xFFF56A00};
    const juce::Colour SwitchOffColour{0xFF848484};
    const juce::Colour SwitchKnobColour{0xFFD0D0D0};
    const juce::Colour ComboTextColour{0xFFE6E6E6};
    const juce::Colour ComboBackgroundColour{0xFF707070};
    const juce::Colour DisabledColour{0xFF989898};

    /** "Open Sans", height 18, plain. */
    const juce::Font RegularFont;
    /** "Open Sans", style "Bold", height 18. */
    const juce::Font BoldFont;

    // Icons in the unit square (the arrows: shaft foot at the origin, pointing
    // along negative y to -1).
    juce::Path SaveIcon;
    juce::Path PlaylistIcon;
    juce::Path MarkerIcon;
    juce::Path ClockIcon;
    juce::Path PlayIcon;
    juce::Path PauseIcon;
    juce::Path DownArrowIcon;
    juce::Path UpArrowIcon;

    /** One per loop mode 0 to 4 (see the progress bar for their meaning). */
    std::array<LoopModeIcon, 5> LoopModeIcons;

    /** The last height given to SetScreenSize is below 640. */
    bool SmallHeight = false;

    /** Clears the instance pointer; run by the deleted-at-shutdown pass. */
    ~DisplayLayout() override;

private:
    DisplayLayout();
    void BuildIcons();
    void BuildLoopModeIcons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DisplayLayout)
};
