#pragma once

#include "net/types/Span.h"
#include "net/wire/CQVMessage_Generic.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

// The samples that the table-driven round-trip test runs over: one row per
// message class (and per code, where a class serves several numbers).
//
// Adding a class's sample is one row in its family's array, e.g. in
// NCMMessageSamples.cpp:
//     const MessageSample kNCMSamples[] = {
//         {"NCM_Ping", 0x10001002, 20, [] { return Sample(MakePing()); }},
//     };
//     QVG::Span<const MessageSample> NCMMessageSamples() { return kNCMSamples; }
// A new family also declares its function below and lists it once in
// AllMessageSamples (MessageSamples.cpp). Fill every field with a distinct
// non-zero value, so that a field written in the wrong place shows.

namespace QVGTest
{

using SampleMaker = std::unique_ptr<QVG::CQVMessage_Generic> (*)();

struct MessageSample
{
    const char* name;       ///< the test's name: letters, digits and underscores only
    uint32_t code;          ///< the class's code as the message tables give it
    uint16_t minimumLength; ///< the "minimum to parse" column
    SampleMaker make;       ///< a filled message
    /// Set for a message with an optional tail: a truncation at or above the
    /// minimum may then parse. Otherwise every truncation must fail.
    bool truncationMayParse = false;
};

/** Names a sample in test output (GoogleTest would print its bytes). */
inline void PrintTo(const MessageSample& sample, std::ostream* out)
{
    *out << sample.name;
}

/** A maker's result as the generic message. */
template <class T>
std::unique_ptr<QVG::CQVMessage_Generic> Sample(std::unique_ptr<T> message)
{
    return std::unique_ptr<QVG::CQVMessage_Generic>(message.release());
}

/** Samples of the framework's own classes. */
QVG::Span<const MessageSample> FrameworkMessageSamples();
// One function per family joins here, e.g.
//   QVG::Span<const MessageSample> NCMMessageSamples();   // NCMMessageSamples.cpp
/** Samples of the SM device control messages. */
QVG::Span<const MessageSample> SMControlMessageSamples();   // SMControlMessageSamples.cpp
/** Samples of the SM device-information request and reply kinds. */
QVG::Span<const MessageSample> SMDeviceInfoMessageSamples(); // SMDeviceInfoMessageSamples.cpp
/** Samples of the SM search, enumeration, machine-query and declaration messages. */
QVG::Span<const MessageSample> SMSearchMessageSamples(); // SMSearchMessageSamples.cpp

/** Samples of the NCM messages, read from byte fixtures. */
QVG::Span<const MessageSample> NCMMessageSamples(); // NCMMessagesTest.cpp
/** Samples of the LM messages, the tray's read from byte fixtures. */
QVG::Span<const MessageSample> LMMessageSamples(); // LMMessagesTest.cpp
/** Samples of the APP, HM and Diag messages. */
QVG::Span<const MessageSample> AppMessageSamples(); // AppMessagesTest.cpp

/** Every family's samples. */
std::vector<MessageSample> AllMessageSamples();

} // namespace QVGTest
