/*
 * Checks the vector, matrix, quaternion, text and flag helpers against values worked out by hand.
 * The matrix tests pin the conventions: points are row vectors, the translation sits in elements
 * 12 to 14, and the left factor of a product acts first. Each test builds its own inputs and can
 * run alone; they share just the tolerance and the vector comparison below.
 */
#include "Math/ZQMath.h"

#include "TestSupport.h"

#include <cmath>

namespace {

constexpr float kEps = 1e-5f;

// Compares the components one by one without stopping, so a wrong vector reports each bad
// component. A NaN fails too, as it is near nothing.
void ExpectVec(const TVector3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(MathTest, RotationAboutYTurnsZTowardsPlusX) {
  const TMatrix r = MatrixRotationAxis({0, 1, 0}, 0.04f);
  ExpectVec(Vec3TransformCoord({0, 0, 1}, r), std::sin(0.04f), 0, std::cos(0.04f));
  ExpectVec(Vec3TransformCoord({1, 0, 0}, r), std::cos(0.04f), 0, -std::sin(0.04f));
  // A zero axis gives cos(angle) times the identity.
  const TMatrix zero = MatrixRotationAxis({0, 0, 0}, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(zero[i], IdentityMatrix()[i]);
}

TEST(MathTest, ProductAppliesLeftFirst) {
  TMatrix move = IdentityMatrix();
  move[12] = 1;
  const TMatrix turn = MatrixRotationAxis({0, 1, 0}, static_cast<float>(M_PI / 2));
  // Move to (1,0,0) first, then turn about the origin: (0,0,-1).
  ExpectVec(Vec3TransformCoord({0, 0, 0}, MatrixMultiply(move, turn)), 0, 0, -1);
  // The turn leaves the origin where it is, so only the later move shows.
  ExpectVec(Vec3TransformCoord({0, 0, 0}, MatrixMultiply(turn, move)), 1, 0, 0);
}

TEST(MathTest, InverseOfSingularFailsAndLeavesOutput) {
  TMatrix out = IdentityMatrix();
  // A marker: a failed inversion that still wrote its output would overwrite the 42.
  out[12] = 42;
  TMatrix singular;  // all zero
  EXPECT_FALSE(MatrixInverse(out, singular));
  EXPECT_FLOAT_EQ(out[12], 42);

  // A turn and a shift together, so the inverse has to undo both the rotation rows and the
  // translation row.
  TMatrix m = MatrixMultiply(MatrixRotationAxis({1, 2, 3}, 0.7f), WithTranslation(IdentityMatrix(), 4, 5, 6));
  TMatrix inverse;
  ASSERT_TRUE(MatrixInverse(inverse, m));
  const TMatrix product = MatrixMultiply(m, inverse);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], IdentityMatrix()[i], 1e-5f);
}

TEST(MathTest, QuaternionRoundTripAndSlerpShorterArc) {
  const TMatrix r = MatrixRotationAxis({0, 1, 0}, static_cast<float>(M_PI / 2));
  const TQuaternion q = QuaternionRotationMatrix(r);
  const TMatrix back = MatrixRotationQuaternion(q);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], r[i], 1e-5f);

  const TQuaternion identity;
  const TQuaternion atStart = QuaternionSlerp(identity, q, 0);
  EXPECT_NEAR(atStart.w, 1, kEps);
  const TQuaternion atEnd = QuaternionSlerp(identity, q, 1);
  // Magnitudes are compared because q and -q are the same rotation, so either sign of w is right.
  EXPECT_NEAR(std::fabs(atEnd.w), std::fabs(q.w), kEps);

  // 270 degrees about Y is 90 degrees the other way: half of it is -45.
  const TQuaternion q270 = QuaternionRotationMatrix(MatrixRotationAxis({0, 1, 0}, static_cast<float>(3 * M_PI / 2)));
  const TQuaternion half = QuaternionSlerp(identity, q270, 0.5f);
  const TMatrix halfTurn = MatrixRotationQuaternion(half);
  // The long way round would stop at +135 degrees and give about (0.707, 0, -0.707) instead of
  // (-0.707, 0, 0.707).
  ExpectVec(Vec3TransformCoord({0, 0, 1}, halfTurn), -std::sin(static_cast<float>(M_PI / 4)), 0,
            std::cos(static_cast<float>(M_PI / 4)));
}

TEST(MathTest, VectorHelpers) {
  // A zero vector has no direction to scale, so it must come back as zero, not as a division by
  // its length.
  ExpectVec(SetLength({0, 0, 0}, 1), 0, 0, 0);
  ExpectVec(SetLength({0, -3, 4}, 1), 0, -0.6f, 0.8f);
  ExpectVec(SetLength({2, 0, 0}, 5), 5, 0, 0);
  ExpectVec(Vec3Normalize({0, 0, 0}), 0, 0, 0);
  ExpectVec(Vec3Normalize({0, 0, 2}), 0, 0, 1);
  ExpectVec(Vec3TransformCoord({0, 0, 0}, IdentityMatrix()), 0, 0, 0);
  ExpectVec(Cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
}

TEST(MathTest, MatrixRowHelpers) {
  TMatrix m = IdentityMatrix();
  m[0] = 2;
  m[5] = 3;
  m[10] = 4;
  m[12] = 7;
  // Rows of length 2, 3 and 4 give 2 in all three places: the result is not a scale per row.
  ExpectVec(RowScale(m), 2, 2, 2);
  TMatrix scaledY = WithTranslation(IdentityMatrix(), 1, 2, 3);
  scaledY[5] = 2;
  const TMatrix normal = NormalizeRows(scaledY);
  EXPECT_FLOAT_EQ(normal[5], 1);
  ExpectVec(TranslationOf(normal), 1, 2, 3);
}

TEST(MathTest, LookAlongPlacesZAlongForwardWithYUp) {
  const TMatrix m = LookAlong({1, 2, 3}, {2, 0, 0}, {0, 1, 0});
  ExpectVec({m[8], m[9], m[10]}, 1, 0, 0);  // Z along forward, unit length
  ExpectVec({m[4], m[5], m[6]}, 0, 1, 0);   // Y up
  ExpectVec({m[0], m[1], m[2]}, 0, 0, -1);  // left-handed: X = Y x Z
  ExpectVec(TranslationOf(m), 1, 2, 3);
}

TEST(MathTest, TextAndFlagHelpers) {
  struct Case {
    const char* a;
    const char* b;
    int equal;
  } cases[] = {{"", "", 1}, {"abc", "abd", 0}, {"abc", "ABC", 0}, {"ab", "abc", 0}, {"abc", "abc", 1}};
  for (const auto& c : cases) EXPECT_EQ(StrEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;

  EXPECT_EQ(DigitsToInt(""), 0);
  EXPECT_EQ(DigitsToInt("2003"), 2003);
  EXPECT_EQ(DigitsToInt("x7"), 7);
  // The minus sign is skipped like any other non-digit, and digits on both sides of a letter join:
  // "a1b2" gives 1 * 10 + 2 = 12.
  EXPECT_EQ(DigitsToInt("-12"), 12);
  EXPECT_EQ(DigitsToInt("a1b2"), 12);
  EXPECT_EQ(DigitsToInt("Box"), 0);

  EXPECT_EQ(HasFlags(5, 4), 1);
  // 5 has bits 4 and 1, while 6 needs 4 and 2: a partial match counts as no match. An empty mask
  // matches any word.
  EXPECT_EQ(HasFlags(5, 6), 0);
  EXPECT_EQ(HasFlags(123, 0), 1);
  uint32_t word = 0;
  SetFlags(word, 1);
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(ClearFlags(word, 1), 0u);
}

}  // namespace
