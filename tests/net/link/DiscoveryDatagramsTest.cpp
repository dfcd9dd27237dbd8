/*
 * Checks the byte layout of the two discovery datagrams by comparing encoder output with literal
 * bytes and by parsing such bytes back into fields. Both tests also cut the datagram short and
 * expect the parser to refuse it.
 */
#include "net/link/DiscoveryDatagrams.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(DiscoveryDatagrams, SearchRequestBytes)
{
    uint8_t request[QVG::kSearchRequestSize];
    QVG::EncodeSearchRequest(58058, request);
    // The reply port goes out low byte first: 58058 is 0xE2CA, hence 0xCA, 0xE2.
    const std::vector<uint8_t> expected{'K', 'S', 'R', 'S', 'R', 'C', 'H', 0x01, 0xCA, 0xE2, 0x02, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(request, request + sizeof request), expected);

    uint16_t replyPort = 0;
    ASSERT_TRUE(QVG::ParseSearchRequest(request, sizeof request, replyPort));
    EXPECT_EQ(replyPort, 58058);
    EXPECT_FALSE(QVG::ParseSearchRequest(request, 11, replyPort));
    request[0] = 'X';
    EXPECT_FALSE(QVG::ParseSearchRequest(request, sizeof request, replyPort));
}

TEST(DiscoveryDatagrams, ManagerInfoFieldsAndLengthRule)
{
    // score 7, port 0xA76C, type 0x9001, limit 3, count 2, kind 2; byte 7 is not examined.
    std::vector<uint8_t> reply{'K', 'S', 'R', 'I', 'N', 'F', 'O', 0xEE, 0x07, 0x00, 0x6C, 0xA7,
                               0x01, 0x90, 0x03, 0x00, 0x02, 0x00, 0x02, 0x00, 0x55};
    QVG::ManagerInfo info;
    ASSERT_TRUE(QVG::ParseManagerInfo(reply.data(), static_cast<uint32_t>(reply.size()), info));
    EXPECT_EQ(info.score, 7);
    EXPECT_EQ(info.tcpPort, 0xA76C);
    EXPECT_EQ(info.typeWord, 0x9001);
    EXPECT_EQ(info.hostLimit, 3);
    EXPECT_EQ(info.hostCount, 2);
    EXPECT_EQ(info.kind, 2);

    for (uint32_t shortLength : {18u, 19u})
    {
        SCOPED_TRACE(shortLength);
        // A refused reply must leave the output alone: score would read 7 instead of 0 if fields
        // were stored before the length check.
        QVG::ManagerInfo untouched;
        EXPECT_FALSE(QVG::ParseManagerInfo(reply.data(), shortLength, untouched));
        EXPECT_EQ(untouched.score, 0);
    }

    uint8_t encoded[QVG::kManagerInfoSize];
    QVG::EncodeManagerInfo(info, encoded);
    // The encoder writes 0x01 at byte 7, where the parsed reply held 0xEE; the trailing 0x55 lies
    // beyond the compared size.
    reply[7] = 0x01;
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + sizeof encoded),
              std::vector<uint8_t>(reply.begin(), reply.begin() + QVG::kManagerInfoSize));
}

} // namespace
