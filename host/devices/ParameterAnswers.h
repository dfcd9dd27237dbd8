#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVMOXI
{

class CBaseLocalDevice;

/** Where a parameter's device-information answer goes: the answering task
    of one request implements it. Each operation fills the reply kind it
    names and completes the answer; it returns 0, or 10 when the request is
    not one that answer serves. Core lock, protocol thread. */
class IParameterAnswer
{
  public:
    /** Kind 26, a text parameter: its section, reference and name, word 1
        the index list's number, words 2 to 4 its attributes 1 to 3. */
    virtual uint16_t AnswerParameterInfo(const QVNS::SectionID& section, const QVNS::ParameterID& reference,
                                         const QVNS::UTF8String& name, uint16_t word1, uint16_t word2,
                                         uint16_t word3, uint16_t word4) noexcept = 0;
    /** Kind 25, a selector parameter: as kind 26, word 6 the selector
        list's number and word 5 its item count. */
    virtual uint16_t AnswerParameterInfo2(const QVNS::SectionID& section, const QVNS::ParameterID& reference,
                                          const QVNS::UTF8String& name, uint16_t word1, uint16_t word2,
                                          uint16_t word6, uint16_t word3, uint16_t word4,
                                          uint16_t word5) noexcept = 0;
    /** Kind 24, a modifier parameter: as kind 26, texts 2 to 4 its three
        texts, words 5 and 6 its attributes 4 and 5. */
    virtual uint16_t AnswerParameterInfo3(const QVNS::SectionID& section, const QVNS::ParameterID& reference,
                                          const QVNS::UTF8String& name, uint16_t word1, uint16_t word2,
                                          const QVNS::UTF8String& text2, const QVNS::UTF8String& text3,
                                          const QVNS::UTF8String& text4, uint16_t word3, uint16_t word4,
                                          uint16_t word5, uint16_t word6) noexcept = 0;
    /** Kind 36: the path of the referenced parameter. */
    virtual uint16_t AnswerParameterPath(const QVNS::ParameterID& reference, const QVNS::UTF8String& path) noexcept = 0;
    /** Kind 30: one data type of a modifier parameter (its three values). */
    virtual uint16_t AnswerPerfMsgInfo(const QVNS::ParameterID& reference, const QVNS::Value& a, const QVNS::Value& b,
                                       const QVNS::Value& c) noexcept = 0;

  protected:
    ~IParameterAnswer() = default;
};

/** What a parameter query asks of a local device. */
struct ParameterQuery
{
    /** 1 first, 2 next, 3 previous, 4 last, 5 by reference. */
    uint8_t mode = 0;
    /** The inputs a walk goes over (their sections matching it). */
    QVNS::SectionID filter;
    /** The answering input; 0xFFFF: walk the matching inputs. */
    uint16_t inputID = 0xFFFF;
    /** The reference: its endpoint names the input a walk starts at, its
        kind and number the parameter the next, previous and by-reference
        modes start from. */
    QVNS::ParameterID reference;
};

/** The parameter description a query picks (info codes 4401, 4413, 8244,
    12594, 12595): one input answers, or the matching inputs are walked
    from the first, the last or the referenced one until one answers;
    false when none does. Core lock. */
bool AnswerPerfMsgInfo(CBaseLocalDevice& device, IParameterAnswer& answer, const ParameterQuery& query) noexcept;
/** The path of the referenced parameter of the reference's input (8259);
    false when there is none. Core lock. */
bool AnswerParameterQuery(CBaseLocalDevice& device, IParameterAnswer& answer,
                          const QVNS::ParameterID& reference) noexcept;
/** A data type of the referenced modifier parameter of the reference's
    input (9014), picked by mode over its data types from the newest (1
    first, 2 after type, 3 before it, 4 last, 5 type itself); false when
    the reference is of another kind or nothing is picked. Core lock. */
bool AnswerInputParameterValue(CBaseLocalDevice& device, IParameterAnswer& answer, const QVNS::ParameterID& reference,
                               uint16_t mode, uint16_t type) noexcept;

} // namespace QVMOXI
