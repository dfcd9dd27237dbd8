/*
 * Runs the program from splash to shutdown. Start-up has two steps: initialise prepares settings,
 * fonts, splash and watchers, then a timer starts the network and builds the main component and
 * its window. Quit requests from the window, the termination flag or elsewhere meet in
 * systemRequestedQuit. Sleep and wake stop and start the host and change the renderer. The window
 * goes in shutdown, the main component it borrows only in the destructor.
 */
#include "app/shell/MorvikonRemoteApplication.h"

#include "app/resources/BinaryData.h"
#include "app/shell/AppInfo.h"
#include "app/widgets/DisplayLayout.h"

std::atomic<bool> MorvikonRemoteApplication::terminationRequested{false};

namespace
{

/** Discovery only on this computer: the manager at 127.0.0.1 (network byte order), any type. */
void UseLoopbackSearch(Morvik& model)
{
    // On a little-endian machine 0x7F000001 becomes 0x0100007F, whose bytes lie in memory as 7F 00
    // 00 01.
    const uint32_t loopback = juce::ByteOrder::swapIfLittleEndian(uint32_t{0x7F000001});
    model.SetSearchOptions(1, loopback, 0xFFFFFFFFu);
}

} // namespace

void MorvikonRemoteApplication::TerminationPoll::timerCallback()
{
    // exchange reads and clears the flag in one step, so a request leads to one quit and one
    // arriving meanwhile is kept for the next poll.
    if (terminationRequested.exchange(false))
        owner.systemRequestedQuit();
}

MorvikonRemoteApplication::MorvikonRemoteApplication(const ProgramOptions& programOptions)
    : options(programOptions)
{
}

MorvikonRemoteApplication::~MorvikonRemoteApplication()
{
    profiles.clear();
    // MainComponent holds a reference to the model, so it is released here, ahead of the automatic
    // destruction of the members.
    mainComponent.reset();
}

const juce::String MorvikonRemoteApplication::getApplicationName()
{
    return AppInfo::kName;
}

const juce::String MorvikonRemoteApplication::getApplicationVersion()
{
    return AppInfo::kVersion;
}

void MorvikonRemoteApplication::RequestTermination() noexcept
{
    // Only the flag is set here; the quit itself follows on the message thread at the next poll.
    terminationRequested = true;
}

void MorvikonRemoteApplication::CreateProperties()
{
    juce::PropertiesFile::Options o;
    o.applicationName = AppInfo::kName;
    o.filenameSuffix = "settings";
    o.folderName = {};
    o.osxLibrarySubFolder = "Preferences";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // A change waits three seconds before it is written, so a burst of changes costs one write.
    // Releasing the properties in shutdown saves what is still pending.
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    properties = std::make_unique<juce::ApplicationProperties>();
    properties->setStorageParameters(o);
}

void MorvikonRemoteApplication::UseEmbeddedFontIfNoSystemFonts()
{
    if (!juce::Font::findAllTypefaceNames().isEmpty())
        return;
    lookAndFeel.setDefaultSansSerifTypefaceName(DisplayLayout::getInstance()->RegularFont.getTypefaceName());
    LogTimestamped("No system fonts found: the embedded Open Sans is the default sans-serif face");
}

juce::Image MorvikonRemoteApplication::BuildSplashImage() const
{
    const auto picture = juce::ImageCache::getFromMemory(BinaryData::splashscreen_jpg, BinaryData::splashscreen_jpgSize);
    const int pw = picture.getWidth();
    const int ph = picture.getHeight();
    // A picture of 500 x 100 gives an image of 600 x 300: the picture sits at (50, 50) and the
    // text is centred in the band from y = 150 to 250.
    juce::Image image(juce::Image::ARGB, static_cast<int>(1.2 * pw), 3 * ph, true, juce::NativeImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xFFFFFFFF));
    g.drawImageAt(picture, (image.getWidth() - pw) / 2, ph / 2);
    g.setColour(juce::Colour(0xFF000000));
    g.setFont(DisplayLayout::getInstance()->RegularFont.withHeight(0.5f * static_cast<float>(ph)));
    g.drawText("Loading...", 0, ph / 2 + ph, image.getWidth(), ph, juce::Justification::centred, true);
    return image;
}

void MorvikonRemoteApplication::initialise(const juce::String&)
{
    CreateProperties();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    DisplayLayout::getInstance()->SetMetrics(ScreenMetrics::FromMainDisplay());
    UseEmbeddedFontIfNoSystemFonts();
    juce::Desktop::getInstance().setOrientationsEnabled(juce::Desktop::rotatedClockwise
                                                        | juce::Desktop::rotatedAntiClockwise);
    profileNumber = 1;
    profiles.add(ScreenMetrics(1200, 900, 96, 1, "Desktop"));
    splashCreated = juce::Time::getCurrentTime();
    splash = new juce::SplashScreen(AppInfo::kName, BuildSplashImage(), false);
    terminationPoll = std::make_unique<TerminationPoll>(*this);
    sleepWatcher = std::make_unique<SleepWatcher>([this](bool sleeping) {
        if (sleeping)
            suspended();
        else
            resumed();
    });
    // Returning first lets the message loop run and show the splash before the main component is
    // built.
    startTimer(kStartDelayMilliseconds);
}

void MorvikonRemoteApplication::timerCallback()
{
    stopTimer();
    if (options.loopbackOnly)
        UseLoopbackSearch(model);
    model.StartNetwork();
    mainComponent = std::make_unique<MainComponent>(model);
    const bool openGL = !options.softwareRenderer && MainWindow::DisplayHasGLX();
    if (!options.softwareRenderer && !openGL)
        LogTimestamped("The display has no GLX: drawing with the software renderer");
    mainWindow = std::make_unique<MainWindow>(*mainComponent, openGL);
    // Looks the window up at each call, since shutdown deletes it while the About box still
    // exists.
    mainComponent->GetAboutBox().engines = [this] {
        AboutBox::Engines e;
        if (mainWindow != nullptr)
        {
            e.names = mainWindow->GetRenderingEngines();
            e.current = mainWindow->GetCurrentEngine();
        }
        return e;
    };
    ApplyScreenProfile(1);
    if (auto* s = splash.getComponent())
    {
        // The framework counts the delay from the splash's construction, on the wall clock.
        startTickTime = juce::Time::getCurrentTime();
        // If 800 ms have passed since the splash was made, adding them to the delay leaves it the
        // full kSplashMilliseconds from now.
        const auto since = startTickTime - splashCreated;
        s->deleteAfterDelay(juce::RelativeTime::milliseconds(kSplashMilliseconds) + since, false);
    }
    leavingSplash = splash;
    splash = nullptr;
    LogTimestamped("Main window open");
}

void MorvikonRemoteApplication::ApplyScreenProfile(int number)
{
    profileNumber = number;
    // Profile numbers start at 1, so number 1 is entry 0; the number must lie within the list.
    const ScreenMetrics& profile = profiles.getReference(number - 1);
    DisplayLayout::getInstance()->SetMetrics(profile);
    if (mainWindow == nullptr)
        return;
    mainWindow->setResizable(true, false);
    mainWindow->setName(getApplicationName() + " " + getApplicationVersion());
    mainWindow->setSize(profile.Width, profile.Height);
    int x = 0;
    // Uses the width just set. On a work area 1920 wide starting at 0, a 1200 wide window gets x =
    // 360; on one 1000 wide, -100 is raised to 0.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        x = juce::jmax(0, display->userArea.getX() + display->userArea.getWidth() / 2 - mainWindow->getWidth() / 2);
    mainWindow->setTopLeftPosition(x, 30);
    if (auto* content = mainWindow->getContentComponent())
        content->resized();
}

// The order matters. Stopping the timer keeps a pending start from building the window, and the
// watcher and poll go before what their callbacks use. The default look and feel is cleared
// because the object it points to belongs to this application and dies with it.
void MorvikonRemoteApplication::shutdown()
{
    stopTimer();
    // A quit within the splash's two seconds would leave it behind the loop.
    delete leavingSplash.getComponent();
    delete splash.getComponent();
    sleepWatcher.reset();
    terminationPoll.reset();
    model.StopNetwork();
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    properties.reset();
}

void MorvikonRemoteApplication::systemRequestedQuit()
{
    quitRequested = true;
    if (onQuit)
        onQuit();
    else
        quit();
}

// The watcher runs from initialise on, so sleep can come before there is a window; then only the
// host is stopped.
void MorvikonRemoteApplication::suspended()
{
    model.StopHost();
    if (mainWindow != nullptr)
        mainWindow->UseSoftwareRenderer();
}

void MorvikonRemoteApplication::resumed()
{
    model.StartHost();
    if (mainWindow != nullptr)
        mainWindow->UseOpenGLRenderer();
}
