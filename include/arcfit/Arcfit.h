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
// the left of the direction P1 -> P2, Pc2 on the right. -1 when the points
// coincide, -2 when the radius is shorter than half the chord; neither
// output is written then.
ARCFIT_API int8_t Arcfit_2_Points(T_Point2D P1, T_Point2D P2, float Radius,
                                  T_Point2D *Pc1, T_Point2D *Pc2);

/* refinement */

// One Gauss-Newton step of the centre *Pc over the N points P for radius R;
// returns the length of the step. When no step can be computed (N < 1, no
// storage, or a correction that is not finite, as for points that do not
// determine a centre) *Pc keeps its value and the result is a quiet NaN.
ARCFIT_API float Arcfit_N_Points(const T_Point2D *P, int32_t N, float R,
                                 T_Point2D *Pc);

#ifdef __cplusplus
}
#endif

#endif
