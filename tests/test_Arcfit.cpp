// Centres through two points and the least-squares refinement step.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <arcfit/Arcfit.h>
#include "reference_fit.h"
#include "support.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

::testing::AssertionResult SamePoint(T_Point2D Expected, T_Point2D Actual) {
  if (Bits(Expected.X) == Bits(Actual.X) && Bits(Expected.Y) == Bits(Actual.Y))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected (" << Hex(Expected.X) << ", " << Hex(Expected.Y)
         << "), got (" << Hex(Actual.X) << ", " << Hex(Actual.Y) << ")";
}

std::string Six(float Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%f", static_cast<double>(Value));
  return Text;
}

struct TwoPointCase {
  const char *Name;
  T_Point2D P1, P2;
  float Radius;
  T_Point2D Pc1, Pc2;
};

const TwoPointCase TwoPointCases[] = {
    // The seed of the demonstration: -3 - 2^-22 and -2 - 2^-22, one unit in
    // the last place beyond -3 and -2.
    {"demo seed",
     {0, 1},
     {1, 2},
     5,
     {-0x1.800002p+1f, 5},
     {4, -0x1.000002p+1f}},
    {"radius of half the chord", {0, 0}, {2, 0}, 1, {1, 0}, {1, 0}},
    {"negative radius", {0, 0}, {2, 0}, -1, {1, 0}, {1, 0}},
    {"negative radius, demo seed",
     {0, 1},
     {1, 2},
     -5,
     {-0x1.800002p+1f, 5},
     {4, -0x1.000002p+1f}},
    {"vertical chord",
     {0, 0},
     {0, 2},
     0x1.6a09e6p+0f,
     {-0x1.fffffep-1f, 1},
     {0x1.fffffep-1f, 1}},
    // The abscissas' sum overflows single precision but stays in double.
    {"huge abscissas", {3e38f, 0}, {3e38f, 2}, 5, {3e38f, 1}, {3e38f, 1}},
    {"largest abscissas",
     {FLT_MAX, 0},
     {FLT_MAX, 2},
     1,
     {FLT_MAX, 1},
     {FLT_MAX, 1}},
    // Its square is just below FLT_MAX: the last radius with finite centres.
    {"radius just below 2^64",
     {0, 0},
     {2, 0},
     0x1.fffffep63f,
     {1, 0x1.fffffep63f},
     {1, -0x1.fffffep63f}},
    // The midpoint must be rounded to single precision before it is used:
    // an optimizer that keeps it in double moves these by one unit.
    {"rounded midpoint, second centre",
     {0x1p+1f, -0x1.19999ap+0f},
     {-0x1.466668p+2f, -0x1.5e6666p+1f},
     4,
     {-0x1.2dca96p+0f, -0x1.c392b4p+1f},
     {-0x1.ebcf0ap+0f, -0x1.3d03fep-2f}},
    {"rounded midpoint, first centre",
     {-0x1.19999ap-1f, 0x1.99999ap-4f},
     {-0x1.cccccep+1f, -0x1.662666p+0f},
     3,
     {-0x1.f80c18p-1f, -0x1.6f26d8p+1f},
     {-0x1.95302ep+1f, 0x1.91c0e6p+0f}},
};

TEST(TwoPoints, BothCentresBitForBit) {
  for (const TwoPointCase &K : TwoPointCases) {
    SCOPED_TRACE(K.Name);
    T_Point2D Pc1 = {7, 7};
    T_Point2D Pc2 = {7, 7};
    ASSERT_EQ(Arcfit_2_Points(K.P1, K.P2, K.Radius, &Pc1, &Pc2), ARCFIT_OK);
    EXPECT_TRUE(SamePoint(K.Pc1, Pc1));
    EXPECT_TRUE(SamePoint(K.Pc2, Pc2));
    // Swapping the points swaps the centres exactly.
    ASSERT_EQ(Arcfit_2_Points(K.P2, K.P1, K.Radius, &Pc1, &Pc2), ARCFIT_OK);
    EXPECT_TRUE(SamePoint(K.Pc2, Pc1));
    EXPECT_TRUE(SamePoint(K.Pc1, Pc2));
  }
}

TEST(TwoPoints, FirstCentreLiesLeftOfTheChord) {
  T_Point2D Pc1;
  T_Point2D Pc2;
  ASSERT_EQ(Arcfit_2_Points({0, 0}, {4, 0}, 2.5f, &Pc1, &Pc2), ARCFIT_OK);
  EXPECT_TRUE(SamePoint({2, 1.5f}, Pc1));
  EXPECT_TRUE(SamePoint({2, -1.5f}, Pc2));
}

TEST(TwoPoints, OneOutputForBothGetsTheSecondCentre) {
  T_Point2D Pc;
  ASSERT_EQ(Arcfit_2_Points({0, 1}, {1, 2}, 5, &Pc, &Pc), ARCFIT_OK);
  EXPECT_TRUE(SamePoint({4, -0x1.000002p+1f}, Pc));
}

TEST(TwoPoints, FailuresLeaveTheOutputs) {
  struct Case {
    const char *Name;
    T_Point2D P1, P2;
    float Radius;
    int8_t Code;
  } const Cases[] = {
      {"coincident", {1, 2}, {1, 2}, 5, ARCFIT_COINCIDENT},
      {"coincident, any radius", {1, 2}, {1, 2}, NaN, ARCFIT_COINCIDENT},
      {"signed zeros compare equal", {0, 1}, {-0.0f, 1}, 1, ARCFIT_COINCIDENT},
      {"radius too small", {0, 0}, {2, 0}, 0.5f, ARCFIT_RADIUS_TOO_SHORT},
      {"radius just too small",
       {0, 0},
       {2, 0},
       0x1.fffffep-1f,
       ARCFIT_RADIUS_TOO_SHORT},
      {"zero radius", {0, 0}, {2, 0}, 0, ARCFIT_RADIUS_TOO_SHORT},
      {"infinite chord", {-Inf, 0}, {0, 0}, 5, ARCFIT_RADIUS_TOO_SHORT},
      // Half of a chord longer than FLT_MAX is still compared in full.
      {"half an overflowing chord beyond the radius",
       {FLT_MAX, -FLT_MAX},
       {-FLT_MAX, FLT_MAX},
       FLT_MAX,
       ARCFIT_RADIUS_TOO_SHORT},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Point2D Pc1 = {7, 8};
    T_Point2D Pc2 = {9, 10};
    EXPECT_EQ(Arcfit_2_Points(K.P1, K.P2, K.Radius, &Pc1, &Pc2), K.Code);
    EXPECT_TRUE(SamePoint({7, 8}, Pc1));
    EXPECT_TRUE(SamePoint({9, 10}, Pc2));
  }
}

// Two points and the radius of the circles through them.
struct Chord_Case {
  const char *Name;
  T_Point2D P1, P2;
  float Radius;
};

TEST(TwoPoints, NotANumberGoesThrough) {
  const Chord_Case Cases[] = {
      {"radius", {0, 0}, {2, 0}, NaN},
      // A NaN coordinate never compares equal: the points do not coincide.
      {"both points", {NaN, 0}, {NaN, 0}, 1},
      {"one abscissa", {NaN, 0}, {2, 0}, 1},
      {"one ordinate", {0, 0}, {0, NaN}, 1},
      // Half an infinite chord is infinite, and so is the radius.
      {"infinite radius over an overflowing chord",
       {-3e38f, 0},
       {3e38f, 0},
       Inf},
  };
  for (const Chord_Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Point2D Pc1;
    T_Point2D Pc2;
    ASSERT_EQ(Arcfit_2_Points(K.P1, K.P2, K.Radius, &Pc1, &Pc2), ARCFIT_OK);
    EXPECT_TRUE(std::isnan(Pc1.X) && std::isnan(Pc1.Y));
    EXPECT_TRUE(std::isnan(Pc2.X) && std::isnan(Pc2.Y));
  }
}

// Where a chord longer than FLT_MAX or the square of the centres' distance
// from the chord would overflow a stored intermediate, the construction
// holds its intermediates in double instead, so a circle that exists is
// found and centres within range come out finite: each within a unit in
// the last place of the exact centre, worked out here in long double.
TEST(TwoPoints, OverflowingIntermediatesStayInRange) {
  const Chord_Case Cases[] = {
      {"chord longer than FLT_MAX", {FLT_MAX, -FLT_MAX}, {0, 0}, FLT_MAX},
      {"chord of 4e38, radius 3e38", {2e38f, 0}, {-2e38f, 0}, 3e38f},
      {"level chord, radius 2^64", {0, 0}, {2, 0}, 0x1p64f},
      {"slanting chord, radius 2^64", {0, 0}, {2, 2}, 0x1p64f},
      {"negative radius -2^65", {0, 0}, {2, 5}, -0x1p65f},
  };
  using Wide = long double;
  for (const Chord_Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Point2D Pc1;
    T_Point2D Pc2;
    ASSERT_EQ(Arcfit_2_Points(K.P1, K.P2, K.Radius, &Pc1, &Pc2), ARCFIT_OK);
    const Wide Mx = (Wide(K.P1.X) + K.P2.X) / 2,
               My = (Wide(K.P1.Y) + K.P2.Y) / 2;
    const Wide Vx = Wide(K.P1.X) - K.P2.X, Vy = Wide(K.P1.Y) - K.P2.Y;
    const Wide Chord = std::sqrt(Vx * Vx + Vy * Vy);
    const Wide L = std::sqrt(Wide(K.Radius) * K.Radius - Chord * Chord / 4);
    const Wide Exact[4] = {Mx + Vy * L / Chord, My - Vx * L / Chord,
                           Mx - Vy * L / Chord, My + Vx * L / Chord};
    const float Got[4] = {Pc1.X, Pc1.Y, Pc2.X, Pc2.Y};
    for (int i = 0; i < 4; i++) {
      ASSERT_TRUE(std::isfinite(Got[i])) << i;
      // One unit in the last place of the larger centre coordinate: where
      // the two terms cancel, what is left is rounding of that size.
      const Wide Scale =
          std::fmax(std::fabs(Exact[i & ~1]), std::fabs(Exact[i | 1]));
      EXPECT_LE(std::fabs(Got[i] - Exact[i]), Scale * 0x1p-23L)
          << i << ": " << Hex(Got[i]);
    }
  }
}

// An infinite radius has no centres in range: they lie at infinity, and
// 0 x infinity makes NaN the coordinate that the chord does not span.
TEST(TwoPoints, InfiniteRadiusPutsTheCentresAtInfinity) {
  T_Point2D Pc1;
  T_Point2D Pc2;
  ASSERT_EQ(Arcfit_2_Points({0, 0}, {0, 2}, Inf, &Pc1, &Pc2), ARCFIT_OK);
  EXPECT_TRUE(Pc1.X == -Inf && std::isnan(Pc1.Y));
  EXPECT_TRUE(Pc2.X == Inf && std::isnan(Pc2.Y));
}

const T_Point2D Square[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};

TEST(Refinement, ExactCentreDoesNotMove) {
  T_Point2D Pc = {1, 1};
  EXPECT_TRUE(SameFloat(0.0f, Arcfit_N_Points(Square, 4, 1, &Pc)));
  EXPECT_TRUE(SamePoint({1, 1}, Pc));
}

TEST(Refinement, FirstStepDependsOnTheExactSeed) {
  struct Case {
    T_Point2D Start;
    const char *X, *Y;
  } const Cases[] = {
      {{-0x1.800002p+1f, 5}, "-0.969226", "2.969229"},
      {{-3, 5}, "-0.969227", "2.969228"},
  };
  for (const Case &K : Cases) {
    T_Point2D Pc = K.Start;
    const float Length = Arcfit_N_Points(Square, 4, 1, &Pc);
    EXPECT_EQ(Six(Pc.X), K.X);
    EXPECT_EQ(Six(Pc.Y), K.Y);
    EXPECT_EQ(Six(Length), "2.871946");
    EXPECT_TRUE(SameFloat(Distance_2_Points(Pc, K.Start), Length));
  }
}

// Points about 1310 from a centre near the origin: the squared coordinate
// differences of the residuals are not exact in double precision, and the
// residuals cancel to a small fraction of R^2. A product fused into the
// addition that follows it (g++ and clang do so with -march=native unless
// told not to) moves this step by a unit in the last place. The digits are
// those of an evaluation of each formula, rounded once, outside C++.
TEST(Refinement, ResidualsRoundEachProduct) {
  const T_Point2D Points[4] = {{0x1.95c16ep+9f, -0x1.0019fep+10f},
                               {0x1.71225ep+9f, -0x1.0d98cp+10f},
                               {-0x1.171bbep+10f, -0x1.53ae58p+9f},
                               {0x1.3d12acp+8f, 0x1.3cf5ep+10f}};
  T_Point2D Pc = {0x1.dbbc62p-12f, 0x1.ae8c52p-16f};
  const float Length = Arcfit_N_Points(Points, 4, 0x1.46b8dep+10f, &Pc);
  EXPECT_TRUE(SamePoint({0x1.f2be2ap-12f, 0x1.c13df2p-15f}, Pc));
  EXPECT_TRUE(SameFloat(0x1.29afd6p-15f, Length));
}

TEST(Refinement, RoundedSingularityGivesNoMove) {
  // J^T J = (36 -48; -48 64) is singular, but the rounded multiplier leaves
  // a second pivot of -2^-19 and the correction comes out as zero.
  const T_Point2D One[1] = {{0, 1}};
  T_Point2D Pc = {-3, 5};
  EXPECT_TRUE(SameFloat(0.0f, Arcfit_N_Points(One, 1, 1, &Pc)));
  EXPECT_TRUE(SamePoint({-3, 5}, Pc));
}

TEST(Refinement, NoStepKeepsTheCentre) {
  struct Case {
    const char *Name;
    std::vector<T_Point2D> Points;
    int32_t N;
    float R;
    T_Point2D Start;
  } const Cases[] = {
      {"no points", {}, 0, 1, {1, 1}},
      {"negative count", {}, -4, 1, {1, 1}},
      {"one point, zero pivot", {{0, 1}}, 1, 1, {1, 1}},
      {"points on a line through the centre",
       {{0, 0}, {2, 0}, {4, 0}},
       3,
       2,
       {2, 0}},
      {"infinite point", {{Inf, 0}, {0, 1}, {1, 0}}, 3, 1, {1, 1}},
      {"NaN radius", {Square, Square + 4}, 4, NaN, {-3, 5}},
      {"NaN centre", {Square, Square + 4}, 4, 1, {NaN, 2}},
      {"residuals overflow", {Square, Square + 4}, 4, 1, {3e38f, -3e38f}},
      // The x correction is exactly 0; the y one, 64 x 2^126, overflows.
      {"correction overflows in y only",
       {{1, 0}, {-1, 0}, {0, 0x1p-7f}},
       3,
       0x1p63f,
       {0, 0}},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Point2D Pc = K.Start;
    const float Length = Arcfit_N_Points(
        K.Points.empty() ? nullptr : K.Points.data(), K.N, K.R, &Pc);
    EXPECT_TRUE(QuietNaN(Length)) << Hex(Length);
    EXPECT_TRUE(SamePoint(K.Start, Pc));
  }
}

TEST(Refinement, ConvergesToTheCentre) {
  T_Point2D Pc = {-0x1.800002p+1f, 5};
  float Length = 10;
  int Steps = 0;
  while (Length > 1e-9 && Steps < 50) {
    Length = Arcfit_N_Points(Square, 4, 1, &Pc);
    Steps++;
  }
  EXPECT_EQ(Steps, 7);
  EXPECT_TRUE(SameFloat(0.0f, Length));
  EXPECT_TRUE(SamePoint({1, 1}, Pc));
}

TEST(Refinement, PointOnTheCentreIsHarmless) {
  const T_Point2D Points[5] = {{1, 1}, {0, 1}, {1, 0}, {2, 1}, {1, 2}};
  T_Point2D Pc = {1, 1};
  // Its Jacobian row is zero, so its residual of -1 carries no weight.
  EXPECT_TRUE(SameFloat(0.0f, Arcfit_N_Points(Points, 5, 1, &Pc)));
  EXPECT_TRUE(SamePoint({1, 1}, Pc));
}

}  // namespace

// The orthogonal step: its undetermined cases keep the centre and give NaN.
TEST(GeometricStep, UndeterminedStepsKeepTheCentre) {
  const T_Point2D On_Centre[5] = {{0, 1}, {1, 0}, {1, 1}, {2, 1}, {1, 2}};
  const T_Point2D One[1] = {{0, 1}};
  const T_Point2D Level[3] = {{0, 0}, {1, 0}, {3, 0}};
  struct Case {
    const char *Name;
    const T_Point2D *P;
    int32_t N;
    T_Point2D Pc;
  } const Cases[] = {
      {"no points", Square, 0, {1, 1}},
      {"negative count", Square, -3, {1, 1}},
      // |Pc - P| is 0: the point has no direction from the centre.
      {"a point on the centre", On_Centre, 5, {1, 1}},
      {"one point", One, 1, {1, 1}},
      // Every row is (+-1, 0): the normal matrix has a zero pivot.
      {"points on a line through the centre", Level, 3, {-1, 0}},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Point2D Pc = K.Pc;
    EXPECT_TRUE(QuietNaN(Arcfit_N_Points_Geometric(K.P, K.N, 1, &Pc)));
    EXPECT_TRUE(SamePoint(K.Pc, Pc));
  }
}

TEST(GeometricStep, ExactCentreDoesNotMoveAndTheDemoIsUntouched) {
  T_Point2D Pc = {1, 1};
  EXPECT_TRUE(SameFloat(0.0f, Arcfit_N_Points_Geometric(Square, 4, 1, &Pc)));
  EXPECT_TRUE(SamePoint({1, 1}, Pc));
  // Four points a quarter turn apart about the centre: the radial
  // deviations cancel in J^T d whatever the radius.
  EXPECT_TRUE(SameFloat(0.0f, Arcfit_N_Points_Geometric(Square, 4, 3, &Pc)));
  EXPECT_TRUE(SamePoint({1, 1}, Pc));
}

// One step against the same Gauss-Newton step in double precision: the two
// differ by the rounding of the single-precision rows and solve only.
TEST(GeometricStep, IsTheGaussNewtonStepOfTheOrthogonalResiduals) {
  const std::vector<T_Point2D> Arc = {{10.2f, 0.1f}, {8.7f, 5.1f},
                                      {5.0f, 8.6f},  {0.05f, 9.9f},
                                      {-4.9f, 8.8f}, {-8.5f, 5.05f}};
  struct Case {
    float R;
    T_Point2D Pc;
  } const Cases[] = {
      {10, {0.3f, -0.2f}}, {10, {-1, 1}}, {12, {0, 0}}, {8, {0.5f, 0.5f}}};
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.R);
    double a = 0, b = 0, c = 0, gx = 0, gy = 0;
    for (T_Point2D P : Arc) {
      const double dx = double(K.Pc.X) - P.X, dy = double(K.Pc.Y) - P.Y;
      const double r = std::hypot(dx, dy), ux = dx / r, uy = dy / r;
      a += ux * ux, b += ux * uy, c += uy * uy;
      gx += ux * (r - K.R), gy += uy * (r - K.R);
    }
    const double Det = a * c - b * b;
    const double Sx = (c * gx - b * gy) / Det, Sy = (a * gy - b * gx) / Det;
    T_Point2D Pc = K.Pc;
    const float Length =
        Arcfit_N_Points_Geometric(Arc.data(), int32_t(Arc.size()), K.R, &Pc);
    EXPECT_NEAR(Pc.X, K.Pc.X - Sx, 2e-6 * (1 + std::fabs(Sx)));
    EXPECT_NEAR(Pc.Y, K.Pc.Y - Sy, 2e-6 * (1 + std::fabs(Sy)));
    EXPECT_TRUE(SameFloat(Distance_2_Points(Pc, K.Pc), Length));
  }
}

// Repeated, the step reaches the centre that minimises the sum of squared
// orthogonal deviations for the given radius, as an independent
// double-precision fit finds it; the algebraic step stops elsewhere. The
// six points are the classic small test set of Gander, Golub and Strebel.
TEST(GeometricStep, ConvergesToTheOrthogonalDistanceCentre) {
  const std::vector<T_Point2D> P = {{1, 7}, {2, 6}, {5, 8},
                                    {7, 7}, {9, 5}, {3, 7}};
  const float R = 4.7142f;
  std::vector<reference::Point> Q;
  for (T_Point2D Point : P) Q.push_back({Point.X, Point.Y});
  const reference::Circle Best = reference::Fit(Q, 4.7, 3, R, false);
  T_Point2D Algebraic = {4.7f, 3};
  T_Point2D Geometric = {4.7f, 3};
  for (int i = 0; i < 60; i++) {
    (void)Arcfit_N_Points(P.data(), 6, R, &Algebraic);
    (void)Arcfit_N_Points_Geometric(P.data(), 6, R, &Geometric);
  }
  EXPECT_NEAR(Geometric.X, Best.X, 1e-5 * R);
  EXPECT_NEAR(Geometric.Y, Best.Y, 1e-5 * R);
  EXPECT_GT(std::hypot(Algebraic.X - Best.X, Algebraic.Y - Best.Y), 1e-2 * R);
}
