/*
 * Finds the input of a local device that can answer a question about a parameter, and leaves the
 * filling of the reply to the parameter list or parameter found there. AnswerPerfMsgInfo asks one
 * given input or walks the matching ones, while the other two functions go straight to the input
 * named by the reference's endpoint. Nothing is kept between calls, and false tells the caller
 * that no answer was given.
 */
#include "host/devices/ParameterAnswers.h"

#include "host/devices/Input.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/Parameter.h"

namespace QVMOXI
{
namespace
{

constexpr uint16_t kEveryInput = 0xFFFF;

bool InputAnswers(CInput& input, IParameterAnswer& answer, uint8_t mode, const QVNS::ParameterID& reference) noexcept
{
    return CParameterList(input.GetFirstParameter()).AnswerQuery(answer, mode, reference);
}

/** The input a walk begins at: the first or last matching one, or the one the reference names. */
CInput* WalkStart(const CInputTree& inputs, const ParameterQuery& query) noexcept
{
    // Next, previous and by reference share the default case, which takes the named input without
    // testing it against the filter.
    switch (query.mode)
    {
    case CParameterList::kFirst:
        return inputs.FindFirstMatching(query.filter);
    case CParameterList::kLast:
        return inputs.FindLastMatching(query.filter);
    default:
        return inputs.Get(query.reference.endpoint);
    }
}

} // namespace

bool AnswerPerfMsgInfo(CBaseLocalDevice& device, IParameterAnswer& answer, const ParameterQuery& query) noexcept
{
    CInputTree& inputs = device.GetInputTree();
    if (query.inputID != kEveryInput)
    {
        CInput* input = inputs.Get(query.inputID);
        return input != nullptr && InputAnswers(*input, answer, query.mode, query.reference);
    }
    uint8_t mode = query.mode;
    // Each input is visited once at most: the walk is bounded by the tree.
    for (CInput* input = WalkStart(inputs, query); input != nullptr;)
    {
        if (InputAnswers(*input, answer, mode, query.reference))
            return true;
        // A by-reference query concerns the named input alone, so the walk must not go on to
        // another.
        if (mode == CParameterList::kByReference)
            return false;
        if (mode == CParameterList::kPrevious || mode == CParameterList::kLast)
        {
            mode = CParameterList::kLast;
            input = inputs.FindPreviousMatching(*input, query.filter);
        }
        else
        {
            // The reference belongs to the starting input, so later inputs are asked from their
            // own beginning. A query with mode 2 that names an input's last parameter thus goes on
            // with mode 1 at the next matching input.
            mode = CParameterList::kFirst;
            input = inputs.FindNextMatching(*input, query.filter);
        }
    }
    return false;
}

bool AnswerParameterQuery(CBaseLocalDevice& device, IParameterAnswer& answer,
                          const QVNS::ParameterID& reference) noexcept
{
    CInput* input = device.GetInputTree().Get(reference.endpoint);
    return input != nullptr && CParameterList(input->GetFirstParameter()).AnswerPath(answer, reference);
}

bool AnswerInputParameterValue(CBaseLocalDevice& device, IParameterAnswer& answer, const QVNS::ParameterID& reference,
                               uint16_t mode, uint16_t type) noexcept
{
    if (reference.kind != CParameter::kKindModifier)
        return false;
    CInput* input = device.GetInputTree().Get(reference.endpoint);
    CParameter* parameter =
        input != nullptr ? CParameter::Find(input->GetFirstParameter(), CParameter::kKindModifier,
                                            reference.GetParameterNumber(), QVNS::ParameterID::kWholeParameter)
                         : nullptr;
    return parameter != nullptr && parameter->AnswerDataType(answer, mode, type);
}

} // namespace QVMOXI
