#pragma once

#include "net/types/Span.h"
#include "net/wire/MessageCodes.h"

#include <cstdint>
#include <memory>
#include <new>

// The table that tells the container parser which class reads a received
// message code: rows of {family, number range, marks, factory}.
//
// Each message family keeps its rows next to its classes, in its own .cpp, as
// a constexpr array returned by one function declared below; the parser looks
// through the sources listed in MessageClassTable.cpp. Everything is constant-
// initialised, so no static-initialisation order is involved.
//
// Adding a message class that the parser must know:
//   1. write the class (default constructor, GetSize, GetMinimumLength,
//      WriteTo, ReadFrom; see CQVMessage_Generic.h);
//   2. add one row to its family's array, e.g. in NCMMessages.cpp
//        constexpr MessageClassRow kNCMRows[] = {
//            MessageClass<CQVMessage_NCM_Ping>(kFamilyNCM, 2, 2, MessageMarks::kAny),
//            ...
//        };
//        Span<const MessageClassRow> NCMMessageClasses() noexcept { return kNCMRows; }
//   3. a new family only: declare its function below and list it once in
//      kMessageClassSources in MessageClassTable.cpp;
//   4. add its sample to the round-trip test's family list
//      (tests/net/wire/MessageSamples.h).
// Two rows must never claim the same code; a test walks every family, number
// and mark combination to prove it.

namespace QVG
{

class CQVMessage_Generic;

/** Which combinations of the reply mark (bit 17) and request mark (bit 18) a row accepts. */
enum class MessageMarks : uint8_t
{
    kAny,            ///< whatever the marks hold
    kRequest,        ///< request side of a request/reply pair: request mark set
    kReply,          ///< reply side of a pair: request mark clear, reply mark set
    kReplyMarkSet,   ///< APP: the reply mark set
    kReplyMarkClear, ///< APP: the reply mark clear
};

/** Creates a default-constructed message of one class; none without memory. */
using MessageFactory = std::unique_ptr<CQVMessage_Generic> (*)() noexcept;

/** One row: the class for family, numbers firstNumber to lastNumber and marks. */
struct MessageClassRow
{
    uint8_t family;
    uint8_t firstNumber;
    uint8_t lastNumber;
    MessageMarks marks;
    MessageFactory create;
};

/** The factory of a default-constructed T. */
template <class T>
std::unique_ptr<CQVMessage_Generic> CreateMessage() noexcept
{
    return std::unique_ptr<CQVMessage_Generic>(new (std::nothrow) T());
}

/** A row for class T. */
template <class T>
constexpr MessageClassRow MessageClass(uint8_t family, uint8_t firstNumber, uint8_t lastNumber, MessageMarks marks) noexcept
{
    return MessageClassRow{family, firstNumber, lastNumber, marks, &CreateMessage<T>};
}

/** A family's rows (constant, static storage). */
using MessageClassSource = Span<const MessageClassRow> (*)() noexcept;

/** The framework's own rows: the generic reply that answers LM number 242. */
Span<const MessageClassRow> FrameworkMessageClasses() noexcept;
// One function per family joins here as its file is written, e.g.
//   Span<const MessageClassRow> NCMMessageClasses() noexcept;   // NCMMessages.cpp
/** SM device control: destinations, rename, recording, setup data, signals,
    service, controllers, learn (SMControlMessages.cpp). */
Span<const MessageClassRow> SMControlMessageClasses() noexcept;
/** SM number 1: the device-information request and reply. */
Span<const MessageClassRow> SMDeviceInfoMessageClasses() noexcept; // SMDeviceInfoMessages.cpp

/** SM device search, enumeration, machine queries and declarations (SMSearchMessages.cpp). */
Span<const MessageClassRow> SMSearchMessageClasses() noexcept;

/** NCM: what network managers tell each other (NCMMessages.cpp). */
Span<const MessageClassRow> NCMMessageClasses() noexcept;
/** LM: the host and its network manager, the manager's tray (LMMessages.cpp). */
Span<const MessageClassRow> LMMessageClasses() noexcept;
/** APP, HM and Diag: application messages, health warnings, timing (AppMessages.cpp). */
Span<const MessageClassRow> AppMessageClasses() noexcept;

/** Every source the parser consults, in lookup order. */
Span<const MessageClassSource> MessageClassSources() noexcept;

/** True when row accepts code (family, number in range, marks). */
bool RowAccepts(const MessageClassRow& row, uint32_t code) noexcept;
/** The row whose class reads code, or none for an unknown code. Any thread. */
const MessageClassRow* FindMessageClass(uint32_t code) noexcept;
/** A default-constructed message of the class that reads code; none for an
    unknown code or without memory. Any thread; the caller owns the result. */
std::unique_ptr<CQVMessage_Generic> CreateMessageForCode(uint32_t code) noexcept;

} // namespace QVG
