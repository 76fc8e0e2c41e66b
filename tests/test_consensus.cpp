// The consensus fits on planted sets: the circle found among clutter,
// the planted outliers named, several circles told apart, the suspect
// points of a plain fit, and the runs repeated exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "circles.h"
#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Suspects.h"
#include "planted.h"

namespace {

constexpr double R = 10.0;
constexpr double Noise = 0.01;

T_Consensus_Options Options_For(int32_t Circles = 1) {
  T_Consensus_Options O;
  O.Fit.Radius = R;
  O.Circles = Circles;
  return O;
}

struct Case {
  const char *Name;
  std::function<T_Planted(std::mt19937 *)> Make;
};

T_Planted Uniform_Outliers(std::mt19937 *Random, int Inliers, int Outliers) {
  T_Planted Set;
  Plant_Circle(&Set, {3, 4}, R, Inliers, Noise, Random, 0);
  Plant_Uniform(&Set, {3, 4}, 2.6 * R, Outliers, Random);
  Shuffle(&Set, Random);
  return Set;
}

const Case Rejecting[] = {
    {"Clean", [](std::mt19937 *G) { return Uniform_Outliers(G, 1000, 0); }},
    {"TenPercent",
     [](std::mt19937 *G) { return Uniform_Outliers(G, 180, 20); }},
    {"ThirtyPercent",
     [](std::mt19937 *G) { return Uniform_Outliers(G, 140, 60); }},
    {"FiftyPercent",
     [](std::mt19937 *G) { return Uniform_Outliers(G, 100, 100); }},
    {"ALineAcross",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {3, 4}, R, 120, Noise, G, 0);
       Plant_Line(&Set, {-9, -4}, {15, 8}, 80);
       Shuffle(&Set, G);
       return Set;
     }},
    {"ACircleOfSevenTenthsCrossing",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {3, 4}, R, 120, Noise, G, 0);
       Plant_Circle(&Set, {10, 4}, 0.7 * R, 100, Noise, G, -1);
       Shuffle(&Set, G);
       return Set;
     }},
};

// Whether point i is a planted outlier well off the circle: within a few
// noise widths of it, one cannot be told from an inlier.
bool Far_Off(const T_Planted &Set, std::size_t i) {
  const T_Point C = Set.Centres[0];
  return Set.Owner[i] < 0 &&
         std::fabs(std::hypot(Set.Points[i].X - C.X, Set.Points[i].Y - C.Y) -
                   R) > 6 * Noise;
}

TEST(Consensus, FindsTheCircleAmongClutterAndNamesTheOutliers) {
  for (const Case &K : Rejecting)
    for (uint32_t Seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(K.Name) + ", set " + std::to_string(Seed));
      std::mt19937 Random(Seed);
      const T_Planted Set = K.Make(&Random);
      std::vector<T_Consensus> Found;
      std::string Error;
      T_Consensus_Options O = Options_For();
      O.Majority = true;
      ASSERT_EQ(Consensus_Fit(Set.Points, O, &Found, &Error),
                Consensus_Status::Found)
          << Error;
      ASSERT_EQ(Found.size(), 1u);
      const T_Consensus &C = Found[0];
      // Within three standard uncertainties of the fit of the planted
      // inliers alone.
      const reference::Circle Clean = Reference_Fixed(Planted_On(Set, 0), R);
      const T_Statistics &S = C.Fit.Statistics;
      ASSERT_TRUE(S.Has_Uncertainty);
      EXPECT_LT(std::fabs(C.Fit.Best.Centre.X - Clean.X), 3 * S.U_X);
      EXPECT_LT(std::fabs(C.Fit.Best.Centre.Y - Clean.Y), 3 * S.U_Y);
      std::vector<bool> In(Set.Points.size(), false);
      for (std::size_t i : C.Inliers) In[i] = true;
      std::size_t Inliers = 0, Lost = 0;
      for (std::size_t i = 0; i < Set.Points.size(); i++) {
        if (Far_Off(Set, i)) {
          EXPECT_FALSE(In[i]) << "point " << i;
        }
        if (Set.Owner[i] != 0) continue;
        Inliers++;
        if (!In[i]) Lost++;
      }
      EXPECT_LE(Lost, std::max<std::size_t>(1, Inliers / 100))
          << "of " << Inliers;
      EXPECT_TRUE(C.Settled);
      // The band is three robust scales of the noise.
      EXPECT_NEAR(C.Scale, Noise, 0.25 * Noise);
      EXPECT_DOUBLE_EQ(C.Band, Consensus_Band_Factor * C.Scale);
    }
}

// Three circles of one radius: apart, touching at one point, and
// overlapping so that many points of one lie near another.
const Case Several[] = {
    {"Apart",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {0, 0}, R, 60, Noise, G, 0);
       Plant_Circle(&Set, {25, 0}, R, 60, Noise, G, 1);
       Plant_Circle(&Set, {12, 22}, R, 60, Noise, G, 2);
       Shuffle(&Set, G);
       return Set;
     }},
    {"TouchingAtAPoint",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {0, 0}, R, 60, Noise, G, 0);
       Plant_Circle(&Set, {2 * R, 0}, R, 60, Noise, G, 1);
       Plant_Circle(&Set, {R, -std::sqrt(3.0) * R}, R, 60, Noise, G, 2);
       Set.Points.push_back({R, 0});  // on the first two
       Set.Owner.push_back(0);
       Shuffle(&Set, G);
       return Set;
     }},
    {"OverlappingWithClutter",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {0, 0}, R, 80, Noise, G, 0);
       Plant_Circle(&Set, {R, 0}, R, 80, Noise, G, 1);
       Plant_Circle(&Set, {0.5 * R, 0.8 * R}, R, 80, Noise, G, 2);
       Plant_Uniform(&Set, {0.5 * R, 0.3 * R}, 3 * R, 40, G);
       Shuffle(&Set, G);
       return Set;
     }},
};

TEST(Consensus, AllCirclesFindsExactlyThePlantedOnes) {
  for (const Case &K : Several)
    for (uint32_t Seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(K.Name) + ", set " + std::to_string(Seed));
      std::mt19937 Random(Seed);
      const T_Planted Set = K.Make(&Random);
      std::vector<T_Consensus> Found;
      std::string Error;
      ASSERT_EQ(Consensus_Fit(Set.Points, Options_For(0), &Found, &Error),
                Consensus_Status::Found)
          << Error;
      ASSERT_EQ(Found.size(), 3u);
      std::vector<bool> Matched(3, false);
      for (const T_Consensus &C : Found) {
        const T_Point P = C.Fit.Best.Centre;
        int Nearest = 0;
        for (int k = 1; k < 3; k++)
          if (std::hypot(P.X - Set.Centres[k].X, P.Y - Set.Centres[k].Y) <
              std::hypot(P.X - Set.Centres[Nearest].X,
                         P.Y - Set.Centres[Nearest].Y))
            Nearest = k;
        EXPECT_FALSE(Matched[Nearest]) << "circle " << Nearest << " twice";
        Matched[Nearest] = true;
        // A point on two circles goes to the first found, so the clean fit
        // is of the points this circle took that were planted on it.
        std::vector<T_Point> Own;
        for (std::size_t i : C.Inliers)
          if (Set.Owner[i] == Nearest) Own.push_back(Set.Points[i]);
        EXPECT_GE(Own.size() + 3, Planted_On(Set, Nearest).size() * 9 / 10);
        const reference::Circle Clean = Reference_Fixed(Own, R);
        const T_Statistics &S = C.Fit.Statistics;
        EXPECT_LT(std::fabs(P.X - Clean.X), 3 * S.U_X + 1e-9);
        EXPECT_LT(std::fabs(P.Y - Clean.Y), 3 * S.U_Y + 1e-9);
      }
    }
}

TEST(Consensus, CirclesStopsAtTheCountAskedForAndAtTooFewInliers) {
  std::mt19937 Random(4);
  const T_Planted Set = Several[0].Make(&Random);
  std::vector<T_Consensus> Found;
  std::string Error;
  ASSERT_EQ(Consensus_Fit(Set.Points, Options_For(2), &Found, &Error),
            Consensus_Status::Found);
  EXPECT_EQ(Found.size(), 2u);
  // No circle of 60 points reaches 61.
  T_Consensus_Options Many = Options_For(0);
  Many.Min_Points = 61;
  EXPECT_EQ(Consensus_Fit(Set.Points, Many, &Found, &Error),
            Consensus_Status::None);
  EXPECT_TRUE(Found.empty());
  // The message gives the best candidate's inliers and band, and why.
  EXPECT_EQ(Error.rfind("no circle of radius 10 with at least 61 points "
                        "among the 180 points: the best candidate, at ",
                        0),
            0u)
      << Error;
  // Its 60 points, or all but one at the edge of its noise.
  EXPECT_TRUE(Error.find(", holds 60 points within 0.0") != std::string::npos ||
              Error.find(", holds 59 points within 0.0") != std::string::npos)
      << Error;
  EXPECT_NE(Error.find(" of it, and a circle needs 61"), std::string::npos)
      << Error;
  // Points spread evenly hold no circle.
  T_Planted Clutter;
  Plant_Uniform(&Clutter, {0, 0}, 4 * R, 300, &Random);
  EXPECT_EQ(Consensus_Fit(Clutter.Points, Options_For(0), &Found, &Error),
            Consensus_Status::None);
}

TEST(Consensus, AGivenBandIsKept) {
  std::mt19937 Random(5);
  const T_Planted Set = Uniform_Outliers(&Random, 150, 50);
  T_Consensus_Options O = Options_For();
  O.Band = 0.05;
  std::vector<T_Consensus> Found;
  std::string Error;
  ASSERT_EQ(Consensus_Fit(Set.Points, O, &Found, &Error),
            Consensus_Status::Found);
  EXPECT_EQ(Found[0].Band, 0.05);
  EXPECT_EQ(Found[0].Scale, 0.0);
  for (std::size_t i = 0; i < Set.Points.size(); i++) {
    const bool In =
        std::binary_search(Found[0].Inliers.begin(), Found[0].Inliers.end(), i);
    EXPECT_EQ(In, std::fabs(Statistics_Deviation(Set.Points[i],
                                          Found[0].Fit.Best.Centre, R)) <= 0.05)
        << "point " << i;
  }
}

TEST(Consensus, TheSameSeedRepeatsTheRunAndAnotherFindsTheSameCircle) {
  std::mt19937 Random(6);
  const T_Planted Set = Uniform_Outliers(&Random, 140, 60);
  auto Run = [&Set](uint64_t Seed) {
    T_Consensus_Options O = Options_For();
    O.Seed = Seed;
    std::vector<T_Consensus> Found;
    std::string Error;
    EXPECT_EQ(Consensus_Fit(Set.Points, O, &Found, &Error),
              Consensus_Status::Found);
    return Found.at(0);
  };
  const T_Consensus A = Run(1), B = Run(1), C = Run(987654321);
  EXPECT_EQ(A.Samples, B.Samples);
  EXPECT_EQ(A.Band, B.Band);
  EXPECT_EQ(A.Fit.Best.Centre.X, B.Fit.Best.Centre.X);
  EXPECT_EQ(A.Fit.Best.Centre.Y, B.Fit.Best.Centre.Y);
  // Easy data: the other seed draws other pairs but settles on the same
  // inliers, so the same fit.
  EXPECT_EQ(A.Inliers, C.Inliers);
  EXPECT_NEAR(A.Fit.Best.Centre.X, C.Fit.Best.Centre.X, 1e-4 * Noise);
  EXPECT_NEAR(A.Fit.Best.Centre.Y, C.Fit.Best.Centre.Y, 1e-4 * Noise);
}

TEST(Consensus, TheGeneratorIsSplitmix64) {
  // The first outputs for seed 0, as the generator's authors publish them.
  T_Random G;
  EXPECT_EQ(Random_Next(&G), 0xe220a8397b1dcdafu);
  EXPECT_EQ(Random_Next(&G), 0x6e789e6aa1b965f4u);
  EXPECT_EQ(Random_Next(&G), 0x06c45d188009454fu);
}

/* suspect points */

std::vector<std::size_t> Suspects_Of(const std::vector<T_Point> &Points,
                                     double Radius) {
  T_Fit_Options O;
  O.Radius = Radius;
  T_Fit Fit;
  EXPECT_EQ(Fit_Circle(Points, O, &Fit), Fit_Status::Fitted) << Fit.Error;
  return Suspects_Find(Points, Fit.Best.Centre, Radius, Fit.Resolution).Indices;
}

TEST(Suspects, OnePlantedHitIsNamed) {
  // 20 points probed over 120 degrees, one a 1.5 mm spurious hit.
  std::vector<T_Point> Points = Arc({40.2, -17.3}, 12.5, 10, 120, 20, 0.004, 3);
  Points[7].X += 1.5 * std::cos(0.8);
  Points[7].Y += 1.5 * std::sin(0.8);
  EXPECT_EQ(Suspects_Of(Points, 12.5), std::vector<std::size_t>{7});
}

TEST(Suspects, NoneOnCleanOrExactData) {
  const struct {
    const char *Name;
    std::vector<T_Point> Points;
    double Radius;
  } Cases[] = {
      {"noisy arc", Arc({40.2, -17.3}, 12.5, 10, 120, 25, 0.004, 1), 12.5},
      {"noisy circle", Arc({0, 0}, 1, 0, 360, 500, 1e-3, 2), 1},
      {"exact circle", Arc({0, 0}, 1, 0, 360, 64, 0), 1},
      {"exact survey arc", Arc({589634.2898, 6102345.7711}, 250, 5, 40, 16, 0),
       250},
      {"exact micrometres", Arc({1e-3, 2e-3}, 5e-6, 0, 200, 30, 0), 5e-6},
  };
  for (const auto &K : Cases)
    EXPECT_TRUE(Suspects_Of(K.Points, K.Radius).empty()) << K.Name;
}

// Clean sets of the sizes probing gives, each fitted: about one set in a
// hundred may name a point, as normal noise puts one so far; a bound
// that ignored the scatter of a scale from so few deviations would name
// one in five sets of 5 points and one in twenty of 10 to 20.
TEST(Suspects, FewOnCleanSetsOfAnySize) {
  const int Sets = 400;
  for (int N : {5, 6, 7, 8, 10, 13, 20, 29, 30, 31, 45, 80, 200}) {
    SCOPED_TRACE(N);
    int Named = 0;
    for (int k = 0; k < Sets; k++) {
      const auto Seed = static_cast<uint32_t>(1000 * N + k);
      Named +=
          Suspects_Of(Arc({3.0, -2.0}, 12.5, 15, 150, N, 0.004, Seed), 12.5)
                  .empty()
              ? 0
              : 1;
    }
    // 1 % expected; 4 % lies far out in the binomial tail of 400 sets.
    EXPECT_LE(Named, Sets / 25) << Named << " of " << Sets << " sets";
  }
}

TEST(Suspects, TheWarningCountsAllAndListsAFew) {
  T_Suspects S;
  S.Indices = {0, 2, 3, 5, 6, 8, 9};
  S.Bound = 0.04;
  S.Median = 0.001;
  S.Scale = 0.01;
  const std::vector<uint32_t> Lines = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(Suspects_Warning(S, Lines),
            "7 points lie farther from the circle than the others' spread "
            "explains (more than 0.04 from the median deviation 0.001; "
            "robust scale 0.01): lines 2, 4, 5, 7, 8 and 2 more; --reject "
            "leaves such points out");
  EXPECT_EQ(Suspects_Lines(S, Lines),
            (std::vector<uint32_t>{2, 4, 5, 7, 8, 10, 11}));
  EXPECT_EQ(Suspects_Warning(T_Suspects{}, Lines), "");
}

}  // namespace
