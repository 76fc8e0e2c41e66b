// The local frame a fit in space works in: the points less an origin
// among them, over a power of two near the radius, so that survey
// coordinates keep their digits and every length is near 1. Scaling by a
// power of two is exact: only the subtraction rounds.
#ifndef ARCFIT_FIT_SPACE_FRAME3_H
#define ARCFIT_FIT_SPACE_FRAME3_H

#include "fit/space/Point3.h"

struct T_Frame3 {
  T_Point3 Origin{0, 0, 0};  // in the input's units
  double Scale = 1.0;        // input units a frame unit, a power of two
  double Inverse = 1.0;      // 1 / Scale, exact
};

// The frame about Origin for lengths near Length (positive and finite).
T_Frame3 Frame3_Make(const T_Point3 &Origin, double Length);

inline T_Point3 Frame3_In(const T_Frame3 &F, const T_Point3 &P) {
  return Point3_Scale(Point3_Sub(P, F.Origin), F.Inverse);
}

inline T_Point3 Frame3_Out(const T_Frame3 &F, const T_Point3 &P) {
  return Point3_Add(F.Origin, Point3_Scale(P, F.Scale));
}

#endif
