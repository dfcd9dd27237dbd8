/*
 * Checks the eight-byte wire form of an address, in both directions. A failed read resets the
 * object but leaves the cursor, so the caller must not rely on the address held before.
 */
#include "net/types/TransportAddress.h"

#include "tests/net/types/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using QVG::CTransportAddress;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;

TEST(TransportAddress, SevenBytesFailAndResetWithoutMovingTheCursor)
{
    // The second port byte is missing, which is enough to refuse the whole address.
    const auto bytes = HexBytes("07 00 C0 A8 01 02 1F");
    const ExactBytes exact(bytes, bytes.size());
    CTransportAddress address;
    // Filled beforehand, so that the reset by the failed read can be seen.
    address.SetIPv4(1, 2);
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(address.Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin());
    EXPECT_EQ(address.GetKind(), CTransportAddress::kKindNone);
    EXPECT_EQ(address, CTransportAddress());
}

TEST(TransportAddress, ReadsTheEightByteFormAndKeepsNetworkOrder)
{
    const auto bytes = HexBytes("07 5A C0 A8 01 02 1F 90");
    const ExactBytes exact(bytes, bytes.size());
    CTransportAddress address;
    const uint8_t* cursor = exact.begin();
    ASSERT_TRUE(address.Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.end());
    EXPECT_EQ(address.GetKind(), CTransportAddress::kKindIPv4);
    EXPECT_EQ(address.GetExtra(), 0x5A);

    // The socket layer's values are in network order: their memory images are the wire bytes.
    uint32_t ip = 0;
    uint16_t port = 0;
    ASSERT_TRUE(address.GetIPv4(ip, port));
    uint8_t image[6];
    // Comparing memory images instead of numbers makes the check hold on hosts of either byte
    // order.
    std::memcpy(image, &ip, 4);
    std::memcpy(image + 4, &port, 2);
    EXPECT_EQ(std::memcmp(image, bytes.data() + 2, 6), 0);

    CTransportAddress again;
    again.SetIPv4(ip, port);
    uint8_t written[8] = {};
    uint8_t* out = written;
    ASSERT_TRUE(again.Serialize(out, written + sizeof written));
    EXPECT_EQ(out, written + 8);
    // The second byte is 00 and not 5A, because SetIPv4 received only the address and port.
    EXPECT_EQ(std::memcmp(written, HexBytes("07 00 C0 A8 01 02 1F 90").data(), 8), 0);

    address.Reset();
    EXPECT_FALSE(address.GetIPv4(ip, port));
    // One byte less than the form needs: the write fails and its cursor stays.
    uint8_t small[7];
    uint8_t* tooSmall = small;
    EXPECT_FALSE(again.Serialize(tooSmall, small + sizeof small));
    EXPECT_EQ(tooSmall, small);
}

} // namespace
