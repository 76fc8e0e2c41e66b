// The fit against an independent double-precision orthogonal-distance fit
// (reference_fit.h): published points and our own, from three points to
// thousands, from micrometres to survey coordinates; the radius fixed for
// the centre, and free for the free fit.
#include <cmath>
#include <string>
#include <vector>

#include "circles.h"
#include "fit/circle/Fit.h"
#include "fit/read/Reader.h"
#include "reading.h"
#include "support.h"

namespace {

std::vector<T_Point> Example(const std::string &Name) {
  std::string Text;
  std::string Error;
  T_Sample Sample;
  EXPECT_TRUE(Reader_Load(ARCFIT_EXAMPLES "/" + Name, &Text, &Error)) << Error;
  EXPECT_TRUE(Reader_Parse(Text, Name, "", &Sample, &Error)) << Error;
  return Sample.Points;
}

TEST(FitAccuracy, AgreesWithAnIndependentOrthogonalFit) {
  const Radius_Case Cases[] = {
      // Gander, Golub and Strebel, "Least-squares fitting of circles and
      // ellipses" (1994): the geometric fit is about (4.7398, 2.9835),
      // radius 4.7142. The algebraic steps alone gave (4.6465, 3.0521).
      {"Gander, Golub and Strebel",
       {{1, 7}, {2, 6}, {5, 8}, {7, 7}, {9, 5}, {3, 7}},
       4.7142},
      {"the bore example", Example("bore-arc.csv"), 12.5},
      {"full circle", Arc({3, -2}, 10, 17, 360, 12, 0.05, 2), 10},
      {"full circle, radius 2 % off", Arc({3, -2}, 10, 17, 360, 40, 0.05, 5),
       10.2},
      {"arc of 30 degrees", Arc({-50, 80}, 40, 100, 30, 10, 0.01, 3), 40},
      {"arc of 60 degrees", Arc({7, 7}, 2, 300, 60, 20, 0.002, 4), 2},
      {"three points", Arc({1, 1}, 5, 0, 90, 3, 0.01, 6), 5},
      {"four points", Arc({-1, 2}, 0.5, 45, 200, 4, 0.005, 8), 0.5},
      {"1500 points", Arc({120, -45}, 25, 0, 270, 1500, 0.01, 9), 25},
      // 90 degrees of 25 m with 2 mm of noise: read as floats, the centre
      // was 0.21 m off and the RMS 0.19 m.
      {"survey, 25 m",
       Arc({250123.456, 6100456.789}, 25, 10, 90, 20, 0.002, 10), 25},
      {"survey, 250 m",
       Arc({589634.2898, 6102345.7711}, 250, 200, 40, 12, 0.003, 12), 250},
      {"micrometres", Arc({1.5e-3, -2e-3}, 2.5e-6, 0, 200, 30, 2e-9, 13),
       2.5e-6},
  };
  for (const Radius_Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    const double R = K.Radius;
    T_Fit_Options Options;
    Options.Radius = R;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(K.Points, Options, &Fit), Fit_Status::Fitted)
        << Fit.Error;
    const reference::Circle Fixed = Reference_Fixed(K.Points, R);
    // The library's float steps alone were 10^-7 of the radius off; this
    // reference stops once its cost no longer falls, up to about 10^-9 of
    // the radius short of the optimum on a flat valley (test_precision
    // checks the digits against a long-double fit).
    EXPECT_NEAR(Fit.Best.Centre.X, Fixed.X, 1e-8 * R);
    EXPECT_NEAR(Fit.Best.Centre.Y, Fixed.Y, 1e-8 * R);
    const double Rms = std::sqrt(Fixed.Cost / K.Points.size());
    EXPECT_NEAR(Fit.Statistics.Rms, Rms, 1e-12 * R);
    EXPECT_EQ(Fit.Statistics.Rms, Fit.Best.Rms);

    const T_Free_Fit &Free = Fit.Statistics.Free;
    ASSERT_TRUE(Free.Fitted);
    const reference::Circle Loose =
        Reference_Free(K.Points, {Fixed.X, Fixed.Y}, R);
    EXPECT_NEAR(Free.Centre.X, Loose.X, 1e-5 * R);
    EXPECT_NEAR(Free.Centre.Y, Loose.Y, 1e-5 * R);
    EXPECT_NEAR(Free.Radius, Loose.R, 1e-5 * R);
  }
}

// The published figures, to the digits published; the centre for the
// published radius, which is rounded, within a unit of the fourth decimal.
TEST(FitAccuracy, GanderGolubStrebel) {
  const std::vector<T_Point> Points = {{1, 7}, {2, 6}, {5, 8},
                                       {7, 7}, {9, 5}, {3, 7}};
  T_Fit_Options Options;
  Options.Radius = 4.7142;
  T_Fit Fit;
  ASSERT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted);
  EXPECT_NEAR(Fit.Best.Centre.X, 4.7398, 1e-4);
  EXPECT_NEAR(Fit.Best.Centre.Y, 2.9835, 1e-4);
  EXPECT_NEAR(Fit.Statistics.Free.Centre.X, 4.7398, 0.5e-4);
  EXPECT_NEAR(Fit.Statistics.Free.Centre.Y, 2.9835, 0.5e-4);
  EXPECT_NEAR(Fit.Statistics.Free.Radius, 4.7142, 0.5e-4);
}

}  // namespace
