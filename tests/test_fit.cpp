// The fitting layer's decisions: when a refinement stops, the statistics
// about a centre, the free fit against an independent one, the warnings
// that compare it with the radius given, centres that are ambiguous, and
// the radius too short for the farthest points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <arcfit/Arcfit.h>

#include "circles.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Frame.h"
#include "support.h"

namespace {

const std::vector<T_Point> Square = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};

// One unit in the last place of the frame's single precision at a centre:
// of the larger of its coordinates and the radius, both in the frame.
double Unit_In_The_Last_Place(T_Point2D C, float Radius) {
  const float Larger =
      std::fmax(std::fmax(std::fabs(C.X), std::fabs(C.Y)), Radius);
  return static_cast<double>(std::nextafter(Larger, INFINITY)) -
         static_cast<double>(Larger);
}

using Library_Step = float (*)(const T_Point2D *, int32_t, float, T_Point2D *);

// The library's steps from *C until one is no longer than 10^-6 of the
// frame's radius or two units in the last place: the count.
int32_t Steps_To_Hand_Over(Library_Step Step,
                           const std::vector<T_Point2D> &Local, float Radius,
                           T_Point2D *C, float *Last) {
  for (int32_t i = 1; i <= 100; i++) {
    *Last = Step(Local.data(), static_cast<int32_t>(Local.size()), Radius, C);
    const double Length = static_cast<double>(*Last);
    if (Length <= 1e-6 * static_cast<double>(Radius) ||
        Length <= 2 * Unit_In_The_Last_Place(*C, Radius))
      return i;
  }
  return -1;
}

// The single-precision stages stop once a step is 10^-6 of the radius (in
// the frame), or two units in the last place where the centre lies so far
// out in the frame that single precision resolves no better: the library's
// own steps from the best candidate's seed, stopped by that rule here,
// take as many steps as the fit, and end on the same last step.
TEST(FitRefine, HandsOverWhenSinglePrecisionStopsGaining) {
  const Radius_Case Cases[] = {
      {"a part of the radius",
       {{12.663, 2.470},
        {13.973, -1.161},
        {17.007, -3.567},
        {20.830, -4.138},
        {24.392, -2.668},
        {26.732, 0.369},
        {27.282, 4.167}},
       7.4},
      {"four points", {{1.482, -13.241}, {3.842, -13.773}, {3.867, -11.359},
                       {1.483, -11.821}}, 1.6},
  };
  for (const Radius_Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Fit_Options Options;
    Options.Radius = K.Radius;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(K.Points, Options, &Fit), Fit_Status::Fitted)
        << Fit.Error;
    EXPECT_TRUE(Fit.Best.Converged);
    const T_Frame Frame = Frame_Make(K.Points, K.Radius);
    std::vector<T_Point2D> Local;
    ASSERT_TRUE(Frame_Floats(Frame, K.Points, &Local));
    const auto Radius = static_cast<float>(Frame_Length_In(Frame, K.Radius));
    const T_Point Seed = Frame_In(Frame, Fit.Best.Seed);
    T_Point2D C{static_cast<float>(Seed.X), static_cast<float>(Seed.Y)};
    float Last = 0.0f;
    EXPECT_EQ(Fit.Best.Algebraic_Steps,
              Steps_To_Hand_Over(Arcfit_N_Points_Fused, Local, Radius, &C,
                                 &Last));
    EXPECT_EQ(Fit.Best.Orthogonal_Steps,
              Steps_To_Hand_Over(Arcfit_N_Points_Geometric_Fused, Local,
                                 Radius, &C, &Last));
    EXPECT_EQ(Fit.Best.Last_Step,
              Frame_Length_Out(Frame, static_cast<double>(Last)));
    EXPECT_GE(Fit.Best.Double_Steps, 1);
  }
}

TEST(FitStatistics, DeviationsCoverageAndUncertainty) {
  const T_Statistics S = Statistics_About(Square, {1, 1}, 1.0);
  EXPECT_EQ(S.Rms, 0.0);
  EXPECT_EQ(S.Peak_To_Valley, 0.0);
  EXPECT_NEAR(S.Coverage_Degrees, 270.0, 1e-12);
  EXPECT_EQ(S.Distinct, 3);  // counted up to 3
  ASSERT_TRUE(S.Has_Uncertainty);
  EXPECT_EQ(S.U_X, 0.0);
  ASSERT_TRUE(S.Free.Fitted);
  EXPECT_NEAR(S.Free.Radius, 1.0, 1e-15);

  // Radius 1.1 about (1, 1): every deviation is -0.1; with 4 points and 2
  // degrees of freedom the variance is 4 x 0.01 / 2 and the normal matrix
  // is 2 I, so each uncertainty is 0.1.
  const T_Statistics T = Statistics_About(Square, {1, 1}, 1.1);
  EXPECT_NEAR(T.Min, -0.1, 1e-15);
  EXPECT_NEAR(T.Max, -0.1, 1e-15);
  EXPECT_NEAR(T.Rms, 0.1, 1e-15);
  EXPECT_NEAR(T.U_X, 0.1, 1e-15);
  EXPECT_NEAR(T.U_Y, 0.1, 1e-15);

  // Two points: no degrees of freedom left, and no free fit.
  const T_Statistics U = Statistics_About({{0, 1}, {2, 1}}, {1, 1}, 1.0);
  EXPECT_FALSE(U.Has_Uncertainty);
  EXPECT_FALSE(U.Free.Fitted);
  EXPECT_NEAR(U.Coverage_Degrees, 180.0, 1e-12);

  // The same two points measured twice each are still two points.
  const T_Statistics V =
      Statistics_About({{0, 1}, {2, 1}, {0, 1}, {2, 1}}, {1, 1}, 1.0);
  EXPECT_EQ(V.Distinct, 2);
  EXPECT_FALSE(V.Has_Uncertainty);
  EXPECT_FALSE(V.Free.Fitted);
}

// The coverage as sorting every angle finds it: the full turn less the
// widest gap between neighbouring angles, the gap across -pi included. The
// angles as the statistics take them, about the centre in the fit's frame
// for a radius of 1 (where every statistic is computed, whatever the
// scale of the coordinates).
double Sorted_Coverage(const std::vector<T_Point> &Points, T_Point Centre) {
  const double Pi = 3.14159265358979323846;
  const T_Frame Frame = Frame_Make(Points, 1.0);
  const T_Point C = Frame_In(Frame, Centre);
  std::vector<double> Angles;
  for (T_Point Q : Points) {
    const T_Point P = Frame_In(Frame, Q);
    const double dx = P.X - C.X;
    const double dy = P.Y - C.Y;
    if (std::hypot(dx, dy) > 0) Angles.push_back(std::atan2(dy, dx));
  }
  if (Angles.size() < 2) return 0.0;
  std::sort(Angles.begin(), Angles.end());
  double Gap = Angles.front() + 2 * Pi - Angles.back();
  for (std::size_t i = 1; i < Angles.size(); i++)
    Gap = std::max(Gap, Angles[i] - Angles[i - 1]);
  return (2 * Pi - Gap) * 180.0 / Pi;
}

std::vector<T_Point> Repeated(std::vector<T_Point> Points, int Times) {
  const std::vector<T_Point> Once = Points;
  for (int i = 1; i < Times; i++)
    Points.insert(Points.end(), Once.begin(), Once.end());
  return Points;
}

// Points of the unit circle about the origin at the given angles (radians).
std::vector<T_Point> At_Angles(const std::vector<double> &Angles) {
  std::vector<T_Point> Points;
  for (double a : Angles) Points.push_back({std::cos(a), std::sin(a)});
  return Points;
}

// N angles at random over [From, From + Span) radians, less those within
// half a hole's width of its middle: many angles a sector of the
// statistics' buckets.
struct Hole {
  double At, Half;
};

std::vector<double> Random_Angles(int N, double From, double Span,
                                  const std::vector<Hole> &Holes,
                                  unsigned Seed) {
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Unit(0.0, 1.0);
  std::vector<double> Angles;
  while (static_cast<int>(Angles.size()) < N) {
    const double a = From + Span * Unit(Random);
    if (std::none_of(Holes.begin(), Holes.end(), [a](const Hole &H) {
          return std::fabs(a - H.At) < H.Half;
        }))
      Angles.push_back(a);
  }
  return Angles;
}

// A ray of points in one direction from the origin, at several distances.
struct Ray {
  double Angle;
  std::vector<double> Radii;
};

// Points, with the points of each ray, and three points (none at an
// angle from -0.97 to 0.93 radians) that make the origin the middle of
// their box, the frame's origin: each offset from the centre is the point
// as given.
std::vector<T_Point> With_Rays(std::vector<T_Point> Points,
                               const std::vector<Ray> &Rays) {
  for (const Ray &R : Rays)
    for (double r : R.Radii)
      Points.push_back({r * std::cos(R.Angle), r * std::sin(R.Angle)});
  const T_Point Box[] = {{8, 12}, {-8, 0}, {0, -12}};
  Points.insert(Points.end(), std::begin(Box), std::end(Box));
  return Points;
}

struct CoverageCase {
  const char *Name;
  std::vector<T_Point> Points;
  T_Point Centre;
  double Degrees;  // NaN: only as sorting finds it
};

// The coverage is found without sorting the angles, and must be the value
// sorting gives, bit for bit, on either side of the half turn where the
// gap across -pi stops being the widest for certain.
TEST(FitStatistics, CoverageIsWhatSortingTheAnglesGives) {
  const double Pi = 3.14159265358979323846;
  const double Any = NAN;
  const CoverageCase Cases[] = {
      {"two points", {{0, 1}, {2, 1}}, {1, 1}, 180.0},
      {"one point and the centre", {{1, 1}, {2, 1}}, {1, 1}, 0.0},
      {"all at one angle", {{2, 1}, {3, 1}, {5, 1}, {2, 1}}, {1, 1}, 0.0},
      {"each point three times", Repeated(Square, 3), {1, 1}, 270.0},
      {"the centre among them",
       {{0, 1}, {1, 1}, {2, 1}, {1, 1}},
       {1, 1},
       180.0},
      // -0 - 0 is -0, and atan2 puts (-1, -0) at -pi: both ends of the range.
      {"at pi and -pi", {{-1, 0.0}, {-1, -0.0}}, {0, 0.0}, 0.0},
      {"at pi, -pi and 0", {{-1, 0.0}, {-1, -0.0}, {1, 0}}, {0, 0.0}, 180.0},
      {"either side of -pi",
       At_Angles({Pi - 1e-9, -Pi + 1e-9, 0.5}),
       {0, 0},
       Any},
      {"a half turn", At_Angles({0, Pi / 2, Pi}), {0, 0}, Any},
      {"just over a half turn", At_Angles({-1e-12, Pi / 2, Pi}), {0, 0}, Any},
      {"a quarter either side of -pi",
       Arc({3, -4}, 25, 135, 90, 200, 0.01),
       {3, -4},
       Any},
      {"even, full turn", Arc({0, 0}, 1, 0, 360, 360, 0), {0, 0}, Any},
      {"even, full turn from -pi",
       Arc({0, 0}, 1, -180, 360, 1000, 0),
       {0, 0},
       Any},
      {"even, 359 degrees", Arc({0, 0}, 1, 30, 359, 1001, 0), {0, 0}, Any},
      {"even and noisy, 300 degrees",
       Arc({5, 5}, 2, 100, 300, 4000, 0.01),
       {5, 5},
       Any},
      {"even, full turn, twice",
       Repeated(Arc({0, 0}, 1, 0, 360, 97, 0), 2),
       {0, 0},
       Any},
      // Up to sixteen points the angles are sorted; from seventeen on the
      // sectors take them: a hole inside the turn either side of that.
      {"sixteen points, a hole inside",
       At_Angles(Random_Angles(16, -Pi, 2 * Pi, {{1.0, 0.8}}, 7)), {0, 0},
       Any},
      {"seventeen points, a hole inside",
       At_Angles(Random_Angles(17, -Pi, 2 * Pi, {{1.0, 0.8}}, 7)), {0, 0},
       Any},
      {"sixteen points, the centre among them",
       [&] {
         std::vector<T_Point> P =
             At_Angles(Random_Angles(15, -Pi, 2 * Pi, {{-2.0, 1.2}}, 8));
         P.push_back({0, 0});
         return P;
       }(),
       {0, 0}, Any},
      // Thousands of angles, cut into sectors: the widest gap inside one,
      // from one to the next, across sectors left empty, and none wider
      // than the spacing of evenly spaced angles (every sector looked in).
      {"dense full turn", At_Angles(Random_Angles(20000, -Pi, 2 * Pi, {}, 1)),
       {0, 0}, Any},
      {"dense full turn, a narrow hole",
       At_Angles(Random_Angles(20000, -Pi, 2 * Pi, {{1.0, 1e-3}}, 2)),
       {0, 0},
       Any},
      {"dense full turn, a hole of many sectors",
       At_Angles(Random_Angles(20000, -Pi, 2 * Pi, {{-1.0, 0.25}}, 3)),
       {0, 0},
       Any},
      {"dense, 350 degrees about the cut",
       At_Angles(Random_Angles(9000, Pi - 0.1, 2 * Pi - 0.2, {}, 4)),
       {0, 0}, Any},
      {"even, full turn, 10000", Arc({0, 0}, 1, 0, 360, 10000, 0), {0, 0}, Any},
      {"clustered, full turn",
       Repeated(Arc({0, 0}, 1, 7, 360, 50, 0), 200), {0, 0}, Any},
      // The pseudo-angle the search goes by grows half as fast at 45
      // degrees as on the axes: the widest gap by angle (0.2 at 45
      // degrees) is not the widest by pseudo-angle (0.15 at 0).
      {"widest by angle, not by pseudo-angle",
       At_Angles(Random_Angles(20000, -Pi, 2 * Pi,
                               {{0, 0.075}, {Pi / 4, 0.1}}, 5)),
       {0, 0}, Any},
      // Points in one direction at two distances at each end of the
      // widest gap, (-0.971, 0.935), whose atan2 and pseudo-angles order
      // them the other way round: the greatest angle below the gap is not
      // at the greatest pseudo-angle, nor the least above at the least,
      // and either mistake would show in the coverage's last place.
      {"rays at the ends of the widest gap",
       Repeated(With_Rays(At_Angles(Random_Angles(3000, -Pi, 2 * Pi,
                                                  {{-0.018, 0.953}}, 6)),
                          {{-0.971, {1.826, 0.608}}, {0.935, {6.782, 4.733}}}),
                2),
       {0, 0}, 360 - (0.935 + 0.971) * 180 / Pi},
  };
  for (const CoverageCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const double Degrees =
        Statistics_About(K.Points, K.Centre, 1.0).Coverage_Degrees;
    EXPECT_EQ(Degrees, Sorted_Coverage(K.Points, K.Centre));
    if (!std::isnan(K.Degrees)) {
      EXPECT_NEAR(Degrees, K.Degrees, 1e-12);
    }
  }
}

// Random angles: uniform over the turn, in clusters, evenly spaced with
// jitter, rounded to a few digits so that many coincide, about centres off
// the origin and sometimes at one of the points.
// Each point's deviation in the frame, rounded to single precision, in
// order: on an arc, where the coverage needs no search, and around a full
// turn, where the search for the widest gap runs between the pass that
// sums the deviations and the suspects that take them; on one thread and,
// from 2^15 points, on several.
TEST(FitStatistics, DeviationsAreEachPointsInOrderWhetherOrNotTheGapIsSought) {
  struct Case {
    const char *Name;
    double Turn;  // of the angles' spread
    int N;
  };
  const Case Cases[] = {{"arc, few", 1.0 / 3, 300},
                        {"arc, many", 1.0 / 3, 40000},
                        {"full turn, few", 1.0, 300},
                        {"full turn, many", 1.0, 40000}};
  const double Pi = 3.14159265358979323846;
  const T_Point Centre{1000.25, -40.5};
  const double Radius = 25.0;
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    std::mt19937 Random(7);
    std::uniform_real_distribution<double> Angle(0.0, 2 * Pi * K.Turn);
    std::normal_distribution<double> Noise(0.0, 0.01);
    std::vector<T_Point> Points;
    for (int i = 0; i < K.N; i++) {
      const double a = Angle(Random);
      const double r = Radius + Noise(Random);
      Points.push_back(
          {Centre.X + r * std::cos(a), Centre.Y + r * std::sin(a)});
    }
    std::vector<float> Deviations;
    const T_Statistics S =
        Statistics_About(Points, Centre, Radius, 0, &Deviations);
    // Beyond half a turn only the search finds the coverage.
    EXPECT_EQ(S.Coverage_Degrees > 180.0, K.Turn > 0.5);
    const T_Frame Frame = Frame_Make(Points, Radius);
    const T_Point C = Frame_In(Frame, Centre);
    const double R = Frame_Length_In(Frame, Radius);
    ASSERT_EQ(Deviations.size(), Points.size());
    for (std::size_t i = 0; i < Points.size(); i++) {
      const T_Point P = Frame_In(Frame, Points[i]);
      const double dx = P.X - C.X;
      const double dy = P.Y - C.Y;
      ASSERT_EQ(Deviations[i],
                static_cast<float>(std::sqrt(dx * dx + dy * dy) - R))
          << "point " << i;
    }
  }
}

TEST(FitStatistics, CoverageOfRandomAnglesIsWhatSortingGives) {
  std::mt19937 Random(20240611);
  std::uniform_real_distribution<double> Unit(0.0, 1.0);
  const double Pi = 3.14159265358979323846;
  for (int Case = 0; Case < 120; Case++) {
    const int N =
        2 + static_cast<int>(Unit(Random) * (Case % 4 == 0 ? 4000 : 60));
    const int Kind = Case % 5;
    const int Clusters = 1 + Case % 7;
    const double Width = 2 * Pi * Unit(Random);
    const double From = 2 * Pi * Unit(Random);
    std::vector<double> Angles;
    for (int i = 0; i < N; i++) {
      double a = From + Width * Unit(Random);
      if (Kind == 1)
        a = From + 2 * Pi * std::floor(Unit(Random) * Clusters) / Clusters +
            0.01 * Unit(Random);
      if (Kind == 2) a = From + Width * (i + 0.1 * Unit(Random)) / N;
      if (Kind == 3) a = std::round(a * 100) / 100;
      Angles.push_back(a);
    }
    std::vector<T_Point> Points = At_Angles(Angles);
    const T_Point Centre{0.25 * (Unit(Random) - 0.5),
                         0.25 * (Unit(Random) - 0.5)};
    for (T_Point &P : Points) P = {P.X + Centre.X, P.Y + Centre.Y};
    if (Kind == 4) Points[static_cast<std::size_t>(N / 2)] = Centre;
    SCOPED_TRACE(testing::Message()
                 << "case " << Case << ", " << N << " points");
    EXPECT_EQ(Statistics_About(Points, Centre, 1.0).Coverage_Degrees,
              Sorted_Coverage(Points, Centre));
  }
}

TEST(FitCircle, CentreFromTheLibrarysOwnSteps) {
  T_Fit_Options Options;
  Options.Radius = 1.0;
  T_Fit Fit;
  ASSERT_EQ(Fit_Circle(Square, Options, &Fit), Fit_Status::Fitted);
  EXPECT_EQ(Fit.Best.Centre.X, 1.0);
  EXPECT_EQ(Fit.Best.Centre.Y, 1.0);
  EXPECT_FALSE(Fit.Has_Other);
  EXPECT_TRUE(Fit.Warnings.empty());
}

// The statistics and the free fit are each computed only when asked for,
// and each is the same, bit for bit, with or without the other; the centre
// is the same whatever is asked.
TEST(FitCircle, StatisticsAndTheFreeFitEachOnlyWhenAskedFor) {
  const std::vector<T_Point> Points = Arc({4, -2}, 3, 10, 200, 17, 1e-3, 5);
  T_Fit_Options Options;
  Options.Radius = 3;
  T_Fit Full;
  ASSERT_EQ(Fit_Circle(Points, Options, &Full), Fit_Status::Fitted);
  ASSERT_TRUE(Full.Statistics.Free.Fitted);
  ASSERT_GT(Full.Statistics.Rms, 0.0);
  const struct {
    bool Statistics;
    bool Free;
  } Cases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto &K : Cases) {
    SCOPED_TRACE(std::string(K.Statistics ? "statistics" : "no statistics") +
                 (K.Free ? ", free fit" : ", no free fit"));
    Options.Statistics = K.Statistics;
    Options.Free_Fit = K.Free;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
    EXPECT_EQ(Fit.Best.Centre.X, Full.Best.Centre.X);
    EXPECT_EQ(Fit.Best.Centre.Y, Full.Best.Centre.Y);
    const T_Statistics &S = Fit.Statistics;
    EXPECT_EQ(S.Rms, K.Statistics ? Full.Statistics.Rms : 0.0);
    EXPECT_EQ(S.Coverage_Degrees,
              K.Statistics ? Full.Statistics.Coverage_Degrees : 0.0);
    EXPECT_EQ(S.U_X, K.Statistics ? Full.Statistics.U_X : 0.0);
    EXPECT_EQ(S.Free.Fitted, K.Free);
    EXPECT_EQ(S.Free.Radius, K.Free ? Full.Statistics.Free.Radius : 0.0);
    EXPECT_EQ(S.Free.U_Radius, K.Free ? Full.Statistics.Free.U_Radius : 0.0);
    if (!K.Statistics) {
      EXPECT_TRUE(Fit.Warnings.empty());
    }
  }
}

// Nine points over a chord of 2 of a circle of radius Radius through the
// origin, centred on the x axis: the arc's sagitta is 1 / (2 Radius).
std::vector<T_Point> Flat_Arc(double Radius, bool Swapped) {
  std::vector<T_Point> Points;
  for (int i = 0; i <= 8; i++) {
    const double y = i / 4.0;
    const double x = y * y / (Radius + std::sqrt(Radius * Radius - y * y));
    Points.push_back(Swapped ? T_Point{y, x} : T_Point{x, y});
  }
  return Points;
}

struct FreeCase {
  const char *Name;
  std::vector<T_Point> Points;
};

TEST(FreeFit, AgreesWithAnIndependentFit) {
  const FreeCase Cases[] = {
      {"square", Square},
      {"noisy arc of a bore",
       {{28.4548, -21.5749},
        {30.0912, -25.2714},
        {32.8101, -27.8950},
        {36.4478, -29.5630},
        {40.3302, -29.7946},
        {44.1019, -28.7022}}},
      {"far from the origin",
       {{10001.5, -30000.0},
        {10000.75, -29998.7},
        {9999.25, -29998.7},
        {9998.5, -30000.0},
        {9999.0, -30001.1}}},
      {"short arc",
       {{10, 0},
        {9.9619469, 0.8715574},
        {9.8480775, 1.7364818},
        {9.6592583, 2.5881905},
        {9.3969262, 3.4202014}}},
      {"noisy half circle", Arc({-3, 7}, 2.5, 10, 180, 30, 0.05)},
      {"noisy full circle, one point twice",
       [] {
         std::vector<T_Point> P = Arc({0.5, 0.25}, 1, 0, 360, 8, 0.02, 3);
         P.push_back(P[2]);
         return P;
       }()},
  };
  for (const FreeCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const T_Free_Fit F = Free_Fit(K.Points);
    ASSERT_TRUE(F.Fitted);
    // Started from the points' first three, not from the fit under test.
    const reference::Circle R =
        Reference_Free(K.Points,
                       {(K.Points[0].X + K.Points[2].X) / 2,
                        (K.Points[0].Y + K.Points[2].Y) / 2},
                       std::hypot(K.Points[0].X - K.Points[1].X,
                                  K.Points[0].Y - K.Points[1].Y));
    EXPECT_NEAR(F.Radius, R.R, 1e-9 * R.R);
    EXPECT_NEAR(F.Centre.X, R.X, 1e-9 * R.R);
    EXPECT_NEAR(F.Centre.Y, R.Y, 1e-9 * R.R);
    EXPECT_NEAR(F.Rms, std::sqrt(R.Cost / K.Points.size()), 1e-9 * R.R);
    ASSERT_TRUE(F.Has_Uncertainty);
    const double U = Reference_Radius_Uncertainty(K.Points, R);
    EXPECT_NEAR(F.U_Radius, U, 1e-6 * U + 1e-15 * R.R);
  }
}

// The flat arcs above and the same points with x and y exchanged: the same
// circle, turned. The points lie on it to the rounding of double precision,
// so the free radius is the arc's own; an algebraic fit, whose terms reach
// the radius squared, loses it, and its elimination refused one
// orientation and not the other.
TEST(FreeFit, FreeRadiusDoesNotDependOnOrientation) {
  for (double Radius : {1e3, 1e6, 1e7}) {
    for (bool Swapped : {false, true}) {
      SCOPED_TRACE(std::to_string(Radius) + (Swapped ? " swapped" : ""));
      const T_Free_Fit F = Free_Fit(Flat_Arc(Radius, Swapped));
      ASSERT_TRUE(F.Fitted);
      EXPECT_NEAR(F.Radius, Radius, 1e-9 * Radius);
      EXPECT_NEAR(Swapped ? F.Centre.Y : F.Centre.X, Radius, 1e-9 * Radius);
      EXPECT_NEAR(Swapped ? F.Centre.X : F.Centre.Y, 0.0, 1e-9 * Radius);
    }
  }
}

TEST(FreeFit, NotAvailableWithoutThreePointsOffOneLine) {
  const std::vector<T_Point> Cases[] = {
      {{0, 1}, {2, 1}},
      {{0, 1}, {2, 1}, {2, 1}, {0, 1}},  // two points, each twice
      {{0, 0}, {1, 0}, {2, 0}},
      {{-1, -3}, {0, -1}, {1, 1}, {2.5, 4}, {1e4, 2e4 - 1}},  // y = 2x - 1
  };
  for (const std::vector<T_Point> &Points : Cases) {
    SCOPED_TRACE(Points.size());
    EXPECT_FALSE(Free_Fit(Points).Fitted);
  }
  // Three points exactly on a circle: a fit without degrees of freedom.
  const T_Free_Fit Three = Free_Fit({{0, 1}, {1, 0}, {2, 1}});
  ASSERT_TRUE(Three.Fitted);
  EXPECT_NEAR(Three.Radius, 1.0, 1e-15);
  EXPECT_FALSE(Three.Has_Uncertainty);
}

enum class Kind { None, Twice, Half, More, Less };

const char *Marker(Kind K) {
  switch (K) {
    case Kind::Twice:
      return "; about twice the given radius: was half the radius given";
    case Kind::Half:
      return "; about half the given radius: was the diameter given";
    case Kind::More:
      return " % more than the given radius";
    case Kind::Less:
      return " % less than the given radius";
    case Kind::None:
      break;
  }
  return "";
}

// The warnings of a fit that compare the free radius with the given one.
std::vector<std::string> About_Radius(const std::vector<T_Point> &Points,
                                      double Radius) {
  const T_Fit Fit = Fitted(Points, Radius);
  std::vector<std::string> Found;
  for (const T_Warning &W : Fit.Warnings)
    if (W.Code == Fit_Warning::Radius) Found.push_back(W.Text);
  return Found;
}

struct WarningCase {
  double Ratio;  // of the free radius to the given one
  Kind Expected;
};

// The warning, if any, for a given radius a part in 10^12 to either side of
// each edge: a difference of more than 0.1 % of the given radius and, when
// the free fit has an uncertainty, of more than three of them; (1.8, 2.2)
// twice, (0.45, 0.55) half.
void Expect_Edges(const std::vector<T_Point> &Points,
                  const std::vector<WarningCase> &Cases) {
  const T_Free_Fit F = Free_Fit(Points);
  ASSERT_TRUE(F.Fitted);
  for (const WarningCase &K : Cases) {
    const double Given = F.Radius / K.Ratio;
    SCOPED_TRACE(std::to_string(K.Ratio) + ", given " + std::to_string(Given));
    const std::vector<std::string> Found = About_Radius(Points, Given);
    if (K.Expected == Kind::None) {
      EXPECT_TRUE(Found.empty()) << Found.front();
      continue;
    }
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_NE(Found[0].find(Marker(K.Expected)), std::string::npos) << Found[0];
    const bool Hint = K.Expected == Kind::Twice || K.Expected == Kind::Half;
    EXPECT_EQ(Found[0].find("; about"),
              Hint ? Found[0].find(Marker(K.Expected)) : std::string::npos)
        << Found[0];
  }
}

// The points of a square, whose free radius is 1 to the last bits and its
// uncertainty about 10^-16: only the relative edges count.
TEST(FitCircle, RadiusWarningsAtTheRelativeEdgesAndTheHints) {
  const double Above = 1 + 1e-12;
  const double Below = 1 - 1e-12;
  Expect_Edges(Square, {
                           {2.2 * Above, Kind::More},
                           {2.2 * Below, Kind::Twice},
                           {2.0, Kind::Twice},
                           {1.8 * Above, Kind::Twice},
                           {1.8 * Below, Kind::More},
                           {1.25, Kind::More},
                           {1.001 * Above, Kind::More},
                           {1.001 * Below, Kind::None},
                           {1.0, Kind::None},
                           {0.999 * Above, Kind::None},
                           {0.999 * Below, Kind::Less},
                           {0.8, Kind::Less},
                           {0.55 * Above, Kind::Less},
                           {0.55 * Below, Kind::Half},
                           {0.5, Kind::Half},
                           {0.45 * Above, Kind::Half},
                           {0.45 * Below, Kind::Less},
                           {0.25, Kind::Less},
                       });
}

// A noisy arc whose free radius is uncertain by about 1 %: three standard
// uncertainties are the edges, far outside the relative ones.
TEST(FitCircle, RadiusWarningsAtThreeStandardUncertainties) {
  const std::vector<T_Point> Points = Arc({2, -1}, 5, 30, 120, 12, 0.05, 7);
  const T_Free_Fit F = Free_Fit(Points);
  ASSERT_TRUE(F.Fitted && F.Has_Uncertainty);
  ASSERT_GT(3 * F.U_Radius, 0.01 * F.Radius);  // beyond the relative edges
  const double Off = 3 * F.U_Radius;
  const double Tiny = 1e-12 * F.Radius;
  auto Ratio = [&](double Given) { return F.Radius / Given; };
  Expect_Edges(Points, {
                           {Ratio(F.Radius - Off - Tiny), Kind::More},
                           {Ratio(F.Radius - Off + Tiny), Kind::None},
                           {Ratio(F.Radius - 0.01 * F.Radius), Kind::None},
                           {Ratio(F.Radius + 0.01 * F.Radius), Kind::None},
                           {Ratio(F.Radius + Off - Tiny), Kind::None},
                           {Ratio(F.Radius + Off + Tiny), Kind::Less},
                       });
}

// The words and numbers of the warning, from the independent fit.
TEST(FitCircle, RadiusWarningSaysByHowMuch) {
  const std::vector<T_Point> Points = Arc({2, -1}, 5, 30, 120, 12, 0.05, 7);
  const reference::Circle R = Reference_Free(Points, {2, -1}, 5);
  const double U = Reference_Radius_Uncertainty(Points, R);
  const double Given = 5.4;
  char Expected[256];
  std::snprintf(Expected, sizeof Expected,
                "the points fit a circle of radius %.6g when the radius is "
                "left free, %.3g %% less than the given radius 5.4 (%.3g "
                "standard uncertainties)",
                R.R, (1 - R.R / Given) * 100, (Given - R.R) / U);
  const std::vector<std::string> Found = About_Radius(Points, Given);
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0], Expected);
}

// An arc fitted at exactly its least-squares radius draws no warning,
// however short the arc; 4 % off, with the RMS many times the fit's, it
// does, where an algebraic free fit, biased on partial arcs, said the
// reverse.
TEST(FitCircle, RadiusWarningFromTheOrthogonalFreeFit) {
  const std::vector<T_Point> Points = Arc({10, 20}, 3, 200, 50, 15, 0.0005, 11);
  const reference::Circle R = Reference_Free(Points, {10, 20}, 3);
  EXPECT_TRUE(About_Radius(Points, R.R).empty());
  const std::vector<std::string> Off = About_Radius(Points, R.R * 1.04);
  ASSERT_EQ(Off.size(), 1u);
  EXPECT_NE(Off[0].find("3.85 % less than the given radius"), std::string::npos)
      << Off[0];
}

struct AmbiguousCase {
  const char *Name;
  std::vector<T_Point> Points;
  double Radius;
  T_Point Centre, Other;  // NaN: not checked
  bool Has_Other, Ambiguous;
  const char *Warning;  // a part of the one expected, or none
};

// Two points, collinear points and sets symmetric about the chord of the
// farthest points fit two centres equally well; two points a diameter
// apart, or farther apart than the radius reaches, have their midpoint for
// the only centre, though no step is defined there.
TEST(FitCircle, AmbiguousCentres) {
  const AmbiguousCase Cases[] = {
      {"two points",
       {{0, 0}, {6, 0}},
       5,
       {3, -4},
       {3, 4},
       true,
       true,
       "the centre is ambiguous: the other centre 3, 4 fits the points as "
       "well (rms deviation 0)"},
      {"two points, each twice",
       {{0, 0}, {6, 0}, {0, 0}, {6, 0}},
       5,
       {3, -4},
       {3, 4},
       true,
       true,
       "the other centre 3, 4"},
      {"collinear",
       {{0, 0}, {2, 0}, {4, 0}},
       5,
       {2, -reference::Fit({{0, 0}, {2, 0}, {4, 0}}, 2, 4, 5, false).Y},
       {2, reference::Fit({{0, 0}, {2, 0}, {4, 0}}, 2, 4, 5, false).Y},
       true,
       true,
       "the centre is ambiguous"},
      {"symmetric about the chord",
       {{-4, 0}, {0, 1}, {4, 0}, {0, -1}},
       5,
       {NAN, NAN},
       {NAN, NAN},
       true,
       true,
       "the centre is ambiguous"},
      {"a diameter apart",
       {{0, 0}, {10, 0}},
       5,
       {5, 0},
       {NAN, NAN},
       false,
       false,
       "two points a diameter apart put it at their midpoint"},
      {"farther apart than a diameter",
       {{0, 0}, {10, 0}},
       4,
       {5, 0},
       {NAN, NAN},
       false,
       false,
       "the radius 4 is less than half the distance between the farthest "
       "points (5); seeding from their midpoint"},
      {"the other centre fits worse",
       Arc({40.2, -17.3}, 12.5, 210, 120, 25, 0.004),
       12.5,
       {NAN, NAN},
       {NAN, NAN},
       true,
       false,
       nullptr},
  };
  for (const AmbiguousCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Fit_Options Options;
    Options.Radius = K.Radius;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(K.Points, Options, &Fit), Fit_Status::Fitted)
        << Fit.Error;
    EXPECT_EQ(Fit.Ambiguous, K.Ambiguous);
    if (!std::isnan(K.Centre.X)) {
      EXPECT_NEAR(Fit.Best.Centre.X, K.Centre.X, 1e-6 * K.Radius);
      EXPECT_NEAR(Fit.Best.Centre.Y, K.Centre.Y, 1e-6 * K.Radius);
    }
    EXPECT_EQ(Fit.Has_Other, K.Has_Other);
    if (!std::isnan(K.Other.X)) {
      EXPECT_NEAR(Fit.Other.Centre.X, K.Other.X, 1e-6 * K.Radius);
      EXPECT_NEAR(Fit.Other.Centre.Y, K.Other.Y, 1e-6 * K.Radius);
    }
    int Found = 0;
    for (const T_Warning &W : Fit.Warnings)
      Found +=
          K.Warning != nullptr && W.Text.find(K.Warning) != std::string::npos;
    EXPECT_EQ(Found, K.Warning != nullptr ? 1 : 0);
    if (K.Warning == nullptr) {
      for (const T_Warning &W : Fit.Warnings)
        EXPECT_NE(W.Code, Fit_Warning::Ambiguous) << W.Text;
    }
  }
}

bool Warns_Short(const T_Fit &Fit) {
  for (const T_Warning &W : Fit.Warnings)
    if (W.Code == Fit_Warning::Shortfall) return true;
  return false;
}

// The distance of the two points farthest apart, by exhaustive search.
double Longest(const std::vector<T_Point> &Points) {
  double Most = 0;
  for (T_Point P : Points)
    for (T_Point Q : Points)
      Most = std::fmax(Most, std::hypot(P.X - Q.X, P.Y - Q.Y));
  return Most;
}

// Noisy full circles fitted at their true radius: the farthest points are
// often farther apart than the diameter, by noise alone, and that is no
// reason to warn; a radius 1 % short is.
TEST(FitCircle, ShortRadiusWarningOnlyBeyondTheNoise) {
  int Beyond = 0;
  for (uint32_t Seed = 1; Seed <= 20; Seed++) {
    SCOPED_TRACE(Seed);
    const int N = 50 + 50 * static_cast<int>(Seed % 4);
    const std::vector<T_Point> Points = Arc({-7, 3}, 20, 0, 360, N, 0.02, Seed);
    T_Fit_Options Options;
    Options.Radius = 20;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
    Beyond += Longest(Points) > 2 * 20;
    EXPECT_FALSE(Warns_Short(Fit));
    Options.Radius = 19.8;
    ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
    EXPECT_TRUE(Warns_Short(Fit));
  }
  EXPECT_GE(Beyond, 5);  // the case arose
}

// N points of the unit circle, the first and the one opposite it pushed
// out by 0.01, and the one a quarter turn on moved by Inward inwards.
std::vector<T_Point> Pushed(int N, double Inward) {
  std::vector<T_Point> Points = Arc({0, 0}, 1, 0, 360, N, 0);
  Points[0] = {1.01, 0};
  Points[N / 2] = {-1.01, 0};
  const double a = 2 * 3.14159265358979323846 * (N / 4) / N;
  Points[N / 4] = {(1 - Inward) * std::cos(a), (1 - Inward) * std::sin(a)};
  return Points;
}

// The noise is both measures about the free circle: the farthest points
// 0.01 out are explained by three times the RMS deviation of a few points
// (two out of eight), and by the largest deviation of many (a point 0.015
// in among a hundred), though not by the other measure.
TEST(FitCircle, ShortRadiusWarningWeighsBothMeasuresOfNoise) {
  for (const std::vector<T_Point> &Points :
       {Pushed(8, 0), Pushed(100, 0.015)}) {
    SCOPED_TRACE(Points.size());
    const T_Free_Fit F = Free_Fit(Points);
    ASSERT_TRUE(F.Fitted);
    const bool Few = Points.size() < 10;
    EXPECT_LT(Few ? F.Peak : 3 * F.Rms, 0.01);
    EXPECT_GT(Few ? 3 * F.Rms : F.Peak, 0.01);
    T_Fit_Options Options;
    Options.Radius = 1;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
    EXPECT_FALSE(Warns_Short(Fit));
    Options.Radius = 0.97;
    ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
    EXPECT_TRUE(Warns_Short(Fit));
  }
}

TEST(FitCircle, PointsBeyondWhatTheFrameHolds) {
  T_Fit_Options Options;
  Options.Radius = 1e-300;
  T_Fit Fit;
  EXPECT_EQ(Fit_Circle({{0, 0}, {1e10, 0}, {0, 1e10}}, Options, &Fit),
            Fit_Status::Beyond_Range);
  EXPECT_EQ(Fit.Error,
            "the points lie too far apart for a radius of 1e-300 (more than "
            "10^38 radii) to be fitted");
  // Closer than 10^-45 radii: one point in single precision.
  Options.Radius = 1;
  EXPECT_EQ(Fit_Circle({{1, 1}, {1, 1 + 0x1p-52}}, Options, &Fit),
            Fit_Status::Fitted);
  Options.Radius = 1e300;
  EXPECT_EQ(Fit_Circle({{1, 1}, {1, 1 + 0x1p-52}}, Options, &Fit),
            Fit_Status::Coincident);
  EXPECT_EQ(Fit.Error,
            "the points lie too close together for a radius of 1e+300 to "
            "determine a centre (less than 10^-45 radii apart)");
}

}  // namespace
