// The local frame of a fit, and the fit at any scale and offset: points
// times a power of two give the same fit bit for bit, any other scale and
// offsets up to 10^7 the same fit to the frame's resolution.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "circles.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Frame.h"
#include "fit/read/Reader.h"
#include "reading.h"
#include "support.h"

namespace {

struct ScaleCase {
  double Length, Scale;
};

TEST(Frame, ScaleIsThePowerOfTwoThatPutsTheLengthFrom1To2) {
  const ScaleCase Cases[] = {
      {1, 1},
      {1.5, 1},
      {0x1.fffffffffffffp+0, 1},
      {2, 2},
      {12.5, 8},
      {25, 16},
      {0.3, 0.25},
      {2.5e-6, 0x1p-19},
      {0x1p-1074, 0x1p-1074},  // the least subnormal
      {DBL_MAX, 0x1p+1023},
  };
  for (const ScaleCase &K : Cases) {
    SCOPED_TRACE(K.Length);
    const T_Frame Frame = Frame_Make({{0, 0}}, K.Length);
    EXPECT_EQ(Frame.Scale, K.Scale);
    EXPECT_GE(Frame_Length_In(Frame, K.Length), 1.0);
    EXPECT_LT(Frame_Length_In(Frame, K.Length), 2.0);
  }
}

TEST(Frame, OriginIsTheMiddleOfTheBoundingBox) {
  const T_Frame Frame = Frame_Make({{1, 10}, {3, -2}, {2, 4}, {1.5, 9}}, 1);
  EXPECT_EQ(Frame.Origin.X, 2.0);
  EXPECT_EQ(Frame.Origin.Y, 4.0);
  // Halved before they are added: no overflow near the largest double.
  const T_Frame Far = Frame_Make({{DBL_MAX, -DBL_MAX}, {DBL_MAX, DBL_MAX}}, 1);
  EXPECT_EQ(Far.Origin.X, DBL_MAX);
  EXPECT_EQ(Far.Origin.Y, 0.0);
  // Into the frame and out again.
  const T_Frame Survey = Frame_Make({{589634.2898, 6102345.7711}}, 250);
  const T_Point P = Frame_Out(Survey, Frame_In(Survey, {589600.1, 6102400.2}));
  EXPECT_EQ(P.X, 589600.1);
  EXPECT_EQ(P.Y, 6102400.2);
}

// Into the frame is (P - Origin) / Scale, rounded once, for every scale:
// normal and subnormal ones, whose reciprocal is beyond double range, and
// results that are subnormal or overflow.
TEST(Frame, InIsTheDivisionByTheScaleBitForBit) {
  const double Lengths[] = {1,      25,        0x1p-1000, 0x1p-1021,
                            0x1p-1022, 0x1p-1023, 0x1p-1030, 0x1p-1060,
                            0x1p-1074, 3e-320,   0x1p1000,  DBL_MAX};
  const double Offsets[] = {0.0,        -0.0,      1.0,       -3.75,
                            0x1.8p-1074, 0x1p-1070, 1e-300,    0.1,
                            2.0,        1e300,     -DBL_MAX,  0x1.fffffffffffffp+0};
  for (double Length : Lengths) {
    SCOPED_TRACE(Length);
    const T_Frame Frame = Frame_Make({{0, 0}}, Length);
    for (double X : Offsets)
      for (double Y : {0.0, 1.5, -0x1p-1074}) {
        const T_Point P = Frame_In(Frame, {X, Y});
        const double Want_X = X / Frame.Scale;
        const double Want_Y = Y / Frame.Scale;
        EXPECT_EQ(std::signbit(P.X), std::signbit(Want_X)) << X;
        EXPECT_EQ(P.X, Want_X) << X;
        EXPECT_EQ(P.Y, Want_Y) << Y;
      }
  }
}

// Distinct points are counted up to the limit, a point measured twice
// once, on both sides of the few the count holds without the heap (8).
TEST(Points, DistinctCountsEachPointOnceUpToTheLimit) {
  std::vector<T_Point> Twelve;
  for (int i = 0; i < 12; i++) {
    Twelve.push_back({static_cast<double>(i), 0.5});
    Twelve.push_back({static_cast<double>(i), 0.5});  // measured twice
  }
  struct Case {
    std::vector<T_Point> Points;
    int Limit, Distinct;
  };
  const Case Cases[] = {
      {{}, 3, 0},
      {{{1, 2}, {1, 2}, {1, 2}}, 3, 1},
      {{{1, 2}, {1, 2}, {2, 1}, {1, 2}}, 3, 2},
      {{{0, 0}, {-0.0, 0}, {0, 1}}, 3, 2},  // -0 is the same coordinate
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 2, 2},
      {Twelve, 8, 8},
      {Twelve, 9, 9},
      {Twelve, 20, 12},
      {Twelve, 0, 0},
      {Twelve, -1, 0},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(testing::Message() << K.Points.size() << " points, limit "
                                    << K.Limit);
    EXPECT_EQ(Point_Distinct(K.Points, K.Limit), K.Distinct);
  }
}

TEST(Frame, FloatsHoldWhatSinglePrecisionHolds) {
  std::vector<T_Point2D> Local;
  // Survey coordinates 0.1 mm apart stay apart in a frame of 250 m.
  const std::vector<T_Point> Survey = {{589634.2898, 6102345.7711},
                                       {589634.2899, 6102345.7712},
                                       {589880.0, 6102300.0}};
  ASSERT_TRUE(Frame_Floats(Frame_Make(Survey, 250), Survey, &Local));
  ASSERT_EQ(Local.size(), 3u);
  EXPECT_NE(Local[0].X, Local[1].X);
  EXPECT_NE(Local[0].Y, Local[1].Y);
  // Points 10^39 radii apart are beyond single precision in any frame.
  const std::vector<T_Point> Far = {{0, 0}, {1e39, 0}};
  EXPECT_FALSE(Frame_Floats(Frame_Make(Far, 1), Far, &Local));
  EXPECT_TRUE(Frame_Floats(Frame_Make(Far, 1e3), Far, &Local));
}

std::vector<T_Point> Bore() {
  std::string Text;
  std::string Error;
  T_Sample Sample;
  EXPECT_TRUE(Reader_Load(ARCFIT_EXAMPLES "/bore-arc.csv", &Text, &Error));
  EXPECT_TRUE(Reader_Parse(Text, "bore", "", &Sample, &Error)) << Error;
  return Sample.Points;
}

std::vector<T_Point> Moved(const std::vector<T_Point> &Points, double Scale,
                           T_Point Offset) {
  std::vector<T_Point> Out;
  for (T_Point P : Points)
    Out.push_back({P.X * Scale + Offset.X, P.Y * Scale + Offset.Y});
  return Out;
}

TEST(FitScale, PowersOfTwoGiveTheSameFitBitForBit) {
  const std::vector<T_Point> Points = Bore();
  const T_Fit Base = Fitted(Points, 12.5);
  ASSERT_TRUE(Base.Has_Other);
  for (int Exponent : {-30, -10, -1, 1, 10, 30}) {
    SCOPED_TRACE(Exponent);
    const double Scale = std::ldexp(1.0, Exponent);
    const T_Fit Fit = Fitted(Moved(Points, Scale, {0, 0}), 12.5 * Scale);
    EXPECT_EQ(Fit.Best.Centre.X, Base.Best.Centre.X * Scale);
    EXPECT_EQ(Fit.Best.Centre.Y, Base.Best.Centre.Y * Scale);
    EXPECT_EQ(Fit.Best.Algebraic_Steps, Base.Best.Algebraic_Steps);
    EXPECT_EQ(Fit.Best.Orthogonal_Steps, Base.Best.Orthogonal_Steps);
    EXPECT_EQ(Fit.Best.Last_Step, Base.Best.Last_Step * Scale);
    ASSERT_TRUE(Fit.Has_Other);
    EXPECT_EQ(Fit.Other.Centre.X, Base.Other.Centre.X * Scale);
    EXPECT_EQ(Fit.Other.Centre.Y, Base.Other.Centre.Y * Scale);
    EXPECT_EQ(Fit.Statistics.Rms, Base.Statistics.Rms * Scale);
    EXPECT_EQ(Fit.Statistics.U_X, Base.Statistics.U_X * Scale);
    EXPECT_EQ(Fit.Statistics.Free.Radius, Base.Statistics.Free.Radius * Scale);
    EXPECT_EQ(Fit.Warnings, Base.Warnings);
  }
}

struct MoveCase {
  double Scale;
  T_Point Offset;
};

// Scales that are not powers of two, and offsets to 10^7 (the digits of
// survey coordinates), as far as double precision holds the points: the
// frame's floats differ in their last bits, the centre by no more than the
// frame resolves.
TEST(FitScale, AnyScaleOrOffsetGivesTheSameFit) {
  const std::vector<T_Point> Points = Bore();
  const T_Fit Base = Fitted(Points, 12.5);
  const double Resolution = 4 * 12.5 * FLT_EPSILON;
  const MoveCase Cases[] = {
      {1e-9, {0, 0}},        {1e-3, {0, 0}},      {3, {0, 0}},
      {1e6, {0, 0}},         {1e18, {0, 0}},      {1, {1e3, -1e3}},
      {1, {1e5, 1e5}},       {1, {1e7, -1e7}},    {1, {-1e7, 1e7}},
      {0x1p+30, {1e7, 1e7}}, {1e-3, {-1e7, 1e4}},
  };

  for (const MoveCase &K : Cases) {
    SCOPED_TRACE(std::to_string(K.Scale) + " + (" + std::to_string(K.Offset.X) +
                 ", " + std::to_string(K.Offset.Y) + ")");
    const T_Fit Fit = Fitted(Moved(Points, K.Scale, K.Offset), 12.5 * K.Scale);
    const T_Point C{(Fit.Best.Centre.X - K.Offset.X) / K.Scale,
                    (Fit.Best.Centre.Y - K.Offset.Y) / K.Scale};
    // How far the points moved in the input's own rounding, in the units
    // of the unmoved ones.
    const double Rounding =
        4 * std::fmax(std::fabs(K.Offset.X), std::fabs(K.Offset.Y)) *
        DBL_EPSILON / K.Scale;
    EXPECT_NEAR(C.X, Base.Best.Centre.X, Resolution + Rounding);
    EXPECT_NEAR(C.Y, Base.Best.Centre.Y, Resolution + Rounding);
    EXPECT_NEAR(Fit.Statistics.Rms / K.Scale, Base.Statistics.Rms,
                1e-9 + Rounding);
    const T_Free_Fit &F = Fit.Statistics.Free;
    const T_Free_Fit &G = Base.Statistics.Free;
    EXPECT_NEAR((F.Centre.X - K.Offset.X) / K.Scale, G.Centre.X,
                1e-8 + Rounding);
    EXPECT_NEAR((F.Centre.Y - K.Offset.Y) / K.Scale, G.Centre.Y,
                1e-8 + Rounding);
    EXPECT_NEAR(F.Radius / K.Scale, G.Radius, 1e-8 + Rounding);
    EXPECT_EQ(Fit.Has_Other, Base.Has_Other);
    EXPECT_EQ(Fit.Warnings, Base.Warnings);
  }
}

// --tolerance is a length in the input's units: scaled with the points it
// stops the same step, and a coarse one stops sooner.
TEST(FitScale, ToleranceIsALengthInTheInputsUnits) {
  const std::vector<T_Point> Points = Bore();
  const T_Fit Fine = Fitted(Points, 12.5);
  const T_Fit Coarse = Fitted(Points, 12.5, 0.01);
  EXPECT_LT(Coarse.Best.Algebraic_Steps + Coarse.Best.Orthogonal_Steps,
            Fine.Best.Algebraic_Steps + Fine.Best.Orthogonal_Steps);
  EXPECT_LE(Coarse.Best.Last_Step, 0.01);
  for (double Scale : {1e-9, 1e9}) {
    SCOPED_TRACE(Scale);
    const T_Fit Fit =
        Fitted(Moved(Points, Scale, {0, 0}), 12.5 * Scale, 0.01 * Scale);
    EXPECT_EQ(Fit.Best.Algebraic_Steps, Coarse.Best.Algebraic_Steps);
    EXPECT_EQ(Fit.Best.Orthogonal_Steps, Coarse.Best.Orthogonal_Steps);
  }
}

}  // namespace
