#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

/** What the warning sender needs of the host core. Called with the core
    lock held, on whichever thread holds it. */
class IWarningHost
{
  public:
    virtual uint32_t GetWarningGroupMask() noexcept = 0;
    /** The host's own device, the empty identity while it has none. */
    virtual QVNS::DeviceID GetWarningOwnDevice() noexcept = 0;
    /** The application's name, empty until the application names itself. */
    virtual QVNS::UTF8String GetWarningHostLabel() noexcept = 0;
    /** Whether warnings are broadcast (container head 0x6358) or not (0x6354). */
    virtual bool IsWarningBroadcast() noexcept = 0;
    /** Hands the container to the port's rate-limited delayed queue; false
        when it was refused. The container stays the caller's. */
    virtual bool SendDelayedWarning(QVG::CQVContainerMessage& container) noexcept = 0;

  protected:
    virtual ~IWarningHost() = default;
};

/** Turns the host's health warnings into HM warning messages and sends them
    on the network through the port's delayed queue; every host that hears
    one (this one too) hands it to its application. A member of the core;
    every call with the core lock held. A warning the port refuses is lost
    (false is returned, nothing retried). */
class CWarningSender
{
  public:
    static constexpr uint16_t kLevel = 0x2000;
    static constexpr uint16_t kCodeTrashCan = 0x3000;
    static constexpr uint16_t kCodeTaskCount = 0x3001;
    static constexpr uint16_t kCodeTask = 0x3010;
    static constexpr uint16_t kCodeDelayedMessages = 0x3020;
    static constexpr uint16_t kCodeTooManyDestinations = 0x7100;
    static constexpr uint16_t kCodeTooManyRecordingDestinations = 0x7101;
    static constexpr uint16_t kCodeUnreachableDestination = 0xF102;
    static constexpr uint16_t kCodeUnreachableRecordingDestination = 0xF103;

    /** host outlives the sender. */
    explicit CWarningSender(IWarningHost& host) noexcept : host_(host) {}
    CWarningSender(const CWarningSender&) = delete;
    CWarningSender& operator=(const CWarningSender&) = delete;

    /** Sends one warning: the title becomes "[" label "] " title; a sender
        whose identity is null takes the own device's identity (its endpoint
        number and disabled flag stay). Null title or text read as empty.
        True when the port took it. */
    bool SendWarning(const QVNS::Endpoint& sender, uint16_t code, uint16_t level, const char* title,
                     const char* text) noexcept;

    /** 0x3010: the task got no reply to its request within 60 s. */
    bool WarnTaskNoReply(const char* taskName, uint16_t taskId) noexcept;
    /** 0x3010: the task waits for waitedMs; description appended when not empty. */
    bool WarnTaskRunningLong(const char* taskName, uint16_t taskId, uint32_t waitedMs,
                             const char* description) noexcept;
    /** 0x3001 with the task count. */
    bool WarnTaskCountGrowing(uint32_t count) noexcept;
    /** 0x3000 with the object registry's count. */
    bool WarnTrashCanGrowing(uint32_t count) noexcept;
    /** 0x3020 with the number of delayed messages waiting. */
    bool WarnDelayedMessages(uint32_t count) noexcept;
    /** 0xF102 (0xF103 for a recording destination) from the output's endpoint. */
    bool WarnUnreachableDestination(const QVNS::Endpoint& output, bool recording) noexcept;
    /** 0x7100 (0x7101 for recording destinations), empty text, from the
        endpoint objectId of device. */
    bool WarnTooManyDestinations(bool recording, const QVNS::DeviceID& device, uint16_t objectId) noexcept;

  private:
    bool SendOwn(uint16_t code, const char* title, const QVNS::UTF8String& text) noexcept;

    IWarningHost& host_;
};

} // namespace QVMOXI
