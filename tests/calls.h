// The API's points, options and writer as its callers give them:
// coordinates interleaved, the options at their defaults but for the
// radius, the reports gathered into a string.
#ifndef ARCFIT_TESTS_CALLS_H
#define ARCFIT_TESTS_CALLS_H

#include <arcfit/fit.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fit/Point.h"
#include "fit/space/Point3.h"

inline std::vector<double> Interleaved(const std::vector<T_Point> &Points) {
  std::vector<double> Xy;
  Xy.reserve(2 * Points.size());
  for (T_Point P : Points) {
    Xy.push_back(P.X);
    Xy.push_back(P.Y);
  }
  return Xy;
}

inline std::vector<double> Interleaved(const std::vector<T_Point3> &Points) {
  std::vector<double> Xyz;
  Xyz.reserve(3 * Points.size());
  for (const T_Point3 &P : Points) {
    Xyz.push_back(P.X);
    Xyz.push_back(P.Y);
    Xyz.push_back(P.Z);
  }
  return Xyz;
}

inline arcfit_fit_options Defaults(double Radius) {
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = Radius;
  return O;
}

// A report's writer: its bytes appended to the std::string at Context.
inline int Append(void *Context, const char *Bytes, std::size_t Size) {
  static_cast<std::string *>(Context)->append(Bytes, Size);
  return 0;
}

#endif
