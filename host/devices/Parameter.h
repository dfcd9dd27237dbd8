#pragma once

#include "host/core/MOXIObject.h"
#include "host/devices/IParameter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVNS
{
class IIndexList;
class IModifierMessage;
class ISelectorItemList;
class ISelectorMessage;
class ITextMessage;
} // namespace QVNS

namespace QVMOXI
{

class CInput;
class IParameterAnswer;

/** A parameter of an input (kind 1 modifier, 2 selector, 4 text), in the
    input's singly linked list: one 16-bit value and one change mark per item
    of its index list (one when not indexed). The setters store and report a
    value to the input's sources; received messages only tell the input's
    parameter handlers what they ask for. Owned by its input. Every call under
    the core lock (the interface operations take it). */
class CParameter : public CMOXIObject, public QVNS::IParameter
{
  public:
    static constexpr uint16_t kObjectType = 7;
    static constexpr uint32_t kReleaseLevel = 30;
    static constexpr uint16_t kKindModifier = 1;
    static constexpr uint16_t kKindSelector = 2;
    static constexpr uint16_t kKindText = 4;
    /** Attribute 2 of a numbered text parameter (never asked for in a refresh). */
    static constexpr uint16_t kAttributeNumbered = 0x400;
    /** Result codes. */
    static constexpr uint16_t kResultWrongKind = 17;
    static constexpr uint16_t kResultFull = 23;
    static constexpr uint16_t kResultIndexOutside = 37;

    /** Factories: a new parameter appended to the list at head (null: the
        new one becomes the head); null for a null name or on failure. The
        name is copied with "/" and "\" as "-", the lists are referenced. */
    static CParameter* CreateText(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                  QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                                  uint16_t attribute3) noexcept;
    /** Null without item list. */
    static CParameter* CreateSelector(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                      QVNS::IIndexList* indexList, QVNS::ISelectorItemList* items,
                                      uint16_t attribute1, uint16_t attribute2, uint16_t attribute3) noexcept;
    static CParameter* CreateModifier(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                      QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                                      uint16_t attribute3, const char* text1, const char* text2,
                                      const char* text3, uint16_t attribute4, uint16_t attribute5) noexcept;
    /** The first parameter of that kind and number whose item count reaches
        index (any for 0xFFFF); null when none. */
    static CParameter* Find(CParameter* list, uint16_t kind, uint16_t number, uint16_t index) noexcept;
    /** Releases every parameter of the list; head becomes null. */
    static void ReleaseList(CParameter*& head) noexcept;
    /** Every item of every parameter marked changed (bits 0 and 1). */
    static void MarkAllChanged(CParameter* list) noexcept;
    /** The input's handlers are asked for every item marked for sending (the mark cleared). */
    static void AskChanged(CParameter* list) noexcept;
    /** The input's handlers are asked for every item (1 to n, or 0), numbered
        text parameters left out. */
    static void AskAll(CParameter* list) noexcept;

    // QVNS::IParameter
    QVNS::IInput* GetInput() noexcept override;
    QVNS::ParameterID GetParameterID() noexcept override;
    QVNS::UTF8String GetName() noexcept override;
    uint16_t GetAttribute3() noexcept override { return attribute3_; }
    uint16_t GetAttribute2() noexcept override { return attribute2_; }
    QVNS::ISelectorItemList* GetSelectorItemList() noexcept override;
    QVNS::UTF8String GetPath(uint16_t index) noexcept override;
    uint16_t SetModifierValue(uint16_t index, const QVNS::Value& value, const char* text,
                              uint16_t flags) noexcept override;
    uint16_t SetSelectorValue(uint16_t index, uint16_t value, uint16_t flags) noexcept override;
    uint16_t SetTextValue(uint16_t index, const char* text, uint16_t flags) noexcept override;
    void MarkChanged(uint16_t index, uint16_t value) noexcept override;
    void MarkChangedAlways(uint16_t index, uint16_t value) noexcept override;
    uint16_t AddModifierDataType(uint32_t type, const QVNS::Value& a, const QVNS::Value& b,
                                 const QVNS::Value& c) noexcept override;

    /** A received message addressed to the parameter: the input's parameter
        handlers get the value it asks for; the stored value stays. An index
        past the items is ignored. */
    void TakeModifierMessage(QVNS::IModifierMessage& message) noexcept;
    void TakeSelectorMessage(QVNS::ISelectorMessage& message) noexcept;
    void TakeTextMessage(QVNS::ITextMessage& message) noexcept;

    uint16_t GetKind() const noexcept { return kind_; }
    uint16_t GetNumber() const noexcept { return number_; }
    uint16_t GetIndexCount() const noexcept { return indexCount_; }
    uint16_t GetAttribute1() const noexcept { return attribute1_; }
    QVNS::IIndexList* GetIndexList() const noexcept { return indexList_; }
    CParameter* GetNext() const noexcept { return next_; }
    /** The stored value of a 1-based item (0 the single value); 0 outside. */
    uint16_t GetStoredValue(uint16_t index) const noexcept;
    /** The change mark of an item (bit 0 changed, bit 1 to send); 0 outside. */
    uint8_t GetChangeMarks(uint16_t index) const noexcept;
    /** Writes the parameter's description (kind 24, 25 or 26 by its own
        kind) through answer; answer's code. */
    uint16_t WriteDeviceInfo(IParameterAnswer& answer) noexcept;
    /** The data type mode picks over the data types, newest first (1 the
        first, 2 the one after type, 3 the one before it, 4 the last, 5
        type itself), written through answer; false when none is picked. */
    bool AnswerDataType(IParameterAnswer& answer, uint16_t mode, uint32_t type) noexcept;

  protected:
    CParameter(uint16_t kind, CInput& input, uint16_t number) noexcept;
    void Cleanup() override;

  private:
    struct DataType
    {
        uint32_t type;
        QVNS::Value a, b, c;
    };

    static CParameter* Link(CParameter*& head, CParameter* parameter, const char* name,
                            QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                            uint16_t attribute3) noexcept;
    /** Stores value at the index (every item for 0xFFFF); false outside the items. */
    bool Store(uint16_t index, uint16_t value) noexcept;
    void Mark(uint16_t index, uint16_t value, bool always) noexcept;
    QVNS::ParameterID Reference(uint16_t index) const noexcept;
    /** Appends a report to the input's pending container; on refusal the
        container is sent, prepared again and the report tried once more.
        0, or 23 when it fits no fresh container either. */
    template <class Build> uint16_t Report(Build build) noexcept;
    /** A value set with flag 0x8000 while a learn beacon is active:
        the device broadcasts the learn announcement (signal 0x2031: input ID,
        kind, number, index, the path, a record whose first word is attribute 2). */
    void AnnounceToLearning(uint16_t index, uint16_t flags) noexcept;
    uint16_t SlotCount() const noexcept { return indexCount_ == 0 ? 1 : indexCount_; }

    CInput& input_;
    CParameter* next_ = nullptr;
    QVNS::IIndexList* indexList_ = nullptr;
    QVNS::ISelectorItemList* items_ = nullptr;
    QVNS::UTF8String name_;
    QVNS::UTF8String texts_[3];
    std::vector<uint16_t> values_;
    std::vector<uint8_t> marks_;
    std::vector<DataType> dataTypes_;
    uint16_t kind_ = 0;
    uint16_t number_ = 0;
    uint16_t indexCount_ = 0;
    uint16_t attribute1_ = 0;
    uint16_t attribute2_ = 0;
    uint16_t attribute3_ = 0;
    uint16_t attribute4_ = 0;
    uint16_t attribute5_ = 0;
};

/** The parameters of an input, as the device-information answers use them. */
class CParameterList
{
  public:
    static constexpr uint8_t kFirst = 1;
    static constexpr uint8_t kNext = 2;
    static constexpr uint8_t kPrevious = 3;
    static constexpr uint8_t kLast = 4;
    static constexpr uint8_t kByReference = 5;

    explicit CParameterList(CParameter* head) noexcept : head_(head) {}
    /** The parameter a query picks, in list order: mode 1 the first, 2 the
        one after the reference's (kind, number), 3 the one before it, 4 the
        last, 5 the reference's own; null when none or for another mode. */
    CParameter* Select(uint8_t mode, const QVNS::ParameterID& reference) const noexcept;
    /** Picks the parameter and writes its description through answer;
        false when none is picked or answer does not take it. */
    bool AnswerQuery(IParameterAnswer& answer, uint8_t mode, const QVNS::ParameterID& reference) noexcept;
    /** The path of the referenced parameter (kind, number, item index)
        through answer; false when there is none. */
    bool AnswerPath(IParameterAnswer& answer, const QVNS::ParameterID& reference) noexcept;
    CParameter* FindParameter(uint16_t kind, uint16_t number, uint16_t index) const noexcept
    {
        return CParameter::Find(head_, kind, number, index);
    }

  private:
    CParameter* head_ = nullptr;
};

} // namespace QVMOXI
