// Points of the plane and the distance between two of them.
#ifndef ARCFIT_POINT2D_H
#define ARCFIT_POINT2D_H

#include "Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct T_Point2D {
  float X;
  float Y;
} T_Point2D;

// Euclidean distance; the squares are held in double precision, so it is
// exact or correctly rounded even where they overflow single precision.
ARCFIT_API float Distance_2_Points(T_Point2D A, T_Point2D B);

#ifdef __cplusplus
}
#endif

#endif
