#pragma once

#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

struct Endpoint;

/** The identity of a device on the network: maker code (B), model code (M),
    device number (D) and sub-device number (m, 0 for a root device).
    A plain value; any thread. Wire form: 10 bytes (see net/types/WireFields.h). */
struct DeviceID
{
    uint16_t maker = 0;     ///< B
    uint16_t model = 0;     ///< M
    uint32_t device = 0;    ///< D
    uint16_t subDevice = 0; ///< m

    constexpr DeviceID() noexcept = default;
    constexpr DeviceID(uint16_t makerCode, uint16_t modelCode, uint32_t deviceNumber, uint16_t subDeviceNumber) noexcept
        : maker(makerCode), model(modelCode), device(deviceNumber), subDevice(subDeviceNumber) {}

    /** True when all four fields are 0. */
    constexpr bool IsNull() const noexcept { return maker == 0 && model == 0 && device == 0 && subDevice == 0; }
    /** Three-way order (-1, 0, 1) by maker, then model, device and sub-device, all unsigned. */
    int Compare(const DeviceID& other) const noexcept;
    /** Takes maker, model, device and sub-device of an endpoint. */
    void SetFromEndpoint(const Endpoint& endpoint) noexcept;
    /** The same identity with sub-device 0. */
    constexpr DeviceID GetRootDeviceID() const noexcept { return DeviceID(maker, model, device, 0); }
};

constexpr bool operator==(const DeviceID& a, const DeviceID& b) noexcept
{
    return a.maker == b.maker && a.model == b.model && a.device == b.device && a.subDevice == b.subDevice;
}
constexpr bool operator!=(const DeviceID& a, const DeviceID& b) noexcept { return !(a == b); }

/** An addressable endpoint of a device: its identity, the endpoint number
    ("#" in texts) and a disabled flag that the wire does not carry.
    A plain value; any thread. Wire form: 12 bytes (see net/types/WireFields.h). */
struct Endpoint
{
    DeviceID id;
    uint16_t number = 0;  ///< the endpoint number
    uint8_t disabled = 0; ///< non-zero: disabled; not compared, not sent

    constexpr Endpoint() noexcept = default;
    constexpr Endpoint(const DeviceID& device, uint16_t endpointNumber) noexcept : id(device), number(endpointNumber) {}
    constexpr Endpoint(uint16_t maker, uint16_t model, uint32_t device, uint16_t subDevice, uint16_t endpointNumber) noexcept
        : id(maker, model, device, subDevice), number(endpointNumber) {}

    /** True when the device part is null, whatever the endpoint number. */
    constexpr bool IsNull() const noexcept { return id.IsNull(); }
    /** Zeroes every field, the disabled flag included. */
    void Clear() noexcept { *this = Endpoint(); }
    /** "[B 0x%04x, M 0x%04x, D 0x%08x, m 0x%04x, # 0x%04x]", then "(Disabled)"
        when the flag is set. */
    UTF8String ToString() const noexcept;
};

/** Equality over the device identity and the endpoint number; the disabled flag is ignored. */
constexpr bool operator==(const Endpoint& a, const Endpoint& b) noexcept { return a.id == b.id && a.number == b.number; }
constexpr bool operator!=(const Endpoint& a, const Endpoint& b) noexcept { return !(a == b); }

/** The process-wide null endpoint (every field 0): the default wherever an
    endpoint is missing. Constant-initialised, so usable from any static. */
inline constexpr Endpoint kNullEndpoint{};

/** A parameter reference: kind (1 modifier, 2 selector, 4 text), endpoint number
    and a 32-bit number. In the internal-control messages the number's low half is
    the parameter's own number and its high half an item index (0xFFFF the whole
    parameter); every message carries it in the same 8-byte wire form (endpoint
    number, kind, number; see net/types/WireFields.h). */
struct ParameterID
{
    uint16_t kind = 0;
    uint16_t endpoint = 0;
    uint32_t number = 0;

    /** The item index that stands for the whole parameter. */
    static constexpr uint16_t kWholeParameter = 0xFFFF;

    /** kind = low half of first, endpoint = its high half, number = number. */
    void Set(uint32_t first, uint32_t parameterNumber) noexcept
    {
        kind = static_cast<uint16_t>(first);
        endpoint = static_cast<uint16_t>(first >> 16);
        number = parameterNumber;
    }
    /** The parameter's own number (the low half of number). */
    constexpr uint16_t GetParameterNumber() const noexcept { return static_cast<uint16_t>(number); }
    /** The item index (the high half of number). */
    constexpr uint16_t GetItemIndex() const noexcept { return static_cast<uint16_t>(number >> 16); }
    /** Sets number from a parameter number and an item index. */
    void SetParameter(uint16_t parameterNumber, uint16_t itemIndex) noexcept
    {
        number = static_cast<uint32_t>(parameterNumber) | (static_cast<uint32_t>(itemIndex) << 16);
    }
    /** Three-way order (-1, 0, 1) by kind, endpoint, number, unsigned. */
    int Compare(const ParameterID& other) const noexcept;
};

constexpr bool operator==(const ParameterID& a, const ParameterID& b) noexcept
{
    return a.kind == b.kind && a.endpoint == b.endpoint && a.number == b.number;
}
constexpr bool operator!=(const ParameterID& a, const ParameterID& b) noexcept { return !(a == b); }

/** The 12-byte value record of modifier messages and reports: a 16-bit value,
    a 16-bit flag word and 8 further bytes kept as they are. */
struct Value
{
    /** The flag word of a value made with its boolean argument set. */
    static constexpr uint16_t kFlagBool = 0x0800;

    uint16_t value = 0;
    uint16_t flags = 0;
    uint8_t extra[8] = {};

    constexpr Value() noexcept = default;
    /** All 12 bytes cleared, then the value and the flag word (kFlagBool when flag). */
    constexpr Value(uint16_t v, bool flag) noexcept : value(v), flags(flag ? kFlagBool : 0) {}

    /** Sets value and flag word; the further bytes stay. */
    void Set(uint16_t v, bool flag) noexcept
    {
        value = v;
        flags = flag ? kFlagBool : 0;
    }
    constexpr uint16_t GetValue() const noexcept { return value; }
    /** 12 zero bytes. */
    void Clear() noexcept { *this = Value(); }
};

/** Equality over all 12 bytes. */
constexpr bool operator==(const Value& a, const Value& b) noexcept
{
    for (int i = 0; i < 8; ++i)
    {
        if (a.extra[i] != b.extra[i])
            return false;
    }
    return a.value == b.value && a.flags == b.flags;
}
constexpr bool operator!=(const Value& a, const Value& b) noexcept { return !(a == b); }

/** A section identifier: a 64-bit id held as a low and a high word, and an
    index (kAnyIndex: any index). Wire form: 10 bytes (see net/types/WireFields.h). */
struct SectionID
{
    static constexpr uint16_t kAnyIndex = 0xFFFF;

    uint32_t idLow = 0;
    uint32_t idHigh = 0;
    uint16_t index = 0;

    /** The id as one 64-bit number. */
    constexpr uint64_t GetID() const noexcept { return (static_cast<uint64_t>(idHigh) << 32) | idLow; }
    void SetID(uint64_t id) noexcept
    {
        idLow = static_cast<uint32_t>(id);
        idHigh = static_cast<uint32_t>(id >> 32);
    }
    /** Zeroes id and index. */
    void Clear() noexcept { *this = SectionID(); }
};

/** Orders by the high word of the id, then the low word, then the index (unsigned). */
constexpr bool operator<(const SectionID& a, const SectionID& b) noexcept
{
    if (a.idHigh != b.idHigh)
        return a.idHigh < b.idHigh;
    if (a.idLow != b.idLow)
        return a.idLow < b.idLow;
    return a.index < b.index;
}
constexpr bool operator>(const SectionID& a, const SectionID& b) noexcept { return b < a; }
constexpr bool operator==(const SectionID& a, const SectionID& b) noexcept
{
    return a.idLow == b.idLow && a.idHigh == b.idHigh && a.index == b.index;
}
constexpr bool operator!=(const SectionID& a, const SectionID& b) noexcept { return !(a == b); }

/** The controller-assignment record: the target endpoint and eight 16-bit fields
    F1 to F8 (F1 target kind, F2 target parameter number, F3 item index,
    F5 flags, F6 on value, F7 off value; F4 and F8 belong to the controller).
    Wire form: 28 bytes with F4 moved behind F7 (see net/types/WireFields.h). */
struct ControllerInfo
{
    Endpoint target;
    uint16_t f1 = 0;
    uint16_t f2 = 0;
    uint16_t f3 = 0;
    uint16_t f4 = 0;
    uint16_t f5 = 0;
    uint16_t f6 = 0;
    uint16_t f7 = 0;
    uint16_t f8 = 0;

    /** True when F1 equals kind and F2, F3 equal the low and the high half of parameter. */
    constexpr bool MatchesParameter(uint16_t kind, uint32_t parameter) const noexcept
    {
        return f1 == kind && f2 == static_cast<uint16_t>(parameter) && f3 == static_cast<uint16_t>(parameter >> 16);
    }
};

constexpr bool operator==(const ControllerInfo& a, const ControllerInfo& b) noexcept
{
    return a.target == b.target && a.f1 == b.f1 && a.f2 == b.f2 && a.f3 == b.f3 && a.f4 == b.f4 && a.f5 == b.f5
        && a.f6 == b.f6 && a.f7 == b.f7 && a.f8 == b.f8;
}
constexpr bool operator!=(const ControllerInfo& a, const ControllerInfo& b) noexcept { return !(a == b); }

} // namespace QVNS

namespace QVG
{

/** The target record that the internal-control messages and the smart-connect
    payloads carry: an endpoint, three 32-bit values and a 16-bit value. */
struct EndpointRecord
{
    QVNS::Endpoint endpoint;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint16_t value4 = 0;
};

/** Sets the record's endpoint to the null endpoint and every value to 0. */
inline void InitEndpointRecord(EndpointRecord& record) noexcept
{
    record = EndpointRecord();
}

} // namespace QVG
