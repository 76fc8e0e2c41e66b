// A point in space as the fitting layer holds it, in double precision, and
// the small vector arithmetic the sphere, circle and cylinder fits share.
#ifndef ARCFIT_FIT_SPACE_POINT3_H
#define ARCFIT_FIT_SPACE_POINT3_H

#include <cmath>
#include <cstddef>
#include <vector>

struct T_Point3 {
  double X;
  double Y;
  double Z;
};

// arithmetic

inline T_Point3 Point3_Add(const T_Point3 &A, const T_Point3 &B) {
  return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}

inline T_Point3 Point3_Sub(const T_Point3 &A, const T_Point3 &B) {
  return {A.X - B.X, A.Y - B.Y, A.Z - B.Z};
}

inline T_Point3 Point3_Scale(const T_Point3 &A, double S) {
  return {A.X * S, A.Y * S, A.Z * S};
}

inline double Point3_Dot(const T_Point3 &A, const T_Point3 &B) {
  return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}

inline T_Point3 Point3_Cross(const T_Point3 &A, const T_Point3 &B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z,
          A.X * B.Y - A.Y * B.X};
}

inline double Point3_Norm(const T_Point3 &A) { return std::sqrt(Point3_Dot(A, A)); }

// A over its length; A is not 0.
inline T_Point3 Point3_Unit(const T_Point3 &A) {
  return Point3_Scale(A, 1 / Point3_Norm(A));
}

// A less its component along the unit vector U.
inline T_Point3 Point3_Across(const T_Point3 &A, const T_Point3 &U) {
  return Point3_Sub(A, Point3_Scale(U, Point3_Dot(A, U)));
}

// P about the line through O along the unit vector A, or the plane
// through O across it: how far along A, and what lies across it.
struct T_Point3_Split {
  T_Point3 From;    // P - O
  double Along;     // (P - O) . A
  T_Point3 Across;  // P - O less its part along A
  double Distance;  // |Across|
};

inline T_Point3_Split Point3_Split(const T_Point3 &P, const T_Point3 &O,
                                   const T_Point3 &A) {
  T_Point3_Split S;
  S.From = Point3_Sub(P, O);
  S.Along = Point3_Dot(S.From, A);
  S.Across = Point3_Sub(S.From, Point3_Scale(A, S.Along));
  S.Distance = Point3_Norm(S.Across);
  return S;
}

inline bool Point3_Finite(const T_Point3 &A) {
  return std::isfinite(A.X) && std::isfinite(A.Y) && std::isfinite(A.Z);
}

// sets of points

// How many of the points differ, counting up to Limit: a point measured
// twice is one point.
int Point3_Distinct(const std::vector<T_Point3> &Points, int Limit);

// A unit vector across the unit vector U, the same for the same U.
T_Point3 Point3_Perpendicular(const T_Point3 &U);

// Point3_Perpendicular(N) and N x it: with N, a right-handed frame.
void Point3_Basis(const T_Point3 &N, T_Point3 *U, T_Point3 *V);

// The unit vector N turned by the small angles a and b towards the U and
// V of Point3_Basis(N).
T_Point3 Point3_Turned(const T_Point3 &N, double a, double b);

// The unit vector U or -U whose first nonzero of Z, Y, X is positive: the
// normal of a plane or an axis points up where it can. The sign rule of
// every direction the fits report.
T_Point3 Point3_Oriented(const T_Point3 &U);

// The index of the point farthest from From (the first of equals).
std::size_t Point3_Farthest(const std::vector<T_Point3> &Points,
                            const T_Point3 &From);

// The same of Count points, At(i) the i-th, each made as it is needed.
template <class Point_At>
std::size_t Point3_Farthest_Of(std::size_t Count, Point_At At,
                               const T_Point3 &From) {
  std::size_t Best = 0;
  double Longest = -1.0;
  for (std::size_t i = 0; i < Count; i++) {
    const T_Point3 d = Point3_Sub(At(i), From);
    const double Square = Point3_Dot(d, d);
    if (Square > Longest) {
      Longest = Square;
      Best = i;
    }
  }
  return Best;
}

// Of the points' scatter about their mean: the mean, and the unit principal
// directions by decreasing variance (Axes[0] the largest), orthonormal.
void Point3_Principal(const std::vector<T_Point3> &Points, T_Point3 *Mean,
                      T_Point3 Axes[3]);

// The unit eigenvectors of the symmetric scatter S by decreasing
// eigenvalue.
void Point3_Axes(const double (&S)[3][3], T_Point3 Axes[3]);

// Point3_Principal of Count points (Count > 0), At(i) the i-th, each
// made as it is needed: no copy of them is held.
template <class Point_At>
void Point3_Principal_Of(std::size_t Count, Point_At At, T_Point3 *Mean,
                         T_Point3 Axes[3]) {
  // About the first point, so that survey coordinates lose no digits to
  // the squares.
  const T_Point3 O = At(0);
  T_Point3 Sum{0, 0, 0};
  for (std::size_t i = 0; i < Count; i++) Sum = Point3_Add(Sum, Point3_Sub(At(i), O));
  const T_Point3 m = Point3_Scale(Sum, 1.0 / static_cast<double>(Count));
  double S[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (std::size_t k = 0; k < Count; k++) {
    const T_Point3 d = Point3_Sub(Point3_Sub(At(k), O), m);
    const double v[3] = {d.X, d.Y, d.Z};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) S[i][j] += v[i] * v[j];
  }
  *Mean = Point3_Add(O, m);
  Point3_Axes(S, Axes);
}

#endif
