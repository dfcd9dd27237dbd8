/*
 * Checks the encoder and the incremental parser of the link's frame format against fixed byte
 * vectors, size limits, split and damaged streams, and a second, deliberately simple parser. A
 * frame here is the pair EF 51, a little-endian word holding type and length, the payload
 * zero-padded to a multiple of four, and a four-byte checksum. Encode and FeedAll wrap the tested
 * code so that tests can compare whole vectors. The randomised test builds a stream, hands
 * identical chunks to both parsers and requires equal frames. A parser keeps unfinished bytes
 * between calls, so chunks must arrive in stream order, and the tests use a fresh parser for each
 * independent stream.
 */
#include "net/link/LinkFrame.h"

#include "tests/net/link/FakeTransport.h"
#include "tests/net/types/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace QVGTest
{
namespace
{

// An owning copy of a delivered frame, so it can be stored and compared after the parser has moved
// on.
struct Parsed
{
    uint16_t type;
    std::vector<uint8_t> payload;

    bool operator==(const Parsed& other) const { return type == other.type && payload == other.payload; }
};

// Feeds one chunk and returns the frames it completed. The parser belongs to the caller, so a
// second call continues the same stream.
std::vector<Parsed> FeedAll(CLinkFrameParser& parser, const std::vector<uint8_t>& bytes)
{
    std::vector<Parsed> frames;
    parser.Feed(
        bytes.data(), static_cast<uint32_t>(bytes.size()),
        [&](const LinkFrameView& frame) {
            // A view carries just a pointer and a length, so the payload is copied inside the
            // callback and the result does not depend on how long that pointer stays valid.
            frames.push_back({frame.type, std::vector<uint8_t>(frame.payload, frame.payload + frame.length)});
        });
    return frames;
}

std::vector<uint8_t> Encode(uint16_t type, const std::vector<uint8_t>& payload)
{
    // The spare bytes mean that a payload slightly over the limit is refused for its length, not
    // for lack of room. A refusal returns 0, which makes the result empty.
    std::vector<uint8_t> out(kLinkMaxFrameSize + 8);
    // For an empty payload data() may be null, so the encoder has to accept null together with
    // length 0.
    const uint32_t size = EncodeLinkFrame(type, payload.data(), static_cast<uint32_t>(payload.size()),
                                          out.data(), static_cast<uint32_t>(out.size()));
    out.resize(size);
    return out;
}

/** The framing rules written the plain way, rescanning and re-summing the
    buffered bytes for every candidate: what the parser must give, frame for
    frame, on any stream cut into any chunks. */
class PlainFrameParser
{
  public:
    // Takes in as much as the buffer can hold, extracts every complete frame, then goes on with
    // the rest. How much is buffered when a checksum fails decides how much Parse drops, so the
    // buffer size and the chunk borders are part of the rules.
    std::vector<Parsed> Feed(const uint8_t* bytes, size_t length)
    {
        std::vector<Parsed> frames;
        while (length > 0)
        {
            if (fill_ == kLinkMaxFrameSize)
                fill_ = 0, state_ = 0;
            const size_t taken = std::min<size_t>(length, kLinkMaxFrameSize - fill_);
            std::memcpy(buffer_ + fill_, bytes, taken);
            fill_ += static_cast<uint32_t>(taken);
            bytes += taken;
            length -= taken;
            while (Parse())
            {
                // Must run before Drop, which moves the following bytes over this payload. Only
                // length_ bytes are copied, while Drop also removes padding and checksum.
                frames.push_back({type_, std::vector<uint8_t>(buffer_ + 4, buffer_ + 4 + length_)});
                Drop(LinkFrameSize(length_));
                state_ = 0;
            }
        }
        return frames;
    }

  private:
    // Removes bytes from the front and slides the rest down, so a candidate frame can be read from
    // buffer_[0]. The ranges may overlap, hence memmove.
    void Drop(uint32_t count)
    {
        count = std::min(count, fill_);
        std::memmove(buffer_, buffer_ + count, fill_ - count);
        fill_ -= count;
    }

    // Returns true with one verified frame at the front of the buffer, which the caller must
    // remove before calling again. Returns false when more bytes are needed; state_ then remembers
    // whether a sync pair was already found.
    bool Parse()
    {
        for (;;)
        {
            if (state_ == 0)
            {
                uint32_t i = 0;
                while (i + 1 < fill_ && !(buffer_[i] == 0xEF && buffer_[i + 1] == 0x51))
                    ++i;
                if (i + 1 >= fill_)
                {
                    // A trailing EF may be the first half of a sync pair whose 51 comes in the
                    // next chunk, so it is kept. Anything else cannot start a frame.
                    Drop(fill_ > 0 && buffer_[fill_ - 1] == 0xEF ? fill_ - 1 : fill_);
                    return false;
                }
                Drop(i);
                state_ = 1;
            }
            if (fill_ < 4)
                return false;
            // The low byte comes first: 05 20 gives 0x2005, so type 0x2000 and length 5. The type
            // stays in the top four bits and is not shifted down.
            const uint16_t word = static_cast<uint16_t>(buffer_[2] | buffer_[3] << 8);
            type_ = word & 0xF000;
            length_ = word & 0x0FFF;
            if (length_ > kLinkMaxPayload)
            {
                // The length cannot be believed, so just the EF goes and the search resumes at the
                // next byte.
                Drop(1);
                state_ = 0;
                continue;
            }
            const uint32_t checked = LinkFrameCheckedSize(length_);
            if (fill_ < checked + 4)
                return false;
            uint32_t received = 0;
            // Reads the little-endian checksum from its highest byte down: 2D 4E E6 86 becomes
            // 0x86E64E2D.
            for (int b = 3; b >= 0; --b)
                received = received << 8 | buffer_[checked + static_cast<uint32_t>(b)];
            if (received == ComputeLinkChecksum(buffer_, static_cast<uint16_t>(checked)))
                return true;
            // With bytes behind the bad frame the whole frame goes; otherwise only its first byte.
            // A bad 12-byte frame loses 12 bytes when 13 are buffered, but 1 when exactly 12 are.
            // The same stream cut differently can therefore yield different frames.
            Drop(fill_ > checked + 4 ? checked + 4 : 1);
            state_ = 0;
        }
    }

    uint8_t buffer_[kLinkMaxFrameSize] = {};
    uint32_t fill_ = 0;
    // 0 while searching for a sync pair, 1 once the pair sits at buffer_[0] and buffer_[1].
    int state_ = 0;
    // This and length_ describe the frame at the front and are meaningful after Parse has returned
    // true.
    uint16_t type_ = 0;
    uint16_t length_ = 0;
};

TEST(LinkFrameTest, ChecksumVectors)
{
    const std::vector<uint8_t> pingHeader = HexBytes("EF 51 00 A0");
    const std::vector<uint8_t> ones(6000, 0xFF); // more than one 5521-byte block
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 5 * 256; ++i)
        ramp.push_back(static_cast<uint8_t>(i));
    // Gives a non-null pointer for the zero-length case, whose result differs from that of a null
    // pointer.
    const uint8_t none = 0;

    EXPECT_EQ(ComputeLinkChecksum(&none, 0), 0x50544C4Du);
    EXPECT_EQ(ComputeLinkChecksum(nullptr, 0), 1u);
    EXPECT_EQ(ComputeLinkChecksum(nullptr, 4), 1u);
    EXPECT_EQ(ComputeLinkChecksum(pingHeader.data(), 4), 0x86E64E2Du);
    EXPECT_EQ(ComputeLinkChecksum(ones.data(), 6000), 0x92FEA636u);
    EXPECT_EQ(ComputeLinkChecksum(ramp.data(), static_cast<uint16_t>(ramp.size())), 0x9366C9EBu);
}

// Pins the wire format in both directions. Decoding starts from the literal hex, so an error
// shared by encoder and parser cannot cancel itself out.
TEST(LinkFrameTest, EncodedFramesAreByteExact)
{
    struct Case
    {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> payload;
        const char* hex;
    };
    // In the 5-byte case the word 0x2005 is sent as 05 20, three zeros pad the payload to 8, and
    // the frame takes 4 + 8 + 4 = 16 bytes.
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
        // The payload must come back without its padding, so the length has to come from the
        // header, not from the frame size.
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
    // The size is 8 plus the payload rounded up to a multiple of four: 5 gives 8 + 8 = 16. 1421 is
    // the first refused length, 4095 the largest that twelve bits can hold.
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
    // The type may use only the top four bits, as the lower twelve carry the length. In the next
    // check a one-byte payload needs 12 bytes, so 11 is one short.
    EXPECT_EQ(EncodeLinkFrame(0xB001, &byte, 1, out.data(), 16), 0u) << "length bits in the type";
    EXPECT_EQ(EncodeLinkFrame(LinkFrameType::kHostData, &byte, 1, out.data(), 11), 0u) << "too little room";
    EXPECT_EQ(EncodeLinkFrame(LinkFrameType::kHostData, nullptr, 1, out.data(), 16), 0u) << "no payload";
}

// Three frames back to back, cut into two chunks at every position: the sync
// word itself split between chunks included.
TEST(LinkFrameTest, SplitAtEveryPointGivesTheSameFrames)
{
    // The second payload ends in EF 51, which must be taken as data and not as a new frame. The
    // frames take 8 + 16 + 12 = 36 bytes, so the loop below tries 35 splits.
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
    // A lone EF before the frame gives EF EF 51, where the scan must drop the first EF but not the
    // second. The fourth entry has both sync bytes, but never EF directly followed by 51.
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
    // Three payload bytes are padded to four, so the checksum occupies bytes 8 to 11.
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
    // The bad frame is 4 + 8 + 4 = 16 bytes with the ping at offset 4. One more byte in this chunk
    // would make the plain rules drop all 16, ping included.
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
    // The frame is 4 + 100 + 4 = 108 bytes. After 107 the header is known but the checksum is
    // incomplete, so the parser must hold its place and deliver on the last byte.
    EXPECT_TRUE(FeedAll(parser, std::vector<uint8_t>(frame.begin(), frame.end() - 1)).empty());
    EXPECT_EQ(parser.GetState(), CLinkFrameParser::State::kCheck);
    EXPECT_EQ(FeedAll(parser, {frame.back()}).size(), 1u);
}

// Everything arrives in a single call that is larger than the biggest frame, so the parser has to
// discard garbage while it is still consuming the chunk.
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

/** A stream built to hurt the parser: valid frames, frames with a bad
    checksum, false sync words claiming long frames, sync words hidden in
    payloads, and noise, in random order. */
std::vector<uint8_t> HostileStream(std::mt19937& random, size_t pieces)
{
    std::vector<uint8_t> stream;
    // Yields 0 to bound - 1; bound must not be 0. Taking the engine's output directly keeps
    // streams repeatable, since the standard fixes the sequence of mt19937 but not that of its
    // distributions.
    auto pick = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    for (size_t piece = 0; piece < pieces; ++piece)
    {
        std::vector<uint8_t> bytes;
        switch (pick(5))
        {
        case 0:
        case 1:
        {
            // Half the payloads have 0 to 39 bytes, the others anything up to the limit. Both are
            // valid lengths, so Encode does not return an empty vector and the indexing below
            // stays in range.
            std::vector<uint8_t> payload(pick(2) ? pick(40) : pick(kLinkMaxPayload + 1));
            for (uint8_t& byte : payload)
                byte = pick(4) == 0 ? 0xEF : static_cast<uint8_t>(pick(256));
            bytes = Encode(static_cast<uint16_t>(pick(16) << 12), payload);
            // The index hits one of the last four bytes, which are the checksum, so header and
            // payload stay intact.
            if (piece % 2 == 0 && pick(3) == 0)
                bytes[bytes.size() - 1 - pick(4)] ^= 0x10; // bad checksum
            break;
        }
        case 2: // a false sync word claiming a long frame
        {
            // Either the maximum or 1000 to 1420. Only the header is written, so the pieces that
            // follow are taken for its payload until the checksum fails.
            const uint32_t length = pick(2) ? kLinkMaxPayload : 1000 + pick(421);
            bytes = {0xEF, 0x51, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
            break;
        }
        case 3: // a header claiming more than the largest payload
            // FF with a low nibble of F always gives length 0xFFF, while the high nibble leaves
            // the type random.
            bytes = {0xEF, 0x51, 0xFF, static_cast<uint8_t>(pick(256) | 0x0F)};
            break;
        default:
            bytes.resize(pick(12));
            for (uint8_t& byte : bytes)
                byte = pick(3) == 0 ? 0xEF : pick(3) == 0 ? 0x51 : static_cast<uint8_t>(pick(256));
            break;
        }
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

// The parser's resynchronisation must not depend on how it is implemented:
// the same frames as the plain rules, for any stream and any chunking.
TEST(LinkFrameTest, HostileStreamsGiveTheFramesOfThePlainRulesInAnyChunking)
{
    // The fixed seed makes runs repeatable. The generator carries on from round to round, so
    // reproducing a failing round means running those before it too.
    std::mt19937 random(20261219);
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE(round);
        const std::vector<uint8_t> stream = HostileStream(random, 400);
        CLinkFrameParser parser;
        PlainFrameParser plain;
        std::vector<Parsed> got;
        std::vector<Parsed> expected;
        size_t offset = 0;
        while (offset < stream.size())
        {
            // Every third round uses chunks of 1 to 8 bytes, which cut through headers and
            // checksums; the others go up to 3000, more than one largest frame. Both parsers must
            // get the same chunk, because recovery after a bad checksum depends on what is
            // buffered.
            const size_t chunk =
                std::min<size_t>(stream.size() - offset, round % 3 == 0 ? 1 + random() % 8 : 1 + random() % 3000);
            parser.Feed(stream.data() + offset, static_cast<uint32_t>(chunk), [&](const LinkFrameView& frame) {
                got.push_back({frame.type, std::vector<uint8_t>(frame.payload, frame.payload + frame.length)});
            });
            const std::vector<Parsed> some = plain.Feed(stream.data() + offset, chunk);
            expected.insert(expected.end(), some.begin(), some.end());
            offset += chunk;
        }
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

TEST(LinkFrameTest, FalseSyncWordsClaimingLongFramesDoNotHideAFrameBehindThem)
{
    // Every 4 bytes a sync word claiming 1420 bytes, then a real frame.
    std::vector<uint8_t> stream;
    // 8C 05 is the word 0x058C, so type 0 and length 1420.
    for (int i = 0; i < 2000; ++i)
        stream.insert(stream.end(), {0xEF, 0x51, 0x8C, 0x05});
    const std::vector<uint8_t> ping = Encode(LinkFrameType::kPing, {});
    stream.insert(stream.end(), ping.begin(), ping.end());
    stream.resize(stream.size() + kLinkMaxFrameSize, 0); // lets every false claim be checked
    CLinkFrameParser parser;
    const std::vector<Parsed> got = FeedAll(parser, stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, LinkFrameType::kPing);
    // A claim of the largest payload fills the whole buffer, so nothing can stand behind it and
    // only its first byte is dropped. The next claim, 4 bytes on, is then checked in turn, which
    // gives one failure for each of the 2000. Dropping whole claimed frames would skip most of
    // them and could swallow the ping.
    EXPECT_EQ(parser.GetBadChecksumCount(), 2000u);
}

} // namespace
} // namespace QVGTest
