// Passes over many points on threads: every digit of a fit the same on 1,
// 2, 3 and 15 threads (chunks whose boundaries depend on the count alone,
// added in order), and the other seed, followed on a sample first, still
// reported at the optimum it leads to.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "circles.h"
#include "fit/circle/Finish.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Frame.h"
#include "fit/circle/Passes.h"
#include "fit/circle/Outlying.h"
#include "reference_fit.h"
#include "support.h"

namespace {

uint64_t Bits_Of(double Value) {
  uint64_t Word = 0;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

// The same bits, NaN or not.
bool Same(double A, double B) { return Bits_Of(A) == Bits_Of(B); }

struct Outcome {
  T_Fit Fit;
  T_Suspects Suspects;
};

Outcome On_Threads(const std::vector<T_Point> &Points, double Radius,
                   int32_t Threads) {
  T_Fit_Options Options;
  Options.Radius = Radius;
  Options.Threads = Threads;
  Outcome O;
  EXPECT_EQ(Fit_Circle(Points, Options, &O.Fit), Fit_Status::Fitted)
      << O.Fit.Error;
  const std::vector<uint32_t> Lines(Points.size(), 1);
  O.Suspects = Outlying_Check(Points, Lines, Radius, &O.Fit);
  return O;
}

// The numbers a fit reports, in one order.
std::vector<double> Numbers_Of(const Outcome &A) {
  const T_Fit &F = A.Fit;
  const T_Statistics &S = F.Statistics;
  return {F.Best.Centre.X, F.Best.Centre.Y, F.Best.Rms,
          F.Other.Centre.X, F.Other.Centre.Y, F.Other.Rms,
          S.Rms, S.Min, S.Max, S.Peak_To_Valley,
          S.Coverage_Degrees, S.U_X, S.U_Y,
          S.Covariance[0][1], S.Free.Centre.X, S.Free.Centre.Y,
          S.Free.Radius, S.Free.Rms, S.Free.Peak,
          S.Free.U_Radius, A.Suspects.Median, A.Suspects.Scale,
          A.Suspects.Bound};
}

// Every number a fit reports, bit for bit.
void Expect_Same(const Outcome &A, const Outcome &B) {
  const T_Fit &F = A.Fit;
  const T_Fit &G = B.Fit;
  const std::vector<double> Left = Numbers_Of(A);
  const std::vector<double> Right = Numbers_Of(B);
  for (std::size_t i = 0; i < Left.size(); i++)
    EXPECT_TRUE(Same(Left[i], Right[i]))
        << "value " << i << ": " << Left[i] << " against " << Right[i];
  EXPECT_EQ(F.Has_Other, G.Has_Other);
  EXPECT_EQ(F.Best.Double_Steps, G.Best.Double_Steps);
  EXPECT_EQ(F.Warnings, G.Warnings);
  EXPECT_EQ(A.Suspects.Indices, B.Suspects.Indices);
}

// Many points, with a few far off so that there are suspects: an arc off
// the cut at -pi (the coverage from the extreme angles alone), a full turn
// (the widest gap found among all the angles) and an arc across the cut.
struct Case {
  const char *Name;
  double From, Span;
};

TEST(FitPasses, EveryDigitTheSameOnOneTwoThreeAndFifteenThreads) {
  const Case Cases[] = {{"120-degree arc", 10, 120},
                        {"full turn", 0, 360},
                        {"arc across -pi", 150, 100}};
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    std::vector<T_Point> Points =
        Arc({103.25, -47.5}, 25, K.From, K.Span, 300001, 0.01, 3);
    for (std::size_t i = 0; i < Points.size(); i += 49999)
      Points[i].X += 0.5;
    ASSERT_GT(Points.size(), 2 * Passes_Parallel_From);
    const Outcome One = On_Threads(Points, 25, 1);
    EXPECT_FALSE(One.Suspects.Indices.empty());
    for (int32_t Threads : {2, 3, 15}) {
      SCOPED_TRACE(Threads);
      Expect_Same(One, On_Threads(Points, 25, Threads));
    }
  }
}

// The coverage that sorting every point's angle about the centre gives,
// in degrees: the full turn less the widest gap between neighbours.
double Sorted_Coverage(const std::vector<T_Point> &Points, T_Point Centre) {
  const double Pi = 3.14159265358979323846;
  std::vector<double> Angles;
  Angles.reserve(Points.size());
  for (T_Point P : Points)
    Angles.push_back(std::atan2(P.Y - Centre.Y, P.X - Centre.X));
  std::sort(Angles.begin(), Angles.end());
  double Gap = Angles.front() + 2 * Pi - Angles.back();
  for (std::size_t i = 1; i < Angles.size(); i++)
    Gap = std::max(Gap, Angles[i] - Angles[i - 1]);
  return (2 * Pi - Gap) * 180 / Pi;
}

// The extreme angles found by the pseudo-angle in chunks on threads, or
// the widest gap among all of them: the coverage sorting gives.
TEST(FitPasses, CoverageAsSortingTheAnglesGivesIt) {
  const Case Cases[] = {{"120-degree arc", 10, 120},
                        {"full turn with a gap", 200, 350},
                        {"arc across -pi", 150, 100}};
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::vector<T_Point> Points =
        Arc({103.25, -47.5}, 25, K.From, K.Span, 100003, 0.01, 11);
    const Outcome O = On_Threads(Points, 25, 0);
    EXPECT_NEAR(O.Fit.Statistics.Coverage_Degrees,
                Sorted_Coverage(Points, O.Fit.Best.Centre), 1e-9);
  }
}

// The chunks' sums, added in order, whatever the threads: against the sum
// of each chunk of Passes_Chunk points taken here, in order. Values of
// many magnitudes make any other order give other bits.
TEST(FitPasses, ChunksAreAddedInTheirOrder) {
  const std::size_t Count = 5 * Passes_Chunk + 12345;
  std::vector<double> Values(Count);
  for (std::size_t i = 0; i < Count; i++)
    Values[i] = std::ldexp(1.0 + static_cast<double>(i % 7) / 3,
                           static_cast<int>(i % 61) - 30);
  double Expected = 0;
  for (std::size_t Begin = 0; Begin < Count; Begin += Passes_Chunk) {
    double Part = 0;
    for (std::size_t i = Begin; i < std::min(Count, Begin + Passes_Chunk); i++)
      Part += Values[i];
    Expected += Part;
  }
  for (int32_t Threads : {1, 2, 3, 15, 64}) {
    const double Total = Passes_Sum<double>(
        Count, Threads,
        [&](std::size_t Begin, std::size_t End) {
          double Part = 0;
          for (std::size_t i = Begin; i < End; i++) Part += Values[i];
          return Part;
        },
        [](double *Sum, double Part) { *Sum += Part; });
    EXPECT_TRUE(Same(Total, Expected)) << Threads << " threads";
  }
}

// The other seed of a 120-degree arc leads to another optimum; followed on
// a sample first, it is still that optimum of all the points: against an
// independent long-double Gauss-Newton started near it.
TEST(FitPasses, TheOtherCentreIsTheOptimumOfAllThePoints) {
  const std::vector<T_Point> Points =
      Arc({103.25, -47.5}, 25, 0, 120, 200001, 0.01, 5);
  const Outcome O = On_Threads(Points, 25, 0);
  ASSERT_TRUE(O.Fit.Has_Other);
  const reference::Precise R =
      reference::Fixed_Long(Reference_Points(Points), 25,
                            O.Fit.Other.Centre.X, O.Fit.Other.Centre.Y);
  EXPECT_NEAR(O.Fit.Other.Centre.X, static_cast<double>(R.X), 1e-12 * 25);
  EXPECT_NEAR(O.Fit.Other.Centre.Y, static_cast<double>(R.Y), 1e-12 * 25);
}

}  // namespace

namespace {

// The finish from Off (in frame units) beside Optimum ends at it.
void Expect_Finish_At(const std::vector<T_Point> &Points, T_Point Optimum,
                      T_Point Off) {
  const T_Frame Frame = Frame_Make(Points, 25);
  const T_Point Local = Frame_In(Frame, Optimum);
  const T_Finish Done = Finish_Steps(Points, nullptr, Frame, Frame_Length_In(Frame, 25),
                                     {Local.X + Off.X, Local.Y + Off.Y}, 1);
  ASSERT_FALSE(Done.Steps.empty());
  const T_Point End = Frame_Out(Frame, Done.Steps.back());
  EXPECT_NEAR(End.X, Optimum.X, 1e-12 * 25);
  EXPECT_NEAR(End.Y, Optimum.Y, 1e-12 * 25);
}

// About the other centre of an arc, whose deviations are of the order of
// the radius, the sum's rounding hides the fall of the finish's last
// steps; from 10^-5 of the frame away it still ends at the optimum, to the
// rounding of the centre: against the long-double Gauss-Newton.
TEST(FitFinish, ReachesTheOptimumOfACentreThatFitsBadly) {
  const std::vector<T_Point> Points =
      Arc({103.25, -47.5}, 25, 0, 120, 100000, 0.01, 7);
  T_Fit_Options Options;
  Options.Radius = 25;
  T_Fit Fit;
  ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
  ASSERT_TRUE(Fit.Has_Other);
  const reference::Precise R = reference::Fixed_Long(
      Reference_Points(Points), 25, Fit.Other.Centre.X, Fit.Other.Centre.Y);
  const T_Point Optimum{static_cast<double>(R.X), static_cast<double>(R.Y)};
  for (const T_Point Off : {T_Point{1e-5, 0}, T_Point{0, -1e-5},
                            T_Point{7e-6, 7e-6}})
    Expect_Finish_At(Points, Optimum, Off);
}

}  // namespace

namespace {

// A point where the finish starts has no direction there: it adds its
// deviation to the sum and nothing to the slope or the matrices (a NaN
// there would stop the finish at its start). Started on such a point, for
// blocks of every fill (the point first, in the middle, last), the finish
// still ends at the optimum: against the long-double Gauss-Newton.
TEST(FitFinish, APointWhereItStartsAddsOnlyItsDeviation) {
  const std::vector<T_Point> Arc_Points = Arc({0, 0}, 1, 0, 200, 21, 0.01, 3);
  const T_Point Inside{0.25, 0.125};
  for (std::size_t At : {std::size_t{0}, std::size_t{5}, std::size_t{8},
                         std::size_t{13}, Arc_Points.size()}) {
    std::vector<T_Point> Points = Arc_Points;
    Points.insert(Points.begin() + static_cast<std::ptrdiff_t>(At), Inside);
    const T_Frame Frame = Frame_Make(Points, 1);
    const T_Finish Done =
        Finish_Steps(Points, nullptr, Frame, Frame_Length_In(Frame, 1),
                     Frame_In(Frame, Inside), 1);
    ASSERT_FALSE(Done.Steps.empty()) << "at " << At;
    const T_Point End = Frame_Out(Frame, Done.Steps.back());
    const reference::Precise R =
        reference::Fixed_Long(Reference_Points(Points), 1, 0, 0);
    EXPECT_NEAR(End.X, static_cast<double>(R.X), 1e-12) << "at " << At;
    EXPECT_NEAR(End.Y, static_cast<double>(R.Y), 1e-12) << "at " << At;
  }
}

}  // namespace
