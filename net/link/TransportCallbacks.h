#pragma once

#include <cstdint>

namespace QVG
{

/** Receives one chunk of bytes read from the stream (at most one read's worth,
    any split of the frames). Called on the transport's reading thread
    ("TransportThread"); the bytes belong to the transport and are valid only
    during the call. */
using TransportReceiveFunction = void (*)(const uint8_t* bytes, uint32_t length, void* receiverContext);

/** Reports a change of the byte connection: true once it is made, false when
    it is gone. Called on the thread that connects or disconnects the
    transport, never while the transport holds a lock the link's senders need. */
using TransportStateFunction = void (*)(bool connected, void* receiverContext);

/** The plain table that joins the message link to the stream transport. The
    transport fills it (the host object keeps it and outlives the link); the
    link keeps a copy.

    Contract for the transport (the link depends on it to stay free of
    deadlocks):
    - send is called from any thread at once, including the reading thread
      itself (answers to the manager and flow-stop frames are sent from inside
      the receive callback). Each call hands one whole frame; the transport
      writes each call's block contiguously (its own lock serialises the
      calls), so frames never interleave on the stream.
    - send never waits for the reading thread. On a failed write it may close
      the socket so that the blocking read ends, but the wait for the reading
      thread to finish belongs to a later disconnect on another thread: a
      disconnect that waited inside send would wait for itself when the
      reading thread sends, or for a reader that is itself blocked in send.
    - The link calls send holding none of its own locks.
    - registerReceiver with null functions unregisters: afterwards the
      transport calls neither function. The link unregisters in its
      destructor, so the transport's own final disconnect cannot reach a
      deleted link. */
struct TransportCallbacks
{
    /** Writes length bytes; sets *sentCount (when not null) to the number
        written and gives true when the whole block went out. Any thread. */
    using SendFunction = bool (*)(const uint8_t* bytes, uint16_t length, uint16_t* sentCount, void* context);
    /** Stores the link's receive and state functions and their context (or
        clears them when both are null); true when stored. */
    using RegisterReceiverFunction = bool (*)(TransportReceiveFunction receive, TransportStateFunction state,
                                              void* receiverContext, void* context);

    SendFunction send = nullptr;
    uint32_t reserved = 0;
    RegisterReceiverFunction registerReceiver = nullptr;
    /** The transport's own object, handed back in every call. */
    void* context = nullptr;
};

} // namespace QVG
