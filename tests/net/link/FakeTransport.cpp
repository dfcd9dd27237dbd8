/*
 * Stands in for the stream transport by filling a callback table with static functions that find
 * their object through the context pointer. Blocks sent by the link are parsed and recorded, while
 * Feed and ReportState pass data and state the other way, to the registered receiver. One mutex
 * guards the records, the registration and the configured results, and it is released before a
 * hook or receiver is called.
 */
#include "tests/net/link/FakeTransport.h"

namespace QVGTest
{

CFakeTransport::CFakeTransport()
{
    callbacks_.send = &CFakeTransport::Send;
    callbacks_.registerReceiver = &CFakeTransport::Register;
    callbacks_.context = this;
}

// Records one block and decides the send's result. A malformed block is only counted and doesn't
// make the send fail, so a test has to look at GetMalformedCount itself.
bool CFakeTransport::Send(const uint8_t* bytes, uint16_t length, uint16_t* sentCount, void* context)
{
    auto* self = static_cast<CFakeTransport*>(context);
    // Zeroed first, so a failed send reports no bytes sent.
    if (sentCount != nullptr)
        *sentCount = 0;
    // Each block must be exactly one frame: parse it on its own.
    CLinkFrameParser parser;
    SentFrame frame;
    frame.thread = std::this_thread::get_id();
    size_t frames = 0;
    parser.Feed(bytes, length,
                [&](const LinkFrameView& view)
                {
                    ++frames;
                    frame.type = view.type;
                    frame.payload.assign(view.payload, view.payload + view.length);
                });
    // Two frames in one block fail the first condition; one frame followed by part of another
    // fails the second, since the parser still buffers the rest.
    const bool whole = frames == 1 && parser.GetBufferedCount() == 0;
    SendHook hook;
    bool result = true;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->blocks_.emplace_back(bytes, bytes + length);
        if (whole)
            self->frames_.push_back(frame);
        else
            ++self->malformed_;
        hook = self->hook_;
        result = self->sendResult_;
    }
    // The block is already recorded when the hook runs, so a hook can find its own frame with
    // GetFrames. The hook's answer replaces the result set by SetSendResult.
    if (hook)
        result = hook(frame);
    if (result && sentCount != nullptr)
        *sentCount = length;
    return result;
}

bool CFakeTransport::Register(TransportReceiveFunction receive, TransportStateFunction state,
                              void* receiverContext, void* context)
{
    auto* self = static_cast<CFakeTransport*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // A refused registration leaves an earlier one in place; an accepted one replaces it.
    if (!self->registerResult_)
        return false;
    self->receive_ = receive;
    self->state_ = state;
    self->receiverContext_ = receiverContext;
    return true;
}

bool CFakeTransport::Feed(const std::vector<uint8_t>& bytes)
{
    return Feed(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool CFakeTransport::Feed(const uint8_t* bytes, uint32_t length)
{
    // The receiver is called on a copy taken under the lock, because it may answer by sending, and
    // Send locks the same mutex.
    TransportReceiveFunction receive = nullptr;
    void* receiverContext = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        receive = receive_;
        receiverContext = receiverContext_;
    }
    if (receive == nullptr)
        return false;
    receive(bytes, length, receiverContext);
    return true;
}

bool CFakeTransport::ReportState(bool connected)
{
    TransportStateFunction state = nullptr;
    void* receiverContext = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state = state_;
        receiverContext = receiverContext_;
    }
    // Also false when a receiver was registered with a null state function.
    if (state == nullptr)
        return false;
    state(connected, receiverContext);
    return true;
}

void CFakeTransport::SetSendResult(bool ok)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sendResult_ = ok;
}

void CFakeTransport::SetSendHook(SendHook hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

void CFakeTransport::SetRegisterResult(bool ok)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registerResult_ = ok;
}

bool CFakeTransport::IsRegistered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receive_ != nullptr;
}

std::vector<SentFrame> CFakeTransport::GetFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<SentFrame> CFakeTransport::TakeFrames()
{
    // Swapping under the lock hands over the frames and empties the list in one step, so no frame
    // is lost or returned twice. The raw blocks and the malformed count stay.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SentFrame> frames;
    frames.swap(frames_);
    return frames;
}

std::vector<uint16_t> CFakeTransport::GetTypes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint16_t> types;
    for (const SentFrame& frame : frames_)
        types.push_back(frame.type);
    return types;
}

size_t CFakeTransport::GetFrameCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
}

size_t CFakeTransport::GetMalformedCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return malformed_;
}

std::vector<std::vector<uint8_t>> CFakeTransport::GetBlocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

std::vector<uint8_t> MakeFrame(uint16_t type, const std::vector<uint8_t>& payload)
{
    // Encoded into a buffer of the largest frame size, then cut to the size the encoder returns.
    std::vector<uint8_t> frame(kLinkMaxFrameSize);
    const uint32_t size = EncodeLinkFrame(type, payload.data(), static_cast<uint32_t>(payload.size()),
                                          frame.data(), static_cast<uint32_t>(frame.size()));
    frame.resize(size);
    return frame;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
    // Joins the parts without separators, so a single Feed can carry several frames.
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace QVGTest
