// A fit of a shape in space of known radius that leaves out the points off
// it (--reject): candidates from minimal samples of neighbouring points
// with the radius known (three points for a sphere and for a circle in
// space, two points and the normals of the surface about them for a
// cylinder), each judged by how many more points its band holds than the
// density about it would put there by chance (fit/Robust.h, as the
// circle's consensus judges its own), the best refined on its inliers by
// the fit of the shape (Sphere_Fit, Circle3_Fit, Cylinder_Fit) and kept
// only when it stands that test again, its free radius agrees with the
// radius and its points rise off a plane (a line) enough to be told from
// one.
#ifndef ARCFIT_FIT_SPACE_CONSENSUS3_H
#define ARCFIT_FIT_SPACE_CONSENSUS3_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/space/Point3.h"
#include "fit/space/Space.h"

// The fit of a shape to all its points.
using Space_Fitter = Space_Status (*)(const std::vector<T_Point3> &,
                                      const T_Space_Options &, T_Space_Fit *);

// Sphere_Fit, Circle3_Fit or Cylinder_Fit.
Space_Fitter Consensus3_Fitter(Space_Kind Kind);

struct T_Consensus3_Options {
  T_Space_Options Fit;     // the radius, and how each refinement stops
  double Band = 0.0;       // inliers within +-Band of the shape; 0: estimated
  uint64_t Seed = 1;       // of the random choice of samples
  int32_t Min_Points = 5;  // a shape with fewer inliers is not one
};

// The shape found.
struct T_Consensus3 {
  T_Space_Fit Fit;                   // of its inliers
  std::vector<std::size_t> Inliers;  // into the points, ascending
  double Band = 0.0;                 // the last band, in the input's units
  double Scale = 0.0;   // the robust scale it is Robust_Band_Factor of; 0
                        // when the band was given
  int32_t Samples = 0;  // minimal samples drawn in the whole run
  int32_t Rounds = 0;   // of selection and refinement
  bool Settled = true;  // the inliers stopped changing
};

// The shape of Kind that holds most of the points. The same points in
// any order give the same shape. Space_Status::None, with Error saying
// why (with the best candidate's reason), when no shape has
// Options.Min_Points inliers; Too_Few with fewer points than a sample.
Space_Status Consensus3_Fit(Space_Kind Kind, const std::vector<T_Point3> &Points,
                            const T_Consensus3_Options &Options,
                            T_Consensus3 *Found, std::string *Error);

#endif
