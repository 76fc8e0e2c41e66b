// Fitting a circle of known radius to measured points with the library's
// own seed and refinement, and the statistics around the result.
#ifndef ARCFIT_FIT_FIT_H
#define ARCFIT_FIT_FIT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <arcfit/Point2D.h>

#include "fit/Statistics.h"
#include "fit/Text.h"

struct T_Fit_Options {
  float Radius = 0.0f;
  int32_t Max_Iterations = 100;
  double Tolerance = 1e-9;
  FILE *Trace = nullptr;  // each step in the demonstration's log format
};

// One seed and where its refinement went.
struct T_Candidate {
  T_Point2D Seed{};
  T_Point2D Centre{};
  std::vector<T_Point2D> Path;  // the seed, then each estimate
  int32_t Iterations = 0;
  float Last_Step = 0.0f;
  bool Converged = false;
  bool Determined = true;  // false when a step came out NaN
  double Rms = 0.0;        // of the radial deviations at Centre
};

enum class Fit_Status {
  Fitted,
  Too_Few,
  Coincident,
  Undetermined,
  Not_Converged
};

struct T_Fit {
  T_Candidate Best;
  bool Has_Other = false;
  T_Candidate Other;
  T_Statistics Statistics;
  std::vector<std::string> Warnings;
  std::string Error;  // one line, when not Fitted
};

Fit_Status Fit_Circle(const std::vector<T_Point2D> &Points,
                      const T_Fit_Options &Options, T_Fit *Fit);

#endif
