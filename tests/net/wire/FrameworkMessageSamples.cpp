/*
 * Supplies the sample of the generic reply to LM 242, which stands here because it has no LM class
 * of its own; number 242 is the 0xF2 ending its code.
 */
#include "net/wire/CQVMessage_Generic.h"
#include "tests/net/wire/MessageSamples.h"

namespace QVGTest
{

namespace
{

using namespace QVG;

const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);

const MessageSample kFrameworkSamples[] = {
    {"Generic_Reply_to_LM242", 0x100242F2, 19,
     [] { return Sample(std::make_unique<CQVMessage_Generic_Reply>(0x1234, kRequester, 0x85, MakeCode(kFamilyLM, 242, kReplyMark))); }},
};

} // namespace

QVG::Span<const MessageSample> FrameworkMessageSamples()
{
    return kFrameworkSamples;
}

} // namespace QVGTest
