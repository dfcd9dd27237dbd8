/*
 * Frames the main component in a window and switches how it is drawn. The engine list ends with
 * OpenGL, which is attached to the window as a context, while the entries before it are set on the
 * window's peer. SetRenderingEngine makes the switch; the two Use methods choose its index and set
 * the screen saver to match. The main component is borrowed throughout, so tearing down the window
 * only takes it out.
 */
#include "app/shell/MainWindow.h"

#include "app/model/NSLogger.h"
#include "app/shell/AppInfo.h"

#include <X11/Xlib.h>

IntermediateMainComponent::IntermediateMainComponent(juce::Component& mainComponent) : child(&mainComponent)
{
    addAndMakeVisible(mainComponent);
}

IntermediateMainComponent::~IntermediateMainComponent()
{
    // The pointer reads null once the main component is gone, so there is nothing to remove then.
    if (child != nullptr)
        removeChildComponent(child.getComponent());
}

void IntermediateMainComponent::paint(juce::Graphics& g)
{
    if (!painted)
    {
        painted = true;
        LogTimestamped("First frame painted");
    }
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF000000), 0.0f, 0.0f, juce::Colour(0xFF555555), w, h, true));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 16.0f);
    g.setColour(juce::Colour(0xFF808080));
    // A stroke 6 pixels wide, centred 3 pixels in, covers the outer 6 pixels along each side.
    g.drawRoundedRectangle(3.0f, 3.0f, w - 6.0f, h - 6.0f, 16.0f, 6.0f);
    if (const auto* shown = child.getComponent())
    {
        g.setColour(juce::Colours::black);
        g.drawRect(shown->getBounds().expanded(1), 1);
    }
}

void IntermediateMainComponent::resized()
{
    if (auto* shown = child.getComponent())
        shown->setBounds(getLocalBounds());
}

MainWindow::MainWindow(juce::Component& mainComponent, bool allowOpenGL)
    : juce::DocumentWindow(AppInfo::kName, juce::Colour(0xFFFFFFFF), juce::DocumentWindow::allButtons, true),
      openGLAllowed(allowOpenGL)
{
    setUsingNativeTitleBar(true);
    setResizeLimits(700, 600, 10000, 10000);
    setResizable(true, false);
    setContentOwned(new IntermediateMainComponent(mainComponent), false);
    if (auto* peer = getPeer())
        engines = peer->getAvailableRenderingEngines();
    if (engines.isEmpty())
        engines.add("Software Renderer");
    // Taken before the name is added: with one engine from the peer, OpenGL gets index 1.
    openGLEngineIndex = engines.size();
    engines.add(kOpenGLEngineName);
    UseOpenGLRenderer();
    setVisible(true);
    juce::Desktop::setScreenSaverEnabled(false);
}

MainWindow::~MainWindow()
{
    juce::Desktop::setScreenSaverEnabled(true);
    // The OpenGL thread draws the component tree, so it must stop before the content is deleted.
    openGL.detach();
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    if (onCloseRequest)
        onCloseRequest();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::SetRenderingEngine(int index)
{
    index = juce::jmax(0, index);
    // currentEngine starts at -1, so the constructor's first switch passes this test whatever the
    // index.
    if (index == currentEngine)
        return;
    currentEngine = index;
    if (index == openGLEngineIndex)
    {
        openGL.setContinuousRepainting(false);
        openGL.attachTo(*getTopLevelComponent());
        return;
    }
    openGL.detach();
    if (auto* peer = getPeer())
        peer->setCurrentRenderingEngine(index);
}

void MainWindow::UseSoftwareRenderer()
{
    SetRenderingEngine(0);
    juce::Desktop::setScreenSaverEnabled(true);
}

void MainWindow::UseOpenGLRenderer()
{
    SetRenderingEngine(openGLAllowed ? openGLEngineIndex : 0);
    juce::Desktop::setScreenSaverEnabled(false);
}

bool MainWindow::DisplayHasGLX()
{
    // Opens a connection of its own, so the test works before there is a window.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int opcode = 0, event = 0, error = 0;
    const bool found = XQueryExtension(display, "GLX", &opcode, &event, &error) != 0;
    XCloseDisplay(display);
    return found;
}
