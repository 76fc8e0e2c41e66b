// The consensus fit of spheres, circles in space and cylinders (--reject):
// a shape of known radius among planes and scattered points, found where
// it was made, with the points made on it as its inliers; and what it
// does without a shape, with a band given, in any order of the points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <arcfit/fit.h>

#include "calls.h"
#include "fit/space/Consensus3.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Degree = Pi / 180;

T_Point3 Add(T_Point3 A, T_Point3 B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
T_Point3 Times(double s, T_Point3 A) { return {s * A.X, s * A.Y, s * A.Z}; }
double Dot(T_Point3 A, T_Point3 B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
T_Point3 Cross(T_Point3 A, T_Point3 B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
T_Point3 Unit(T_Point3 A) { return Times(1 / std::sqrt(Dot(A, A)), A); }
double Distance(T_Point3 A, T_Point3 B) {
  const T_Point3 d = Add(A, Times(-1, B));
  return std::sqrt(Dot(d, d));
}

// A shape of radius R and the scene about it: Count points on it, each
// off it by normal noise of Noise, spanning Span degrees (a sphere's cap
// of that half angle; a circle's or a cylinder's arc), and a share
// Clutter of the scene's points off it, half on two planes near it (each
// as rough as the shape), half spread through a box of four radii about
// it.
struct T_Scene_Case {
  const char *Name;
  Space_Kind Kind;
  double Radius;
  T_Point3 Centre;
  T_Point3 Direction;  // unit: a circle's normal, a cylinder's axis, a cap's pole
  double Span;         // degrees
  int Count;
  double Clutter;
  double Noise;
};

// Shown by name: the bytes of a case hold padding no one wrote.
void PrintTo(const T_Scene_Case &C, std::ostream *Out) { *Out << C.Name; }

struct T_Scene {
  std::vector<T_Point3> Points;
  std::vector<char> On;  // made on the shape
};

T_Scene Make_Scene(const T_Scene_Case &C, unsigned Seed) {
  std::mt19937_64 Random(Seed);
  std::uniform_real_distribution<double> Unit_Interval(0.0, 1.0);
  std::normal_distribution<double> Noise(0.0, C.Noise);
  const double R = C.Radius;
  const T_Point3 W = Unit(C.Direction);
  const T_Point3 U = Unit(Cross(W, std::fabs(W.X) < 0.9 ? T_Point3{1, 0, 0}
                                                        : T_Point3{0, 1, 0}));
  const T_Point3 V = Cross(W, U);
  T_Scene S;
  for (int k = 0; k < C.Count; k++) {
    const double a = 2 * Pi * Unit_Interval(Random);
    T_Point3 P{0, 0, 0};
    if (C.Kind == Space_Kind::Sphere) {
      // Even over the cap: cos of the polar angle uniform.
      const double z = 1 - (1 - std::cos(C.Span * Degree)) * Unit_Interval(Random);
      const double s = std::sqrt(std::max(0.0, 1 - z * z));
      const T_Point3 Way = Add(Add(Times(s * std::cos(a), U), Times(s * std::sin(a), V)),
                               Times(z, W));
      P = Add(C.Centre, Times(R + Noise(Random), Way));
    } else {
      const double t = C.Span * Degree * Unit_Interval(Random);
      const T_Point3 Way = Add(Times(std::cos(t), U), Times(std::sin(t), V));
      const double Along =
          C.Kind == Space_Kind::Cylinder ? (Unit_Interval(Random) - 0.5) * 4 * R
                                         : Noise(Random);
      P = Add(C.Centre, Add(Times(R + Noise(Random), Way), Times(Along, W)));
    }
    S.Points.push_back(P);
    S.On.push_back(1);
  }
  const int Off = static_cast<int>(std::lround(C.Count * C.Clutter / (1 - C.Clutter)));
  for (int k = 0; k < Off; k++) {
    const double x = (Unit_Interval(Random) - 0.5) * 4 * R;
    const double y = (Unit_Interval(Random) - 0.5) * 4 * R;
    T_Point3 P{0, 0, 0};
    if (k % 2 == 0) {
      // A floor below the shape and a wall beside it.
      const T_Point3 Offset = k % 4 == 0 ? Times(-1.3 * R, W) : Times(1.4 * R, U);
      const T_Point3 A = k % 4 == 0 ? U : V;
      const T_Point3 B = k % 4 == 0 ? V : W;
      P = Add(C.Centre, Add(Offset, Add(Add(Times(x, A), Times(y, B)),
                                        Times(Noise(Random), Cross(A, B)))));
    } else {
      const double z = (Unit_Interval(Random) - 0.5) * 4 * R;
      P = Add(C.Centre, Add(Add(Times(x, U), Times(y, V)), Times(z, W)));
    }
    S.Points.push_back(P);
    S.On.push_back(0);
  }
  // The shape's points and the clutter interleaved, as a scan has them.
  std::vector<std::size_t> Order(S.Points.size());
  for (std::size_t i = 0; i < Order.size(); i++) Order[i] = i;
  std::shuffle(Order.begin(), Order.end(), Random);
  T_Scene Shuffled;
  for (std::size_t i : Order) {
    Shuffled.Points.push_back(S.Points[i]);
    Shuffled.On.push_back(S.On[i]);
  }
  return Shuffled;
}

T_Consensus3_Options Options_For(double Radius) {
  T_Consensus3_Options O;
  O.Fit.Radius = Radius;
  return O;
}

// The distance of the found shape from the one made, as its centre
// (a cylinder's axis: the distance of the made centre from it) and its
// direction's angle (radians).
double Centre_Error(const T_Scene_Case &C, const T_Space_Shape &Found) {
  if (C.Kind != Space_Kind::Cylinder) return Distance(Found.Centre, C.Centre);
  const T_Point3 d = Add(C.Centre, Times(-1, Found.Centre));
  const T_Point3 Across = Add(d, Times(-Dot(d, Found.Direction), Found.Direction));
  return std::sqrt(Dot(Across, Across));
}

double Direction_Error(const T_Scene_Case &C, const T_Space_Shape &Found) {
  if (C.Kind == Space_Kind::Sphere) return 0.0;
  const T_Point3 n = Cross(Unit(C.Direction), Found.Direction);
  return std::asin(std::min(1.0, std::sqrt(Dot(n, n))));
}

class SpaceReject : public ::testing::TestWithParam<T_Scene_Case> {};

// Found within 10^-3 of the radius, every inlier within the band of the
// shape found, and nearly every point made on the shape among them: those
// off by more than three standard deviations of the noise may be left
// out.
TEST_P(SpaceReject, FindsTheShapeAmongPlanesAndScatteredPoints) {
  const T_Scene_Case &C = GetParam();
  for (unsigned Seed = 1; Seed <= 5; Seed++) {
    SCOPED_TRACE("scene " + std::to_string(Seed));
    const T_Scene S = Make_Scene(C, Seed);
    T_Consensus3 Found;
    std::string Error;
    ASSERT_EQ(Consensus3_Fit(C.Kind, S.Points, Options_For(C.Radius), &Found,
                             &Error),
              Space_Status::Fitted)
        << Error;
    const T_Space_Shape &Shape = Found.Fit.Best.Shape;
    EXPECT_LE(Centre_Error(C, Shape), 1e-3 * C.Radius);
    EXPECT_LE(Direction_Error(C, Shape), 1e-3);
    std::size_t Made = 0;
    std::size_t Taken = 0;
    for (std::size_t i = 0; i < S.Points.size(); i++) {
      Made += S.On[i];
      const bool In = std::binary_search(Found.Inliers.begin(),
                                         Found.Inliers.end(), i);
      Taken += In && S.On[i] != 0 ? 1 : 0;
      if (In) {
        EXPECT_LE(std::fabs(Space_Deviation(C.Kind, {Shape.Centre, Shape.Direction,
                                                     C.Radius},
                                            S.Points[i])),
                  Found.Band)
            << "inlier " << i;
      }
    }
    // A few more of few points, whose scale is the less sure.
    EXPECT_LE(static_cast<double>(Made - Taken), 0.03 * static_cast<double>(Made) + 3)
        << "band " << Found.Band;
    // Clutter within the band is the band's share of the clutter's volume:
    // a few points, never a plane.
    EXPECT_LE(Found.Inliers.size() - Taken, Made / 20);
    EXPECT_TRUE(std::is_sorted(Found.Inliers.begin(), Found.Inliers.end()));
    EXPECT_GT(Found.Scale, 0.0);
    EXPECT_NEAR(Found.Band, 3 * Found.Scale, 1e-12 * Found.Band);
    // The scale is the noise's, within four times its scatter, 1 /
    // sqrt(2 N) of it: of a circle's distances, of the noise in the plane
    // and across it.
    const double Spread =
        C.Kind == Space_Kind::Circle ? std::sqrt(2.0) * C.Noise : C.Noise;
    EXPECT_NEAR(Found.Scale, Spread,
                std::max(0.25, 4 / std::sqrt(2.0 * static_cast<double>(Made))) *
                    Spread);
  }
}

const T_Point3 Survey{512345.678, 6789012.345, 312.5};

INSTANTIATE_TEST_SUITE_P(
    Scenes, SpaceReject,
    ::testing::Values(
        // A scanner's sphere target on its stand: half the scene is clutter.
        T_Scene_Case{"SphereTarget", Space_Kind::Sphere, 0.0725, {1.2, -0.4, 0.9},
                     {0.1, -0.2, 1}, 100, 400, 0.5, 0.0002},
        T_Scene_Case{"SphereLightClutter", Space_Kind::Sphere, 72.5, {10, 20, 30},
                     {0, 0, 1}, 90, 300, 0.2, 0.05},
        T_Scene_Case{"SphereHeavyClutter", Space_Kind::Sphere, 72.5, {10, 20, 30},
                     {0, 0, 1}, 120, 300, 0.7, 0.05},
        T_Scene_Case{"SphereCap40", Space_Kind::Sphere, 10, {-3, 4, 5},
                     {0.3, 0.1, 1}, 40, 400, 0.5, 0.002},
        T_Scene_Case{"SphereSurvey", Space_Kind::Sphere, 0.0995, Survey,
                     {0, 0, 1}, 80, 400, 0.5, 0.0003},
        T_Scene_Case{"Circle3Inclined", Space_Kind::Circle, 6, {100, 50, -20},
                     {0.4, -0.3, 0.87}, 360, 300, 0.5, 0.003},
        T_Scene_Case{"Circle3Arc", Space_Kind::Circle, 6, {100, 50, -20},
                     {-0.2, 0.5, 0.84}, 150, 300, 0.4, 0.003},
        T_Scene_Case{"CylinderPipe", Space_Kind::Cylinder, 0.15, {3, 1, 2},
                     {0.2, 0.1, 0.97}, 360, 600, 0.5, 0.0005},
        T_Scene_Case{"CylinderPartial", Space_Kind::Cylinder, 2.5, {-40, 12, 7},
                     {1, 0.3, 0.1}, 160, 600, 0.5, 0.005},
        // Too sparse for a normal from half the radius about a point.
        T_Scene_Case{"CylinderSparse", Space_Kind::Cylinder, 1, {5, 6, 7},
                     {0.2, 0.1, 0.97}, 180, 40, 0.2, 0.001}),
    [](const ::testing::TestParamInfo<T_Scene_Case> &Info) {
      return std::string(Info.param.Name);
    });

const T_Scene_Case Target = {"SphereTarget", Space_Kind::Sphere, 0.0725,
                             {1.2, -0.4, 0.9}, {0.1, -0.2, 1}, 100, 400, 0.5,
                             0.0002};

// The same points in another order: the same shape and inliers, bit for
// bit.
TEST(SpaceRejectOrder, TheInputsOrderPlaysNoPart) {
  const T_Scene S = Make_Scene(Target, 7);
  std::vector<std::size_t> Order(S.Points.size());
  for (std::size_t i = 0; i < Order.size(); i++) Order[i] = Order.size() - 1 - i;
  std::vector<T_Point3> Reversed;
  for (std::size_t i : Order) Reversed.push_back(S.Points[i]);
  T_Consensus3 A;
  T_Consensus3 B;
  std::string Error;
  ASSERT_EQ(Consensus3_Fit(Space_Kind::Sphere, S.Points, Options_For(0.0725), &A,
                           &Error),
            Space_Status::Fitted);
  ASSERT_EQ(Consensus3_Fit(Space_Kind::Sphere, Reversed, Options_For(0.0725), &B,
                           &Error),
            Space_Status::Fitted);
  EXPECT_EQ(A.Fit.Best.Shape.Centre.X, B.Fit.Best.Shape.Centre.X);
  EXPECT_EQ(A.Fit.Best.Shape.Centre.Y, B.Fit.Best.Shape.Centre.Y);
  EXPECT_EQ(A.Fit.Best.Shape.Centre.Z, B.Fit.Best.Shape.Centre.Z);
  std::vector<std::size_t> Mapped;
  for (std::size_t i : B.Inliers) Mapped.push_back(Order[i]);
  std::sort(Mapped.begin(), Mapped.end());
  EXPECT_EQ(Mapped, A.Inliers);
}

// A band given is the band: every point within it of the shape is an
// inlier, and no scale is estimated.
TEST(SpaceRejectBand, ABandGivenSelectsExactlyThePointsWithinIt) {
  const T_Scene S = Make_Scene(Target, 4);
  T_Consensus3_Options O = Options_For(0.0725);
  O.Band = 0.001;
  T_Consensus3 Found;
  std::string Error;
  ASSERT_EQ(Consensus3_Fit(Space_Kind::Sphere, S.Points, O, &Found, &Error),
            Space_Status::Fitted)
      << Error;
  EXPECT_EQ(Found.Band, 0.001);
  EXPECT_EQ(Found.Scale, 0.0);
  EXPECT_LE(Distance(Found.Fit.Best.Shape.Centre, Target.Centre), 1e-3 * 0.0725);
  const T_Space_Shape Shape{Found.Fit.Best.Shape.Centre, {0, 0, 0}, 0.0725};
  std::vector<std::size_t> Within;
  for (std::size_t i = 0; i < S.Points.size(); i++)
    if (std::fabs(Space_Deviation(Space_Kind::Sphere, Shape, S.Points[i])) <= 0.001)
      Within.push_back(i);
  // The band is judged in the search's frame: a point within a rounding
  // of its edge may fall either side.
  std::vector<std::size_t> Differ;
  std::set_symmetric_difference(Within.begin(), Within.end(),
                                Found.Inliers.begin(), Found.Inliers.end(),
                                std::back_inserter(Differ));
  for (std::size_t i : Differ)
    EXPECT_NEAR(std::fabs(Space_Deviation(Space_Kind::Sphere, Shape, S.Points[i])),
                0.001, 1e-12);
}

// No shape: clutter alone, a plane alone (which a sphere or a cylinder
// touching it would hold in a thin disc or strip), too few points, the
// radius wrong by half. Each says why.
struct T_None_Case {
  const char *Name;
  Space_Kind Kind;
  double Radius;  // the radius asked for
  T_Scene_Case Scene;
  const char *Says;
};

void PrintTo(const T_None_Case &C, std::ostream *Out) { *Out << C.Name; }

class SpaceRejectNone : public ::testing::TestWithParam<T_None_Case> {};

TEST_P(SpaceRejectNone, FindsNoShapeWhereThereIsNone) {
  const T_None_Case &C = GetParam();
  const T_Scene S = Make_Scene(C.Scene, 5);
  T_Consensus3 Found;
  std::string Error;
  EXPECT_EQ(Consensus3_Fit(C.Kind, S.Points, Options_For(C.Radius), &Found, &Error),
            Space_Status::None);
  EXPECT_NE(Error.find(C.Says), std::string::npos) << Error;
  EXPECT_TRUE(Found.Inliers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Nothing, SpaceRejectNone,
    ::testing::Values(
        // Clutter alone: a scene of no point on a shape.
        T_None_Case{"Clutter", Space_Kind::Sphere, 1.0,
                    {"", Space_Kind::Sphere, 1.0, {0, 0, 0}, {0, 0, 1}, 90, 0, 0.0, 0.001},
                    "no sphere of radius 1 with at least 5 points among the 0 points"},
        T_None_Case{"ClutterForACylinder", Space_Kind::Cylinder, 1.0,
                    {"", Space_Kind::Sphere, 1.0, {0, 0, 0}, {0, 0, 1}, 90, 4, 0.99, 0.001},
                    "no cylinder of radius 1 with at least 5 points among the 400 points"},
        T_None_Case{"SphereOfTwiceTheRadius", Space_Kind::Sphere, 0.5,
                    {"", Space_Kind::Sphere, 1.0, {0, 0, 0}, {0, 0, 1}, 60, 300, 0.0, 0.001},
                    "no sphere of radius 0.5"},
        T_None_Case{"TwoPoints", Space_Kind::Circle, 1.0,
                    {"", Space_Kind::Circle, 1.0, {0, 0, 0}, {0, 0, 1}, 90, 2, 0.0, 0.001},
                    "no circle of radius 1 with at least 5 points among the 2 points"}),
    [](const ::testing::TestParamInfo<T_None_Case> &Info) {
      return std::string(Info.param.Name);
    });

// A plane with the clutter: a sphere of the radius tangent to it holds a
// disc of it within any band; it is refused as flat, not taken.
TEST(SpaceRejectFlat, APlaneIsNoSphere) {
  std::vector<T_Point3> Plane;
  std::mt19937_64 Random(3);
  std::uniform_real_distribution<double> Across(-1.0, 1.0);
  std::normal_distribution<double> Noise(0.0, 0.001);
  for (int k = 0; k < 600; k++)
    Plane.push_back({Across(Random), Across(Random), Noise(Random)});
  T_Consensus3 Found;
  std::string Error;
  EXPECT_EQ(Consensus3_Fit(Space_Kind::Sphere, Plane, Options_For(5.0), &Found,
                           &Error),
            Space_Status::None);
  EXPECT_NE(Error.find("no sphere of radius 5"), std::string::npos) << Error;
}

}  // namespace

namespace {

// Through the C API: the consensus's members of the result, its report
// listing the inliers and rejected lines as a circle's does, and no shape
// as a status with its reason.

TEST(SpaceRejectApi, TheResultHoldsTheInliersAndTheReportListsThem) {
  const T_Scene S = Make_Scene(Target, 2);
  const std::vector<double> Xyz = Interleaved(S.Points);
  arcfit_fit_options O = Defaults(Target.Radius);
  O.reject = 1;
  arcfit_space_result R;
  ASSERT_EQ(arcfit_fit_sphere(Xyz.data(), S.Points.size(), &O, &R),
            ARCFIT_STATUS_FITTED)
      << R.error;
  T_Consensus3 Found;
  std::string Error;
  ASSERT_EQ(Consensus3_Fit(Space_Kind::Sphere, S.Points, Options_For(Target.Radius),
                           &Found, &Error),
            Space_Status::Fitted);
  ASSERT_EQ(R.inlier_count, Found.Inliers.size());
  EXPECT_EQ(R.points, R.inlier_count);
  EXPECT_TRUE(std::equal(Found.Inliers.begin(), Found.Inliers.end(), R.inliers));
  EXPECT_EQ(R.band, Found.Band);
  EXPECT_EQ(R.scale, Found.Scale);
  EXPECT_EQ(R.samples, Found.Samples);
  EXPECT_EQ(R.best.centre.x, Found.Fit.Best.Shape.Centre.X);
  EXPECT_EQ(R.settled, 1);

  arcfit_sample Sample{};
  Sample.xyz = Xyz.data();
  Sample.n = S.Points.size();
  Sample.dimensions = 3;
  arcfit_report_options Report;
  arcfit_report_options_init(&Report);
  std::string Text;
  ASSERT_EQ(arcfit_space_report(&R, &Sample, &Report, Append, &Text, nullptr),
            ARCFIT_STATUS_FITTED);
  const std::size_t Rejected = S.Points.size() - R.inlier_count;
  EXPECT_NE(Text.find("points: " + std::to_string(S.Points.size()) + "\n"),
            std::string::npos);
  EXPECT_NE(Text.find("inliers: " + std::to_string(R.inlier_count) + "\n"),
            std::string::npos);
  // The first rejected point's line, counted from 1.
  std::size_t First = 0;
  while (std::binary_search(R.inliers, R.inliers + R.inlier_count, First)) First++;
  EXPECT_NE(Text.find("rejected: " + std::to_string(Rejected) + " (lines " +
                      std::to_string(First + 1) + ", "),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("samples: " + std::to_string(R.samples) + " triples\n"),
            std::string::npos);
  EXPECT_NE(Text.find("band: "), std::string::npos);

  // Inliers that are not points of the sample: no report of them.
  Sample.n = R.inliers[R.inlier_count - 1];
  EXPECT_EQ(arcfit_space_report(&R, &Sample, &Report, Append, &Text, nullptr),
            ARCFIT_STATUS_BAD_OPTIONS);
  arcfit_space_result_free(&R);
}

TEST(SpaceRejectApi, NoShapeIsAStatusWithItsReason) {
  const std::vector<double> Xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  arcfit_fit_options O = Defaults(2);
  O.reject = 1;
  arcfit_space_result R;
  EXPECT_EQ(arcfit_fit_cylinder(Xyz.data(), 4, &O, &R), ARCFIT_STATUS_NO_CIRCLE);
  EXPECT_STREQ(R.error,
               "no cylinder of radius 2 with at least 5 points among the 4 points");
  EXPECT_EQ(R.inliers, nullptr);
  EXPECT_EQ(R.inlier_count, 0u);
  arcfit_space_result_free(&R);
  // A band without reject is refused as for a circle.
  O.reject = 0;
  O.band = 0.1;
  EXPECT_EQ(arcfit_fit_sphere(Xyz.data(), 4, &O, &R), ARCFIT_STATUS_BAD_OPTIONS);
  arcfit_space_result_free(&R);
}

}  // namespace

namespace {

// Groups of shapes in space: each group's result is its fit alone, bit
// for bit, on any number of threads, its inliers indices into all the
// points; a group that cannot be fitted says why as its fit alone does.
using Fitter = int (*)(const double *, std::size_t, const arcfit_fit_options *,
                       arcfit_space_result *);

struct T_Groups_Case {
  const char *Name;
  int Shape;
  Fitter Alone;
  T_Scene_Case Scene;
  int Reject;
};

void PrintTo(const T_Groups_Case &C, std::ostream *Out) { *Out << C.Name; }

class SpaceGroups : public ::testing::TestWithParam<T_Groups_Case> {};

TEST_P(SpaceGroups, EachGroupIsItsFitAlone) {
  const T_Groups_Case &C = GetParam();
  // Three scenes and a group of two points, their points interleaved.
  std::vector<std::vector<T_Point3>> Alone;
  for (unsigned Seed : {11u, 12u, 13u}) Alone.push_back(Make_Scene(C.Scene, Seed).Points);
  Alone.push_back({C.Scene.Centre, Add(C.Scene.Centre, {C.Scene.Radius, 0, 0})});
  std::vector<double> Xyz;
  std::vector<uint32_t> Group_Of;
  std::vector<std::vector<std::size_t>> Index_Of(Alone.size());
  for (std::size_t k = 0;; k++) {
    bool Any = false;
    for (std::size_t g = 0; g < Alone.size(); g++) {
      if (k >= Alone[g].size()) continue;
      Any = true;
      Index_Of[g].push_back(Group_Of.size());
      Group_Of.push_back(static_cast<uint32_t>(g));
      for (double v : {Alone[g][k].X, Alone[g][k].Y, Alone[g][k].Z}) Xyz.push_back(v);
    }
    if (!Any) break;
  }
  arcfit_fit_options O = Defaults(C.Scene.Radius);
  O.reject = C.Reject;
  for (uint32_t Threads : {1u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(Threads));
    O.threads = Threads;
    std::vector<arcfit_space_result> Results(Alone.size());
    const int Status = arcfit_fit_space_groups(C.Shape, Xyz.data(), Group_Of.size(),
                                               Group_Of.data(), Alone.size(), &O,
                                               Results.data());
    EXPECT_EQ(Status, C.Reject != 0 ? ARCFIT_STATUS_NO_CIRCLE : ARCFIT_STATUS_TOO_FEW);
    for (std::size_t g = 0; g < Alone.size(); g++) {
      SCOPED_TRACE("group " + std::to_string(g));
      const std::vector<double> Own = Interleaved(Alone[g]);
      arcfit_space_result One;
      const int Alone_Status = C.Alone(Own.data(), Alone[g].size(), &O, &One);
      const arcfit_space_result &R = Results[g];
      ASSERT_EQ(R.status, Alone_Status);
      EXPECT_STREQ(R.error, One.error);
      EXPECT_EQ(R.shape, C.Shape);
      if (Alone_Status == ARCFIT_STATUS_FITTED) {
        EXPECT_EQ(R.best.centre.x, One.best.centre.x);
        EXPECT_EQ(R.best.centre.y, One.best.centre.y);
        EXPECT_EQ(R.best.centre.z, One.best.centre.z);
        EXPECT_EQ(R.best.direction.x, One.best.direction.x);
        EXPECT_EQ(R.rms, One.rms);
        EXPECT_EQ(R.points, One.points);
        EXPECT_EQ(R.free_fit.radius, One.free_fit.radius);
        EXPECT_EQ(R.warning_count, One.warning_count);
        ASSERT_EQ(R.inlier_count, One.inlier_count);
        for (std::size_t k = 0; k < R.inlier_count; k++)
          EXPECT_EQ(R.inliers[k], Index_Of[g][One.inliers[k]]);
        EXPECT_EQ(R.band, One.band);
        EXPECT_EQ(R.samples, One.samples);
      }
      arcfit_space_result_free(&One);
    }
    for (arcfit_space_result &R : Results) arcfit_space_result_free(&R);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SpaceGroups,
    ::testing::Values(
        T_Groups_Case{"Spheres", ARCFIT_SHAPE_SPHERE, arcfit_fit_sphere,
                      {"", Space_Kind::Sphere, 0.0725, {1.2, -0.4, 0.9}, {0, 0, 1},
                       70, 60, 0.0, 0.0002},
                      0},
        T_Groups_Case{"SpheresRejecting", ARCFIT_SHAPE_SPHERE, arcfit_fit_sphere,
                      Target, 1},
        T_Groups_Case{"CirclesRejecting", ARCFIT_SHAPE_CIRCLE3, arcfit_fit_circle3,
                      {"", Space_Kind::Circle, 6, {100, 50, -20}, {0.4, -0.3, 0.87},
                       360, 120, 0.3, 0.003},
                      1},
        T_Groups_Case{"Cylinders", ARCFIT_SHAPE_CYLINDER, arcfit_fit_cylinder,
                      {"", Space_Kind::Cylinder, 0.15, {3, 1, 2}, {0.2, 0.1, 0.97},
                       200, 80, 0.0, 0.0005},
                      0},
        T_Groups_Case{"CylindersRejecting", ARCFIT_SHAPE_CYLINDER, arcfit_fit_cylinder,
                      {"", Space_Kind::Cylinder, 0.15, {3, 1, 2}, {0.2, 0.1, 0.97},
                       360, 300, 0.4, 0.0005},
                      1}),
    [](const ::testing::TestParamInfo<T_Groups_Case> &Info) {
      return std::string(Info.param.Name);
    });

// What the call refuses, every result then holding the status.
TEST(SpaceGroupsRefused, BadGroupsAndShapesAreTheCallsFailure) {
  const std::vector<double> Xyz = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, -1};
  const std::vector<uint32_t> Group_Of = {0, 0, 1, 2};
  arcfit_fit_options O = Defaults(1);
  arcfit_space_result R[3];
  EXPECT_EQ(arcfit_fit_space_groups(ARCFIT_SHAPE_SPHERE, Xyz.data(), 4,
                                    Group_Of.data(), 2, &O, R),
            ARCFIT_STATUS_BAD_INPUT);
  for (const arcfit_space_result &Each : {R[0], R[1]}) {
    EXPECT_EQ(Each.status, ARCFIT_STATUS_BAD_INPUT);
    EXPECT_EQ(Each.storage_, nullptr);
  }
  EXPECT_EQ(arcfit_fit_space_groups(ARCFIT_SHAPE_CIRCLE, Xyz.data(), 4,
                                    Group_Of.data(), 3, &O, R),
            ARCFIT_STATUS_BAD_OPTIONS);
  O.circles = 2;
  EXPECT_EQ(arcfit_fit_space_groups(ARCFIT_SHAPE_SPHERE, Xyz.data(), 4,
                                    Group_Of.data(), 3, &O, R),
            ARCFIT_STATUS_BAD_OPTIONS);
}

// The groups' table and residuals: a line a group, in the groups' order,
// and each fitted group's points with their lines.
TEST(SpaceGroupsReport, ATableOfTheGroupsAndTheirResiduals) {
  std::vector<double> Xyz;
  std::vector<uint32_t> Group_Of;
  const T_Point3 Centres[2] = {{0, 0, 0}, {5, 0, 0}};
  for (int k = 0; k < 12; k++) {
    const double a = k * 0.7;
    const double z = std::cos(k * 0.45);
    const double s = std::sqrt(1 - z * z);
    const T_Point3 P = Add(Centres[k % 2], {s * std::cos(a), s * std::sin(a), z});
    for (double v : {P.X, P.Y, P.Z}) Xyz.push_back(v);
    Group_Of.push_back(static_cast<uint32_t>(k % 2));
  }
  for (double v : {9.0, 9.0, 9.0}) Xyz.push_back(v);
  Group_Of.push_back(2);
  arcfit_fit_options O = Defaults(1);
  arcfit_space_result R[3];
  ASSERT_EQ(arcfit_fit_space_groups(ARCFIT_SHAPE_SPHERE, Xyz.data(), 13,
                                    Group_Of.data(), 3, &O, R),
            ARCFIT_STATUS_TOO_FEW);
  const char *Names[3] = {"left", "right", "lone"};
  const std::size_t Sizes[3] = {4, 5, 4};
  arcfit_sample Sample{};
  Sample.xyz = Xyz.data();
  Sample.n = 13;
  Sample.dimensions = 3;
  Sample.group_of = Group_Of.data();
  Sample.group_names = Names;
  Sample.group_name_sizes = Sizes;
  Sample.groups = 3;
  arcfit_report_options Report;
  arcfit_report_options_init(&Report);
  Report.residuals = 1;
  std::string Text;
  ASSERT_EQ(arcfit_space_report_groups(R, 3, &Sample, &Report, Append, &Text,
                                       nullptr),
            ARCFIT_STATUS_FITTED);
  std::vector<std::string> Lines;
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t End = Text.find('\n', At);
    Lines.push_back(Text.substr(At, End - At));
    At = End + 1;
  }
  ASSERT_EQ(Lines.size(), 1 + 3 + 1 + 12u);
  EXPECT_EQ(Lines[0].rfind("group    centre", 0), 0u) << Lines[0];
  EXPECT_EQ(Lines[1].rfind("'left'   ", 0), 0u);
  EXPECT_EQ(Lines[2].rfind("'right'  ", 0), 0u);
  EXPECT_EQ(Lines[3].rfind("'lone'   -", 0), 0u);
  EXPECT_NE(Lines[3].find("a sphere needs three distinct points"), std::string::npos);
  EXPECT_EQ(Lines[4], "residuals (group, line, x, y, z, deviation):");
  // Each group's points in turn, with their own lines.
  EXPECT_EQ(Lines[5].rfind("'left' 1 ", 0), 0u) << Lines[5];
  EXPECT_EQ(Lines[6].rfind("'left' 3 ", 0), 0u) << Lines[6];
  EXPECT_EQ(Lines[11].rfind("'right' 2 ", 0), 0u) << Lines[11];
  // Results of another radius are not one report.
  R[1].radius = 2;
  EXPECT_EQ(arcfit_space_report_groups(R, 3, &Sample, &Report, Append, &Text,
                                       nullptr),
            ARCFIT_STATUS_BAD_OPTIONS);
  for (arcfit_space_result &Each : R) arcfit_space_result_free(&Each);
}

}  // namespace
