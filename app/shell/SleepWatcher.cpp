/*
 * Listens on a private system-bus connection in its own thread and hands sleep and wake to the
 * message thread. The constructor connects, subscribes and looks up the login manager's bus name
 * before the thread starts. The thread then pops messages, Dispatch filters them and reads the
 * flag, and Post queues it for handleAsyncUpdate, which calls the callback. The two threads share
 * the queue under queueLock.
 */
#include "app/shell/SleepWatcher.h"

#include "app/model/NSLogger.h"

#include <dbus/dbus.h>

namespace
{

constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kMatchRule = "type='signal',sender='org.freedesktop.login1',"
                                   "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";
constexpr int kWaitMilliseconds = 200;

} // namespace

SleepWatcher::SleepWatcher(std::function<void(bool sleeping)> callback)
    : juce::Thread("Sleep Watcher"), onSleep(std::move(callback))
{
    DBusError error;
    dbus_error_init(&error);
    connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (connection == nullptr)
    {
        LogTimestamped(juce::String("No system bus, sleep and wake are not followed: ")
                       + (error.message != nullptr ? error.message : "unknown error"));
        dbus_error_free(&error);
        return;
    }
    // A bus connection ends the whole process on disconnect by default; with this off, losing the
    // bus only ends the loop in run.
    dbus_connection_set_exit_on_disconnect(connection, false);
    dbus_bus_add_match(connection, kMatchRule, &error);
    if (dbus_error_is_set(&error))
    {
        LogTimestamped(juce::String("Sleep and wake are not followed: ") + error.message);
        dbus_error_free(&error);
    }
    loginOwner = QueryLoginManagerOwner();
    startThread();
}

SleepWatcher::~SleepWatcher()
{
    // The thread must be gone before its connection is closed. It may be in a 200 ms wait or a
    // 1000 ms owner query; 1400 ms covers one of each.
    stopThread(2 * kWaitMilliseconds + 1000);
    cancelPendingUpdate();
    if (connection != nullptr)
    {
        // A private connection must be closed before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
}

bool SleepWatcher::IsFromLoginManager(const char* sender, const std::string& owner)
{
    return sender != nullptr && !owner.empty() && owner == sender;
}

std::string SleepWatcher::QueryLoginManagerOwner()
{
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetNameOwner");
    if (call == nullptr)
        return {};
    const char* name = kLoginName;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 1000, &error);
    dbus_message_unref(call);
    std::string owner;
    const char* text = nullptr;
    // text points into the reply, so it is copied before the reply is released.
    if (reply != nullptr && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        owner = text;
    if (dbus_error_is_set(&error))
        dbus_error_free(&error);
    if (reply != nullptr)
        dbus_message_unref(reply);
    return owner;
}

void SleepWatcher::run()
{
    while (!threadShouldExit() && dbus_connection_read_write(connection, kWaitMilliseconds))
    {
        while (DBusMessage* message = dbus_connection_pop_message(connection))
        {
            Dispatch(message);
            dbus_message_unref(message);
        }
    }
}

void SleepWatcher::Dispatch(DBusMessage* message)
{
    if (!dbus_message_is_signal(message, kManagerInterface, "PrepareForSleep"))
        return;
    const char* sender = dbus_message_get_sender(message);
    if (!IsFromLoginManager(sender, loginOwner))
    {
        loginOwner = QueryLoginManagerOwner(); // the manager may have restarted
        if (!IsFromLoginManager(sender, loginOwner))
            return;
    }
    // libdbus writes a four-byte dbus_bool_t here; a C++ bool would be too small.
    dbus_bool_t sleeping = false;
    DBusError error;
    dbus_error_init(&error);
    if (dbus_message_get_args(message, &error, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID))
        Post(sleeping != 0);
    if (dbus_error_is_set(&error))
        dbus_error_free(&error);
}

void SleepWatcher::Post(bool sleeping)
{
    {
        const juce::ScopedLock lock(queueLock);
        queue.push_back(sleeping);
    }
    // Several triggers can merge into one callback, so the queue carries the signals: true then
    // false still arrive as two calls, in order.
    triggerAsyncUpdate();
}

void SleepWatcher::handleAsyncUpdate()
{
    std::vector<bool> signals;
    {
        const juce::ScopedLock lock(queueLock);
        // Swapping empties the queue under the lock and lets the callbacks run without it, so the
        // bus thread can post meanwhile.
        signals.swap(queue);
    }
    for (bool sleeping : signals)
        if (onSleep)
            onSleep(sleeping);
}
