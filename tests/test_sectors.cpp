// The sector of a direction about a centre, found by its pseudo-angle
// among the sectors' bounds: the one atan2 gives, for every direction,
// those at and about the bounds most of all.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "fit/circle/Sectors.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The sector as the consensus defines it: the angle's share of the turn
// from -pi, in Sector_Count equal parts, pi itself in the last.
int Sector_By_Atan2(double X, double Y) {
  const double Share = (std::atan2(Y, X) + Pi) / (2 * Pi) * Sector_Count;
  return std::min(Sector_Count - 1, std::max(0, static_cast<int>(Share)));
}

struct T_Direction {
  double X, Y;
};

// Each bound of the sectors and the directions about it: turned by a few
// units in the last place and by angles on either side of where the
// pseudo-angle hands the choice to atan2, at lengths from the least to
// the greatest a point's offset may have.
std::vector<T_Direction> About_The_Bounds() {
  std::vector<T_Direction> D;
  const double Turns[] = {0.0,    1e-16, -1e-16, 3e-15, -3e-15, 1e-13, -1e-13,
                          1e-12, -1e-12, 1e-11, -1e-11, 3e-11, -3e-11, 1e-9,
                          -1e-9, 1e-6,  -1e-6};
  const double Lengths[] = {1.0, 3e-7, 25.0, 1e6, 1e-300, 1e300};
  for (int k = 0; k <= Sector_Count; k++)
    for (double Turn : Turns)
      for (double Length : Lengths) {
        const double Angle = -Pi + 2 * Pi * k / Sector_Count + Turn;
        const double X = Length * std::cos(Angle);
        const double Y = Length * std::sin(Angle);
        D.push_back({X, Y});
        D.push_back({std::nextafter(X, 2 * X + 1), Y});
        D.push_back({X, std::nextafter(Y, -2 * Y - 1)});
      }
  return D;
}

TEST(Sectors, EveryDirectionAboutTheBoundsIsInTheSectorOfItsAtan2) {
  for (const T_Direction &d : About_The_Bounds())
    EXPECT_EQ(Sector_Of_Direction(d.X, d.Y), Sector_By_Atan2(d.X, d.Y))
        << std::hexfloat << d.X << ", " << d.Y;
}

TEST(Sectors, TheAxesZerosAndExtremesAreInTheSectorsOfTheirAtan2) {
  const double Z = 0.0;
  const double Values[] = {Z,       -Z,       1.0,      -1.0,   DBL_MIN,
                           -DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MAX / 4,
                           -DBL_MAX / 4, 0.5,     -3.0};
  for (double X : Values)
    for (double Y : Values)
      EXPECT_EQ(Sector_Of_Direction(X, Y), Sector_By_Atan2(X, Y))
          << std::hexfloat << X << ", " << Y;
}

TEST(Sectors, RandomOffsetsAreInTheSectorsOfTheirAtan2) {
  std::mt19937_64 Random(2024);
  std::normal_distribution<double> Normal(0.0, 1.0);
  std::uniform_real_distribution<double> Exponent(-30.0, 30.0);
  for (int t = 0; t < 1000000; t++) {
    const double Scale = std::exp2(Exponent(Random));
    const double X = Scale * Normal(Random);
    const double Y = Scale * Normal(Random);
    ASSERT_EQ(Sector_Of_Direction(X, Y), Sector_By_Atan2(X, Y))
        << std::hexfloat << X << ", " << Y;
  }
}

// Offsets of points written with a few decimals about a centre of a few:
// the directions of points on a grid, many of them along the axes and the
// diagonals, where the bounds lie.
TEST(Sectors, OffsetsOnAGridAreInTheSectorsOfTheirAtan2) {
  for (int i = -200; i <= 200; i++)
    for (int j = -200; j <= 200; j++) {
      const double X = i * 0.125;
      const double Y = j * 0.01;
      EXPECT_EQ(Sector_Of_Direction(X, Y), Sector_By_Atan2(X, Y)) << X << ", " << Y;
    }
}

TEST(Sectors, AnglesFallInTheirShareOfTheTurn) {
  struct T_Case {
    double Angle;
    int Sector;
  };
  const T_Case Cases[] = {{-Pi, 0},
                          {Pi, Sector_Count - 1},
                          {0.0, Sector_Count / 2},
                          {-1e-12, Sector_Count / 2 - 1},
                          {-Pi / 2, Sector_Count / 4},
                          {Pi / 2, 3 * Sector_Count / 4},
                          {2 * Pi / Sector_Count + 1e-9, Sector_Count / 2 + 1},
                          {-4.0, 0},
                          {4.0, Sector_Count - 1}};
  for (const T_Case &C : Cases)
    EXPECT_EQ(Sector_Of_Angle(C.Angle), C.Sector) << C.Angle;
}

}  // namespace
