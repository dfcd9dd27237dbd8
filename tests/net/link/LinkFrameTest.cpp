#include "net/link/LinkFrame.h"

#include "tests/net/link/FakeTransport.h"
#include "tests/net/types/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace QVGTest
{
namespace
{

struct Parsed
{
    uint16_t type;
    std::vector<uint8_t> payload;

    bool operator==(const Parsed& other) const { return type == other.type && payload == other.payload; }
};

std::vector<Parsed> FeedAll(CLinkFrameParser& parser, const std::vector<uint8_t>& bytes)
{
    std::vector<Parsed> frames;
    parser.Feed(
        bytes.data(), static_cast<uint32_t>(bytes.size()),
        [&](const LinkFrameView& frame) {
            frames.push_back({frame.type, std::vector<uint8_t>(frame.payload, frame.payload + frame.length)});
        });
    return frames;
}

std::vector<uint8_t> Encode(uint16_t type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(kLinkMaxFrameSize + 8);
    const uint32_t size = EncodeLinkFrame(type, payload.data(), static_cast<uint32_t>(payload.size()),
                                          out.data(), static_cast<uint32_t>(out.size()));
    out.resize(size);
    return out;
}

TEST(LinkFrameTest, ChecksumVectors)
{
    const std::vector<uint8_t> pingHeader = HexBytes("EF 51 00 A0");
    const std::vector<uint8_t> ones(6000, 0xFF); // more than one 5521-byte block
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 5 * 256; ++i)
        ramp.push_back(static_cast<uint8_t>(i));
    const uint8_t none = 0;

    EXPECT_EQ(ComputeLinkChecksum(&none, 0), 0x50544C4Du);
    EXPECT_EQ(ComputeLinkChecksum(nullptr, 0), 1u);
    EXPECT_EQ(ComputeLinkChecksum(nullptr, 4), 1u);
    EXPECT_EQ(ComputeLinkChecksum(pingHeader.data(), 4), 0x86E64E2Du);
    EXPECT_EQ(ComputeLinkChecksum(ones.data(), 6000), 0x92FEA636u);
    EXPECT_EQ(ComputeLinkChecksum(ramp.data(), static_cast<uint16_t>(ramp.size())), 0x9366C9EBu);
}

TEST(LinkFrameTest, EncodedFramesAreByteExact)
{
    struct Case
    {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> payload;
        const char* hex;
    };
    const Case cases[] = {
        {"ping", LinkFrameType::kPing, {}, "EF 51 00 A0 2D 4E E6 86"},
        {"connect accepted", LinkFrameType::kConnectAccepted, {}, "EF 51 00 00 8D 4D 46 86"},
        {"connect request, keepalive on",
         LinkFrameType::kConnectRequest,
         {1},
         "EF 51 01 80 01 00 00 00 0F 4E 13 BF"},
        {"flow stop", LinkFrameType::kFlowControl, {0}, "EF 51 01 D0 00 00 00 00 5E 4E 9F C0"},
        {"5-byte data",
         LinkFrameType::kManagerData,
         {0x11, 0x22, 0x33, 0x44, 0x55},
         "EF 51 05 20 11 22 33 44 55 00 00 00 B1 4E 6E F9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.type, c.payload), HexBytes(c.hex));
        CLinkFrameParser parser;
        const std::vector<Parsed> back = FeedAll(parser, HexBytes(c.hex));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0], (Parsed{c.type, c.payload}));
    }
}

TEST(LinkFrameTest, FrameSizesAndLimits)
{
    struct Case
    {
        uint32_t payload;
        uint32_t size; // 0: refused
    };
    const Case cases[] = {{0, 8}, {1, 12}, {3, 12}, {4, 12}, {5, 16}, {1420, 1428}, {1421, 0}, {4095, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payload);
        const std::vector<uint8_t> payload(c.payload, 0xA5);
        EXPECT_EQ(Encode(LinkFrameType::kHostData, payload).size(), c.size);
        if (c.size != 0)
        {
            EXPECT_EQ(LinkFrameSize(c.payload), c.size);
        }
    }
    std::vector<uint8_t> out(16);
    const uint8_t byte = 0;
    EXPECT_EQ(EncodeLinkFrame(0xB001, &byte, 1, out.data(), 16), 0u) << "length bits in the type";
    EXPECT_EQ(EncodeLinkFrame(LinkFrameType::kHostData, &byte, 1, out.data(), 11), 0u) << "too little room";
    EXPECT_EQ(EncodeLinkFrame(LinkFrameType::kHostData, nullptr, 1, out.data(), 16), 0u) << "no payload";
}

// Three frames back to back, cut into two chunks at every position: the sync
// word itself split between chunks included.
TEST(LinkFrameTest, SplitAtEveryPointGivesTheSameFrames)
{
    const std::vector<Parsed> expected = {
        {LinkFrameType::kPingAnswer, {}},
        {LinkFrameType::kManagerData, {1, 2, 3, 4, 5, 0xEF, 0x51}},
        {LinkFrameType::kAcknowledgement, {9}},
    };
    std::vector<uint8_t> stream;
    for (const Parsed& frame : expected)
    {
        const std::vector<uint8_t> bytes = Encode(frame.type, frame.payload);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    for (size_t split = 1; split < stream.size(); ++split)
    {
        SCOPED_TRACE(split);
        CLinkFrameParser parser;
        std::vector<Parsed> got =
            FeedAll(parser, std::vector<uint8_t>(stream.begin(), stream.begin() + split));
        const std::vector<Parsed> rest =
            FeedAll(parser, std::vector<uint8_t>(stream.begin() + split, stream.end()));
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(parser.GetBufferedCount(), 0u);
    }
    // And one byte at a time.
    CLinkFrameParser parser;
    std::vector<Parsed> got;
    for (uint8_t byte : stream)
    {
        const std::vector<Parsed> some = FeedAll(parser, {byte});
        got.insert(got.end(), some.begin(), some.end());
    }
    EXPECT_EQ(got, expected);
}

TEST(LinkFrameTest, GarbageBeforeAFrameIsSkipped)
{
    const std::vector<uint8_t> ping = HexBytes("EF 51 00 A0 2D 4E E6 86");
    const char* garbage[] = {"00", "EF", "EF EF", "51 EF 00 51", "01 02 03 04 05 06 07 08 09 EF"};
    for (const char* hex : garbage)
    {
        SCOPED_TRACE(hex);
        CLinkFrameParser parser;
        std::vector<uint8_t> bytes = HexBytes(hex);
        bytes.insert(bytes.end(), ping.begin(), ping.end());
        const std::vector<Parsed> got = FeedAll(parser, bytes);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, LinkFrameType::kPing);
    }
}

TEST(LinkFrameTest, BadChecksumInTheMiddleDropsOnlyThatFrame)
{
    std::vector<uint8_t> bad = Encode(LinkFrameType::kManagerData, {7, 7, 7});
    bad[9] ^= 0x01; // one bit of the checksum
    const std::vector<uint8_t> stream =
        Concat({Encode(LinkFrameType::kPingAnswer, {}), bad, Encode(LinkFrameType::kAcknowledgement, {})});
    CLinkFrameParser parser;
    const std::vector<Parsed> got = FeedAll(parser, stream);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, LinkFrameType::kPingAnswer);
    EXPECT_EQ(got[1].type, LinkFrameType::kAcknowledgement);
    EXPECT_EQ(parser.GetBadChecksumCount(), 1u);
}

TEST(LinkFrameTest, BadChecksumAsTheLastFrameResyncsAtItsSecondByte)
{
    // The bad frame's payload hides a whole valid ping: with nothing behind the
    // bad frame only its first sync byte goes, so the scan finds the ping.
    std::vector<uint8_t> payload = HexBytes("EF 51 00 A0 2D 4E E6 86");
    std::vector<uint8_t> bad = Encode(LinkFrameType::kManagerData, payload);
    bad.back() ^= 0x80;
    CLinkFrameParser parser;
    std::vector<Parsed> got = FeedAll(parser, bad);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, LinkFrameType::kPing);
    EXPECT_EQ(parser.GetBadChecksumCount(), 1u);

    // The next chunk is parsed normally.
    got = FeedAll(parser, Encode(LinkFrameType::kPingAnswer, {}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, LinkFrameType::kPingAnswer);
}

TEST(LinkFrameTest, BadHeaderThenGoodFrameInOneChunkIsHandledAtOnce)
{
    // Length 0xFFF > 1420 in the first header; the good frame behind it must
    // come out of this very chunk, not wait for another one.
    const std::vector<uint8_t> stream =
        Concat({HexBytes("EF 51 FF 0F"), Encode(LinkFrameType::kPingAnswer, {})});
    CLinkFrameParser parser;
    const std::vector<Parsed> got = FeedAll(parser, stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, LinkFrameType::kPingAnswer);
    EXPECT_EQ(parser.GetBadHeaderCount(), 1u);
    EXPECT_EQ(parser.GetBufferedCount(), 0u);
}

TEST(LinkFrameTest, IncompleteTailWaitsForMoreBytes)
{
    const std::vector<uint8_t> frame = Encode(LinkFrameType::kManagerData, std::vector<uint8_t>(100, 3));
    CLinkFrameParser parser;
    EXPECT_TRUE(FeedAll(parser, std::vector<uint8_t>(frame.begin(), frame.end() - 1)).empty());
    EXPECT_EQ(parser.GetState(), CLinkFrameParser::State::kCheck);
    EXPECT_EQ(FeedAll(parser, {frame.back()}).size(), 1u);
}

TEST(LinkFrameTest, EndlessGarbageNeverOverflowsTheBuffer)
{
    // 5000 bytes without a sync pair, then a frame of the largest size.
    std::vector<uint8_t> stream(5000, 0x51);
    const std::vector<uint8_t> big =
        Encode(LinkFrameType::kManagerData, std::vector<uint8_t>(kLinkMaxPayload, 0x5A));
    stream.insert(stream.end(), big.begin(), big.end());
    CLinkFrameParser parser;
    const std::vector<Parsed> got = FeedAll(parser, stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), kLinkMaxPayload);
}

} // namespace
} // namespace QVGTest
