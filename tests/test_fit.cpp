// The fitting layer's decisions: when a refinement stops, the radius of the
// circle that fits when it is left free, and the warnings that compare it
// with the radius given.
#include <cmath>
#include <string>
#include <vector>

#include "fit/Fit.h"
#include "support.h"

namespace {

// One unit in the last place of the larger coordinate of a centre.
double Unit_In_The_Last_Place(T_Point2D C) {
  const float Larger = std::fmax(std::fabs(C.X), std::fabs(C.Y));
  return static_cast<double>(std::nextafter(Larger, INFINITY)) -
         static_cast<double>(Larger);
}

struct StopCase {
  const char *Name;
  std::vector<T_Point2D> Points;
  float Radius;
  int32_t Iterations;  // of the best candidate
};

// With a tolerance of 0 only an exactly zero step or the rule that a step
// of at most two units in the last place is as close as single precision
// gets can stop the refinement. From these seeds the estimates end up
// jumping between neighbouring floats, so without that rule neither
// candidate converges; the last step is exactly 2 units in the first case,
// 1.5 in the second, so a rule of 1 unit, or "less than 2", stops neither,
// and one of 3 stops the second sooner.
TEST(FitRefine, StopsWithinTwoUnitsInTheLastPlace) {
  const StopCase Cases[] = {
      {"last step of two units",
       {{0.358f, -0.943f},
        {0.799f, -0.601f},
        {0.997f, -0.081f},
        {0.881f, 0.461f},
        {0.499f, 0.861f},
        {-0.038f, 1.003f}},
       1.0f,
       6},
      {"last step of one and a half units",
       {{-5.877f, -5.429f},
        {1.932f, -7.770f},
        {7.726f, -2.042f},
        {5.521f, 5.803f}},
       8.0f,
       7},
  };
  for (const StopCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Fit_Options Options;
    Options.Radius = K.Radius;
    Options.Tolerance = 0;
    Options.Max_Iterations = 100;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(K.Points, Options, &Fit), Fit_Status::Fitted)
        << Fit.Error;
    EXPECT_TRUE(Fit.Best.Converged);
    EXPECT_EQ(Fit.Best.Iterations, K.Iterations);
    const double Unit = Unit_In_The_Last_Place(Fit.Best.Centre);
    EXPECT_GT(Fit.Best.Last_Step, 0.0f);  // not stopped by a zero step
    EXPECT_LE(static_cast<double>(Fit.Best.Last_Step), 2 * Unit);
    EXPECT_GT(static_cast<double>(Fit.Best.Last_Step), Unit);
  }
}

// The same circle as an independent computation: x^2 + y^2 + D x + E y + F
// = 0 in least squares, in long double. About the centroid the sums of x
// and y vanish, so F separates and Cramer's rule solves for D and E.
long double Reference_Free_Radius(const std::vector<T_Point2D> &Points) {
  long double Mx = 0, My = 0;
  for (T_Point2D P : Points) {
    Mx += P.X;
    My += P.Y;
  }
  const auto n = static_cast<long double>(Points.size());
  Mx /= n;
  My /= n;
  long double Sxx = 0, Sxy = 0, Syy = 0, Sxz = 0, Syz = 0, Sz = 0;
  for (T_Point2D P : Points) {
    const long double x = P.X - Mx;
    const long double y = P.Y - My;
    const long double z = x * x + y * y;
    Sxx += x * x;
    Sxy += x * y;
    Syy += y * y;
    Sxz += x * z;
    Syz += y * z;
    Sz += z;
  }
  const long double Det = Sxx * Syy - Sxy * Sxy;
  const long double D = (-Sxz * Syy + Syz * Sxy) / Det;
  const long double E = (-Syz * Sxx + Sxz * Sxy) / Det;
  const long double F = -Sz / n;
  return std::sqrt(D * D / 4 + E * E / 4 - F);
}

// Nine points over a chord of 2 of a circle of radius Radius through the
// origin, centred on the x axis: the arc's sagitta is 2 / Radius.
std::vector<T_Point2D> Flat_Arc(double Radius, bool Swapped) {
  std::vector<T_Point2D> Points;
  for (int i = 0; i <= 8; i++) {
    const double y = i / 4.0;
    const double x = y * y / (Radius + std::sqrt(Radius * Radius - y * y));
    const auto X = static_cast<float>(x);
    const auto Y = static_cast<float>(y);
    Points.push_back(Swapped ? T_Point2D{Y, X} : T_Point2D{X, Y});
  }
  return Points;
}

struct FreeCase {
  const char *Name;
  std::vector<T_Point2D> Points;
};

TEST(FitStatistics, FreeRadiusAgreesWithAnIndependentFit) {
  const FreeCase Cases[] = {
      {"square", {{0, 1}, {1, 0}, {2, 1}, {1, 2}}},
      {"noisy arc of a bore",
       {{28.4548f, -21.5749f},
        {30.0912f, -25.2714f},
        {32.8101f, -27.8950f},
        {36.4478f, -29.5630f},
        {40.3302f, -29.7946f},
        {44.1019f, -28.7022f}}},
      {"far from the origin",
       {{10001.5f, -30000.0f},
        {10000.75f, -29998.7f},
        {9999.25f, -29998.7f},
        {9998.5f, -30000.0f},
        {9999.0f, -30001.1f}}},
      {"short arc",
       {{10, 0},
        {9.9619469f, 0.8715574f},
        {9.8480775f, 1.7364818f},
        {9.6592583f, 2.5881905f},
        {9.3969262f, 3.4202014f}}},
      // x spans 2e-6 of y's span: the normal matrix's first diagonal element
      // is below 1e-12 of the largest, the element under it is not.
      {"flat arc, chord along y", Flat_Arc(1e6, false)},
      {"flatter arc, chord along y", Flat_Arc(1e7, false)},
  };
  for (const FreeCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const T_Statistics S = Fit_Statistics(K.Points, K.Points[0], 1.0f);
    ASSERT_TRUE(S.Has_Free_Radius);
    const auto Expected = static_cast<double>(Reference_Free_Radius(K.Points));
    EXPECT_NEAR(S.Free_Radius, Expected, 1e-9 * Expected);
  }
}

// The very points of the flat arcs above with x and y exchanged: the same
// circle, turned. Today the elimination refuses them: its test for a
// vanishing pivot compares the last pivot, which is about det / Syy here
// but det / Sxy before the exchange, with 1e-12 of the largest diagonal
// element, so the answer depends on the orientation of the points.
TEST(FitStatistics, DISABLED_FreeRadiusDoesNotDependOnOrientation) {
  for (double Radius : {1e6, 1e7}) {
    SCOPED_TRACE(Radius);
    const std::vector<T_Point2D> Points = Flat_Arc(Radius, true);
    const T_Statistics S = Fit_Statistics(Points, Points[0], 1.0f);
    ASSERT_TRUE(S.Has_Free_Radius);
    const auto Expected = static_cast<double>(Reference_Free_Radius(Points));
    EXPECT_NEAR(S.Free_Radius, Expected, 1e-9 * Expected);
  }
}

enum class Kind { None, Twice, Half, More, Less };

struct WarningCase {
  float Radius;  // given; the points' free radius is exactly 1
  Kind Expected;
};

const char *Marker(Kind K) {
  switch (K) {
    case Kind::Twice:
      return "about twice the given radius";
    case Kind::Half:
      return "about half the given radius";
    case Kind::More:
      return " % more than the given radius";
    case Kind::Less:
      return " % less than the given radius";
    case Kind::None:
      break;
  }
  return "";
}

// The warnings about the radius from the points of a square, whose free
// radius is exactly 1, so that the ratio of the free to the given radius
// is 1 / Radius in double precision. Each pair of neighbouring floats
// straddles one edge of a band: (1.8, 2.2) "twice", (0.45, 0.55) "half",
// and [0.95, 1.05] no warning at all.
TEST(FitCircle, RadiusWarningsAtTheEdgesOfTheirBands) {
  const std::vector<T_Point2D> Square = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  const WarningCase Cases[] = {
      {0x1.d1745cp-2f, Kind::More},   // ratio 2.20000008
      {0x1.d1745ep-2f, Kind::Twice},  // 2.19999993
      {0.5f, Kind::Twice},
      {0x1.1c71c6p-1f, Kind::Twice},  // 1.80000011
      {0x1.1c71c8p-1f, Kind::More},   // 1.79999991
      {0.8f, Kind::More},
      {0x1.e79e78p-1f, Kind::More},  // 1.05000006
      {0x1.e79e7ap-1f, Kind::None},  // 1.04999999
      {1.0f, Kind::None},
      {0x1.0d7942p+0f, Kind::None},  // 0.950000074
      {0x1.0d7944p+0f, Kind::Less},  // 0.949999966
      {1.25f, Kind::Less},
      {0x1.d1745cp+0f, Kind::Less},  // 0.55000002
      {0x1.d1745ep+0f, Kind::Half},  // 0.549999984
      {2.0f, Kind::Half},
      {0x1.1c71c6p+1f, Kind::Half},  // 0.450000027
      {0x1.1c71c8p+1f, Kind::Less},  // 0.449999979
      {4.0f, Kind::Less},
  };
  for (const WarningCase &K : Cases) {
    SCOPED_TRACE(Hex(K.Radius));
    T_Fit_Options Options;
    Options.Radius = K.Radius;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(Square, Options, &Fit), Fit_Status::Fitted)
        << Fit.Error;
    ASSERT_TRUE(Fit.Statistics.Has_Free_Radius);
    ASSERT_EQ(Fit.Statistics.Free_Radius, 1.0);
    std::vector<std::string> About_Radius;
    for (const std::string &Text : Fit.Warnings)
      if (Text.find("when the radius is left free") != std::string::npos)
        About_Radius.push_back(Text);
    if (K.Expected == Kind::None) {
      EXPECT_TRUE(About_Radius.empty()) << About_Radius.front();
      continue;
    }
    ASSERT_EQ(About_Radius.size(), 1u);
    EXPECT_NE(About_Radius[0].find(Marker(K.Expected)), std::string::npos)
        << About_Radius[0];
  }
}

}  // namespace
