/*
 * Supplies ready-filled samples of the SM control messages, with a row for both codes of the two
 * signal classes. A row ties a name and a code to a number of bytes and a maker function, and
 * SMControlMessageSamples hands the table out as a span. Messages that are filled through setters
 * have a Make function of their own, while the others are built inside their row.
 */
#include "net/wire/SMControlMessages.h"
#include "tests/net/wire/MessageSamples.h"
#include "tests/net/wire/SampleFields.h"

namespace QVGTest
{

namespace
{

using namespace QVG;

const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
// Shared by the setup data and binary signal samples. One signal row passes length 3 and so takes
// just the first three bytes.
const uint8_t kChunk[5] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};

// The device number follows from the model: model 3 gives 0x00A0B0C3, so endpoints of different
// models differ in both fields.
QVNS::Endpoint DisabledEndpoint(uint16_t model, uint16_t number)
{
    QVNS::Endpoint endpoint(0x000E, model, 0x00A0B0C0u + model, 0x0003, number);
    endpoint.disabled = 1;
    return endpoint;
}

std::unique_ptr<CQVMessage_Generic> MakeCollectReply()
{
    auto reply = std::make_unique<CQVMessage_SM_D_CollectSetupDataReply>(0x4321, kRequester);
    // The next offset is the offset plus the chunk: 0x1000 + 5 = 0x1005. The data has to be set
    // before the message is moved into Sample.
    reply->SetData(0, 64, 2, 0x00001000, 0x00001005, sizeof kChunk, 1, kChunk);
    return Sample(std::move(reply));
}

std::unique_ptr<CQVMessage_Generic> MakeRestoreRequest()
{
    auto request = std::make_unique<CQVMessage_SM_D_RestoreSetupDataRequest>(0x4322, kRequester);
    // Five bytes behind the 30 fixed ones make a message of 35 bytes.
    request->SetData(3, 0x00002000, 0x0BADF00D, sizeof kChunk, 1, kChunk);
    return Sample(std::move(request));
}

std::unique_ptr<CQVMessage_Generic> MakeRestoreReply()
{
    auto reply = std::make_unique<CQVMessage_SM_D_RestoreSetupDataReply>(0x4323, kRequester);
    // Replaces the status 10 that the constructor sets.
    reply->SetStatus(7);
    reply->SetValue(0x00002000);
    reply->SetNextOffset(0x00002400);
    return Sample(std::move(reply));
}

// The number behind the code leaves out trailing parts of varying size: 32 for the collect reply
// without its 5-byte chunk, 28 for a signal up to its text length, and 18 for the generic change,
// which counts the name length but not the name or the last byte. The makers run when called, not
// when the table is set up.
const MessageSample kSMControlSamples[] = {
    {"SM_Remote_Destination", 0x10002351, 35,
     [] { return Sample(std::make_unique<CQVMessage_SM_Remote_Destination>(0x0702, 0x0005, DisabledEndpoint(1, 2),
                                                                             DisabledEndpoint(3, 4))); }},
    {"SM_Remote_GenericChange", 0x10002352, 18,
     [] { return Sample(std::make_unique<CQVMessage_SM_Remote_GenericChange>("Deck-2", 1, 0x00C0FFEE, 0x00000030)); }},
    {"SM_B_RecordingControl", 0x10002360, 8, [] { return Sample(std::make_unique<CQVMessage_SM_B_RecordingControl>(2)); }},
    {"SM_D_RecordingControl", 0x10002361, 10,
     [] { return Sample(std::make_unique<CQVMessage_SM_D_RecordingControl>(5, 0x0021)); }},
    {"SM_D_CollectSetupDataRequest", 0x10042370, 30,
     [] { return Sample(std::make_unique<CQVMessage_SM_D_CollectSetupDataRequest>(0x4320, kRequester, 1, 0x00000400,
                                                                                    0x00000007, 1024)); }},
    {"SM_D_CollectSetupDataReply", 0x10022370, 32, &MakeCollectReply},
    {"SM_D_RestoreSetupDataRequest", 0x10042371, 30, &MakeRestoreRequest},
    {"SM_D_RestoreSetupDataReply", 0x10022371, 29, &MakeRestoreReply},
    {"SM_Signal_to_target", 0x10002380, 28,
     [] { return Sample(std::make_unique<CQVMessage_SM_Signal>(true, 0x5201, 1, 2, 3, 4, "abc", DisabledEndpoint(5, 6))); }},
    {"SM_Signal_without_target", 0x10002381, 28,
     [] { return Sample(std::make_unique<CQVMessage_SM_Signal>(false, 0x2203, 9, 8, 7, 6, "", QVNS::Endpoint())); }},
    {"SM_BinarySignal_to_target", 0x10002382, 10,
     [] { return Sample(std::make_unique<CQVMessage_SM_BinarySignal>(true, 0x3000, kChunk, 3u)); }},
    {"SM_BinarySignal_without_target", 0x10002383, 10,
     [] { return Sample(std::make_unique<CQVMessage_SM_BinarySignal>(false, 0x3001, kChunk, 5u)); }},
    {"SM_ServiceDevice", 0x10002390, 8, [] { return Sample(std::make_unique<CQVMessage_SM_ServiceDevice>(2)); }},
    {"SM_D_AssignController", 0x10002391, 38,
     [] { return Sample(std::make_unique<CQVMessage_SM_D_AssignController>(3, 0x4001, SampleControllerInfo())); }},
    {"SM_Learn", 0x10002392, 10, [] { return Sample(std::make_unique<CQVMessage_SM_Learn>(1, 0x4002)); }},
};

} // namespace

QVG::Span<const MessageSample> SMControlMessageSamples()
{
    // The span takes its length from the array and points at static storage, so it stays valid
    // after the return.
    return kSMControlSamples;
}

} // namespace QVGTest
