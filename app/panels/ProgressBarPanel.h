#pragma once

#include "app/model/Morvik.h"
#include "app/panels/TimeBubble.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/PushButton.h"

#include <array>

class ProgressBarPanel;
class ViewHost;

/** The loop modes of the progress bar, shown on a loop button it does not
    own: 0 off, 1 setting the loop start, 2 setting the loop end, 3 adjusting
    both handles, 4 looping on the recorder. Entering 4 from 3 sends the loop
    range, leaving 4 for 0 sends (0, 0). Message thread only. */
class LoopModeManager : public PushButton::Listener
{
  public:
    /** `bar`, `loopButton` and `model` (none owned) outlive the manager. */
    LoopModeManager(ProgressBarPanel& bar, PushButton& loopButton, Morvik& model);
    ~LoopModeManager() override;

    /** Sets mode n (modulo 5), its icon, the loop points it starts from and
        sends what entering or leaving the loop asks. */
    void SetMode(int n);
    /** The loop button: next mode; in 1 and 2 the new point becomes the
        pending locate while there is one. */
    void OnPushButton_Clicked(PushButton* button) override;
    /** A position report (caller holds the model's lock). */
    void OnPositionChanged(const MorvikState& state);
    /** A drag chose `seconds`: the point being set follows it. */
    void OnDragTime(int seconds);

    int GetMode() const { return mode; }
    int GetLoopStart() const { return loopStart; }
    int GetLoopEnd() const { return loopEnd; }

  private:
    friend class ProgressBarPanel;

    void ShowIcon();

    ProgressBarPanel& owner;
    PushButton& loopButton;
    Morvik& model;
    int mode = 0;
    std::array<LoopModeIcon, 5> icons;
    int loopStart = 0;
    int loopEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopModeManager)
};

/** The position bar above the transport keys: the song's elapsed part,
    markers, loop region, playing position and pending locate point, the two
    times and the song name below it, and the record time while recording.
    Dragging chooses a position: while stopped it becomes the pending locate
    point the next transport key sends, while playing the release locates. A
    time bubble (placed in the bar's parent) shows the time under the finger.
    Message thread only. */
class ProgressBarPanel : public juce::Component,
                         public Morvik::StatusListener,
                         public juce::Timer,
                         public TimeBubble::Anchor
{
  public:
    /** A locate's target holds back far position reports this long at most. */
    static constexpr int kSeekTargetMilliseconds = 5000;
    /** Reports this many seconds from the target count as far. */
    static constexpr int kSeekTolerance = 2;
    static constexpr int kBlinkMilliseconds = 500;

    /** Registers with the model; `host` and `loopButton` (not owned) outlive
        the bar. */
    ProgressBarPanel(ViewHost& host, PushButton& loopButton);
    ~ProgressBarPanel() override;

    /** No recorder reachable: loop mode off, every text empty. */
    void Clear();

    /** The loop modes (they drive the loop button). */
    LoopModeManager& GetLoopModes() { return loopModes; }
    /** The time bubble (a child of the bar's parent). */
    TimeBubble& GetBubble() { return bubble; }

    // The bar's state, for the main component and tests.
    int GetDragTarget() const { return dragTarget; }
    int GetPendingLocate() const { return pendingLocate; }
    int GetSeekTarget() const { return seekTarget; }
    int GetPosition() const { return position; }
    int GetLength() const { return length; }
    int GetPositionPixel() const { return positionPixel; }
    int GetLocatePixel() const { return locatePixel; }
    int GetLoopStartPixel() const { return loopStartPixel; }
    int GetLoopEndPixel() const { return loopEndPixel; }
    float GetBarX() const { return barX; }
    float GetBarWidth() const { return barWidth; }
    float GetBarTop() const { return barTop; }
    bool GetBlinkPhase() const { return blinkPhase; }
    const juce::String& GetRecordTimeText() const { return recordTimeText; }
    /** x of `seconds` on the bar. */
    int TimeToPixel(float seconds) const;

    // TimeBubble::Anchor
    juce::Component& GetAnchorComponent() override { return *this; }
    bool IsPressHeld() const override { return pressHeld; }

    /** Sizes of the bar, the knobs and the texts; then the status again. */
    void resized() override;
    /** Adds the bubble to the new parent, hidden. */
    void parentHierarchyChanged() override;
    /** Losing the enablement ends a gesture. */
    void enablementChanged() override;
    void paint(juce::Graphics&) override {}
    /** Everything is drawn over the (absent) children. */
    void paintOverChildren(juce::Graphics& g) override;
    void OnStatusChanged() override;
    void OnPositionChanged() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    /** The blink timer: inverts the blink phase. */
    void timerCallback() override;

  private:
    friend class LoopModeManager;

    bool GesturesAllowed();
    void EndGesture();
    void ClearPendingLocate();
    void UpdatePositionPixels();
    bool UpdateLoopLabels();
    void SetDragTime(int seconds);
    void SetPositionSeconds(int seconds);
    void SetPendingLocate(float seconds);
    void UpdateBlinkTimer();
    void PlaceBubble(const juce::String& text, int x);
    int DragTime(const juce::MouseEvent& e) const;
    int TextHeight() const;

    void PaintBar(juce::Graphics& g);
    void PaintElapsed(juce::Graphics& g, juce::Colour colour);
    void PaintMarkers(juce::Graphics& g);
    void PaintKnobs(juce::Graphics& g, bool disabled);
    void PaintHandles(juce::Graphics& g, bool disabled);
    void PaintTexts(juce::Graphics& g);

    ViewHost& host;
    Morvik& model;
    float leftInset = 0.0f;
    float barTop = 0.0f;
    float innerWidth = 0.0f;
    float barThickness = 0.0f;
    float barX = 0.0f, barWidth = 0.0f;
    float pressedKnobRadius = 0.0f;
    float dotRadius = 0.0f;
    float knobRadius = 0.0f;
    int positionPixel = 0;
    int position = 0;
    int locatePixel = -1;
    int pendingLocate = -1;
    int seekTarget = 0;
    juce::uint32 seekDeadline = 0;
    int loopStartPixel = -1, loopEndPixel = -1;
    juce::String loopStartText, loopEndText;
    float pressTime = 0.0f;
    int length = 0;
    juce::Font timeFont;
    int timeWidth = 0;
    juce::String elapsedText, remainingText;
    int titleWidth = 0;
    juce::Font titleFont;
    juce::String songName;
    juce::String recordTimeText;
    TimeBubble bubble;
    int dragTarget = 0;
    bool loopEditing = false;
    bool locateMarker = false;
    bool blinkPhase = true;
    bool pressHeld = false;
    LoopModeManager loopModes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProgressBarPanel)
};
