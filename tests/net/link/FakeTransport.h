#pragma once

#include "net/link/LinkFrame.h"
#include "net/link/TransportCallbacks.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace QVGTest
{

using namespace QVG;

/** One frame the link sent, as the manager's side parses it. */
struct SentFrame
{
    uint16_t type = 0;
    std::vector<uint8_t> payload;
    std::thread::id thread;
};

/** A stream transport without sockets: the TransportCallbacks table it hands
    out records every block sent (checking that each one is exactly one whole
    frame) and lets the test play the reading thread by feeding bytes to the
    registered receiver. Thread-safe. */
class CFakeTransport
{
  public:
    /** Decides a send's result; called on the sending thread, no lock held. */
    using SendHook = std::function<bool(const SentFrame& frame)>;

    CFakeTransport();
    CFakeTransport(const CFakeTransport&) = delete;
    CFakeTransport& operator=(const CFakeTransport&) = delete;

    const TransportCallbacks* GetCallbacks() const { return &callbacks_; }

    /** Hands bytes to the registered receive function, as the reading thread
        does; false when nothing is registered. */
    bool Feed(const std::vector<uint8_t>& bytes);
    bool Feed(const uint8_t* bytes, uint32_t length);
    /** Calls the registered state function. */
    bool ReportState(bool connected);

    /** Every send gives this result (default true) unless a hook is set. */
    void SetSendResult(bool ok);
    void SetSendHook(SendHook hook);
    /** Sets whether registerReceiver succeeds (default true). */
    void SetRegisterResult(bool ok);

    bool IsRegistered() const;
    /** The frames sent so far (each block must be one whole valid frame; a
        block that is not counts in GetMalformedCount). */
    std::vector<SentFrame> GetFrames() const;
    std::vector<SentFrame> TakeFrames();
    std::vector<uint16_t> GetTypes() const;
    size_t GetFrameCount() const;
    size_t GetMalformedCount() const;
    /** The raw blocks sent, in order. */
    std::vector<std::vector<uint8_t>> GetBlocks() const;

  private:
    static bool Send(const uint8_t* bytes, uint16_t length, uint16_t* sentCount, void* context);
    static bool Register(TransportReceiveFunction receive, TransportStateFunction state,
                         void* receiverContext, void* context);

    TransportCallbacks callbacks_;
    mutable std::mutex mutex_;
    TransportReceiveFunction receive_ = nullptr;
    TransportStateFunction state_ = nullptr;
    void* receiverContext_ = nullptr;
    bool sendResult_ = true;
    bool registerResult_ = true;
    SendHook hook_;
    std::vector<SentFrame> frames_;
    std::vector<std::vector<uint8_t>> blocks_;
    size_t malformed_ = 0;
};

/** A frame as the manager would send it. */
std::vector<uint8_t> MakeFrame(uint16_t type, const std::vector<uint8_t>& payload = {});
/** Several frames back to back. */
std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts);

} // namespace QVGTest
