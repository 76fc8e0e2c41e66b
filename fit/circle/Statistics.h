// How measured points lie about a centre of known radius, in double
// precision, from the points as read.
#ifndef ARCFIT_FIT_STATISTICS_H
#define ARCFIT_FIT_STATISTICS_H

#include <vector>

#include "fit/circle/Free.h"
#include "fit/Point.h"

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
  T_Free_Fit Free;  // the radius left free as well
};

// Statistics of the points about a centre.
T_Statistics Fit_Statistics(const std::vector<T_Point> &Points, T_Point Centre,
                            double Radius);

// How many of the points differ, counting up to Limit: a point measured
// twice is one point.
int Fit_Distinct(const std::vector<T_Point> &Points, int Limit);

// Orthogonal deviation of one point, |P - C| - R.
double Fit_Deviation(T_Point P, T_Point Centre, double Radius);

// Fit_Deviation of every point, in order.
std::vector<double> Fit_Deviations(const std::vector<T_Point> &Points,
                                   T_Point Centre, double Radius);

// Root mean square of the deviations of the points, which are not empty;
// the same digits as Fit_Statistics' Rms.
double Fit_Rms(const std::vector<T_Point> &Points, T_Point Centre,
               double Radius);

#endif
