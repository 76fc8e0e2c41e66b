// Point sets with known truth for the consensus fits: circles of one
// radius with normal noise, and clutter planted among them (uniform
// points, a line, a circle of another radius), each point labelled.
#ifndef ARCFIT_TESTS_PLANTED_H
#define ARCFIT_TESTS_PLANTED_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fit/Point.h"

struct T_Planted {
  std::vector<T_Point> Points;
  std::vector<int> Owner;  // the planted circle of each point; -1: clutter
  std::vector<T_Point> Centres;
};

// Uniform in [0, 1) from the generator's raw words, the same with every
// standard library.
inline double Unit(std::mt19937 *Random) {
  return static_cast<double>((*Random)() >> 5) / 134217728.0;
}

// The point at Angle (radians) of the circle about C, moved along the
// radius by normal noise (Box-Muller, for the same digits everywhere).
inline void Plant_At(T_Planted *Set, T_Point C, double Radius, double Angle,
                     double Noise, std::mt19937 *Random, int Owner) {
  const double Pi = 3.14159265358979323846;
  const double u = 1.0 - Unit(Random);
  const double n = std::sqrt(-2 * std::log(u)) * std::cos(2 * Pi * Unit(Random));
  const double r = Radius + Noise * n;
  Set->Points.push_back({C.X + r * std::cos(Angle), C.Y + r * std::sin(Angle)});
  Set->Owner.push_back(Owner);
}

// N points at random angles of a circle about C, with normal noise along
// the radius.
inline void Plant_Circle(T_Planted *Set, T_Point C, double Radius, int N,
                         double Noise, std::mt19937 *Random, int Owner) {
  const double Pi = 3.14159265358979323846;
  for (int i = 0; i < N; i++)
    Plant_At(Set, C, Radius, 2 * Pi * Unit(Random), Noise, Random, Owner);
  if (Owner >= 0) Set->Centres.push_back(C);
}

// N points at random angles of the arc from From over Span degrees, with
// normal noise along the radius.
inline void Plant_Arc(T_Planted *Set, T_Point C, double Radius, double From,
                      double Span, int N, double Noise, std::mt19937 *Random,
                      int Owner) {
  const double Pi = 3.14159265358979323846;
  for (int i = 0; i < N; i++)
    Plant_At(Set, C, Radius, (From + Span * Unit(Random)) * Pi / 180, Noise,
             Random, Owner);
  if (Owner >= 0) Set->Centres.push_back(C);
}

// N points uniform in the square of side Side about C.
inline void Plant_Uniform(T_Planted *Set, T_Point C, double Side, int N,
                          std::mt19937 *Random) {
  for (int i = 0; i < N; i++) {
    Set->Points.push_back(
        {C.X + Side * (Unit(Random) - 0.5), C.Y + Side * (Unit(Random) - 0.5)});
    Set->Owner.push_back(-1);
  }
}

// N points evenly along the segment from A to B.
inline void Plant_Line(T_Planted *Set, T_Point A, T_Point B, int N) {
  for (int i = 0; i < N; i++) {
    const double t = static_cast<double>(i) / (N - 1);
    Set->Points.push_back({A.X + t * (B.X - A.X), A.Y + t * (B.Y - A.Y)});
    Set->Owner.push_back(-1);
  }
}

// The points in an order drawn at random, so that no structure lies in the
// input's order.
inline void Shuffle(T_Planted *Set, std::mt19937 *Random) {
  for (std::size_t i = Set->Points.size(); i > 1; i--) {
    const std::size_t j = (*Random)() % i;
    std::swap(Set->Points[i - 1], Set->Points[j]);
    std::swap(Set->Owner[i - 1], Set->Owner[j]);
  }
}

// The points planted on circle Owner.
inline std::vector<T_Point> Planted_On(const T_Planted &Set, int Owner) {
  std::vector<T_Point> Out;
  for (std::size_t i = 0; i < Set.Points.size(); i++)
    if (Set.Owner[i] == Owner) Out.push_back(Set.Points[i]);
  return Out;
}

#endif
