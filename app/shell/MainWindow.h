#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>

/** The window's owned content: paints a rounded frame and holds the main
    component (not owned) over it at full size. Message thread. */
class IntermediateMainComponent : public juce::Component
{
  public:
    /** Shows `child` (not owned; it outlives this component or is removed first). */
    explicit IntermediateMainComponent(juce::Component& child);
    ~IntermediateMainComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    juce::Component::SafePointer<juce::Component> child;
    bool painted = false; // the first frame is logged (start-up timing)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IntermediateMainComponent)
};

/** The program's only top-level window: the main component inside a framed
    content component, size limits 700 x 600 to 10000 x 10000, rendering
    through OpenGL where the display allows it, the screen saver off while it
    exists (except while suspended); its close button asks the application to
    quit. Message thread; with OpenGL in force the framework renders on its
    OpenGL thread. */
class MainWindow : public juce::DocumentWindow
{
  public:
    static constexpr const char* kOpenGLEngineName = "OpenGL Renderer";

    /** Opens the window around `mainComponent` (not owned; the application
        deletes it after the window). With `openGLAllowed` false (software
        rendering asked for, or a display without GLX) OpenGL is never
        attached: every switch to it takes engine 0. */
    MainWindow(juce::Component& mainComponent, bool openGLAllowed);
    /** Allows the screen saver again, detaches OpenGL, removes the main component. */
    ~MainWindow() override;

    /** Asks the application to quit (or `onCloseRequest` when set). */
    void closeButtonPressed() override;
    /** Replaces what the close button does (tests). */
    std::function<void()> onCloseRequest;

    /** The peer's engines followed by "OpenGL Renderer". */
    const juce::StringArray& GetRenderingEngines() const noexcept { return engines; }
    int GetCurrentEngine() const noexcept { return currentEngine; }
    int GetOpenGLEngineIndex() const noexcept { return openGLEngineIndex; }
    bool IsOpenGLAttached() const { return openGL.isAttached(); }

    /** Switches to engine `index` (below 0 counts as 0); nothing when it is
        the current one. */
    void SetRenderingEngine(int index);
    /** Suspended: engine 0, screen saver allowed. */
    void UseSoftwareRenderer();
    /** Resumed and at construction: OpenGL (engine 0 where not allowed),
        screen saver prevented. */
    void UseOpenGLRenderer();

    /** Whether the X display has the GLX extension (OpenGL would crash the
        framework without it). */
    static bool DisplayHasGLX();

  private:
    juce::OpenGLContext openGL;
    int currentEngine = -1;
    int openGLEngineIndex = 0;
    const bool openGLAllowed;
    juce::StringArray engines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
