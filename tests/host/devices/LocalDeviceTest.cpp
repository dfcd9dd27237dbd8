#include "host/devices/LocalDevice.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/devices/OperatingSystem.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/DeviceSearchRecords.h"
#include "net/wire/LMMessages.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMDeviceInfoMessages.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using QVNS::DeviceID;
using namespace QVNS; // the notification codes
using QVNS::Endpoint;

constexpr DeviceID kPeer(14, 7, 0x99, 0);

/** Records device events; may remove itself or another handler when called. */
class EventRecorder final : public QVNS::IBaseLocalDevice_NotificationHandler
{
  public:
    void OnLocalDeviceEvent(QVNS::IBaseLocalDevice* device, uint16_t code) override
    {
        events.push_back(code);
        if (removeOnCall != nullptr)
            device->RemoveNotificationHandler(removeOnCall);
    }
    std::vector<uint16_t> events;
    QVNS::IBaseLocalDevice_NotificationHandler* removeOnCall = nullptr;
};

/** Records the signals a device passes to the application. */
class SignalRecorder final : public QVNS::IBaseLocalDevice_SignalNotificationHandler
{
  public:
    void OnSignal(QVNS::IBaseLocalDevice* device, uint32_t code, uint16_t value1, uint16_t, uint16_t,
                  uint16_t, const char* text, const Endpoint*, const Endpoint* sender) override
    {
        codes.push_back(code);
        values.push_back(value1);
        texts.push_back(text != nullptr ? text : "(null)");
        senders.push_back(*sender);
        if (removeOnCall != nullptr)
            device->RemoveSignalNotificationHandler(removeOnCall);
    }
    std::vector<uint32_t> codes;
    std::vector<uint16_t> values;
    std::vector<std::string> texts;
    std::vector<Endpoint> senders;
    QVNS::IBaseLocalDevice_SignalNotificationHandler* removeOnCall = nullptr;
};

class LocalDeviceTest : public CoreFixture
{
  protected:
    QVNS::ILocalDevice* Create(uint16_t model, uint32_t number, const char* name = "Desk",
                               bool renumber = false)
    {
        return core->CreateLocalDevice(model, number, renumber, false, 0x06800000, name);
    }
    QVNS::IBaseLocalDevice* Find(const DeviceID& identity) { return core->FindLocalDevice(&identity); }
    CBaseLocalDevice& Local(QVNS::IBaseLocalDevice* device)
    {
        CBaseLocalDevice* local =
            device != nullptr ? dynamic_cast<CBaseLocalDevice*>(device->GetObject()) : nullptr;
        if (local == nullptr)
            throw std::logic_error("not a local device of this host");
        return *local;
    }
    /** Delivers a container from kPeer to the device, built by build, and runs the event step. */
    template <class Build> void DeliverFromPeer(const DeviceID& to, Build build)
    {
        QVG::CQVContainerMessage container;
        build(container);
        container.SetSourceDevice(kPeer);
        if (!to.IsNull())
        {
            ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
            ASSERT_EQ(container.AddDestination(Endpoint(to, 0)), QVNS::kResultDone);
        }
        link.Deliver(container);
        EventStep();
    }
    /** Start, link open, every root device's identity granted except keep's: connected when none is kept. */
    void ConnectAll(const DeviceID& keep = DeviceID())
    {
        ASSERT_EQ(core->Start(), CMOXICore::kStartDone);
        Advance(1);
        TimeoutStep();
        for (size_t i = 0; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            ASSERT_TRUE(link.ParseSent(i, container));
            const auto* request =
                dynamic_cast<const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionRequest*>(
                    container.GetMessages().GetFirst());
            if (request == nullptr || request->GetDevice() == keep)
                continue;
            DeliverFromManager(
                link, std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                          request->GetDevice(), request->GetDevice(),
                          QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity));
        }
        EventStep();
        if (keep.IsNull())
        {
            ASSERT_EQ(core->GetConnectionState(), CMOXICore::kStateConnected);
        }
    }
    /** A device with that number on a connected host and one output of the type on it. */
    void CreateConnectedOutput(uint32_t number, uint32_t type, QVNS::ILocalDevice*& device,
                               QVNS::IOutput*& output)
    {
        device = Create(2, number);
        ASSERT_NE(device, nullptr);
        ConnectAll();
        output = device->CreateOutput(type, "Out", QVNS::SectionID());
        ASSERT_NE(output, nullptr);
    }
    /** The parsed sent containers from index first on whose first message has the code. */
    std::vector<size_t> SentWithCode(uint32_t code, size_t first = 0) const
    {
        std::vector<size_t> found;
        const auto codes = link.SentCodes();
        for (size_t i = first; i < codes.size(); ++i)
        {
            if (codes[i] == code)
                found.push_back(i);
        }
        return found;
    }
};

// --- Identifiers and kinds -----------------------------------------------------------------

TEST_F(LocalDeviceTest, ClassifiersMapIDsToObjectKinds)
{
    const struct
    {
        uint16_t id;
        uint16_t sending;
        uint16_t receiving;
    } rows[] = {
        {0x0000, 3, 4}, {0x3FFF, 3, 4}, {0x4000, 6, 4}, {0x7FFE, 6, 4},
        {0x7FFF, 6, 4}, {0x8000, 5, 5}, {0xFFFE, 5, 5}, {0xFFFF, 32514, 32514},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CBaseLocalDevice::ClassifySendingID(row.id), row.sending);
        EXPECT_EQ(CBaseLocalDevice::ClassifyReceivingID(row.id), row.receiving);
    }
    // Every ID the pipe tree hands out reads as a pipe, and the first ID past its limit does not.
    EXPECT_EQ(CBaseLocalDevice::ClassifyReceivingID(CPipeTree::kFirstID), CBaseLocalDevice::kObjectPipe);
    EXPECT_EQ(CBaseLocalDevice::ClassifyReceivingID(CPipeTree::kFirstID - CPipeTree::kMaximumCount + 1),
              CBaseLocalDevice::kObjectPipe);
    EXPECT_EQ(CBaseLocalDevice::ClassifyReceivingID(CPipeTree::kFirstID - CPipeTree::kMaximumCount),
              CBaseLocalDevice::kObjectInput);
    EXPECT_EQ(CInputTree::kMaximumCount, CPipeTree::kLowestID - 1) << "input IDs 0x0000-0x7FFE";
}

TEST_F(LocalDeviceTest, GenericDeviceAnswersOnlyItsOwnKindAccessor)
{
    QVNS::ILocalDevice* device = Create(2, 0x10);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetLocalDevice(), device);
    EXPECT_EQ(device->GetBaseLocalDevice()->GetLocalDevice(), device);
    EXPECT_EQ(device->GetMIDI2QVLocalDevice(), nullptr);
    EXPECT_EQ(device->GetSharedDisplayClientLocalDevice(), nullptr);
    EXPECT_EQ(device->GetObjectType(), CBaseLocalDevice::kKindLocal);
}

// --- Creation and identity -------------------------------------------------------------------

TEST_F(LocalDeviceTest, CreationTakesTheMakerAndCleansTheName)
{
    QVNS::ILocalDevice* device = Create(3, 0x1A2B, "Mix/Bus\\A");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceID(), DeviceID(14, 3, 0x1A2B, 0));
    EXPECT_STREQ(device->GetName().GetText(), "Mix-Bus-A");
    EXPECT_EQ(device->GetDeviceType(), 0x06800000u);
    EXPECT_EQ(Find(DeviceID(14, 3, 0x1A2B, 0)), device);
    EXPECT_EQ(Create(3, 0x1A2C, nullptr), nullptr) << "a null name is refused";

    const DeviceID own = core->GetDeviceManager().GetOwnDeviceID();
    EXPECT_EQ(own.maker, 1);
    EXPECT_EQ(own.model, 1);
    EXPECT_LT(own.device, 0x4000u);
}

TEST_F(LocalDeviceTest, TakenIdentityIsRenumberedOnlyWhenAllowed)
{
    ASSERT_NE(Create(2, 5), nullptr);
    EXPECT_EQ(Create(2, 5), nullptr);
    core->ProcessPendingNotifications();
    EXPECT_EQ(recorder.Count(MNT_LocalDeviceIDInUse), 1);

    QVNS::ILocalDevice* renumbered = Create(2, 5, "Other", true);
    ASSERT_NE(renumbered, nullptr);
    EXPECT_EQ(renumbered->GetDeviceID().device, 6u);
    core->ProcessPendingNotifications();
    EXPECT_EQ(recorder.Count(MNT_LocalDeviceIDChanged), 1);
}

TEST_F(LocalDeviceTest, NamesByKind)
{
    QVNS::ILocalDevice* device = Create(2, 0x1A2B, "Desk");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->SetUserName(nullptr), 42);
    const struct
    {
        uint32_t kind;
        const char* beforeUserName;
        const char* afterUserName;
    } rows[] = {
        {1, "Desk.1a2b", "Left-Side"}, {2, "Desk.1a2b", "Desk.1a2b"},
        {3, "", "Left-Side"},          {4, "Morvikon", "Morvikon"},
        {5, "Desk", "Desk"},           {7, "Morvikon Desk.1a2b", "Morvikon Desk.1a2b"},
        {8, "Desk.1a2b", "Left-Side"}, {9, "", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const QVNS::UTF8String text = device->GetNameByKind(row.kind);
        EXPECT_STREQ(text.IsEmpty() ? "" : text.GetText(), row.beforeUserName);
    }
    EXPECT_EQ(device->SetUserName("Left/Side"), 0);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const QVNS::UTF8String text = device->GetNameByKind(row.kind);
        EXPECT_STREQ(text.IsEmpty() ? "" : text.GetText(), row.afterUserName);
    }
    EXPECT_EQ(device->SetUserName(""), 0);
    EXPECT_TRUE(device->GetUserName().IsEmpty());

    QVNS::ILocalDevice* zero = Create(2, 0, "Zero");
    ASSERT_NE(zero, nullptr);
    EXPECT_STREQ(zero->GetNameByKind(2).GetText(), "Zero");
}

TEST_F(LocalDeviceTest, NameKind6IsTheNetworkManagersName)
{
    QVNS::ILocalDevice* device = Create(2, 0x1A2C, "Desk");
    ASSERT_NE(device, nullptr);
    ConnectAll();
    EXPECT_TRUE(device->GetNameByKind(6).IsEmpty()) << "no manager information yet";
    DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_GetKSRInfoReply>(
                                 0, QVNS::DeviceID(), 0x1404, QVNS::UTF8String("Studio KSR"), QVG::CTransportAddress()));
    EventStep();
    EXPECT_STREQ(device->GetNameByKind(6).GetText(), "Studio KSR");
}

// --- Sub-devices and the tree ------------------------------------------------------------------

TEST_F(LocalDeviceTest, SubDevicesFormATreeUnderTheirRoot)
{
    QVNS::ILocalDevice* root = Create(2, 0x40, "Rack");
    ASSERT_NE(root, nullptr);
    QVNS::ILocalDevice* first = root->CreateSubLocalDevice(3, false, 0, nullptr);
    QVNS::ILocalDevice* second = root->CreateSubLocalDevice(5, true, 0, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QVNS::ILocalDevice* deep = first->CreateSubLocalDevice(9, false, 0, "Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(root->CreateSubLocalDevice(3, false, 0, "Again"), nullptr) << "sub-number taken";

    EXPECT_STREQ(first->GetName().GetText(), "Rack") << "the parent's name";
    EXPECT_EQ(first->GetDeviceID(), DeviceID(14, 2, 0x40, 3));
    EXPECT_EQ(second->GetDeviceFlags() & 1, 1u);
    EXPECT_EQ(root->GetFirstSubDevice(), first);
    EXPECT_EQ(first->GetNextSiblingDevice(), second);
    EXPECT_EQ(deep->GetParentDevice(), first);
    EXPECT_EQ(Local(deep).GetRoot(), &Local(root));
    EXPECT_EQ(deep->GetParentDeviceID(), first->GetDeviceID());
    EXPECT_TRUE(root->GetParentDeviceID().IsNull());
    for (QVNS::ILocalDevice* device : {root, first, second, deep})
        EXPECT_EQ(device->GetHighestSubDeviceNumber(), 9);
    EXPECT_TRUE(deep->IsDescendantOf(root));
    EXPECT_TRUE(deep->IsDescendantOf(deep));
    EXPECT_FALSE(second->IsDescendantOf(first));
    EXPECT_STREQ(deep->GetPath().GetText(), "Rack.40/Rack/Deep");
    EXPECT_EQ(deep->SetDeviceType(0x8), 7);
    EXPECT_EQ(root->SetDeviceType(0x8), 0);
    EXPECT_EQ(root->GetDeviceType(), 0x8u);
}

TEST_F(LocalDeviceTest, EndpointsMarkTheDeviceAndItsAncestorsChanged)
{
    QVNS::ILocalDevice* root = Create(2, 0x41);
    ASSERT_NE(root, nullptr);
    QVNS::ILocalDevice* sub = root->CreateSubLocalDevice(1, false, 0, nullptr);
    ASSERT_NE(sub, nullptr);
    core->Lock();
    Local(root).UpdateFlags(); // clears the changed bits
    core->Unlock();
    ASSERT_EQ(Local(root).GetStateBits() & CBaseLocalDevice::kStateChanged, 0);
    ASSERT_NE(sub->CreateOutput(0x05000000, "Out", QVNS::SectionID()), nullptr);
    EXPECT_NE(Local(sub).GetStateBits() & CBaseLocalDevice::kStateChanged, 0);
    EXPECT_NE(Local(root).GetStateBits() & CBaseLocalDevice::kStateChanged, 0);
    EXPECT_EQ(root->GetOutputCount(), 0);
    EXPECT_EQ(sub->GetOutputCount(), 1);
    EXPECT_EQ(sub->GetPreviousOutput(7), nullptr);
}

// --- Flag words ---------------------------------------------------------------------------------

TEST_F(LocalDeviceTest, FlagWordsFollowTheEndpointsAndSubDevices)
{
    QVNS::ILocalDevice* root = Create(2, 0x42);
    ASSERT_NE(root, nullptr);
    QVNS::ILocalDevice* plain = root->CreateSubLocalDevice(1, false, 0, nullptr);
    QVNS::ILocalDevice* hidden = root->CreateSubLocalDevice(2, true, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(plain->CreateInput(0x00000011, "In", QVNS::SectionID()), nullptr);
    ASSERT_NE(hidden->CreateOutput(0x00000021, "Out", QVNS::SectionID()), nullptr);
    ASSERT_NE(root->CreateOutput(0x00010101, "Internal", QVNS::SectionID()), nullptr);
    core->Lock();
    Local(root).UpdateFlags();
    core->Unlock();
    EXPECT_EQ(root->GetOutputFlags(), 0u) << "the internal output is left out";
    EXPECT_EQ(plain->GetInputFlags(), 0x11u);
    EXPECT_NE(plain->GetDeviceFlags() & 0x80000, 0u) << "an input with bit 0";
    EXPECT_NE(root->GetDeviceFlags() & 0x2000000, 0u) << "has sub-devices";
    EXPECT_EQ(root->GetAggregateInputFlags(), 0x11u) << "the plain sub-device's inputs";
    EXPECT_EQ(root->GetAggregateOutputFlags(), 0u) << "the flagged sub-device's outputs stay out";
    EXPECT_NE(root->GetAggregateFlags() & 0x80000, 0u) << "its flags without bit 0 still count";
    EXPECT_EQ(root->GetAggregateFlags() & 1, 0u);

    // The change counter: four changes come back to the same value, and the
    // aggregate word never carries it.
    const uint32_t counter = root->GetDeviceFlags() & 0x300000;
    for (int i = 0; i < 4; ++i)
    {
        core->Lock();
        Local(root).MarkTreeChanged();
        Local(root).UpdateFlags();
        core->Unlock();
        EXPECT_EQ(root->GetAggregateFlags() & 0x300000, 0u);
        if (i < 3)
        {
            EXPECT_NE(root->GetDeviceFlags() & 0x300000, counter);
        }
    }
    EXPECT_EQ(root->GetDeviceFlags() & 0x300000, counter);
}

TEST_F(LocalDeviceTest, FlagBit40000000SuppressesTheBit0Mark)
{
    QVNS::ILocalDevice* device = core->CreateLocalDevice(2, 0x43, false, false, 0, "Quiet");
    ASSERT_NE(device, nullptr);
    core->Lock();
    auto& local = Local(device);
    local.GetInputTree().ReleaseAll();
    core->Unlock();
    ASSERT_NE(device->CreateInput(0x1, "In", QVNS::SectionID()), nullptr);
    const uint32_t before = device->GetDeviceFlags();
    // Flags are creation flags: a device created with 0x40000000 never shows 0x80000.
    CBaseLocalDevice* created =
        core->GetDeviceManager().CreateLocalDevice(&CLocalDevice::Create, 2, 0x44, false, 0x40000000, 0, "Q");
    ASSERT_NE(created, nullptr);
    QVNS::ILocalDevice* quiet = created->GetLocalDevice();
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(quiet->CreateInput(0x1, "In", QVNS::SectionID()), nullptr);
    core->Lock();
    local.UpdateFlags();
    Local(quiet).UpdateFlags();
    core->Unlock();
    EXPECT_EQ(before & 0x80000, 0u);
    EXPECT_NE(device->GetDeviceFlags() & 0x80000, 0u);
    EXPECT_EQ(quiet->GetDeviceFlags() & 0x80000, 0u);
}

TEST_F(LocalDeviceTest, HandlerSettersKeepTheirFlagBits)
{
    QVNS::ILocalDevice* device = Create(2, 0x45);
    ASSERT_NE(device, nullptr);
    struct : QVNS::IBaseLocalDevice_SetupDataHandler
    {
        bool OnCollectSetupData(QVNS::IBaseLocalDevice*, uint16_t, uint32_t, uint32_t, uint32_t,
                                uint32_t) override
        {
            return false;
        }
        bool OnRestoreSetupData(QVNS::IBaseLocalDevice*, uint16_t, uint32_t, uint32_t, bool, const uint8_t*,
                                uint32_t) override
        {
            return false;
        }
    } setup;
    device->SetSetupDataHandler(&setup);
    EXPECT_NE(device->GetDeviceFlags() & 0x8000000, 0u);
    device->SetSetupDataHandler(nullptr);
    EXPECT_EQ(device->GetDeviceFlags() & 0x8000000, 0u);
    EXPECT_EQ(device->SetFlagBit0(true), 0);
    EXPECT_EQ(device->GetDeviceFlags() & 1, 1u);
    device->SetAutoRemoveUnreachableDestinations(true);
    EXPECT_NE(Local(device).GetStateBits() & CBaseLocalDevice::kStateAutoRemove, 0);
    device->SetSetupDataExcluded(true, false);
    EXPECT_EQ(device->GetSetupDataSize(), 0u);
    uint8_t buffer[4];
    EXPECT_EQ(device->GetSetupData(buffer, sizeof buffer), 7);
    EXPECT_EQ(device->RestoreSetupData(buffer, sizeof buffer), 7);
    EXPECT_EQ(device->SetPropertyNumeric(255, 1), 37);
    EXPECT_EQ(device->SmartConnectCloseSession(1, 0), 39);
    EXPECT_EQ(device->CompleteSetupDataRequest(1), 9);
}

// --- Events ----------------------------------------------------------------------------------------

TEST_F(LocalDeviceTest, EventWalkSurvivesHandlersRemovingThemselvesAndOthers)
{
    QVNS::ILocalDevice* device = Create(2, 0x46);
    ASSERT_NE(device, nullptr);
    EventRecorder first;
    EventRecorder second;
    EventRecorder third;
    device->AddNotificationHandler(&first);
    device->AddNotificationHandler(&second);
    device->AddNotificationHandler(&third);
    first.removeOnCall = &first;  // goes; second must still be called
    second.removeOnCall = &third; // third is gone before its turn
    core->Lock();
    Local(device).NotifyEvent(11);
    Local(device).NotifyEvent(12);
    core->Unlock();
    EXPECT_EQ(first.events, (std::vector<uint16_t>{11}));
    EXPECT_EQ(second.events, (std::vector<uint16_t>{11, 12}));
    EXPECT_TRUE(third.events.empty());
    device->AddNotificationHandler(nullptr); // empties
    core->Lock();
    Local(device).NotifyEvent(9);
    core->Unlock();
    EXPECT_EQ(second.events.size(), 2u);
}

// --- Declarations and duplicate resolution ------------------------------------------------------------

TEST_F(LocalDeviceTest, DeclarationsCarryIdentityParentRootAndWords)
{
    QVNS::ILocalDevice* root = Create(2, 0x50, "Rack");
    ASSERT_NE(root, nullptr);
    QVNS::ILocalDevice* sub = root->CreateSubLocalDevice(1, false, 0, "Slot");
    QVNS::ILocalDevice* subSub = sub->CreateSubLocalDevice(2, false, 0, "Card");
    ASSERT_NE(subSub, nullptr);
    ASSERT_NE(sub->CreateOutput(0x05000000, "Out", QVNS::SectionID()), nullptr);
    const DeviceID id = root->GetDeviceID();
    ConnectAll(id); // the own device only
    ASSERT_EQ(Local(root).GetDeclarationState(), CBaseLocalDevice::kResolving);
    const size_t before = link.sent.size();
    DeliverFromManager(
        link, std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                  id, id, QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity));
    EventStep();
    EXPECT_EQ(Local(root).GetDeclarationState(), CBaseLocalDevice::kDeclarable);
    EXPECT_EQ(Local(sub).GetDeclarationState(), CBaseLocalDevice::kDeclarable);

    const auto modified = SentWithCode(QVG::CQVMessage_LM_DeviceDeclaredOrModified::kCodeModified, before);
    ASSERT_EQ(modified.size(), 1u);
    QVG::CQVContainerMessage container;
    ASSERT_TRUE(link.ParseSent(modified[0], container));
    const auto* declared =
        dynamic_cast<const QVG::CQVMessage_LM_DeviceDeclaredOrModified*>(container.GetMessages().GetFirst());
    ASSERT_NE(declared, nullptr);
    EXPECT_STREQ(declared->GetName().GetText(), "Rack.50");

    const auto subs = SentWithCode(QVG::CQVMessage_LM_SubDeviceDeclared::kCode, before);
    ASSERT_EQ(subs.size(), 2u) << "both levels of sub-devices";
    ASSERT_TRUE(link.ParseSent(subs[1], container));
    const auto* deep =
        dynamic_cast<const QVG::CQVMessage_LM_SubDeviceDeclared*>(container.GetMessages().GetFirst());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetDevice(), subSub->GetDeviceID());
    EXPECT_EQ(deep->GetEndpointDevice(), sub->GetDeviceID()) << "the parent";
    EXPECT_EQ(deep->GetRootDevice(), id);
    EXPECT_STREQ(deep->GetName().GetText(), "Card");
    ASSERT_TRUE(link.ParseSent(subs[0], container));
    const auto* slot =
        dynamic_cast<const QVG::CQVMessage_LM_SubDeviceDeclared*>(container.GetMessages().GetFirst());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetDescriptionWords().outputFlags, 0x05000000u);
    EXPECT_EQ(slot->GetDescriptionWords().deviceType, 0u) << "the class word given to the sub-device";
}

TEST_F(LocalDeviceTest, DuplicateResolutionStatuses)
{
    QVNS::ILocalDevice* device = Create(2, 0x51);
    ASSERT_NE(device, nullptr);
    EventRecorder events;
    device->AddNotificationHandler(&events);
    ConnectAll();
    const struct
    {
        uint16_t status;
        int refusedNotifications;
        std::vector<uint16_t> events;
    } rows[] = {{2, 1, {}}, {3, 0, {4}}, {4, 0, {1}}, {5, 0, {5}}, {9, 0, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.status);
        events.events.clear();
        recorder.codes.clear();
        core->Lock();
        Local(device).SetState(CBaseLocalDevice::kResolving, 3);
        core->Unlock();
        events.events.clear();
        const DeviceID id = device->GetDeviceID();
        DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply>(
                                     id, id, row.status));
        EventStep();
        core->ProcessPendingNotifications();
        EXPECT_EQ(recorder.Count(MNT_DuplicateResolutionRefused), row.refusedNotifications);
        EXPECT_EQ(events.events, row.events);
        const uint32_t expected =
            row.events.empty() ? CBaseLocalDevice::kResolving : CBaseLocalDevice::kUndeclared;
        EXPECT_EQ(Local(device).GetDeclarationState(), expected);
    }
    device->RemoveNotificationHandler(&events);
}

TEST_F(LocalDeviceTest, RemovalWithdrawsParentFirstDepthFirst)
{
    QVNS::ILocalDevice* root = Create(2, 0x52);
    ASSERT_NE(root, nullptr);
    QVNS::ILocalDevice* a = root->CreateSubLocalDevice(1, false, 0, nullptr);
    ASSERT_NE(a->CreateSubLocalDevice(2, false, 0, nullptr), nullptr);
    ASSERT_NE(root->CreateSubLocalDevice(3, false, 0, nullptr), nullptr);
    ConnectAll();
    const size_t before = link.sent.size();
    EXPECT_TRUE(core->DeleteLocalDevice(root));
    std::vector<uint16_t> order;
    for (size_t index : SentWithCode(0x10004205, before))
    {
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(link.ParseSent(index, container));
        const auto* removed =
            dynamic_cast<const QVG::CQVMessage_LM_DeviceRemoved*>(container.GetMessages().GetFirst());
        ASSERT_NE(removed, nullptr);
        order.push_back(removed->GetDevice().subDevice);
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(Find(DeviceID(14, 2, 0x52, 2)), nullptr);
    EXPECT_EQ(core->GetDeviceManager().GetCount(), 1u) << "the own device stays";
}

// --- Messages through the port ------------------------------------------------------------------------

TEST_F(LocalDeviceTest, ServiceProbesAreAnsweredByKind)
{
    QVNS::ILocalDevice* device = Create(2, 0x60);
    ASSERT_NE(device, nullptr);
    ConnectAll();
    const DeviceID id = device->GetDeviceID();
    const struct
    {
        uint16_t kind;
        uint16_t answer; // 0: none
    } rows[] = {{1, 4}, {2, 3}, {3, 0}, {4, 0}, {7, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const size_t before = link.sent.size();
        DeliverFromPeer(id, [&](QVG::CQVContainerMessage& c)
                        { ASSERT_NE(QVG::AddSMServiceDevice(c, 0, kPeer, row.kind), nullptr); });
        const auto answers = SentWithCode(QVG::kCodeSMServiceDevice, before);
        if (row.answer == 0)
        {
            EXPECT_TRUE(answers.empty());
            continue;
        }
        ASSERT_EQ(answers.size(), 1u);
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(link.ParseSent(answers[0], container));
        const auto* answer =
            dynamic_cast<const QVG::CQVMessage_SM_ServiceDevice*>(container.GetMessages().GetFirst());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetKind(), row.answer);
        EXPECT_EQ(container.GetSource().id, id);
        ASSERT_EQ(container.GetDestinations().GetCount(), 1);
        EXPECT_EQ(container.GetDestinations().GetAt(0).id, kPeer);
    }
}

TEST_F(LocalDeviceTest, PeriodicStepProbesDestinationsByState)
{
    QVNS::ILocalDevice* device = Create(2, 0x61);
    ASSERT_NE(device, nullptr);
    ConnectAll();
    core->Lock();
    auto& table = Local(device).GetDestinationTable();
    ASSERT_NE(table.Add(Endpoint(kPeer, 3)), 0xFFFF); // unconfirmed
    ASSERT_NE(table.Add(Endpoint(DeviceID(14, 8, 1, 0), 0)), 0xFFFF);
    core->Unlock();
    const size_t before = link.sent.size();
    RunFor(2100);
    std::vector<uint16_t> kinds;
    for (size_t index : SentWithCode(QVG::kCodeSMServiceDevice, before))
    {
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(link.ParseSent(index, container));
        const auto* probe =
            dynamic_cast<const QVG::CQVMessage_SM_ServiceDevice*>(container.GetMessages().GetFirst());
        ASSERT_NE(probe, nullptr);
        kinds.push_back(probe->GetKind());
        if (probe->GetKind() == 2)
        {
            EXPECT_EQ(container.GetDestinations().GetCount(), 2)
                << "every unconfirmed entry in one container";
        }
    }
    EXPECT_FALSE(kinds.empty());
    for (uint16_t kind : kinds)
        EXPECT_EQ(kind, 2) << "nothing is reachable yet";

    // The peer answers a probe: its entry is reachable and gets kind 1 probes.
    DeliverFromPeer(device->GetDeviceID(), [&](QVG::CQVContainerMessage& c)
                    { ASSERT_NE(QVG::AddSMServiceDevice(c, 0, kPeer, 3), nullptr); });
    const size_t afterAnswer = link.sent.size();
    RunFor(1600);
    bool reachableProbed = false;
    for (size_t index : SentWithCode(QVG::kCodeSMServiceDevice, afterAnswer))
    {
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(link.ParseSent(index, container));
        const auto* probe =
            dynamic_cast<const QVG::CQVMessage_SM_ServiceDevice*>(container.GetMessages().GetFirst());
        if (probe != nullptr && probe->GetKind() == 1)
        {
            reachableProbed = true;
            ASSERT_EQ(container.GetDestinations().GetCount(), 1);
            EXPECT_EQ(container.GetDestinations().GetAt(0).id, kPeer);
        }
    }
    EXPECT_TRUE(reachableProbed);
}

TEST_F(LocalDeviceTest, ANewDestinationDeviceIsProbedOnceFromTheDevice)
{
    QVNS::ILocalDevice* device = nullptr;
    QVNS::IOutput* output = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateConnectedOutput(0x62, 0x00000001, device, output));
    const size_t before = link.sent.size();
    ASSERT_EQ(output->AddDestination(Endpoint(kPeer, 3)), QVNS::kResultDone);
    ASSERT_EQ(output->AddDestination(Endpoint(kPeer, 4)), QVNS::kResultDone);
    const auto probes = SentWithCode(QVG::CQVMessage_SM_GetDeviceInfoRequest::kCode, before);
    ASSERT_EQ(probes.size(), 1u) << "one probe per new device, none for its second endpoint";
    QVG::CQVContainerMessage container;
    ASSERT_TRUE(link.ParseSent(probes[0], container));
    EXPECT_EQ(container.GetFlags(), 0x2384);
    EXPECT_EQ(container.GetSource(), Endpoint(device->GetDeviceID(), 0));
    ASSERT_EQ(container.GetDestinations().GetCount(), 1);
    EXPECT_EQ(container.GetDestinations().GetAt(0), Endpoint(kPeer, 3));
    const auto* request =
        dynamic_cast<const QVG::CQVMessage_SM_GetDeviceInfoRequest*>(container.GetMessages().GetFirst());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetInfoCode(), CDeviceIDDestinationCollection::kProbeInfoCode);
}

TEST_F(LocalDeviceTest, DestinationTableAgesEvery2000MillisecondsToExpiry)
{
    QVNS::ILocalDevice* device = Create(2, 0x63);
    ASSERT_NE(device, nullptr);
    core->Lock();
    CBaseLocalDevice& local = Local(device);
    auto& table = local.GetDestinationTable();
    const uint16_t index = table.Add(Endpoint(kPeer, 3));
    ASSERT_NE(index, 0xFFFF);
    uint32_t now = 10000;
    static_cast<void>(local.Tick(now)); // the first step runs every interval
    EXPECT_EQ(table.GetAge(index), 1);
    static_cast<void>(local.Tick(now + 2000));
    EXPECT_EQ(table.GetAge(index), 1) << "not yet: the interval must be exceeded";
    for (uint8_t step = 2; step < CDeviceIDDestinationCollection::kAgeLimit; ++step)
    {
        now += 2001;
        static_cast<void>(local.Tick(now - 1000)); // between two ageing steps nothing ages
        static_cast<void>(local.Tick(now));
        ASSERT_EQ(table.GetAge(index), step);
        ASSERT_EQ(table.GetState(index), CDeviceIDDestinationCollection::kStateUnconfirmed);
    }
    static_cast<void>(local.Tick(now + 2001));
    EXPECT_EQ(table.GetState(index), CDeviceIDDestinationCollection::kStateExpired) << "after 60 steps";
    core->Unlock();
}

/** Records the clock commands and song positions an input's listeners get. */
class ClockRecorder final : public QVNS::IInput_ClockListenerControlNotificationHandler
{
  public:
    void OnClockSourceChanged(QVNS::IInput*, const Endpoint*, uint16_t, uint8_t) override {}
    void OnClockTick(QVNS::IInput*, const Endpoint*, uint16_t, uint16_t, uint16_t) override {}
    void OnClockCommand(QVNS::IInput*, const Endpoint* source, uint32_t command) override
    {
        heard.push_back({command, 0, false, *source});
    }
    void OnSongPosition(QVNS::IInput*, const Endpoint* source, uint32_t value, bool flag) override
    {
        heard.push_back({0, value, flag, *source});
    }
    struct Heard
    {
        uint32_t command;
        uint32_t position;
        bool flag;
        Endpoint source;
    };
    std::vector<Heard> heard;
};

TEST_F(LocalDeviceTest, ClockCommandsReachALocalClockListenerInput)
{
    QVNS::ILocalDevice* device = Create(2, 0x64);
    ASSERT_NE(device, nullptr);
    QVNS::IInput* input = device->CreateInput(0x00008000, "Clock in", QVNS::SectionID());
    QVNS::IOutput* output = device->CreateOutput(0x00080000, "Clock out", QVNS::SectionID());
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    ClockRecorder listener;
    input->AddClockListenerHandler(&listener);
    ASSERT_EQ(output->SetLocalClockListener(input), QVNS::kResultDone);
    const Endpoint from(device->GetDeviceID(), output->GetID());
    // No remote destination: the local listener hears it all the same.
    EXPECT_EQ(output->SendClockStart(0), QVNS::kResultNoDestination);
    EXPECT_EQ(output->SendSongPosition(0, 96), QVNS::kResultNoDestination);
    EXPECT_EQ(output->SendSongPositionNoFlag(0, 48), QVNS::kResultNoDestination);
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard[0].command, 1u);
    EXPECT_EQ(listener.heard[1].position, 96u);
    EXPECT_TRUE(listener.heard[1].flag);
    EXPECT_EQ(listener.heard[2].position, 48u);
    EXPECT_FALSE(listener.heard[2].flag);
    for (const auto& heard : listener.heard)
        EXPECT_EQ(heard.source, from);
    input->RemoveClockListenerHandler(&listener);
}

TEST_F(LocalDeviceTest, FlowRecheckRaisesEvent10WhenBlockedAnd9WhenReady)
{
    QVNS::ILocalDevice* device = nullptr;
    QVNS::IOutput* output = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateConnectedOutput(0x65, 0x05000000, device, output));
    ASSERT_EQ(output->AddDestination(Endpoint(kPeer, 3)), QVNS::kResultDone);
    EventRecorder events;
    device->AddNotificationHandler(&events);
    const struct
    {
        uint8_t stopFlag;
        uint16_t event;
    } rows[] = {{1, 10}, {0, 9}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.stopFlag);
        events.events.clear();
        DeliverFromManager(link, std::make_unique<QVG::CQVMessage_LM_TransportFlowControl>(row.stopFlag));
        EventStep();
        RunFor(CDeviceManager::kDeclarationCheckMilliseconds * 3);
        EXPECT_EQ(std::count(events.events.begin(), events.events.end(), row.event), 1);
        EXPECT_EQ(std::count(events.events.begin(), events.events.end(), 19 - row.event), 0);
    }
    device->RemoveNotificationHandler(&events);
}

TEST_F(LocalDeviceTest, SignalsReachTheApplicationUnlessTheStackTakesThem)
{
    QVNS::ILocalDevice* device = Create(2, 0x62);
    ASSERT_NE(device, nullptr);
    SignalRecorder first;
    SignalRecorder second;
    device->AddSignalNotificationHandler(&first);
    device->AddSignalNotificationHandler(&second);
    first.removeOnCall = &first;
    ConnectAll();
    const DeviceID id = device->GetDeviceID();
    for (uint16_t code : {uint16_t{0x1234}, uint16_t{0x3030}, uint16_t{0x2203}, uint16_t{0x4321}})
    {
        DeliverFromPeer(id,
                        [&](QVG::CQVContainerMessage& c)
                        {
                            ASSERT_NE(QVG::AddSMSignalTo(c, 0, kPeer, id, code, 5, 0, 0, 0,
                                                         code == 0x4321 ? "" : "hi", QVNS::kNullEndpoint),
                                      nullptr);
                        });
    }
    EXPECT_EQ(first.codes, (std::vector<uint32_t>{0x1234})) << "removed itself at its first call";
    EXPECT_EQ(second.codes, (std::vector<uint32_t>{0x1234, 0x4321}))
        << "listener-only codes stay in the stack";
    EXPECT_EQ(second.texts, (std::vector<std::string>{"hi", "(null)"}));
    ASSERT_FALSE(second.senders.empty());
    EXPECT_EQ(second.senders[0].id, kPeer);

    // The destination query of an unknown object is answered with count 0.
    const size_t before = link.sent.size();
    DeliverFromPeer(id,
                    [&](QVG::CQVContainerMessage& c)
                    {
                        ASSERT_NE(QVG::AddSMSignalTo(c, 0, kPeer, id, 0x5201, 0x0033, 3, 0, 0, nullptr,
                                                     QVNS::kNullEndpoint),
                                  nullptr);
                    });
    const auto answers = SentWithCode(QVG::kCodeSMSignalToTarget, before);
    ASSERT_EQ(answers.size(), 1u);
    QVG::CQVContainerMessage container;
    ASSERT_TRUE(link.ParseSent(answers[0], container));
    const auto* answer = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetSignalCode(), 0x9202);
    EXPECT_EQ(answer->GetValue(0), 0x0033);
    EXPECT_EQ(answer->GetValue(1), 3);
    EXPECT_EQ(answer->GetValue(2), 0);
    EXPECT_EQ(container.GetDestinations().GetAt(0).id, kPeer);
    EXPECT_EQ(second.codes.size(), 2u);
}

TEST_F(LocalDeviceTest, SignalSendersNeedTheirCodeBits)
{
    QVNS::ILocalDevice* device = Create(2, 0x63);
    ASSERT_NE(device, nullptr);
    ConnectAll();
    const size_t before = link.sent.size();
    EXPECT_EQ(device->SendSignalTo(Endpoint(kPeer, 0), 0x2001, 0, 0, 0, 0, nullptr, nullptr), 20);
    EXPECT_EQ(device->SendSignal(0x1001, 0, 0, 0, 0, nullptr, nullptr), 20);
    EXPECT_EQ(device->SendBinarySignalTo(Endpoint(kPeer, 0), 0x2001, nullptr, 0), 20);
    EXPECT_EQ(device->SendBinarySignal(0x1001, nullptr, 0), 20);
    EXPECT_EQ(link.sent.size(), before);
    EXPECT_EQ(device->SendSignalTo(Endpoint(kPeer, 0), 0x1001, 1, 2, 3, 4, "t", nullptr), 0);
    ASSERT_EQ(SentWithCode(QVG::kCodeSMSignalToTarget, before).size(), 1u);
}

TEST_F(LocalDeviceTest, GenericChangeRenamesAndRenumbersAsTheTypeWordAllows)
{
    QVNS::ILocalDevice* device = core->CreateLocalDevice(2, 0x70, false, false, 0x4 | 0x8, "Desk");
    QVNS::ILocalDevice* fixed = core->CreateLocalDevice(2, 0x71, false, false, 0, "Fixed");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(fixed, nullptr);
    EventRecorder events;
    device->AddNotificationHandler(&events);
    ConnectAll();
    events.events.clear();
    DeliverFromPeer(
        fixed->GetDeviceID(),
        [&](QVG::CQVContainerMessage& c) {
            ASSERT_NE(QVG::AddSMRemoteGenericChange(c, fixed->GetDeviceID(), "New", 0xFF, 0x71, 0), nullptr);
        });
    EXPECT_TRUE(fixed->GetUserName().IsEmpty()) << "renaming not allowed";

    const size_t before = link.sent.size();
    DeliverFromPeer(device->GetDeviceID(),
                    [&](QVG::CQVContainerMessage& c) {
                        ASSERT_NE(
                            QVG::AddSMRemoteGenericChange(c, device->GetDeviceID(), "Left\\Desk", 1, 0x99, 0),
                            nullptr);
                    });
    EXPECT_STREQ(device->GetUserName().GetText(), "Left-Desk");
    EXPECT_EQ(device->GetDeviceID(), DeviceID(14, 2, 0x99, 0));
    EXPECT_EQ(Find(DeviceID(14, 2, 0x99, 0)), device);
    EXPECT_EQ(device->GetAllowRenumber(), 1u);
    EXPECT_EQ(events.events, (std::vector<uint16_t>{6, 3, 0, 7}));
    EXPECT_EQ(SentWithCode(0x10004205, before).size(), 1u) << "the old identity withdrawn";

    // The same change again changes nothing.
    const QVNS::DeviceID renumbered = device->GetDeviceID();
    DeliverFromPeer(
        renumbered, [&](QVG::CQVContainerMessage& c)
        { ASSERT_NE(QVG::AddSMRemoteGenericChange(c, renumbered, "Left\\Desk", 1, 0x99, 0), nullptr); });
    EXPECT_EQ(events.events, (std::vector<uint16_t>{6, 3, 0, 7}));
    device->RemoveNotificationHandler(&events);
}

TEST_F(LocalDeviceTest, BadInputThroughThePortChangesNothing)
{
    QVNS::ILocalDevice* device = Create(2, 0x80);
    ASSERT_NE(device, nullptr);
    ConnectAll();
    const DeviceID id = device->GetDeviceID();
    // An SM 81 for an unknown output, a pipe and every object of a device without any.
    for (uint16_t object : {uint16_t{0x0123}, uint16_t{0x8001}, uint16_t{0xFFFF}})
    {
        DeliverFromPeer(id,
                        [&](QVG::CQVContainerMessage& c)
                        {
                            ASSERT_NE(QVG::AddSMRemoteDestination(c, 0, kPeer, id, 0x301, object,
                                                                  Endpoint(kPeer, 1), Endpoint()),
                                      nullptr);
                        });
    }
    // A message for a device that is not here, and truncated bytes.
    DeliverFromPeer(DeviceID(14, 2, 0x81, 0), [&](QVG::CQVContainerMessage& c)
                    { ASSERT_NE(QVG::AddSMServiceDevice(c, 0, kPeer, 2), nullptr); });
    QVG::CQVContainerMessage container;
    ASSERT_NE(QVG::AddSMServiceDevice(container, 0, kPeer, 2), nullptr);
    ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
    ASSERT_EQ(container.AddDestination(Endpoint(id, 0)), QVNS::kResultDone);
    QVG::BlobRef blob = container.Serialize();
    ASSERT_TRUE(blob);
    std::vector<uint8_t> bytes(blob->GetBytes(), blob->GetBytes() + blob->GetSize());
    const size_t before = link.sent.size();
    for (size_t cut = 1; cut < bytes.size(); cut += 3)
    {
        link.DeliverBytes(
            std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut)));
        EventStep();
    }
    EXPECT_EQ(SentWithCode(QVG::kCodeSMServiceDevice, before).size(), 0u) << "no answer to a broken probe";
    EXPECT_EQ(device->GetOutputCount(), 0);
    EXPECT_EQ(core->GetDeviceManager().GetCount(), 2u);
}

TEST_F(LocalDeviceTest, LocalDeviceAsRemoteCarriesItsDeclaration)
{
    QVNS::ILocalDevice* device = Create(2, 0x90, "Desk");
    ASSERT_NE(device, nullptr);
    QVNS::IRemoteDevice* remote = core->GetLocalDeviceAsRemote(device);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetDeviceID(), device->GetDeviceID());
    EXPECT_STREQ(remote->GetName().GetText(), "Desk.90");
    EXPECT_EQ(remote->GetDeviceType(), 0x06800000u);
    EXPECT_TRUE(remote->IsPresent());
    QVNS::IRemoteDevice* again = core->GetLocalDeviceAsRemote(device);
    EXPECT_EQ(again, remote);
    again->Release();
    remote->Release();
}

// --- Properties, section names and navigation ----------------------------------------------------

TEST_F(LocalDeviceTest, PropertyWalkVisitsBuiltInsThenOwnRecords)
{
    QVNS::ILocalDevice* device = Create(2, 0x93, "Desk");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->SetPropertyNumeric(300, 42), 0);
    EXPECT_EQ(device->SetPropertyText(301, "text"), 0);
    QVNS::DynamicBinaryData blob("blob", 3);
    EXPECT_EQ(device->SetPropertyBinary(302, &blob), 0);
    EXPECT_EQ(device->SetPropertyText(300, "other type"), 17);
    EXPECT_EQ(device->SetPropertyText(255, "built-in range"), 37);

    core->Lock();
    auto& local = Local(device);
    std::vector<uint16_t> walked;
    CBaseLocalDevice::PropertyAnswer answer;
    for (bool found = local.FindPropertyAnswer(1, 0, answer); found && walked.size() < 40;
         found = local.FindPropertyAnswer(2, answer.code, answer))
        walked.push_back(answer.code);
    const bool by136 = local.FindPropertyAnswer(5, 136, answer);
    const bool after136 = local.FindPropertyAnswer(2, 136, answer);
    const uint16_t after136Code = answer.code;
    const bool unknown = local.FindPropertyAnswer(5, 7, answer);
    core->Unlock();
    EXPECT_EQ(walked, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 128, 129, 130, 131, 132, 133, 134, 135, 300,
                                             301, 302}));
    EXPECT_TRUE(by136);
    EXPECT_TRUE(after136);
    EXPECT_EQ(after136Code, 137);
    EXPECT_FALSE(unknown);

    QVNS::UTF8String text;
    EXPECT_EQ(device->GetPropertyText(4, &text), 0);
    EXPECT_STREQ(text.GetText(), "Desk");
    EXPECT_EQ(device->GetPropertyText(6, &text), 0);
    EXPECT_STREQ(text.GetText(), DescribeOperatingSystem().GetText()) << "the operating-system text";
    EXPECT_EQ(device->GetPropertyText(300, &text), 2) << "a numeric property";
    uint64_t number = 0;
    EXPECT_EQ(device->GetPropertyNumeric(134, &number), 0);
    EXPECT_EQ(number, 0x1404u);
    EXPECT_EQ(device->GetPropertyNumeric(300, &number), 0);
    EXPECT_EQ(number, 42u);
    QVNS::BaseBinaryData copy;
    EXPECT_EQ(device->GetPropertyBinary(302, &copy), 0);
    EXPECT_EQ(copy.GetSize(), 3u);
    EXPECT_EQ(device->GetPropertyBinary(301, &copy), 2);
}

TEST_F(LocalDeviceTest, SectionNamesFallBackToTheAnyNumberEntry)
{
    QVNS::ILocalDevice* device = Create(2, 0x94);
    ASSERT_NE(device, nullptr);
    QVNS::SectionID any;
    any.SetID(0x4800000000000001ull);
    any.index = QVNS::SectionID::kAnyIndex;
    QVNS::SectionID third = any;
    third.index = 3;
    device->SetSectionName(any, "Bus/A");
    EXPECT_STREQ(device->GetSectionName(third).GetText(), "Bus-A");
    device->SetSectionName(third, "Bus B");
    EXPECT_STREQ(device->GetSectionName(any).GetText(), "Bus B") << "replaced, not added";
    device->SetSectionName(third, nullptr);
    EXPECT_STREQ(device->GetSectionName(third).GetText(), "Bus B");
    QVNS::SectionID other;
    other.SetID(0x4800000000000002ull);
    EXPECT_TRUE(device->GetSectionName(other).IsEmpty());
}

TEST_F(LocalDeviceTest, NavigationByInformationCode)
{
    QVNS::ILocalDevice* device = Create(2, 0x95);
    ASSERT_NE(device, nullptr);
    for (const char* name : {"A", "B", "C"})
    {
        ASSERT_NE(device->CreateInput(0x1, name, QVNS::SectionID()), nullptr);
        ASSERT_NE(device->CreateOutput(0x1, name, QVNS::SectionID()), nullptr);
    }
    core->Lock();
    auto& local = Local(device);
    const struct
    {
        uint16_t code;
        uint16_t id;
        int input; // expected ID, -1 none
        int output;
    } rows[] = {{36, 0, 0, -1},   {65, 0, 2, -1},  {516, 1, 1, -1}, {549, 1, 2, -1},
                {554, 0, -1, -1}, {38, 0, -1, 0},  {66, 0, -1, 2},  {515, 2, -1, 2},
                {551, 2, -1, -1}, {555, 2, -1, 1}, {516, 9, -1, -1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.code);
        CInput* input = local.NavigateInputs(row.code, row.id);
        CBaseOutput* output = local.NavigateOutputs(row.code, row.id);
        EXPECT_EQ(input != nullptr ? input->GetEndpoint().number : -1, row.input);
        EXPECT_EQ(output != nullptr ? output->GetEndpointNumber() : -1, row.output);
    }
    EXPECT_EQ(local.FindOutputOrController(1), local.NavigateOutputs(515, 1));
    EXPECT_EQ(local.FindOutputOrController(0x8001), nullptr);
    EXPECT_EQ(local.FindOutputOrController(0xFFFF), nullptr);
    core->Unlock();
}

TEST_F(LocalDeviceTest, ActiveEndpointIsAnnouncedOnceAndExpires)
{
    ConnectAll();
    const Endpoint learning(kPeer, 0x4002);
    auto announce = [&](uint16_t active)
    {
        DeliverFromPeer(
            DeviceID(),
            [&](QVG::CQVContainerMessage& c) {
                ASSERT_NE(QVG::AddSMSignal(c, 0, kPeer, 0x3030, active, 0, 0, 0, nullptr, learning), nullptr);
            });
        core->ProcessPendingNotifications();
    };
    announce(1);
    EXPECT_EQ(recorder.Count(MNT_ActiveEndpointChanged), 1);
    RunFor(1000);
    announce(1); // the same record again within 2000 ms
    EXPECT_EQ(recorder.Count(MNT_ActiveEndpointChanged), 1);
    RunFor(1800);
    core->ProcessPendingNotifications();
    EXPECT_EQ(recorder.Count(MNT_ActiveEndpointCleared), 0) << "renewed by the second announcement";
    RunFor(400);
    core->ProcessPendingNotifications();
    EXPECT_EQ(recorder.Count(MNT_ActiveEndpointCleared), 1);

    announce(1);
    EXPECT_EQ(recorder.Count(MNT_ActiveEndpointChanged), 2);
    announce(0); // learning ended
    EXPECT_EQ(recorder.Count(MNT_ActiveEndpointCleared), 2);
}

TEST_F(LocalDeviceTest, WatchHandlersMakeTheHostAnnounceItsMaskEvery700Milliseconds)
{
    ConnectAll();
    RunFor(800);
    const size_t quiet = link.sent.size();
    RunFor(1500);
    for (size_t index : SentWithCode(QVG::kCodeSMSignal, quiet))
    {
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(link.ParseSent(index, container));
        const auto* signal =
            dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst());
        ASSERT_NE(signal, nullptr);
        EXPECT_NE(signal->GetSignalCode(), 0x2203) << "no watch handler yet";
    }
    // The handler type has no operation the announcement calls; any object stands for it.
    int standIn = 0;
    core->AddWatchNotificationHandler(0x15,
                                      reinterpret_cast<QVNS::IMOXI_WatchNotificationHandler*>(&standIn));
    const size_t before = link.sent.size();
    RunFor(1500);
    std::vector<uint16_t> masks;
    for (size_t index : SentWithCode(QVG::kCodeSMSignal, before))
    {
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(link.ParseSent(index, container));
        const auto* signal =
            dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst());
        if (signal != nullptr && signal->GetSignalCode() == 0x2203)
            masks.push_back(signal->GetValue(0));
    }
    EXPECT_EQ(masks, (std::vector<uint16_t>{0x15, 0x15}));
    core->AddWatchNotificationHandler(0, nullptr);
}

TEST_F(LocalDeviceTest, LocalSearchWithoutConnection)
{
    QVNS::ILocalDevice* root = Create(2, 0xA0, "Root");
    ASSERT_NE(root, nullptr);
    QVNS::ILocalDevice* sub = root->CreateSubLocalDevice(1, false, 0, nullptr);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->CreateOutput(0x00000040, "Out", QVNS::SectionID()), nullptr);
    core->Lock();
    Local(root).UpdateFlags();
    core->Unlock();
    const uint32_t any[6] = {0xFFFFFFFF, 0, 0xFFFFFFFF, 7, 0x00000040, 9};
    const struct
    {
        uint8_t options;
        DeviceID parent;
        const QVNS::IBaseLocalDevice* expected;
        uint8_t flags;
    } rows[] = {
        // Mask 4 is required over the aggregate output word and excluded over the
        // own one: the sub-device, whose own outputs have 0x40, does not pass; its
        // root, which has them only through the sub-device, does.
        {0, root->GetDeviceID(), nullptr, 0},
        {1, DeviceID(), root, 0x07},
        {0, DeviceID(), root, 0x03},
        {2, DeviceID(), root, 0x83},
        {0, DeviceID(14, 9, 9, 0), nullptr, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.options));
        QVG::DeviceEnumerationRecord record;
        core->Lock();
        const CBaseLocalDevice* found =
            core->GetDeviceManager().FindLocalDeviceFiltered(row.options, row.parent, any, record);
        core->Unlock();
        if (row.expected == nullptr)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetIdentity(), root->GetDeviceID());
        EXPECT_EQ(record.secondIdentity, row.parent);
        EXPECT_EQ(record.values[3], 7u);
        EXPECT_EQ(record.values[5], 9u);
        EXPECT_EQ(record.flags, row.flags);
    }
}

TEST_F(LocalDeviceTest, SetupDataRequestsGoToTheApplicationByDataType)
{
    QVNS::ILocalDevice* device = Create(2, 0xB0);
    ASSERT_NE(device, nullptr);
    struct Handler : QVNS::IBaseLocalDevice_SetupDataHandler
    {
        bool OnCollectSetupData(QVNS::IBaseLocalDevice*, uint16_t key, uint32_t type, uint32_t, uint32_t,
                                uint32_t) override
        {
            collected.push_back({key, type});
            return true;
        }
        bool OnRestoreSetupData(QVNS::IBaseLocalDevice*, uint16_t key, uint32_t type, uint32_t, bool,
                                const uint8_t*, uint32_t) override
        {
            restored.push_back({key, type});
            return false;
        }
        std::vector<std::pair<uint16_t, uint32_t>> collected;
        std::vector<std::pair<uint16_t, uint32_t>> restored;
    } handler;
    core->Lock();
    auto& local = Local(device);
    EXPECT_FALSE(local.OnCollectSetupData(1, 2, 0, 0, 100)) << "no handler yet";
    device->SetSetupDataHandler(&handler);
    EXPECT_TRUE(local.OnCollectSetupData(7, 2, 0, 0, 100));
    EXPECT_FALSE(local.OnRestoreSetupData(8, 3, 0, true, nullptr, 0));
    device->SetSetupDataExcluded(true, false);
    EXPECT_FALSE(local.OnCollectSetupData(9, 1, 0, 0, 100)) << "the built-in data while excluded";
    core->Unlock();
    EXPECT_EQ(handler.collected, (std::vector<std::pair<uint16_t, uint32_t>>{{7, 2}}));
    EXPECT_EQ(handler.restored, (std::vector<std::pair<uint16_t, uint32_t>>{{8, 3}}));
    device->SetSetupDataHandler(nullptr);
}

TEST_F(LocalDeviceTest, ApplicationNameNamesTheOwnDevice)
{
    core->SetApplicationName("Remote");
    const DeviceID own = core->GetDeviceManager().GetOwnDeviceID();
    QVNS::IBaseLocalDevice* device = Find(own);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetUserName().GetText(), "Remote's MOXI");
    EXPECT_STREQ(device->GetNameByKind(1).GetText(), "Remote's MOXI");
    EXPECT_STREQ(device->GetName().GetText(), "MOXI");
}

} // namespace
} // namespace test
} // namespace QVMOXI
