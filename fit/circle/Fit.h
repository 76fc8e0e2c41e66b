// Fitting a circle of known radius to measured points: the least sum of
// squared orthogonal deviations (|P - C| - R)^2, found with the library's
// own seed and steps in a local frame, and the statistics around it.
#ifndef ARCFIT_FIT_FIT_H
#define ARCFIT_FIT_FIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "fit/Cancel.h"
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
  // Each step in the demonstration's log format, handed to Trace (with
  // Trace_Context) in pieces whose newlines end the lines.
  void (*Trace)(void *Context, const char *Text) = nullptr;
  void *Trace_Context = nullptr;
  // The statistics about the centre and the warnings from them; without
  // them and the free fit, the fit is the centre and the other candidate
  // alone.
  bool Statistics = true;
  // The radius left free too (T_Statistics::Free), which the radius
  // warning needs; without it the shortfall warning weighs no noise, as
  // for points that have no free fit.
  bool Free_Fit = true;
  // Each candidate's path, seed and estimates (T_Candidate::Path); without
  // it the paths stay empty, and a fit of a few points allocates none.
  bool Path = true;
  // Threads of each pass over many points (Passes_Threads): 0 for the
  // cores the process may use. Every digit is the same on any number.
  int32_t Threads = 0;
  // NULL, or each point's weight, the reciprocal of its variance, made
  // relative (Weights_Relative: the largest 1) and not copied: the double
  // finish, the candidates' choice, the covariance and the free fit weigh
  // the points; the single-precision steps, which only bring the centre
  // near, and the RMS, minimum and maximum do not.
  const double *Weights = nullptr;
  // The caller's request to stop, polled between the steps over many
  // points (and by a consensus fit between its candidates).
  T_Cancel Cancel;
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

// What a warning is about (the values are arcfit_warning_code's).
enum class Fit_Warning {
  Radius = 1,     // the free radius differs from the given one
  Coverage = 2,   // a short arc
  Shortfall = 3,  // the radius is less than half the farthest distance
  Ambiguous = 4,  // another centre fits as well
  Suspects = 5    // points lie off the circle
};

// A warning and its code, recorded where it is made.
struct T_Warning {
  Fit_Warning Code = Fit_Warning::Suspects;
  std::string Text;  // one line, as the tool prints it after "warning: "
  bool operator==(const T_Warning &Other) const {
    return Code == Other.Code && Text == Other.Text;
  }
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
  std::vector<T_Warning> Warnings;
  std::string Error;  // one line, when not Fitted
  // Computed after the fit when asked for, of the points fitted.
  bool Has_Roundness = false;
  T_Roundness Roundness;
  bool Has_Minimax = false;
  T_Minimax Minimax;
  // Each point's deviation about Best.Centre in the fit's frame, in single
  // precision, for the suspects (Outlying_Check), which release it.
  std::vector<float> Deviations;
};

// Points are finite; Options.Radius positive and finite.
Fit_Status Fit_Circle(const std::vector<T_Point> &Points,
                      const T_Fit_Options &Options, T_Fit *Fit);

#endif
