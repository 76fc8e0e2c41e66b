/*
 * Picks as Scale the largest power of two not above Length, so Length measures 1 to under 2 in the
 * frame: 5 is 0.625 * 2^3, giving Scale 4 and Inverse 0.25.
 */
#include "fit/space/Frame3.h"

#include <cmath>

T_Frame3 Frame3_Make(const T_Point3 &Origin, double Length) {
  int Exponent = 0;
  (void)std::frexp(Length, &Exponent);  // Length = m 2^Exponent, m in [1/2, 1)
  T_Frame3 F;
  F.Origin = Origin;
  F.Scale = std::ldexp(1.0, Exponent - 1);
  F.Inverse = std::ldexp(1.0, 1 - Exponent);
  return F;
}
