// The overlay's number formatting and the status text.
#include "Render/Overlay.h"
#include "Render/Render.h"

#include "TestSupport.h"

#include <cmath>
#include <string>

namespace {

// Compares the overlay's coordinate text with literal strings: three decimals, cut off rather than
// rounded, for single values, for values beyond the integer range and for three coordinates joined
// in one line.
struct TCoordCase {
  float Value;
  const char* Text;
};

class FormatCoordTest : public GlobalStateTest {};

TEST_F(FormatCoordTest, DigitsAreTruncatedAndTheSignKept) {
  // 0.7f is stored as about 0.69999999, so cutting gives 0.699 where rounding would give 0.700.
  // The minus goes only when every digit shown is zero: -0.0004f gives 0.000, but -0.25f keeps its
  // sign although its whole part is 0.
  const TCoordCase cases[] = {
      {1.2345f, "1.234"},   {-2.5f, "-2.500"}, {-0.25f, "-0.250"},    {-0.0004f, "0.000"},
      {0.0f, "0.000"},      {-0.0f, "0.000"},  {12.0f, "12.000"},     {0.7f, "0.699"},
      {-1.0f, "-1.000"},    {-1.5f, "-1.500"}, {-0.001f, "-0.001"},   {0.0005f, "0.000"},
      {999.9999f, "999.999"}, {-123.4567f, "-123.456"}, {2147483.5f, "2147483.500"},
  };
  for (const TCoordCase& c : cases) EXPECT_EQ(std::string(FormatCoord(c.Value)), c.Text) << c.Value;
}

TEST_F(FormatCoordTest, ValuesPastTheIntegerRangeStillGiveText) {
  // Far outside any camera position: the text is printf's, and nothing
  // overflows.
  EXPECT_EQ(std::string(FormatCoord(1.0e20f)), "100000002004087734272.000");
  // An infinity has no digits to cut, so no decimals follow it.
  EXPECT_EQ(std::string(FormatCoord(INFINITY)), "inf");
  EXPECT_EQ(std::string(FormatCoord(-INFINITY)), "-inf");
}

TEST_F(FormatCoordTest, PositionJoinsTheThreeCoordinates) {
  EXPECT_EQ(std::string(FormatPosition(1.25f, 0.0f, -3.5f)), "x: 1.250 y: 0.000 z: -3.500");
  EXPECT_EQ(std::string(FormatPosition(-0.25f, 0.7f, 12.0f)), "x: -0.250 y: 0.699 z: 12.000");
}

}  // namespace
