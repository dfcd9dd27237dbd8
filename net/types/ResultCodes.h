#pragma once

#include <cstdint>

namespace QVNS
{

/** The host stack's 16-bit result codes. Compare with these names, never with
    bare numbers: "done" (0) and "sent" (1) are different results. */
using Result = uint16_t;

// Container building (and the general host results they share).
constexpr Result kResultDone = 0;
constexpr Result kResultSent = 1;            // remote-device operations that send
constexpr Result kResultNotSent = 0;         // remote-device operations that send
constexpr Result kResultHeaderNotSet = 2;
constexpr Result kResultNotAllowed = 5;
constexpr Result kResultOutOfMemory = 8;
constexpr Result kResultFull = 255;

// Socket send and receive (QVG::CPosixUDPSocket, QVG::ITCPIPSocket).
constexpr Result kResultSocketDone = 0;      // sent whole; received data, or nothing was waiting
constexpr Result kResultSocketNoSocket = 1;  // UDP: no socket has been opened
constexpr Result kResultSocketError = 2;     // failed, closed by the peer or closed locally

// Message link (QVG::IMessageLinkMOXI, QVG::CQVXMessageLinkMOXI).
constexpr Result kResultLinkDone = 0;
constexpr Result kResultLinkSetupFailed = 0x101;
constexpr Result kResultLinkNotOpen = 0x301;          // not set up
constexpr Result kResultLinkQueueEmpty = 0x302;       // nothing received
constexpr Result kResultLinkNotConnected = 0x303;     // send: not open or not connected
constexpr Result kResultLinkSendFailed = 0x304;       // the frame could not be sent
constexpr Result kResultLinkConnectFailed = 0x305;    // not open, or not connected after the wait

// Application messages and their addressing (host/messages).
constexpr Result kResultBeyondCapacity = 11;      // a data block would pass its capacity
constexpr Result kResultDoneUnconfirmed = 13;     // added, but a destination is unconfirmed
constexpr Result kResultNoDestination = 21;       // no destination to address
constexpr Result kResultListFull = 23;            // list or container full

// Flow control's answer to an outgoing application message.
constexpr Result kFlowStopped = 0;                // outgoing flow stopped: not appended
constexpr Result kFlowRefused = 1;                // the container refused the message
constexpr Result kFlowWithinWindow = 128;         // appended, every destination within its window
constexpr Result kFlowOverWindow = 129;           // appended, a destination is now over its window

// Outputs of local devices (host/devices): their destinations and sending.
constexpr Result kResultPortFailed = 1;           // the port refused the container
constexpr Result kResultNotFound = 2;             // no such destination
constexpr Result kResultWrongType = 7;            // the output's type does not allow it
constexpr Result kResultNotSignalCode = 20;       // a signal code without bit 0x1000
constexpr Result kResultTooManyRecording = 24;    // the recording destinations do not fit
constexpr Result kResultOutOfRange = 29;          // a clock sync position past 24 x rate
constexpr Result kResultNotReady = 30;            // outside the flow window, stopped or held
constexpr Result kResultLearning = 31;            // a controller of this host is learning
constexpr Result kResultTransferToMany = 36;      // a data transfer to more than one destination
constexpr Result kResultNullEndpoint = 38;        // the null endpoint
// Controllers of local devices.
constexpr Result kResultWrongKind = 17;           // a send of another kind than the assigned target's
constexpr Result kResultNoMessage = 22;           // the message could not be made

} // namespace QVNS
