// Fitting a circle of known radius to measured points: the least sum of
// squared orthogonal deviations (|P - C| - R)^2, found with the library's
// own seed and steps in a local frame, and the statistics around it.
#ifndef ARCFIT_FIT_FIT_H
#define ARCFIT_FIT_FIT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/Point.h"
#include "fit/circle/Roundness.h"
#include "fit/circle/Statistics.h"
#include "fit/report/Text.h"

struct T_Fit_Options {
  double Radius = 0.0;
  int32_t Max_Iterations = 100;  // steps in each stage, from each seed
  // A step no longer than this, in the input's units, stops a
  // single-precision stage; with 0 they stop once a step is 10^-6 of the
  // radius or two units in the last place of single precision. The double
  // finish takes the centre to the optimum from wherever they stop.
  double Tolerance = 0.0;
  FILE *Trace = nullptr;  // each step in the demonstration's log format
  // The statistics about the centre, the free fit and the warnings from
  // them; without, the fit is the centre and the other candidate alone.
  bool Statistics = true;
  // Threads of each pass over many points (Passes_Threads): 0 for the
  // cores the process may use. Every digit is the same on any number.
  int32_t Threads = 0;
};

// One seed and where its refinement went: the library's algebraic steps,
// its orthogonal ones from where they stopped, then the double-precision
// finish (Finish.h), whose optimum Centre and Rms are. In the input's
// units.
struct T_Candidate {
  T_Point Seed{0.0, 0.0};
  T_Point Centre{0.0, 0.0};
  std::vector<T_Point> Path;  // the seed, then each estimate
  int32_t Algebraic_Steps = 0;
  int32_t Orthogonal_Steps = 0;
  int32_t Double_Steps = 0;  // of the double-precision finish
  double Last_Step = 0.0;  // the last single-precision orthogonal step's
                           // length
  bool Converged = false;  // the orthogonal stage stopped at a centre (and
                           // was finished)
  bool Determined = true;  // false when an orthogonal step came out NaN
  double Rms = 0.0;        // of the deviations at Centre
};

enum class Fit_Status {
  Fitted,
  Too_Few,
  Coincident,
  Beyond_Range,  // the points span too many radii for single precision
  Undetermined,
  Not_Converged
};

struct T_Fit {
  T_Candidate Best;        // when no candidate converged, the first seed's
  bool Has_Other = false;  // the other seed led to a different centre
  T_Candidate Other;
  bool Ambiguous = false;   // and it fits as well, to the resolution
  double Resolution = 0.0;  // centres closer than this are one centre
  T_Statistics Statistics;  // at Best.Centre
  std::vector<std::string> Warnings;
  std::string Error;  // one line, when not Fitted
  // Computed after the fit when asked for, of the points fitted.
  bool Has_Roundness = false;
  T_Roundness Roundness;
  bool Has_Minimax = false;
  T_Minimax Minimax;
  // Each point's deviation about Best.Centre in the fit's frame, in single
  // precision, for the suspects (Suspects_Check), which release it.
  std::vector<float> Deviations;
};

// Points are finite; Options.Radius positive and finite.
Fit_Status Fit_Circle(const std::vector<T_Point> &Points,
                      const T_Fit_Options &Options, T_Fit *Fit);

#endif
