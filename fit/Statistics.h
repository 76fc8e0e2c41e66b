// How measured points lie about a centre of known radius, in double
// precision.
#ifndef ARCFIT_FIT_STATISTICS_H
#define ARCFIT_FIT_STATISTICS_H

#include <vector>

#include <arcfit/Point2D.h>

struct T_Statistics {
  double Rms = 0.0;  // radial deviations d - R
  double Min = 0.0;
  double Max = 0.0;
  double Peak_To_Valley = 0.0;
  double Coverage_Degrees = 0.0;  // angular coverage about the centre
  bool Has_Uncertainty = false;   // needs 3 points and a regular matrix
  double U_X = 0.0;
  double U_Y = 0.0;
  bool Has_Free_Radius = false;  // algebraic fit with the radius free
  double Free_Radius = 0.0;
};

// Statistics of the points about a centre, in double precision.
T_Statistics Fit_Statistics(const std::vector<T_Point2D> &Points,
                            T_Point2D Centre, float Radius);

// Radial deviation of one point, |P - C| - R, in double precision.
double Fit_Deviation(T_Point2D P, T_Point2D Centre, float Radius);

// Fit_Deviation of every point, in order.
std::vector<double> Fit_Deviations(const std::vector<T_Point2D> &Points,
                                   T_Point2D Centre, float Radius);

// Root mean square of the radial deviations of the points, which are not
// empty; the same digits as Fit_Statistics' Rms.
double Fit_Rms(const std::vector<T_Point2D> &Points, T_Point2D Centre,
               float Radius);

#endif
