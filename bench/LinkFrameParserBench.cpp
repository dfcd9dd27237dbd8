// The link frame parser's cost per received byte: random bytes against
// streams of false sync words that each claim a 1420-byte frame (the worst a
// peer can send), and valid frames for scale. Prints nanoseconds per byte and
// the ratio of the crafted stream to random bytes.
//
//   link_frame_parser_bench [--megabytes N]   (default 32)

#include "bench/BenchOptions.h"
#include "net/link/LinkFrame.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t size)
{
    std::mt19937 random(1);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

/** Sync word and a type word claiming `length` bytes, repeated every 4 bytes. */
Bytes FalseSyncWords(size_t size, uint16_t word)
{
    Bytes bytes(size);
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        bytes[i] = 0xEF;
        bytes[i + 1] = 0x51;
        bytes[i + 2] = static_cast<uint8_t>(word);
        bytes[i + 3] = static_cast<uint8_t>(word >> 8);
    }
    return bytes;
}

Bytes ValidFrames(size_t size)
{
    Bytes payload(100, 0x5A);
    uint8_t frame[QVG::kLinkMaxFrameSize];
    const uint32_t frameSize =
        QVG::EncodeLinkFrame(QVG::LinkFrameType::kManagerData, payload.data(), 100, frame, sizeof frame);
    Bytes bytes;
    while (bytes.size() + frameSize <= size)
        bytes.insert(bytes.end(), frame, frame + frameSize);
    return bytes;
}

struct Result
{
    double nanosecondsPerByte = 0;
    uint64_t frames = 0;
};

/** Feeds the stream in 1500-byte chunks (one read's worth), best of three. */
Result Measure(const Bytes& stream)
{
    Result best;
    for (int run = 0; run < 3; ++run)
    {
        QVG::CLinkFrameParser parser;
        uint64_t frames = 0;
        const auto before = std::chrono::steady_clock::now();
        for (size_t offset = 0; offset < stream.size(); offset += 1500)
        {
            const size_t chunk = stream.size() - offset < 1500 ? stream.size() - offset : 1500;
            parser.Feed(stream.data() + offset, static_cast<uint32_t>(chunk),
                        [&](const QVG::LinkFrameView&) { ++frames; });
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - before;
        const double perByte = took.count() / static_cast<double>(stream.size());
        if (run == 0 || perByte < best.nanosecondsPerByte)
            best = {perByte, frames};
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long megabytes = 0;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "link_frame_parser_bench", "--megabytes", 32, 4096, megabytes,
                                  exitCode))
        return exitCode;
    const size_t size = megabytes << 20;
    const Result random = Measure(RandomBytes(size));
    const Result longClaims = Measure(FalseSyncWords(size, 0x058C));   // 1420-byte frames
    const Result mixedClaims = Measure(FalseSyncWords(size, 0x23E8));  // type 2, 1000 bytes
    const Result valid = Measure(ValidFrames(size));
    std::printf("link frame parser, %lu MiB per stream, 1500-byte chunks, best of 3\n", megabytes);
    std::printf("  random bytes                    %7.2f ns/byte\n", random.nanosecondsPerByte);
    std::printf("  sync words claiming 1420 bytes  %7.2f ns/byte\n", longClaims.nanosecondsPerByte);
    std::printf("  sync words claiming 1000 bytes  %7.2f ns/byte\n", mixedClaims.nanosecondsPerByte);
    std::printf("  valid 108-byte frames           %7.2f ns/byte (%llu frames)\n", valid.nanosecondsPerByte,
                static_cast<unsigned long long>(valid.frames));
    std::printf("  ratio crafted / random          %7.2f (1420), %.2f (1000)\n",
                longClaims.nanosecondsPerByte / random.nanosecondsPerByte,
                mixedClaims.nanosecondsPerByte / random.nanosecondsPerByte);
    return 0;
}
