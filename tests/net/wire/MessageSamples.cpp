/*
 * Copies the sample rows of the listed families into one vector, in list order, which the
 * round-trip tests then take as their parameters.
 */
#include "tests/net/wire/MessageSamples.h"

#include <initializer_list>

namespace QVGTest
{

std::vector<MessageSample> AllMessageSamples()
{
    std::vector<MessageSample> all;
    // One line per family.
    for (QVG::Span<const MessageSample> family : {
             FrameworkMessageSamples(),
             NCMMessageSamples(),
             LMMessageSamples(),
             AppMessageSamples(),
             SMSearchMessageSamples(),
             SMControlMessageSamples(),
             SMDeviceInfoMessageSamples(),
         })
        all.insert(all.end(), family.begin(), family.end());
    return all;
}

} // namespace QVGTest
