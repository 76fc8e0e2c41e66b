// A point as the fitting layer holds it: double coordinates, so that survey
// coordinates, six or seven digits before the decimal point, keep their
// tenths of a millimetre. Only the local frame of a fit (Frame.h) goes to
// the library's single precision.
#ifndef ARCFIT_FIT_POINT_H
#define ARCFIT_FIT_POINT_H

#include <vector>

struct T_Point {
  double X;
  double Y;
};

// How many of the points differ, counting up to Limit: a point measured
// twice is one point.
int Point_Distinct(const std::vector<T_Point> &Points, int Limit);

#endif
