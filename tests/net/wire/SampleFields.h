#pragma once

#include "net/types/DeviceTypes.h"
#include "net/wire/DeviceDescriptionWords.h"

// Field values that several message tests and sample tables fill in, each
// part distinct and non-zero so that a field written in the wrong place
// shows, with their wire forms for the tests that compare bytes.

namespace QVGTest
{

/** A controller record: target [0x000E, 0x0007, 0x01020304, 0x0001, number
    0x0009], F1 to F8 0x1111 to 0x8888. */
inline QVNS::ControllerInfo SampleControllerInfo()
{
    QVNS::ControllerInfo info;
    info.target = QVNS::Endpoint(0x000E, 0x0007, 0x01020304, 0x0001, 0x0009);
    info.f1 = 0x1111;
    info.f2 = 0x2222;
    info.f3 = 0x3333;
    info.f4 = 0x4444;
    info.f5 = 0x5555;
    info.f6 = 0x6666;
    info.f7 = 0x7777;
    info.f8 = 0x8888;
    return info;
}
/** SampleControllerInfo's 28 bytes: F4 travels behind F7. */
inline constexpr const char* kSampleControllerInfoHex =
    "0E 00 07 00 04 03 02 01 01 00 09 00 11 11 22 22 33 33 55 55 66 66 77 77 44 44 88 88";

/** Section 0x0102030405060708, index 0x0A0B. */
inline QVNS::SectionID SampleSection()
{
    QVNS::SectionID section;
    section.SetID(0x0102030405060708ull);
    section.index = 0x0A0B;
    return section;
}
inline constexpr const char* kSampleSectionHex = "08 07 06 05 04 03 02 01 0B 0A";

/** Kind 0x0002, endpoint 0x0C0D, number 0x11223344. */
inline QVNS::ParameterID SampleParameter()
{
    QVNS::ParameterID parameter;
    parameter.kind = 0x0002;
    parameter.endpoint = 0x0C0D;
    parameter.number = 0x11223344;
    return parameter;
}
/** The endpoint number comes first on the wire. */
inline constexpr const char* kSampleParameterHex = "0D 0C 02 00 44 33 22 11";

/** Word n (1 to 8) is 0x0n00000n, except the type word 0x01230001 and the
    group mask 0x80000008. */
inline QVG::DeviceDescriptionWords SampleDescriptionWords()
{
    QVG::DeviceDescriptionWords words;
    words.deviceType = 0x01230001;
    words.deviceFlags = 0x02000002;
    words.inputFlags = 0x03000003;
    words.outputFlags = 0x04000004;
    words.aggregateFlags = 0x05000005;
    words.aggregateInputFlags = 0x06000006;
    words.aggregateOutputFlags = 0x07000007;
    words.groupMask = 0x80000008;
    return words;
}
/** SampleDescriptionWords in wire order. */
inline constexpr const char* kSampleDescriptionWordsHex = "01 00 23 01 | 02 00 00 02 | 03 00 00 03 | 04 00 00 04 |"
                                                          "05 00 00 05 | 06 00 00 06 | 07 00 00 07 | 08 00 00 80";

} // namespace QVGTest
