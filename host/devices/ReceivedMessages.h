#pragma once

#include <cstdint>

// Typed application messages out of a received container, as inputs and
// pipes take them: each APP message of number 1 to 6 is built from its body
// with its two marks and gets the container's header options, source and
// (when asked) destination list; the header options go back into a send
// container the same way when a pipe relays a message. With the core lock
// held.

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_APP_Generic;
} // namespace QVG

namespace QVMOXI
{

class CBaseAppMessage;
class IMOXIObjectCore;

/** What the walk over a received container reports. */
class IReceivedMessageSink
{
  public:
    /** Every APP message of the container, built or not (for the statistics). */
    virtual void OnAppMessage(const QVG::CQVMessage_APP_Generic& message) noexcept = 0;
    /** A built message; the walk releases it afterwards (keep a reference to hold it). */
    virtual void OnBuiltMessage(CBaseAppMessage& message) noexcept = 0;

  protected:
    virtual ~IReceivedMessageSink() = default;
};

/** Header flag bits of a received message. */
constexpr uint16_t kHeaderHasValue = 0x0001;
constexpr uint16_t kHeaderHasTime = 0x0002;
constexpr uint16_t kHeaderMarked = 0x8000;

/** Walks the container's messages in order; APP numbers 1 to 6 that build
    are handed over, others and failed builds are skipped. With
    copyDestinations the built messages get the container's destinations. */
void WalkReceivedMessages(IMOXIObjectCore* core, const QVG::CQVContainerMessage& container, bool copyDestinations,
                          IReceivedMessageSink& sink) noexcept;

/** The container's header options and source on one message (flags 0x8000
    for its marker, 1 with its value, 2 with its time). */
void TakeContainerHeader(CBaseAppMessage& message, const QVG::CQVContainerMessage& container) noexcept;

/** The message's header options on a send container whose head is written:
    head flag 0x20 when there are any, the marker for 0x8000, the value with
    1, the time with 2. */
void GiveHeaderOptions(const CBaseAppMessage& message, QVG::CQVContainerMessage& container) noexcept;

} // namespace QVMOXI
