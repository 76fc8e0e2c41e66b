// Points on circles for the fitting layer's tests, and the independent
// fits (reference_fit.h) of the same points, started as a user would start
// them: from both centres of the radius through the two points farthest
// apart, the lower cost taken.
#ifndef ARCFIT_TESTS_CIRCLES_H
#define ARCFIT_TESTS_CIRCLES_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fit/Point.h"
#include "fit/circle/Fit.h"
#include "reference_fit.h"

// The fit of Points with the radius (and the tolerance) given, which must
// fit.
inline T_Fit Fitted(const std::vector<T_Point> &Points, double Radius,
                    double Tolerance = 0) {
  T_Fit_Options Options;
  Options.Radius = Radius;
  Options.Tolerance = Tolerance;
  T_Fit Fit;
  EXPECT_EQ(Fit_Circle(Points, Options, &Fit), Fit_Status::Fitted) << Fit.Error;
  return Fit;
}

// A case of a table: points and the radius they are fitted with.
struct Radius_Case {
  const char *Name;
  std::vector<T_Point> Points;
  double Radius;
};

// N points over Span degrees of the circle from the angle From, evenly
// spaced (the ends included; a full turn leaves out the repeated end), each
// moved along its radius by normal noise of standard deviation Noise.
inline std::vector<T_Point> Arc(T_Point Centre, double Radius, double From,
                                double Span, int N, double Noise,
                                uint32_t Seed = 1) {
  std::mt19937 Random(Seed);
  std::normal_distribution<double> Error(0.0, Noise > 0 ? Noise : 1.0);
  const double Pi = 3.14159265358979323846;
  const bool Full = Span >= 360.0;
  std::vector<T_Point> Points;
  for (int i = 0; i < N; i++) {
    const double Step = Full ? Span / N : Span / (N - 1);
    const double a = (From + Step * i) * Pi / 180.0;
    const double r = Radius + (Noise > 0 ? Error(Random) : 0.0);
    Points.push_back({Centre.X + r * std::cos(a), Centre.Y + r * std::sin(a)});
  }
  return Points;
}

inline std::vector<reference::Point> Reference_Points(
    const std::vector<T_Point> &Points) {
  std::vector<reference::Point> Out;
  for (T_Point P : Points) Out.push_back({P.X, P.Y});
  return Out;
}

// The orthogonal-distance fit with the radius fixed, from both centres of
// the radius through the two points farthest apart (their midpoint when it
// is too short), by exhaustive search for the pair.
inline reference::Circle Reference_Fixed(const std::vector<T_Point> &Points,
                                         double Radius) {
  std::size_t A = 0, B = 0;
  double Longest = -1;
  for (std::size_t i = 0; i < Points.size(); i++)
    for (std::size_t j = i + 1; j < Points.size(); j++) {
      const double d =
          std::hypot(Points[i].X - Points[j].X, Points[i].Y - Points[j].Y);
      if (d > Longest) {
        Longest = d;
        A = i;
        B = j;
      }
    }
  const T_Point M{(Points[A].X + Points[B].X) / 2,
                  (Points[A].Y + Points[B].Y) / 2};
  const double Half = Longest / 2;
  const double Off =
      Half < Radius ? std::sqrt((Radius - Half) * (Radius + Half)) : 0.0;
  const double ux = -(Points[B].Y - Points[A].Y) / Longest;
  const double uy = (Points[B].X - Points[A].X) / Longest;
  const std::vector<reference::Point> P = Reference_Points(Points);
  const reference::Circle One =
      reference::Fit(P, M.X + Off * ux, M.Y + Off * uy, Radius, false);
  const reference::Circle Two =
      reference::Fit(P, M.X - Off * ux, M.Y - Off * uy, Radius, false);
  return Two.Cost < One.Cost ? Two : One;
}

// The orthogonal-distance fit with the radius free, from the circle given.
inline reference::Circle Reference_Free(const std::vector<T_Point> &Points,
                                        T_Point Centre, double Radius) {
  return reference::Fit(Reference_Points(Points), Centre.X, Centre.Y, Radius,
                        true);
}

// The standard uncertainty of the free fit's radius at its optimum: the
// residual variance with N - 3 degrees of freedom times the radius' element
// of the inverse normal matrix in (x, y, r).
inline double Reference_Radius_Uncertainty(const std::vector<T_Point> &Points,
                                           const reference::Circle &C) {
  std::array<std::array<double, 4>, 3> N{};
  for (T_Point P : Points) {
    const double dx = C.X - P.X, dy = C.Y - P.Y;
    const double r = std::hypot(dx, dy);
    const double J[3] = {dx / r, dy / r, -1.0};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) N[i][j] += J[i] * J[j];
  }
  N[2][3] = 1.0;
  std::array<double, 3> Column{};
  if (!reference::Solve<3>(N, &Column)) return NAN;
  return std::sqrt(C.Cost / (static_cast<double>(Points.size()) - 3) *
                   Column[2]);
}

#endif
