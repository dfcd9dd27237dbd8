#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Describes one screen: logical and physical pixels, density, size in inches and
    centimetres, aspect ratio and layout class. A plain value, copied freely. */
class ScreenMetrics
{
public:
    /** Layout classes, by the screen's diagonal. */
    enum LayoutClass
    {
        kPhone = 0,
        kTablet = 1,
        kDesktop = 2
    };

    /** The user area, dpi and scale (truncated) of `display`, named "-". A null
        display reads 1200 x 900 at 96 dpi, scale 1. Message thread. */
    explicit ScreenMetrics(const juce::Displays::Display* display);

    /** A screen given by its values. A dpi of 0 or below reads 96, a scale
        below 1 reads 1, so the derived sizes never divide by zero. */
    ScreenMetrics(int width, int height, int dpi, int scale, const juce::String& name);

    /** The screen's primary display as the framework reports it (null without one). */
    static ScreenMetrics FromMainDisplay();

    /** Stores a new logical size and computes the derived fields again. */
    void SetSize(int width, int height);

    /** Five lines for the About box's technical overlay. */
    juce::String Describe() const;

    int Width = 0;
    int Height = 0;
    int Dpi = 96;
    int Scale = 1;
    juce::String Name;
    int PhysicalWidth = 0;
    int PhysicalHeight = 0;
    float WidthInches = 0.0f;
    float HeightInches = 0.0f;
    float WidthCm = 0.0f;
    float HeightCm = 0.0f;
    float Aspect = 0.0f;
    juce::String AspectName;
    int Layout = kDesktop;

private:
    void Compute();
};
