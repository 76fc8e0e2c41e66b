// Points of the plane and the distance between two of them.
#ifndef ARCFIT_POINT2D_H
#define ARCFIT_POINT2D_H

struct T_Point2D {
  float X;
  float Y;
};

// Euclidean distance; the squares are held in double precision, so it is
// exact or correctly rounded even where they overflow single precision.
float Distance_2_Points(T_Point2D A, T_Point2D B);

#endif
