#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

struct DBusConnection;

/** Hears the computer go to sleep and wake up: logind's PrepareForSleep
    signal on the system bus, taken only from the owner of
    org.freedesktop.login1. Its thread ("Sleep Watcher") waits on the bus; the
    callback runs on the message thread with true before sleep and false after
    wake. Without a system bus it logs one line and does nothing. */
class SleepWatcher : private juce::Thread, private juce::AsyncUpdater
{
  public:
    /** Connects and starts the thread; `onSleep` is called on the message thread. */
    explicit SleepWatcher(std::function<void(bool sleeping)> onSleep);
    /** Stops the thread, closes the connection and drops undelivered signals. */
    ~SleepWatcher() override;

    /** Whether the system bus was reached. */
    bool IsConnected() const noexcept { return connection != nullptr; }

    /** Queues one signal for the message thread (what the bus thread does). Any thread. */
    void Post(bool sleeping);

    /** Whether a signal from `sender` comes from the login manager, whose
        unique bus name is `owner`. */
    static bool IsFromLoginManager(const char* sender, const std::string& owner);

  private:
    void run() override;
    void handleAsyncUpdate() override;
    void Dispatch(struct DBusMessage* message);
    std::string QueryLoginManagerOwner();

    std::function<void(bool)> onSleep;
    DBusConnection* connection = nullptr;
    std::string loginOwner; // bus thread only, after construction
    juce::CriticalSection queueLock;
    std::vector<bool> queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SleepWatcher)
};
