#include "fit/Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979323846;

// What one pass over the points gathers.
struct T_Sums {
  double Squares = 0.0;  // of the deviations
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
  double A = 0.0;  // the normal matrix [A B; B C] of the deviations
  double B = 0.0;
  double C = 0.0;
  std::vector<double> Angles;  // of the points off the centre
};

T_Sums Sum_Up(const std::vector<T_Point> &Points, T_Point Centre,
              double Radius) {
  T_Sums S;
  S.Angles.reserve(Points.size());
  for (T_Point P : Points) {
    const double dx = P.X - Centre.X;
    const double dy = P.Y - Centre.Y;
    const double Distance = std::hypot(dx, dy);
    const double Deviation = Distance - Radius;
    S.Squares += Deviation * Deviation;
    S.Min = std::min(S.Min, Deviation);
    S.Max = std::max(S.Max, Deviation);
    if (Distance > 0) {
      const double ux = -dx / Distance;  // d(distance)/d(centre)
      const double uy = -dy / Distance;
      S.A += ux * ux;
      S.B += ux * uy;
      S.C += uy * uy;
      S.Angles.push_back(std::atan2(dy, dx));
    }
  }
  return S;
}

// The full turn less the widest gap between neighbouring angles.
double Coverage_Degrees(std::vector<double> *Angles) {
  if (Angles->size() < 2) return 0.0;
  std::sort(Angles->begin(), Angles->end());
  double Gap = Angles->front() + 2 * Pi - Angles->back();
  for (std::size_t i = 1; i < Angles->size(); i++)
    Gap = std::max(Gap, (*Angles)[i] - (*Angles)[i - 1]);
  return (2 * Pi - Gap) * 180.0 / Pi;
}

// Standard uncertainty: residual variance with N - 2 degrees of freedom
// times the inverse of the normal matrix, at the orthogonal optimum. Two
// distinct points, however often measured, leave the centre's position
// along their chord to the radius alone.
void Uncertainty(const T_Sums &Sums, std::size_t Count, T_Statistics *S) {
  const double a = Sums.A;
  const double b = Sums.B;
  const double c = Sums.C;
  const double Det = a * c - b * b;
  if (Count < 3 || S->Distinct < 3 || !(Det > 1e-12 * (a + c) * (a + c)))
    return;
  const double Variance = Sums.Squares / (static_cast<double>(Count) - 2);
  S->U_X = std::sqrt(Variance * c / Det);
  S->U_Y = std::sqrt(Variance * a / Det);
  S->Has_Uncertainty = std::isfinite(S->U_X) && std::isfinite(S->U_Y);
}

bool Same(T_Point P, T_Point Q) { return P.X == Q.X && P.Y == Q.Y; }

}  // namespace

int Fit_Distinct(const std::vector<T_Point> &Points, int Limit) {
  std::vector<T_Point> Seen;
  for (T_Point P : Points) {
    if (static_cast<int>(Seen.size()) >= Limit) break;
    if (std::none_of(Seen.begin(), Seen.end(),
                     [P](T_Point Q) { return Same(P, Q); }))
      Seen.push_back(P);
  }
  return static_cast<int>(Seen.size());
}

double Fit_Deviation(T_Point P, T_Point Centre, double Radius) {
  return std::hypot(P.X - Centre.X, P.Y - Centre.Y) - Radius;
}

std::vector<double> Fit_Deviations(const std::vector<T_Point> &Points,
                                   T_Point Centre, double Radius) {
  std::vector<double> Deviations;
  Deviations.reserve(Points.size());
  for (T_Point P : Points)
    Deviations.push_back(Fit_Deviation(P, Centre, Radius));
  return Deviations;
}

double Fit_Rms(const std::vector<T_Point> &Points, T_Point Centre,
               double Radius) {
  double Sum = 0;
  for (T_Point P : Points) {
    const double Deviation = Fit_Deviation(P, Centre, Radius);
    Sum += Deviation * Deviation;
  }
  return std::sqrt(Sum / static_cast<double>(Points.size()));
}

T_Statistics Fit_Statistics(const std::vector<T_Point> &Points, T_Point Centre,
                            double Radius) {
  T_Statistics S;
  if (Points.empty()) return S;
  T_Sums Sums = Sum_Up(Points, Centre, Radius);
  S.Rms = std::sqrt(Sums.Squares / static_cast<double>(Points.size()));
  S.Min = Sums.Min;
  S.Max = Sums.Max;
  S.Peak_To_Valley = S.Max - S.Min;
  S.Coverage_Degrees = Coverage_Degrees(&Sums.Angles);
  S.Distinct = Fit_Distinct(Points, 3);
  Uncertainty(Sums, Points.size(), &S);
  S.Free = Free_Fit(Points);
  return S;
}
