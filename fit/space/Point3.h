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

// Of the points' scatter about their mean: the mean, and the unit principal
// directions by decreasing variance (Axes[0] the largest), orthonormal.
void Point3_Principal(const std::vector<T_Point3> &Points, T_Point3 *Mean,
                      T_Point3 Axes[3]);

// The points' coordinates along the unit vectors U and V from Origin, as
// points with Z 0: their projection on a plane.
std::vector<T_Point3> Point3_Projected(const std::vector<T_Point3> &Points,
                                       const T_Point3 &Origin,
                                       const T_Point3 &U, const T_Point3 &V);

#endif
