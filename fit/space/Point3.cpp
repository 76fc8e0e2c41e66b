/*
 * Principal directions come from a scatter matrix that Jacobi rotations bring to diagonal form,
 * the rotations' product holding the eigenvectors. The functions on single directions build a
 * basis from one vector by a fixed rule, so separate calls with the same vector agree on U and V
 * without passing them around.
 */
#include "fit/space/Point3.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

bool Same(T_Point3 P, T_Point3 Q) {
  return P.X == Q.X && P.Y == Q.Y && P.Z == Q.Z;
}

using T_Matrix3 = std::array<std::array<double, 3>, 3>;

// One Jacobi rotation that zeroes S[p][q], accumulated into the columns
// of V.
void Rotate(T_Matrix3 *S, T_Matrix3 *V, int p, int q) {
  T_Matrix3 &A = *S;
  if (A[p][q] == 0) return;
  // Theta is the cotangent of twice the angle, and t the smaller root of t^2 + 2 Theta t - 1 = 0,
  // which keeps the turn within 45 degrees. Diagonal 2, 2 with 1 off it gives Theta 0, t 1 and the
  // new diagonal 1, 3.
  const double Theta = (A[q][q] - A[p][p]) / (2 * A[p][q]);
  const double t = (Theta >= 0 ? 1.0 : -1.0) /
                   (std::fabs(Theta) + std::sqrt(Theta * Theta + 1));
  const double c = 1 / std::sqrt(t * t + 1);
  const double s = t * c;
  for (int k = 0; k < 3; k++) {
    const double Akp = A[k][p];
    const double Akq = A[k][q];
    A[k][p] = c * Akp - s * Akq;
    A[k][q] = s * Akp + c * Akq;
  }
  // Works on the columns already combined above: both passes together make the similarity
  // transform that preserves the eigenvalues.
  for (int k = 0; k < 3; k++) {
    const double Apk = A[p][k];
    const double Aqk = A[q][k];
    A[p][k] = c * Apk - s * Aqk;
    A[q][k] = s * Apk + c * Aqk;
  }
  for (int k = 0; k < 3; k++) {
    const double Vkp = (*V)[k][p];
    const double Vkq = (*V)[k][q];
    (*V)[k][p] = c * Vkp - s * Vkq;
    (*V)[k][q] = s * Vkp + c * Vkq;
  }
}

// The eigenvectors of the symmetric S, as the columns of the result, by
// decreasing eigenvalue.
T_Matrix3 Eigenvectors(T_Matrix3 S) {
  T_Matrix3 V{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (int Sweep = 0; Sweep < 50; Sweep++) {
    const double Off = std::fabs(S[0][1]) + std::fabs(S[0][2]) +
                       std::fabs(S[1][2]);
    const double On = std::fabs(S[0][0]) + std::fabs(S[1][1]) +
                      std::fabs(S[2][2]);
    // Zeroing one pair refills another, hence the repeated sweeps. The negated test also ends on
    // NaN, and on a matrix already diagonal.
    if (!(Off > 1e-300) || Off <= 1e-18 * On) break;
    Rotate(&S, &V, 0, 1);
    Rotate(&S, &V, 0, 2);
    Rotate(&S, &V, 1, 2);
  }
  std::array<int, 3> Order{0, 1, 2};
  std::sort(Order.begin(), Order.end(),
            [&](int a, int b) { return S[a][a] > S[b][b]; });
  T_Matrix3 Sorted{};
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 3; k++) Sorted[k][j] = V[k][Order[j]];
  return Sorted;
}

}  // namespace

int Point3_Distinct(const std::vector<T_Point3> &Points, int Limit) {
  std::vector<T_Point3> Seen;
  for (T_Point3 P : Points) {
    if (static_cast<int>(Seen.size()) >= Limit) break;
    // Equality is exact, so points a rounding apart count as two. Stopping at Limit keeps Seen
    // short, and with it this search.
    if (std::none_of(Seen.begin(), Seen.end(),
                     [P](T_Point3 Q) { return Same(P, Q); }))
      Seen.push_back(P);
  }
  return static_cast<int>(Seen.size());
}

T_Point3 Point3_Perpendicular(const T_Point3 &U) {
  // Across the coordinate axis U is least along, so never near parallel.
  const double ax = std::fabs(U.X);
  const double ay = std::fabs(U.Y);
  const double az = std::fabs(U.Z);
  T_Point3 Axis{0, 0, 1};
  if (ax <= ay && ax <= az)
    Axis = {1, 0, 0};
  else if (ay <= az)
    Axis = {0, 1, 0};
  // The least component of a unit vector is at most 1/sqrt(3), so the cross product is at least
  // 0.81 long and safe to normalise.
  return Point3_Unit(Point3_Cross(U, Axis));
}

void Point3_Basis(const T_Point3 &N, T_Point3 *U, T_Point3 *V) {
  *U = Point3_Perpendicular(N);
  *V = Point3_Cross(N, *U);
}

T_Point3 Point3_Turned(const T_Point3 &N, double a, double b) {
  T_Point3 U;
  T_Point3 V;
  Point3_Basis(N, &U, &V);
  // The turn is by the arctangent of the offset, 0.1 giving 0.0997, so a and b are angles only to
  // first order.
  return Point3_Unit(
      Point3_Add(N, Point3_Add(Point3_Scale(U, a), Point3_Scale(V, b))));
}

T_Point3 Point3_Oriented(const T_Point3 &U) {
  // A negative zero counts as zero here, and U and -U give the same direction.
  const double First = U.Z != 0 ? U.Z : (U.Y != 0 ? U.Y : U.X);
  return First < 0 ? Point3_Scale(U, -1.0) : U;
}

std::size_t Point3_Farthest(const std::vector<T_Point3> &Points,
                            const T_Point3 &From) {
  return Point3_Farthest_Of(
      Points.size(), [&Points](std::size_t i) { return Points[i]; }, From);
}

void Point3_Principal(const std::vector<T_Point3> &Points, T_Point3 *Mean,
                      T_Point3 Axes[3]) {
  // Reads the first point at once, so Points must not be empty.
  Point3_Principal_Of(
      Points.size(), [&Points](std::size_t i) { return Points[i]; }, Mean, Axes);
}

void Point3_Axes(const double (&S)[3][3], T_Point3 Axes[3]) {
  T_Matrix3 Scatter{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) Scatter[i][j] = S[i][j];
  const T_Matrix3 V = Eigenvectors(Scatter);
  for (int j = 0; j < 3; j++) Axes[j] = {V[0][j], V[1][j], V[2][j]};
}
