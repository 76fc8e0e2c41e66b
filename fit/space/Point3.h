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

inline T_Point3 Point3_Add(T_Point3 A, T_Point3 B) {
  return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}

inline T_Point3 Point3_Sub(T_Point3 A, T_Point3 B) {
  return {A.X - B.X, A.Y - B.Y, A.Z - B.Z};
}

inline T_Point3 Point3_Scale(T_Point3 A, double S) {
  return {A.X * S, A.Y * S, A.Z * S};
}

inline double Point3_Dot(T_Point3 A, T_Point3 B) {
  return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}

inline T_Point3 Point3_Cross(T_Point3 A, T_Point3 B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z,
          A.X * B.Y - A.Y * B.X};
}

inline double Point3_Norm(T_Point3 A) { return std::sqrt(Point3_Dot(A, A)); }

// A over its length; A is not 0.
inline T_Point3 Point3_Unit(T_Point3 A) {
  return Point3_Scale(A, 1 / Point3_Norm(A));
}

// A less its component along the unit vector U.
inline T_Point3 Point3_Across(T_Point3 A, T_Point3 U) {
  return Point3_Sub(A, Point3_Scale(U, Point3_Dot(A, U)));
}

inline bool Point3_Finite(T_Point3 A) {
  return std::isfinite(A.X) && std::isfinite(A.Y) && std::isfinite(A.Z);
}

// sets of points

// How many of the points differ, counting up to Limit: a point measured
// twice is one point.
int Point3_Distinct(const std::vector<T_Point3> &Points, int Limit);

// A unit vector across the unit vector U, the same for the same U.
T_Point3 Point3_Perpendicular(T_Point3 U);

// The unit vector U or -U whose first nonzero of Z, Y, X is positive: the
// normal of a plane or an axis points up where it can. The sign rule of
// every direction the fits report.
T_Point3 Point3_Oriented(T_Point3 U);

// The index of the point farthest from From (the first of equals).
std::size_t Point3_Farthest(const std::vector<T_Point3> &Points, T_Point3 From);

// Of the points' scatter about their mean: the mean, and the unit principal
// directions by decreasing variance (Axes[0] the largest), orthonormal.
void Point3_Principal(const std::vector<T_Point3> &Points, T_Point3 *Mean,
                      T_Point3 Axes[3]);

// The points' coordinates along the unit vectors U and V from Origin, as
// points with Z 0: their projection on a plane.
std::vector<T_Point3> Point3_Projected(const std::vector<T_Point3> &Points,
                                       T_Point3 Origin, T_Point3 U,
                                       T_Point3 V);

#endif
