/*
 * Builds one device-info request and a set of filled replies, and lists them in a table with their
 * message codes and sizes. Apart from the empty one, each reply sample starts from NewReply, which
 * fixes the transaction and requester, takes the fields of a single kind, and goes through Sample
 * on its way out. The table stores functions, so a message is built when its entry is called, and
 * the caller gets it in a unique_ptr.
 */
#include "net/wire/SMDeviceInfoMessages.h"
#include "tests/net/wire/MessageSamples.h"
#include "tests/net/wire/SampleFields.h"

namespace QVGTest
{

namespace
{

using namespace QVG;
using Reply = CQVMessage_SM_GetDeviceInfoReply;

const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);

std::unique_ptr<Reply> NewReply()
{
    return std::make_unique<Reply>(0x5678, kRequester);
}

std::unique_ptr<CQVMessage_Generic> MakeRequest()
{
    return Sample(std::make_unique<CQVMessage_SM_GetDeviceInfoRequest>(
        0x1234, kRequester, 0x1131, 0x2101, 0x2202, 0x2303, 0x2404, SampleSection(), SampleParameter()));
}

std::unique_ptr<CQVMessage_Generic> MakeKind2()
{
    auto reply = NewReply();
    CTransportAddress address;
    address.SetIPv4(0x0401A8C0u, 0x5C11);
    reply->SetKind2(QVNS::DeviceID(0x000E, 0x0003, 0x00ABCDEF, 0), 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                    0x88, "Recorder", "Manager", address);
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeKind5()
{
    auto reply = NewReply();
    reply->SetKind5(0x0101, 0x0202, QVNS::Endpoint(0x000E, 0x0004, 0x00C0FFEE, 0x0005, 0x0999), 0x0303, 1);
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeKind24()
{
    auto reply = NewReply();
    reply->SetKind24(SampleSection(), SampleParameter(), "Gain", 0x0101, 0x0202, "dB", "Level", "x", 0x0303,
                     0x0404, 0x0505, 0x0606);
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeKind30()
{
    auto reply = NewReply();
    QVNS::Value low(0x0010, false), high(0x7FF0, true), step(0x0001, false);
    // The last of the eight extra bytes is non-zero, so losing the tail of a value changes the
    // sample.
    low.extra[7] = 0xE7;
    reply->SetKind30(SampleParameter(), low, high, step);
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeKind32()
{
    auto reply = NewReply();
    reply->SetKind32(0x4001, "Fader", 0x0202, SampleSection(), "Mix", 0x0303, 0x0404, 0x0505,
                     SampleControllerInfo());
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeKind34()
{
    auto reply = NewReply();
    // The setter stores the first list entry and the appends add the rest. A refused append gives
    // nullptr instead of a sample with fewer items than intended.
    reply->SetKind34(0x0101, 0x0202, 0x0A01, "Off");
    if (!reply->AppendListItem(0x0A02, "On") || !reply->AppendListItem(0x0A03, "Auto"))
        return nullptr;
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeKind37()
{
    static const uint8_t kChunk[5] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
    auto reply = NewReply();
    // SetKind37 comes first because it fixes how many bytes the chunk may hold and returns that
    // number; 0 would mean no room for these five.
    if (reply->SetKind37(0x0101, "Blob", 3000, 1000) == 0 || !reply->FillBinaryChunk(kChunk, sizeof kChunk))
        return nullptr;
    return Sample(std::move(reply));
}

// The request's three trailing words and the reply's transport address may
// be absent, so truncations behind them can parse.
const MessageSample kSMDeviceInfoSamples[] = {
    {"SM_GetDeviceInfoRequest", 0x10042301, 46, &MakeRequest, true},
    {"SM_GetDeviceInfoReply_Empty", 0x10022301, 24, [] { return Sample(NewReply()); }},
    {"SM_GetDeviceInfoReply_Kind2", 0x10022301, 24, &MakeKind2, true},
    {"SM_GetDeviceInfoReply_Kind5", 0x10022301, 24, &MakeKind5},
    {"SM_GetDeviceInfoReply_Kind24", 0x10022301, 24, &MakeKind24},
    {"SM_GetDeviceInfoReply_Kind30", 0x10022301, 24, &MakeKind30},
    {"SM_GetDeviceInfoReply_Kind32", 0x10022301, 24, &MakeKind32},
    {"SM_GetDeviceInfoReply_Kind34", 0x10022301, 24, &MakeKind34},
    {"SM_GetDeviceInfoReply_Kind37", 0x10022301, 24, &MakeKind37},
};

} // namespace

// The request's 46 counts its bytes without the trailing words: 18 of head, five 2-byte words, 10
// of section and 8 of parameter. The replies' 24 ends right behind the presence word.
QVG::Span<const MessageSample> SMDeviceInfoMessageSamples()
{
    return kSMDeviceInfoSamples;
}

} // namespace QVGTest
