// The fit reaches the double-precision optimum: against an independent
// long-double Gauss-Newton (reference_fit.h) on flat arcs and full turns,
// from three points to 10^5, at survey and micrometre scales, noisy and
// exact; and it is the same fit at every scale, the points times 2^k for
// every k from -1000 to 1000, with nothing overflowing or underflowing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "circles.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Outlying.h"
#include "support.h"

namespace {

const T_Point Survey{589634.2898, 6102345.7711};

// Points without noise on 250 m about a survey centre, 16 over 43 degrees:
// the single-precision steps alone left the centre about 10^-7 of the
// radius off and an RMS of 9e-7 m; double precision resolves the points'
// own rounding, about 10^-12 of the radius.
TEST(FitPrecision, ExactSurveyPointsGiveTheirCentre) {
  const std::vector<T_Point> Points = Arc(Survey, 250, 200, 43, 16, 0);
  const T_Fit Fit = Fitted(Points, 250);
  EXPECT_NEAR(Fit.Best.Centre.X, Survey.X, 1e-9 * 250);
  EXPECT_NEAR(Fit.Best.Centre.Y, Survey.Y, 1e-9 * 250);
  EXPECT_LT(Fit.Statistics.Rms, 1e-9 * 250);
  EXPECT_GE(Fit.Best.Double_Steps, 1);
  // Exact points are free of suspects.
  EXPECT_TRUE(Outlying_Find(Points, Fit.Best.Centre, 250, Fit.Resolution)
                  .Indices.empty());
}

struct PrecisionCase {
  const char *Name;
  T_Point Centre;
  double Radius;
  double From, Span;
  int N;
  double Noise;  // in radii; 0 for exact points
};

// The centre within 10^-11 of the radius of the long-double optimum, the
// RMS to the same, and for noisy points the covariance within 10^-6 of
// (J^T J)^-1 s^2 there.
TEST(FitPrecision, AgreesWithALongDoubleFit) {
  const PrecisionCase Cases[] = {
      {"arc of 5 degrees, noisy", {3, -2}, 10, 30, 5, 40, 1e-4},
      {"arc of 5 degrees, exact", {3, -2}, 10, 30, 5, 40, 0},
      {"arc of 10 degrees, noisy", {-7, 1}, 2, 100, 10, 25, 1e-3},
      {"arc of 20 degrees, noisy", {0, 0}, 1, 250, 20, 60, 1e-3},
      {"arc of 20 degrees, exact", {0, 0}, 1, 250, 20, 60, 0},
      {"full circle, noisy", {1, 2}, 5, 0, 360, 50, 1e-2},
      {"full circle, exact", {1, 2}, 5, 0, 360, 50, 0},
      {"three points", {1, 1}, 5, 10, 120, 3, 1e-3},
      {"five points", {-1, 4}, 0.5, 45, 200, 5, 1e-3},
      {"1000 points", {120, -45}, 25, 0, 270, 1000, 1e-3},
      {"10^5 points", {120, -45}, 25, 0, 90, 100000, 1e-3},
      {"survey, 250 m, noisy", Survey, 250, 200, 43, 16, 1e-7},
      {"survey, 250 m, exact", Survey, 250, 200, 43, 16, 0},
      {"survey, 25 m over 90 degrees", {250123.456, 6100456.789}, 25, 10, 90,
       20, 1e-4},
      {"micrometres, noisy", {1.5e-6, -2e-6}, 2.5e-6, 0, 200, 30, 1e-3},
      {"micrometres, exact", {1.5e-6, -2e-6}, 2.5e-6, 0, 200, 30, 0},
  };
  for (const PrecisionCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const double R = K.Radius;
    const std::vector<T_Point> Points =
        Arc(K.Centre, R, K.From, K.Span, K.N, K.Noise * R, 7);
    const T_Fit Fit = Fitted(Points, R);
    const reference::Precise Ref = reference::Fixed_Long(
        Reference_Points(Points), R, K.Centre.X, K.Centre.Y);
    EXPECT_NEAR(Fit.Best.Centre.X, static_cast<double>(Ref.X), 1e-11 * R);
    EXPECT_NEAR(Fit.Best.Centre.Y, static_cast<double>(Ref.Y), 1e-11 * R);
    const double Rms = static_cast<double>(
        std::sqrt(Ref.Cost / static_cast<long double>(Points.size())));
    EXPECT_NEAR(Fit.Statistics.Rms, Rms, 1e-11 * R);
    if (K.Noise == 0 || K.N < 3) continue;
    ASSERT_TRUE(Fit.Statistics.Has_Uncertainty);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) {
        const double Expected = static_cast<double>(Ref.Covariance[i][j]);
        const double Scale = static_cast<double>(
            std::sqrt(Ref.Covariance[i][i] * Ref.Covariance[j][j]));
        EXPECT_NEAR(Fit.Statistics.Covariance[i][j], Expected, 1e-6 * Scale)
            << i << j;
      }
  }
}

// Every length a fit reports, in the input's units.
std::vector<double> Lengths(const T_Fit &Fit) {
  const T_Statistics &F = Fit.Statistics;
  return {Fit.Best.Centre.X, Fit.Best.Centre.Y, Fit.Other.Centre.X,
          Fit.Other.Centre.Y, Fit.Best.Rms,      Fit.Other.Rms,
          Fit.Resolution,     F.Rms,             F.Min,
          F.Max,              F.Peak_To_Valley,  F.U_X,
          F.U_Y,              F.Free.Centre.X,   F.Free.Centre.Y,
          F.Free.Radius,      F.Free.Rms,        F.Free.U_Radius};
}

// The same points times 2^k give the same fit times 2^k, bit for bit: the
// frame's coordinates are the same doubles, and every length is mapped out
// by the frame's power of two. The covariance, in squared units, is
// checked where its values lie in double range.
TEST(FitPrecision, EveryPowerOfTwoGivesTheSameFit) {
  std::vector<T_Point> Points = Arc({40.2, -17.3}, 12.5, 0, 120, 25, 0.003, 4);
  Points[7] = {Points[7].X + 0.05, Points[7].Y};  // a suspect
  const T_Fit Base = Fitted(Points, 12.5);
  const T_Suspects Flagged =
      Outlying_Find(Points, Base.Best.Centre, 12.5, Base.Resolution);
  ASSERT_EQ(Flagged.Indices, std::vector<std::size_t>{7});
  ASSERT_TRUE(Base.Has_Other);
  for (int k = -1000; k <= 1000; k++) {
    SCOPED_TRACE(k);
    const double S = std::ldexp(1.0, k);
    std::vector<T_Point> Scaled;
    Scaled.reserve(Points.size());
    for (T_Point P : Points) Scaled.push_back({P.X * S, P.Y * S});
    T_Fit_Options Options;
    Options.Radius = 12.5 * S;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(Scaled, Options, &Fit), Fit_Status::Fitted);
    const T_Statistics &F = Fit.Statistics;
    const T_Statistics &G = Base.Statistics;
    const std::vector<double> Got = Lengths(Fit);
    const std::vector<double> Want = Lengths(Base);
    bool Same = true;
    for (std::size_t i = 0; i < Got.size(); i++)
      Same = Same && Got[i] == Want[i] * S;
    EXPECT_TRUE(Same);
    EXPECT_EQ(F.Coverage_Degrees, G.Coverage_Degrees);
    EXPECT_EQ(Fit.Best.Double_Steps, Base.Best.Double_Steps);
    EXPECT_EQ(Fit.Has_Other, Base.Has_Other);
    EXPECT_EQ(Fit.Ambiguous, Base.Ambiguous);
    EXPECT_EQ(Fit.Warnings.size(), Base.Warnings.size());
    if (std::abs(k) < 480) {
      EXPECT_EQ(F.Covariance[0][1], G.Covariance[0][1] * S * S);
    }
    const T_Suspects Suspects =
        Outlying_Find(Scaled, Fit.Best.Centre, 12.5 * S, Fit.Resolution);
    EXPECT_EQ(Suspects.Indices, Flagged.Indices);
    EXPECT_EQ(Suspects.Bound, Flagged.Bound * S);
    EXPECT_EQ(Suspects.Median, Flagged.Median * S);
    if (!Same) break;  // one scale's report is enough
  }
}

struct FarCase {
  const char *Name;
  double Length;
};

// Three points on the corner of a square of side L with radius L: the
// optimum is about (0.827 L, 0.827 L). At L = 10^160 the squares of the
// deviations overflowed (an RMS of inf chose the wrong centre); at 10^-170
// they underflowed (an RMS and uncertainty of 0). The reference is the
// long-double fit of the same points at L = 1: lengths divided by L are the
// same at every scale (and valgrind's long double has double's range).
TEST(FitPrecision, LengthsFarFromOneKeepTheirStatistics) {
  const FarCase Cases[] = {{"10^160", 1e160}, {"10^-170", 1e-170}};
  for (const FarCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const double L = K.Length;
    const std::vector<T_Point> Points = {{0, 0}, {L, 0}, {0, L}};
    const T_Fit Fit = Fitted(Points, L);
    const std::vector<T_Point> Unit = {{0, 0}, {1, 0}, {0, 1}};
    const reference::Precise Ref =
        reference::Fixed_Long(Reference_Points(Unit), 1, 0.8, 0.8);
    EXPECT_NEAR(Fit.Best.Centre.X / L, static_cast<double>(Ref.X), 1e-11);
    EXPECT_NEAR(Fit.Best.Centre.Y / L, static_cast<double>(Ref.Y), 1e-11);
    const double Rms = static_cast<double>(std::sqrt(Ref.Cost / 3));
    EXPECT_NEAR(Fit.Statistics.Rms / L, Rms, 1e-11);
    EXPECT_NEAR(Fit.Best.Rms / L, Rms, 1e-11);
    EXPECT_GT(Fit.Statistics.Rms, 0.1 * L);
    EXPECT_TRUE(Fit.Statistics.Has_Uncertainty);
    EXPECT_NEAR(Fit.Statistics.U_X / L,
                static_cast<double>(std::sqrt(Ref.Covariance[0][0])), 1e-9);
    EXPECT_GT(Fit.Statistics.Peak_To_Valley, 0.3 * L);
    ASSERT_TRUE(Fit.Statistics.Free.Fitted);
    EXPECT_NEAR(Fit.Statistics.Free.Radius / L, std::sqrt(0.5), 1e-9);
  }
}

// The trace shows each seed's steps in the demonstration's log format, the
// double finish's numbered on after the library's: one line a step, each
// seed's from 0.
TEST(FitPrecision, TheTraceNumbersTheFinishOn) {
  const std::vector<T_Point> Points = Arc({40.2, -17.3}, 12.5, 0, 120, 25, 0.003, 4);
  FILE *Log = std::tmpfile();
  ASSERT_NE(Log, nullptr);
  T_Fit_Options Options;
  Options.Radius = 12.5;
  Options.Trace = [](void *Context, const char *Text) {
    (void)std::fputs(Text, static_cast<FILE *>(Context));
  };
  Options.Trace_Context = Log;
  T_Fit Fit;
  ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
  ASSERT_TRUE(Fit.Has_Other);
  std::rewind(Log);
  std::vector<int> Numbers;
  int Number = 0;
  double X = 0;
  double Y = 0;
  double Step = 0;
  while (std::fscanf(Log, "%d ::: C=[ %lf , %lf ] %lf \n", &Number, &X, &Y,
                     &Step) == 4)
    Numbers.push_back(Number);
  EXPECT_EQ(std::fgetc(Log), EOF);  // nothing but such lines
  (void)std::fclose(Log);
  // Each seed's lines count from 0, one a step; the seeds in either order.
  std::vector<int> Lengths;
  for (std::size_t i = 0; i < Numbers.size(); i++) {
    if (Numbers[i] == 0) Lengths.push_back(0);
    ASSERT_FALSE(Lengths.empty());
    EXPECT_EQ(Numbers[i], Lengths.back());
    Lengths.back()++;
  }
  std::vector<int> Steps;
  for (const T_Candidate *K : {&Fit.Best, &Fit.Other}) {
    EXPECT_GE(K->Double_Steps, 1);
    Steps.push_back(K->Algebraic_Steps + K->Orthogonal_Steps +
                    K->Double_Steps);
    EXPECT_EQ(K->Path.size(), static_cast<std::size_t>(1 + Steps.back()));
  }
  std::sort(Lengths.begin(), Lengths.end());
  std::sort(Steps.begin(), Steps.end());
  EXPECT_EQ(Lengths, Steps);
}

}  // namespace
