#pragma once

#include "host/core/MOXIObject.h"
#include "host/devices/IParameter.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{
class IIndexList;
class ISelectorItemList;
} // namespace QVNS

namespace QVMOXI
{

class CBaseTaskProcess;
class CInput;

/** A parameter of an input (kind 1 modifier, 2 selector, 4 text), in the
    input's singly linked list. Owned by its input. Every call under the core
    lock. */
class CParameter : public CMOXIObject, public QVNS::IParameter
{
  public:
    static constexpr uint16_t kObjectType = 7;
    static constexpr uint16_t kKindModifier = 1;
    static constexpr uint16_t kKindSelector = 2;
    static constexpr uint16_t kKindText = 4;

    /** Factories: a new parameter appended to the list at head (null: the
        new one becomes the head); null on failure. The name is copied, the
        lists are referenced. */
    static CParameter* CreateText(CParameter*& head, CInput& input, const char* name, uint32_t number,
                                  QVNS::IIndexList* indexList, uint16_t attribute1, uint16_t attribute2,
                                  uint16_t attribute3) noexcept;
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

    uint16_t GetKind() const noexcept { return kind_; }
    uint16_t GetNumber() const noexcept { return number_; }
    uint16_t GetIndexCount() const noexcept { return indexCount_; }
    CParameter* GetNext() const noexcept { return next_; }

  protected:
    CParameter(uint16_t kind, CInput& input, uint16_t number) noexcept;
    void Cleanup() override;

    CInput& input_;
    CParameter* next_ = nullptr;
    uint16_t kind_ = 0;
    uint16_t number_ = 0;
    uint16_t indexCount_ = 0;
    uint16_t attribute1_ = 0;
    uint16_t attribute2_ = 0;
    uint16_t attribute3_ = 0;
};

/** The parameters of an input, as the device-information answers use them. */
class CParameterList
{
  public:
    explicit CParameterList(CParameter* head) noexcept : head_(head) {}
    /** Mode 1 first, 2 next, 3 previous, 4 last, 5 by reference; false when none. */
    bool AnswerQuery(CBaseTaskProcess& task, uint8_t mode, const QVNS::ParameterID& reference) noexcept;
    CParameter* FindParameter(uint16_t kind, uint16_t number, uint16_t index) const noexcept
    {
        return CParameter::Find(head_, kind, number, index);
    }

  private:
    CParameter* head_ = nullptr;
};

} // namespace QVMOXI
