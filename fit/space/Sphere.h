// Fitting a sphere of known radius to points in space: the centre C that
// minimises the sum of (|P - C| - R)^2, in double precision, seeded by
// the two spheres of radius R through three well-spread points and
// refined by Levenberg-Marquardt in a frame local to the points. Targets
// of known diameter for scanner registration, reference spheres for
// probes.
#ifndef ARCFIT_FIT_SPACE_SPHERE_H
#define ARCFIT_FIT_SPACE_SPHERE_H

#include <vector>

#include "fit/space/Point3.h"
#include "fit/space/Space.h"

// Points are finite; Options.Radius positive and finite. The deviations of
// the statistics are |P - C| - R, positive outside. Points on a cap too
// shallow to tell its side give two centres, one either side (Other,
// Ambiguous). The centre's covariance has N - 3 degrees of freedom, the
// free fit's radius N - 4; the free fit's Direction is 0.
Space_Status Sphere_Fit(const std::vector<T_Point3> &Points,
                        const T_Space_Options &Options, T_Space_Fit *Fit);

// The centres of the spheres of radius R through A, B and C: either side
// of their circle's centre along its normal, or that centre alone when R
// is shorter than the circle's radius; none when they lie on one line.
std::vector<T_Point3> Sphere_Centres(const T_Point3 &A, const T_Point3 &B,
                                     const T_Point3 &C, double R);

#endif
