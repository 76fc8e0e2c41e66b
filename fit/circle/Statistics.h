// How measured points lie about a centre of known radius, in double
// precision, from the points as read, taken into the fit's frame so that
// no square or sum overflows or underflows at any scale.
#ifndef ARCFIT_FIT_STATISTICS_H
#define ARCFIT_FIT_STATISTICS_H

#include <cstdint>
#include <vector>

#include "fit/circle/Free.h"
#include "fit/Point.h"

// The consistency factor of the median absolute deviation for normal
// errors, 1 / Phi^-1(3/4): 1.4826 times it estimates their standard
// deviation.
constexpr double Statistics_Mad_To_Sigma = 1.4826;

struct T_Statistics {
  double Rms = 0.0;  // orthogonal deviations |P - C| - R
  double Min = 0.0;
  double Max = 0.0;
  double Peak_To_Valley = 0.0;
  double Coverage_Degrees = 0.0;  // angular coverage about the centre
  int Distinct = 0;               // distinct points, counted up to 3
  bool Has_Uncertainty = false;   // needs 3 distinct points off one line
  double U_X = 0.0;
  double U_Y = 0.0;
  // The centre's covariance, (J^T W J)^-1 s^2 at the optimum, row-major,
  // s^2 = sum w f^2 / (N - 2) (W = I without weights).
  double Covariance[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  T_Free_Fit Free;  // the radius left free as well
};

// Statistics of the points about a centre, in one pass over them (and the
// free fit's, with Free), on Passes_Threads(Threads, points) threads with
// the same digits on any number. With Deviations, each point's deviation
// in the frame of the points and the radius (Frame_Make), rounded to
// single precision, in order, as the suspects take them
// (Outlying_Find_From). Weights (relative, Weights_Relative; NULL: none)
// weigh the covariance and the free fit; Rms, Min and Max are of the
// deviations themselves.
T_Statistics Statistics_About(const std::vector<T_Point> &Points, T_Point Centre,
                              double Radius, int32_t Threads = 0,
                              std::vector<float> *Deviations = nullptr,
                              bool Free = true,
                              const double *Weights = nullptr);

// What a fit asks for: the statistics about the centre, with the free fit
// when Free (Statistics_About), the free fit alone, or neither (all zero).
T_Statistics Statistics_Asked(const std::vector<T_Point> &Points,
                              T_Point Centre, double Radius, bool Statistics,
                              bool Free, int32_t Threads = 0,
                              std::vector<float> *Deviations = nullptr,
                              const double *Weights = nullptr);

// Orthogonal deviation of one point, |P - C| - R.
double Statistics_Deviation(T_Point P, T_Point Centre, double Radius);

// Root mean square of the deviations of the points, which are not empty;
// the same digits as Statistics_About' Rms. With Weights, the weighted
// one, sqrt(sum w f^2 / sum w), that the weighted fit lowers.
double Statistics_Rms(const std::vector<T_Point> &Points, T_Point Centre,
                      double Radius, int32_t Threads = 0,
                      const double *Weights = nullptr);

#endif
