// Centre of a circle of known radius from points measured on it.
#ifndef ARCFIT_ARCFIT_H
#define ARCFIT_ARCFIT_H

#include <stdint.h>

#include "Point2D.h"

#ifdef __cplusplus
extern "C" {
#endif

/* result codes of Arcfit_2_Points */

enum {
  ARCFIT_OK = 0,                // both centres written
  ARCFIT_COINCIDENT = -1,       // the points are equal: no chord
  ARCFIT_RADIUS_TOO_SHORT = -2  // the radius is shorter than half the chord
};

/* seeding */

// Both centres of a circle of the given radius through P1 and P2: Pc1 on
// the left of the direction P1 -> P2, Pc2 on the right. ARCFIT_COINCIDENT
// when the points are equal (+0 equals -0), ARCFIT_RADIUS_TOO_SHORT when
// the radius is shorter than half the chord; neither output is written
// then. Pc1 and Pc2 may be one point, which gets Pc2. Beyond that:
// - Only the square of the radius counts: a negative one acts as its
//   absolute value.
// - A NaN radius or coordinate gives ARCFIT_OK and NaN centres; points with
//   a NaN never coincide.
// - Each formula is evaluated in double precision and rounded once, so
//   points near FLT_MAX, whose sum overflows single precision, still have
//   their midpoint. Where the chord's length or the square of the centres'
//   distance from it would overflow single precision (a chord longer than
//   FLT_MAX, a radius of 2^64 or more), finite points and radius are taken
//   through the same construction with every intermediate in double: the
//   code is right and the centres are finite wherever they lie in range.
// - An infinite radius puts the centres at infinity, their abscissas NaN
//   when P1.Y == P2.Y and their ordinates NaN when P1.X == P2.X.
ARCFIT_API int8_t Arcfit_2_Points(T_Point2D P1, T_Point2D P2, float Radius,
                                  T_Point2D *Pc1, T_Point2D *Pc2);

/* refinement */

// One Gauss-Newton step of the centre *Pc over the N points P for radius R;
// returns the length of the step. When no step can be computed (N < 1, no
// storage, or a correction that is not finite, as for points that do not
// determine a centre) *Pc keeps its value and the result is a quiet NaN.
ARCFIT_API float Arcfit_N_Points(const T_Point2D *P, int32_t N, float R,
                                 T_Point2D *Pc);

// The same step for the orthogonal residuals d = |Pc - P| - R, whose sum of
// squares is what a least-squares circle minimises; Jacobian rows
// (Pc - P) / |Pc - P|. Same contract as Arcfit_N_Points; a point on the
// centre leaves the step undetermined (NaN, *Pc kept).
ARCFIT_API float Arcfit_N_Points_Geometric(const T_Point2D *P, int32_t N,
                                           float R, T_Point2D *Pc);

/* refinement without heap storage */

// Arcfit_N_Points and Arcfit_N_Points_Geometric, the same bits in every
// case, in two passes over the points and no storage beyond a few locals:
// the Jacobian and the residuals are formed again instead of being kept.
// No storage can be missing, so a NaN means the step is not determined.
ARCFIT_API float Arcfit_N_Points_Fused(const T_Point2D *P, int32_t N, float R,
                                       T_Point2D *Pc);
ARCFIT_API float Arcfit_N_Points_Geometric_Fused(const T_Point2D *P, int32_t N,
                                                 float R, T_Point2D *Pc);

#ifdef __cplusplus
}
#endif

#endif
