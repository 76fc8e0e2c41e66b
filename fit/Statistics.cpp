#include "fit/Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979323846;

double D(float Value) { return static_cast<double>(Value); }

// What one pass over the points gathers.
struct T_Sums {
  double Squares = 0.0;  // of the radial deviations
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
  double A = 0.0;  // the normal matrix [A B; B C] of the geometric residuals
  double B = 0.0;
  double C = 0.0;
  std::vector<double> Angles;  // of the points off the centre
};

T_Sums Sum_Up(const std::vector<T_Point2D> &Points, T_Point2D Centre,
              float Radius) {
  T_Sums S;
  S.Angles.reserve(Points.size());
  for (T_Point2D P : Points) {
    const double dx = D(P.X) - D(Centre.X);
    const double dy = D(P.Y) - D(Centre.Y);
    const double Distance = std::hypot(dx, dy);
    const double Deviation = Distance - D(Radius);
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
// times the inverse of the normal matrix.
void Uncertainty(const T_Sums &Sums, std::size_t Count, T_Statistics *S) {
  const double a = Sums.A;
  const double b = Sums.B;
  const double c = Sums.C;
  const double Det = a * c - b * b;
  if (Count < 3 || !(Det > 1e-12 * (a + c) * (a + c))) return;
  const double Variance = Sums.Squares / (static_cast<double>(Count) - 2);
  S->U_X = std::sqrt(Variance * c / Det);
  S->U_Y = std::sqrt(Variance * a / Det);
  S->Has_Uncertainty = std::isfinite(S->U_X) && std::isfinite(S->U_Y);
}

// Three linear equations: the coefficients and the right-hand side.
struct T_System {
  double A[3][4] = {};
};

// Normal equations of [x y 1] [D E F]^T = -(x^2 + y^2) in least squares,
// about the mean of the points for conditioning.
T_System Normal_Equations(const std::vector<T_Point2D> &Points) {
  const double n = static_cast<double>(Points.size());
  double Mx = 0;
  double My = 0;
  for (T_Point2D P : Points) {
    Mx += D(P.X);
    My += D(P.Y);
  }
  Mx /= n;
  My /= n;
  T_System S;
  for (T_Point2D P : Points) {
    const double x = D(P.X) - Mx;
    const double y = D(P.Y) - My;
    const double Row[3] = {x, y, 1.0};
    const double Rhs = -(x * x + y * y);
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) S.A[i][j] += Row[i] * Row[j];
      S.A[i][3] += Row[i] * Rhs;
    }
  }
  return S;
}

// Gauss-Jordan elimination with partial pivoting, leaving a diagonal
// system; false when a pivot is negligible against the largest diagonal.
bool Eliminate(T_System *S) {
  double(&A)[3][4] = S->A;
  double Scale = 0;
  for (int i = 0; i < 3; i++) Scale = std::max(Scale, std::fabs(A[i][i]));
  for (int k = 0; k < 3; k++) {
    int Pivot = k;
    for (int i = k + 1; i < 3; i++)
      if (std::fabs(A[i][k]) > std::fabs(A[Pivot][k])) Pivot = i;
    if (!(std::fabs(A[Pivot][k]) > 1e-12 * Scale)) return false;
    for (int j = 0; j < 4; j++) std::swap(A[k][j], A[Pivot][j]);
    for (int i = 0; i < 3; i++) {
      if (i == k) continue;
      const double f = A[i][k] / A[k][k];
      for (int j = k; j < 4; j++) A[i][j] -= f * A[k][j];
    }
  }
  return true;
}

// Algebraic fit with the radius free: x^2 + y^2 + D x + E y + F = 0.
bool Free_Radius(const std::vector<T_Point2D> &Points, double *Radius) {
  if (Points.size() < 3) return false;
  T_System S = Normal_Equations(Points);
  if (!Eliminate(&S)) return false;
  const double Dc = S.A[0][3] / S.A[0][0];
  const double Ec = S.A[1][3] / S.A[1][1];
  const double Fc = S.A[2][3] / S.A[2][2];
  const double Square = Dc * Dc / 4 + Ec * Ec / 4 - Fc;
  if (!(Square > 0) || !std::isfinite(Square)) return false;
  *Radius = std::sqrt(Square);
  return true;
}

}  // namespace

double Fit_Deviation(T_Point2D P, T_Point2D Centre, float Radius) {
  return std::hypot(D(P.X) - D(Centre.X), D(P.Y) - D(Centre.Y)) - D(Radius);
}

std::vector<double> Fit_Deviations(const std::vector<T_Point2D> &Points,
                                   T_Point2D Centre, float Radius) {
  std::vector<double> Deviations;
  Deviations.reserve(Points.size());
  for (T_Point2D P : Points)
    Deviations.push_back(Fit_Deviation(P, Centre, Radius));
  return Deviations;
}

double Fit_Rms(const std::vector<T_Point2D> &Points, T_Point2D Centre,
               float Radius) {
  double Sum = 0;
  for (T_Point2D P : Points) {
    const double Deviation = Fit_Deviation(P, Centre, Radius);
    Sum += Deviation * Deviation;
  }
  return std::sqrt(Sum / static_cast<double>(Points.size()));
}

T_Statistics Fit_Statistics(const std::vector<T_Point2D> &Points,
                            T_Point2D Centre, float Radius) {
  T_Statistics S;
  if (Points.empty()) return S;
  T_Sums Sums = Sum_Up(Points, Centre, Radius);
  S.Rms = std::sqrt(Sums.Squares / static_cast<double>(Points.size()));
  S.Min = Sums.Min;
  S.Max = Sums.Max;
  S.Peak_To_Valley = S.Max - S.Min;
  S.Coverage_Degrees = Coverage_Degrees(&Sums.Angles);
  Uncertainty(Sums, Points.size(), &S);
  S.Has_Free_Radius = Free_Radius(Points, &S.Free_Radius);
  return S;
}
