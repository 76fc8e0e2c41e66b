// Fitting a circle of known radius to points in space, such as a hole
// probed on an inclined face: the plane and the centre in it that
// minimise the sum of squared distances from the points to the circle, in
// double precision. Seeded from the points' best-fit plane and the two
// centres of the radius through their farthest points in it; refined by
// Levenberg-Marquardt over the centre and the normal.
#ifndef ARCFIT_FIT_SPACE_CIRCLE3_H
#define ARCFIT_FIT_SPACE_CIRCLE3_H

#include <vector>

#include "fit/space/Point3.h"
#include "fit/space/Space.h"

// Points are finite; Options.Radius positive and finite. The shape's
// Direction is the plane's unit normal, oriented by Point3_Oriented. A
// deviation is the distance of a point from the circle, sqrt((rho - R)^2
// + h^2) with rho its distance from the centre in the plane and h from the
// plane, signed as rho - R (positive outside). Each point counts as two
// residuals, rho - R and h, for the variance: the centre's and the
// normal's covariance have 2N - 5 degrees of freedom, the free radius
// 2N - 6.
Space_Status Circle3_Fit(const std::vector<T_Point3> &Points,
                         const T_Space_Options &Options, T_Space_Fit *Fit);

#endif
