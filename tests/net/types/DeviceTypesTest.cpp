/*
 * Checks the value types that name devices, endpoints, parameters and sections. The tests fix
 * which fields take part in equality and ordering, how two 16-bit halves share a 32-bit number,
 * and what clearing leaves behind. Much of this is not visible at a call site, such as an endpoint
 * comparing equal although its disabled flag differs.
 */
#include "net/types/DeviceTypes.h"

#include "tests/net/types/UTF8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using QVGTest::Text;
using QVNS::ControllerInfo;
using QVNS::DeviceID;
using QVNS::Endpoint;
using QVNS::ParameterID;
using QVNS::SectionID;
using QVNS::Value;

TEST(Endpoint, EqualityIgnoresTheDisabledFlagAndNullIgnoresTheNumber)
{
    Endpoint a(14, 1, 0x12345678, 2, 4);
    Endpoint b = a;
    b.disabled = 1;
    EXPECT_EQ(a, b);
    b.number = 5;
    EXPECT_NE(a, b);
    // A number of 5 does not make an endpoint non-null while the device fields are zero.
    EXPECT_TRUE(Endpoint(0, 0, 0, 0, 5).IsNull());
    EXPECT_FALSE(a.IsNull());
    a.Clear();
    EXPECT_EQ(a, QVNS::kNullEndpoint);
    EXPECT_EQ(a.disabled, 0);
}

TEST(Endpoint, ToStringShowsEveryFieldInHexadecimal)
{
    Endpoint endpoint(DeviceID(0x000E, 0x0001, 0x12345678, 0x0002), 0x0004);
    EXPECT_EQ(Text(endpoint.ToString()), "[B 0x000e, M 0x0001, D 0x12345678, m 0x0002, # 0x0004]");
    endpoint.disabled = 1;
    EXPECT_EQ(Text(endpoint.ToString()), "[B 0x000e, M 0x0001, D 0x12345678, m 0x0002, # 0x0004](Disabled)");
}

TEST(DeviceID, ComparesFieldByFieldUnsigned)
{
    struct Case
    {
        DeviceID a, b;
        int expected;
    };
    // The first differing field decides, so 1,9,9,9 sorts before 2,0,0,0. The third case would
    // turn round if 0x80000000 were compared as a signed number.
    const Case cases[] = {
        {DeviceID(1, 9, 9, 9), DeviceID(2, 0, 0, 0), -1},
        {DeviceID(1, 2, 9, 9), DeviceID(1, 3, 0, 0), -1},
        {DeviceID(1, 2, 0x80000000u, 0), DeviceID(1, 2, 1, 0), 1},
        {DeviceID(1, 2, 3, 0xFFFF), DeviceID(1, 2, 3, 1), 1},
        {DeviceID(1, 2, 3, 4), DeviceID(1, 2, 3, 4), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Text(Endpoint(c.a, 0).ToString()));
        EXPECT_EQ(c.a.Compare(c.b), c.expected);
        // Swapping the operands must flip the sign, and equal IDs must give 0 both ways.
        EXPECT_EQ(c.b.Compare(c.a), -c.expected);
    }
    DeviceID id;
    id.SetFromEndpoint(Endpoint(5, 6, 7, 8, 9));
    EXPECT_EQ(id, DeviceID(5, 6, 7, 8));
    // The root ID keeps the first three fields and zeroes the fourth, here 8.
    EXPECT_EQ(id.GetRootDeviceID(), DeviceID(5, 6, 7, 0));
    EXPECT_TRUE(DeviceID().IsNull());
}

TEST(ParameterID, SetSplitsTheFirstArgumentAndTheNumberHoldsAnItemIndex)
{
    ParameterID parameter;
    // The first argument splits into kind 2 (low half) and endpoint 3 (high half). The second
    // keeps parameter 0xD000 low and item index 1 high.
    parameter.Set(0x00030002u, 0x0001D000u);
    EXPECT_EQ(parameter.kind, 2);
    EXPECT_EQ(parameter.endpoint, 3);
    EXPECT_EQ(parameter.GetParameterNumber(), 0xD000);
    EXPECT_EQ(parameter.GetItemIndex(), 1);
    ParameterID whole = parameter;
    // The whole-parameter index fills the upper half with 0xFFFF, so the whole parameter sorts
    // behind its item 1.
    whole.SetParameter(0xD000, ParameterID::kWholeParameter);
    EXPECT_EQ(whole.number, 0xFFFFD000u);
    EXPECT_EQ(parameter.Compare(whole), -1);
    ParameterID otherKind = parameter;
    otherKind.kind = 1;
    EXPECT_EQ(parameter.Compare(otherKind), 1) << "kind orders before the number";
    EXPECT_FALSE(parameter == whole);
}

TEST(Value, FlagWordFollowsTheBooleanAndSetKeepsTheFurtherBytes)
{
    Value value(7, true);
    EXPECT_EQ(value.flags, Value::kFlagBool);
    value.extra[3] = 0x44;
    // Set replaces the value and the flag word only, so a caller who wants the further bytes gone
    // has to call Clear.
    value.Set(9, false);
    EXPECT_EQ(value.GetValue(), 9);
    EXPECT_EQ(value.flags, 0);
    EXPECT_EQ(value.extra[3], 0x44);
    value.Clear();
    EXPECT_EQ(value, Value());
}

TEST(SectionID, OrdersByHighWordThenLowWordThenIndex)
{
    SectionID a, b;
    a.idHigh = 1;
    // The largest low word still loses to a higher high word, and the index counts only when both
    // words are equal.
    a.idLow = 0xFFFFFFFFu;
    b.idHigh = 2;
    b.idLow = 0;
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    b = a;
    b.index = 1;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a > b);
    b.Clear();
    EXPECT_EQ(b.GetID(), 0u);
    EXPECT_EQ(b.index, 0);
}

TEST(ControllerInfo, MatchesParameterComparesF1AndTheHalvesOfTheNumber)
{
    ControllerInfo info;
    info.f1 = 2;
    // Field f2 is matched with the low half and f3 with the high half, together 0x0001D000.
    info.f2 = 0xD000;
    info.f3 = 0x0001;
    EXPECT_TRUE(info.MatchesParameter(2, 0x0001D000u));
    EXPECT_FALSE(info.MatchesParameter(2, 0x0000D000u));
    EXPECT_FALSE(info.MatchesParameter(1, 0x0001D000u));
}

TEST(EndpointRecord, InitSetsTheNullEndpointAndZeros)
{
    QVG::EndpointRecord record;
    record.endpoint = Endpoint(1, 2, 3, 4, 5);
    record.value2 = 9;
    record.value4 = 3;
    QVG::InitEndpointRecord(record);
    EXPECT_EQ(record.endpoint, QVNS::kNullEndpoint);
    EXPECT_EQ(record.value1 + record.value2 + record.value3 + record.value4, 0u);
}

} // namespace
