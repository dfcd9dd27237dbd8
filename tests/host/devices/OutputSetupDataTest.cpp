/*
 * Saves the destinations of a device's outputs into a byte image and restores them from it. The
 * image is taken once and replayed unchanged after a clear, then twice more with its output ID
 * altered. The same bytes thus show a full restore, a skipped record and a refusal.
 */
#include "host/devices/LocalDevice.h"
#include "host/devices/SetupDataBlock.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using QVNS::Endpoint;

std::vector<Endpoint> Destinations(QVNS::IOutput& output)
{
    std::vector<Endpoint> list;
    for (uint16_t i = 0; i < output.GetDestinationCount(); ++i)
        list.push_back(output.GetDestination(i));
    return list;
}

class OutputSetupDataTest : public CoreFixture
{
};

TEST_F(OutputSetupDataTest, CollectClearRestoreGivesBackTheDestinations)
{
    QVNS::ILocalDevice* device = core->CreateLocalDevice(2, 0x51, false, false, 0x06800000, "Desk");
    ASSERT_NE(device, nullptr);
    QVNS::IOutput* empty = device->CreateOutput(0x1, "Empty", QVNS::SectionID());
    QVNS::IOutput* two = device->CreateOutput(0x1, "Two", QVNS::SectionID());
    QVNS::IOutput* locked = device->CreateOutput(0x01000001, "Locked", QVNS::SectionID());
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(locked, nullptr);
    const Endpoint first(14, 7, 0x99, 0, 1), second(14, 7, 0x9A, 0, 2);
    ASSERT_EQ(two->AddDestination(first), 0);
    ASSERT_EQ(two->AddDestination(second), 0);
    ASSERT_EQ(locked->AddDestination(first), 0);

    // Empty has no destination to save, and Locked is left out although it has one, so only Two
    // makes a record.
    ASSERT_EQ(device->GetSetupDataSize(), 31u) << "one record: the output with two destinations";
    std::vector<uint8_t> image(31);
    ASSERT_EQ(device->GetSetupData(image.data(), 31), 0);
    EXPECT_EQ(image[0], kSetupOutputTag);
    EXPECT_EQ(image[4], 1) << "the output's ID";
    EXPECT_EQ(device->GetSetupData(image.data(), 30), 26) << "a buffer below the image size";

    two->ClearDestinations();
    ASSERT_EQ(two->GetDestinationCount(), 0);
    EXPECT_EQ(device->RestoreSetupData(image.data(), 31), 0);
    EXPECT_EQ(Destinations(*two), (std::vector<Endpoint>{first, second}));
    EXPECT_EQ(Destinations(*empty), std::vector<Endpoint>{});

    std::vector<uint8_t> aimedAtLocked = image;
    // IDs follow the order of creation, so 2 is Locked. The record holds first and second; if it
    // were applied, second would appear in the list below.
    aimedAtLocked[4] = 2;
    EXPECT_EQ(device->RestoreSetupData(aimedAtLocked.data(), 31), 0) << "skipped";
    EXPECT_EQ(Destinations(*locked), std::vector<Endpoint>{first});
    // No output has ID 9, and the restore fails instead of skipping the record.
    aimedAtLocked[4] = 9;
    EXPECT_EQ(device->RestoreSetupData(aimedAtLocked.data(), 31), kSetupUnknownObject);
    EXPECT_TRUE(core->DeleteLocalDevice(device));
}

} // namespace
} // namespace test
} // namespace QVMOXI
