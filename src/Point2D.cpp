// Points of the plane and the distance between two of them.
#include <arcfit/Point2D.h>

#include <cmath>

#include "Exact.h"

#ifdef __clang__
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#endif

ARCFIT_EXACT float Distance_2_Points(T_Point2D A, T_Point2D B) {
  const double dx = static_cast<double>(A.X) - static_cast<double>(B.X);
  const double dy = static_cast<double>(A.Y) - static_cast<double>(B.Y);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
