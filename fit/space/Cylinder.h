// Fitting a cylinder of known radius to points in space (pipes, shafts,
// tunnel linings): the axis that minimises the sum of (dist(P, axis) -
// R)^2, in double precision. Seeded along each of the points' principal
// directions and across the normals of their neighbourhoods, with the two
// axes of the radius through the points farthest apart across each;
// refined by Levenberg-Marquardt over two shifts and two
// turns about the current axis.
#ifndef ARCFIT_FIT_SPACE_CYLINDER_H
#define ARCFIT_FIT_SPACE_CYLINDER_H

#include <vector>

#include "fit/space/Point3.h"
#include "fit/space/Space.h"

// Points are finite; Options.Radius positive and finite. The shape's
// Centre is the point of the axis nearest the points' centroid, its
// Direction the axis's, oriented by Point3_Oriented. A deviation is
// dist(P, axis) - R, positive outside. A shallow patch gives two axes, one
// either side of it (Other, Ambiguous). The axis point's and the
// direction's covariance have N - 4 degrees of freedom, the free radius
// N - 5.
Space_Status Cylinder_Fit(const std::vector<T_Point3> &Points,
                          const T_Space_Options &Options, T_Space_Fit *Fit);

#endif
