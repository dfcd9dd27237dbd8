#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

class IInput;
class ISelectorItemList;

/** A named value of an input (kind 1 modifier, 2 selector, 4 text),
    optionally one per index of an index list (indexes 1-based; 0 the single
    value, 0xFFFF every index). Setting a value reports it to the input's
    sources. A host object owned by its input. Every operation takes the core
    lock; any thread. Results: 0 done, 17 wrong kind, 37 index outside the
    index list, 23 the report fits no container. */
class IParameter : public virtual IHookedObject, public virtual IObject
{
  public:
    virtual IInput* GetInput() noexcept = 0;
    /** kind; endpoint = the input's ID; number: low half the parameter
        number, high half the index count. */
    virtual ParameterID GetParameterID() noexcept = 0;
    virtual UTF8String GetName() noexcept = 0;
    virtual uint16_t GetAttribute3() noexcept = 0;
    virtual uint16_t GetAttribute2() noexcept = 0;
    /** The item list of a selector parameter, else null; not referenced for the caller. */
    virtual ISelectorItemList* GetSelectorItemList() noexcept = 0;
    /** The input's path, "/", the name, and "[item]" for an index other than 0. */
    virtual UTF8String GetPath(uint16_t index) noexcept = 0;
    virtual uint16_t SetModifierValue(uint16_t index, const Value& value, const char* text,
                                      uint16_t flags) noexcept = 0;
    virtual uint16_t SetSelectorValue(uint16_t index, uint16_t value, uint16_t flags) noexcept = 0;
    virtual uint16_t SetTextValue(uint16_t index, const char* text, uint16_t flags) noexcept = 0;
    /** Marks for sending unless already marked with the same value. */
    virtual void MarkChanged(uint16_t index, uint16_t value) noexcept = 0;
    virtual void MarkChangedAlways(uint16_t index, uint16_t value) noexcept = 0;
    /** 17 unless a modifier; adds a data-type record in front. */
    virtual uint16_t AddModifierDataType(uint32_t type, const Value& a, const Value& b,
                                         const Value& c) noexcept = 0;

  protected:
    ~IParameter() override = default;
};

} // namespace QVNS
