/*
 * Orders device and parameter identities, letting the first differing field decide, and renders
 * endpoints as text.
 */
#include "net/types/DeviceTypes.h"

namespace QVNS
{

namespace
{

template <class T>
int ThreeWay(T a, T b) noexcept
{
    // Comparing rather than subtracting keeps unsigned extremes right: 0 against 0xFFFFFFFF gives
    // -1, where a 32-bit difference would wrap to 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int DeviceID::Compare(const DeviceID& other) const noexcept
{
    if (maker != other.maker)
        return ThreeWay(maker, other.maker);
    if (model != other.model)
        return ThreeWay(model, other.model);
    if (device != other.device)
        return ThreeWay(device, other.device);
    return ThreeWay(subDevice, other.subDevice);
}

void DeviceID::SetFromEndpoint(const Endpoint& endpoint) noexcept
{
    *this = endpoint.id;
}

UTF8String Endpoint::ToString() const noexcept
{
    UTF8String text("[B ");
    text.AppendHex16(id.maker);
    text.Append(", M ");
    text.AppendHex16(id.model);
    text.Append(", D ");
    text.AppendHex32(id.device);
    text.Append(", m ");
    text.AppendHex16(id.subDevice);
    text.Append(", # ");
    text.AppendHex16(number);
    text.Append("]");
    if (disabled != 0)
        text.Append("(Disabled)");
    return text;
}

int ParameterID::Compare(const ParameterID& other) const noexcept
{
    if (kind != other.kind)
        return ThreeWay(kind, other.kind);
    if (endpoint != other.endpoint)
        return ThreeWay(endpoint, other.endpoint);
    // The high half holds the item index and so outweighs the parameter number: parameter 5 with
    // item 0 (0x00000005) sorts before parameter 1 with item 1 (0x00010001).
    return ThreeWay(number, other.number);
}

} // namespace QVNS
