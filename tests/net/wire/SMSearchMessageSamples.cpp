/*
 * Builds messages of the SM search group, with known field values, for a table of samples. Each
 * row gives a name, the message code, a byte count and a maker; the maker fills a concrete message
 * from the shared identities and helper values, then hands it to Sample, which returns it as a
 * base-class pointer. Nothing is built until a maker is called, and each call yields a new
 * message. SMSearchMessageSamples is the only way in from outside and exposes the table as a span.
 */
#include "net/wire/SMSearchMessages.h"
#include "tests/net/wire/MessageSamples.h"
#include "tests/net/wire/SampleFields.h"

namespace QVGTest
{

namespace
{

using namespace QVG;

const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
const QVNS::DeviceID kDevice(0x0021, 0x0032, 0x00ABCDEF, 0x0003);
// Differs from kDevice in the last part alone, 0 against 3, so exchanging a device and a parent
// field still changes the bytes.
const QVNS::DeviceID kParent(0x0021, 0x0032, 0x00ABCDEF, 0x0000);

// Only the fourth byte varies. Messages with several addresses pass a different value for each, so
// exchanged addresses show. The last two bytes are port 8080 as 0x1F 0x90, high byte first, unlike
// the little-endian integers elsewhere in these messages.
CTransportAddress Address(uint8_t last)
{
    CTransportAddress address;
    const uint8_t bytes[6] = {0xC0, 0xA8, 0x01, last, 0x1F, 0x90};
    address.Set(CTransportAddress::kKindIPv4, 0x5A, bytes);
    return address;
}

// The two parameters are flags inside the record, not texts; in an enumeration reply they decide
// which texts follow it. The identity and the address are assigned afterwards because the
// constructor call has no argument for them.
DeviceEnumerationRecord Record(bool withMachineName, bool withName)
{
    DeviceEnumerationRecord record(kParent, {0x10000001, 0x10000002, 0x10000003, 0x10000004, 0x10000005,
                                             0x10000006, 0x10000007},
                                   0x0101, 0x0202, 0x0303, 0x0404, withMachineName, withName, true, false, true);
    record.firstIdentity = kDevice;
    record.transportAddress = Address(0x09);
    return record;
}

// The fifteen values end in their own position, 1 to 0xF, so two exchanged values show. As in
// Record, the second identity and the address are set after construction.
DeviceSearchFilter Filter()
{
    DeviceSearchFilter filter(0x8002, kDevice, 0xA1B2C3D4,
                              {0xF0000001, 0xF0000002, 0xF0000003, 0xF0000004, 0xF0000005, 0xF0000006, 0xF0000007,
                               0xF0000008, 0xF0000009, 0xF000000A, 0xF000000B, 0xF000000C, 0xF000000D, 0xF000000E,
                               0xF000000F},
                              0x0001, 0x0010);
    filter.secondIdentity = kParent;
    filter.transportAddress = Address(0x07);
    return filter;
}

// Fills the two fields that the requests and replies share. It takes and returns the concrete
// type, so a caller can go on to use setters of T before Sample turns the pointer into a
// base-class one. T must have both setters; the declaration, discarded and identity-changed
// messages carry neither field and are built without it.
template <class T>
std::unique_ptr<T> Transaction(std::unique_ptr<T> message)
{
    message->SetTransactionID(0x4321);
    message->SetRequester(kRequester);
    return message;
}

// Fills a default-constructed request through its setters. The table uses it for find-last, while
// the other three enumeration requests go through their value constructors, so both ways of
// filling a request are covered.
template <class T>
std::unique_ptr<CQVMessage_Generic> EnumerationRequest()
{
    auto message = Transaction(std::make_unique<T>());
    message->SetRecord(Record(true, true));
    message->SetAttempt(3);
    return Sample(std::move(message));
}

// Sets both texts whatever the flags say, because the record's flags alone decide what is written.
// With both false the message stays at its 148 fixed bytes, although the object holds two names.
std::unique_ptr<CQVMessage_Generic> EnumerationReply(bool withMachineName, bool withName)
{
    auto message = Transaction(std::make_unique<CQVMessage_SM_DeviceEnumerationReply>());
    message->SetRecord(Record(withMachineName, withName));
    message->SetDeviceID(kDevice);
    message->SetParentID(kParent);
    message->SetWords(SampleDescriptionWords());
    message->SetName(QVNS::UTF8String("Decks"));
    message->SetMachineName(QVNS::UTF8String("studio-pc"));
    return Sample(std::move(message));
}

template <class T>
std::unique_ptr<CQVMessage_Generic> DoneReply()
{
    auto message = Transaction(std::make_unique<T>());
    // The status is the single byte after the 18 bytes of code, size, transaction and requester,
    // which gives the 19 in the table.
    message->SetStatus(0x81);
    return Sample(std::move(message));
}

// One class serves several codes, and the number becomes the low byte of the code: 22 is 0x16 and
// gives 0x10042316.
std::unique_ptr<CQVMessage_Generic> FilteredRequest(uint8_t number)
{
    return Sample(std::make_unique<CQVMessage_SM_FilteredDeviceSearchRequest>(0x4321, kRequester, number, Filter(), 2));
}

std::unique_ptr<CQVMessage_Generic> FilteredReply()
{
    auto message = Transaction(std::make_unique<CQVMessage_SM_FilteredDeviceSearchReply>());
    message->SetTransportAddress(Address(0x0B));
    message->SetDeviceID(kDevice);
    message->SetParentID(kParent);
    message->SetWords(SampleDescriptionWords());
    // Both texts are written here without any flag. This one takes 2 + 5 bytes, so a pad byte
    // precedes the machine name: 80 + 7 + 1 + 6 = 94 bytes.
    message->SetName(QVNS::UTF8String("Mixer"));
    message->SetMachineName(QVNS::UTF8String("rack"));
    return Sample(std::move(message));
}

std::unique_ptr<CQVMessage_Generic> MachineInformationRequest()
{
    auto message = std::make_unique<CQVMessage_SM_MachineInformationRequest>(0x4321, kRequester, 0x0011);
    message->SetSecondValue(0x2222);
    message->SetTransportAddress(Address(0x0C));
    return Sample(std::move(message));
}

// The kind selects the layout. Its low three bits choose the addresses: 1 and 2 add the second
// one, 0 and 3 do not. The bits above choose the block, so 0x0012 means block 16 with two
// addresses and 0x0043 means no block with one address.
std::unique_ptr<CQVMessage_Generic> MachineInformationReply(uint16_t kind)
{
    auto message = Transaction(std::make_unique<CQVMessage_SM_MachineInformationReply>());
    message->SetKind(kind);
    message->SetFirstAddress(Address(0x0D));
    message->SetSecondAddress(Address(0x0E));
    // Every block field is filled, even those the chosen kind does not write, so one maker serves
    // all kinds. Counting from 1 keeps each value distinct: 0x31000001, 0x31000002 and so on.
    for (uint32_t i = 0; i < CQVMessage_SM_MachineInformationReply::kBlockValueCount; ++i)
        message->SetBlockValue(i, 0x31000000 + i + 1);
    for (uint32_t i = 0; i < CQVMessage_SM_MachineInformationReply::kBlockShortCount; ++i)
        message->SetBlockShort(i, static_cast<uint16_t>(0x4100 + i + 1));
    message->SetBlockByte(0x51);
    message->SetText(QVNS::UTF8String("host-12"));
    message->SetFinalValue(0x6161);
    return Sample(std::move(message));
}

std::unique_ptr<CQVMessage_Generic> NeighbourhoodRequest()
{
    auto message = Transaction(std::make_unique<CQVMessage_SM_MachineNeighbourhoodRequest>());
    message->SetValue(0x71);
    return Sample(std::move(message));
}

std::unique_ptr<CQVMessage_Generic> NeighbourhoodReply()
{
    auto message = Transaction(std::make_unique<CQVMessage_SM_MachineNeighbourhoodReply>());
    message->SetTransportAddress(Address(0x20));
    // The lists differ in length, two against one, so exchanged lists or counts show.
    message->AddToFirstList(Address(0x21));
    message->AddToFirstList(Address(0x22));
    message->AddToSecondList(Address(0x23));
    return Sample(std::move(message));
}

// As with the filtered request, the number selects the code: 244 is 0xF4 and gives 0x100023F4.
std::unique_ptr<CQVMessage_Generic> Declaration(uint8_t number)
{
    auto message = std::make_unique<CQVMessage_SM_DeviceDeclarationXXX>(number);
    message->SetDeviceID(kDevice);
    message->SetParentID(kParent);
    message->SetWords(SampleDescriptionWords());
    message->SetName(QVNS::UTF8String("Recorder1"));
    message->SetSecondName(QVNS::UTF8String("room5"));
    message->SetTransportAddress(Address(0x30));
    return Sample(std::move(message));
}

std::unique_ptr<CQVMessage_Generic> Discarded()
{
    auto message = std::make_unique<CQVMessage_SM_DeviceDiscarded>();
    message->SetDeviceID(kDevice);
    message->SetReason(0x0031);
    return Sample(std::move(message));
}

std::unique_ptr<CQVMessage_Generic> IdentityChanged()
{
    auto message = std::make_unique<CQVMessage_SM_DeviceIdentityChanged>();
    message->SetOldDeviceID(kDevice);
    // Differs from kDevice in the third and fourth parts, so the old and new identities cannot be
    // confused.
    message->SetNewDeviceID(QVNS::DeviceID(0x0021, 0x0032, 0x00FEDCBA, 0x0004));
    return Sample(std::move(message));
}

// Texts of odd length sit before a pad, so that a pad written in the wrong
// place shows. Block 8 of the machine-information reply and the declaration's
// address are optional tails.
const MessageSample kSMSearchSamples[] = {
    {"SM_EnumerationFindFirst", 0x10042310, 94,
     [] {
         // A named array is needed because make_unique cannot deduce a type for a braced list and
         // so cannot forward one.
         const uint32_t values[] = {0x10000001, 0x10000002, 0x10000003, 0x10000004, 0x10000005, 0x10000006, 0x10000007};
         // This constructor takes the parts of a record rather than a record. The last three flags
         // are the reverse of those in Record, so each of them is sampled both set and clear.
         return Sample(std::make_unique<CQVMessage_SM_DeviceEnumerationFindFirstRequest>(
             0x4321, kRequester, kParent, values, 0x0101, 0x0202, 0x0303, 0x0404, true, true, false, true, false, 4));
     }},
    {"SM_EnumerationFindLast", 0x10042311, 94, &EnumerationRequest<CQVMessage_SM_DeviceEnumerationFindLastRequest>},
    {"SM_EnumerationFindNext", 0x10042312, 94,
     [] { return Sample(std::make_unique<CQVMessage_SM_DeviceEnumerationFindNextRequest>(0x4321, kRequester, Record(true, false), 5)); }},
    {"SM_EnumerationFindPrevious", 0x10042313, 94,
     [] { return Sample(std::make_unique<CQVMessage_SM_DeviceEnumerationFindPreviousRequest>(0x4321, kRequester, Record(false, true), 6)); }},
    {"SM_EnumerationReply_BothTexts", 0x10022314, 148, [] { return EnumerationReply(true, true); }},
    {"SM_EnumerationReply_MachineNameOnly", 0x10022314, 148, [] { return EnumerationReply(true, false); }},
    {"SM_EnumerationReply_NameOnly", 0x10022314, 148, [] { return EnumerationReply(false, true); }, true},
    {"SM_EnumerationReply_NoTexts", 0x10022314, 148, [] { return EnumerationReply(false, false); }},
    {"SM_EnumerationDoneReply", 0x10022315, 19, &DoneReply<CQVMessage_SM_DeviceEnumerationDoneReply>},
    {"SM_FilteredSearch_22", 0x10042316, 121, [] { return FilteredRequest(22); }},
    {"SM_FilteredSearch_23", 0x10042317, 121, [] { return FilteredRequest(23); }},
    {"SM_FilteredSearch_24", 0x10042318, 121, [] { return FilteredRequest(24); }},
    {"SM_FilteredSearchReply", 0x10022319, 80, &FilteredReply},
    {"SM_FilteredSearchDoneReply", 0x1002231A, 19, &DoneReply<CQVMessage_SM_FilteredDeviceSearchDoneReply>},
    {"SM_MachineInformationRequest", 0x10042320, 22, &MachineInformationRequest},
    {"SM_MachineInformationReply_Block8", 0x10022320, 20, [] { return MachineInformationReply(0x0009); }, true},
    {"SM_MachineInformationReply_Block16", 0x10022320, 20, [] { return MachineInformationReply(0x0012); }},
    {"SM_MachineInformationReply_Block24", 0x10022320, 20, [] { return MachineInformationReply(0x0018); }},
    {"SM_MachineInformationReply_Block32", 0x10022320, 20, [] { return MachineInformationReply(0x0021); }},
    {"SM_MachineInformationReply_NoBlock", 0x10022320, 20, [] { return MachineInformationReply(0x0043); }},
    {"SM_MachineNeighbourhoodRequest", 0x10042331, 19, &NeighbourhoodRequest},
    {"SM_MachineNeighbourhoodReply", 0x10022331, 27, &NeighbourhoodReply},
    {"SM_DeviceDeclaration_240", 0x100023F0, 60, [] { return Declaration(240); }, true},
    {"SM_DeviceDeclaration_241", 0x100023F1, 60, [] { return Declaration(241); }, true},
    {"SM_DeviceDeclaration_244", 0x100023F4, 60, [] { return Declaration(244); }, true},
    {"SM_DeviceDiscarded", 0x100023F2, 18, &Discarded},
    {"SM_DeviceIdentityChanged", 0x100023F3, 26, &IdentityChanged},
};

} // namespace

// The span refers to an array with static storage, so it stays valid after the call and the caller
// frees nothing.
QVG::Span<const MessageSample> SMSearchMessageSamples()
{
    return kSMSearchSamples;
}

} // namespace QVGTest
