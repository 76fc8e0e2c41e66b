// Centre of a circle of known radius from points measured on it.
//
// Numeric rule: every named value is single precision; each formula is
// evaluated in double precision and rounded once, when it is stored.
#include <arcfit/Arcfit.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include <arcfit/Matrix.h>
#include "Exact.h"

#ifdef __clang__
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#endif

namespace {

ARCFIT_EXACT double D(float Value) { return static_cast<double>(Value); }

// (Component x L) / NormV, added to or taken from a midpoint coordinate.
ARCFIT_EXACT float Offset(float Mid, double Sign, float Component, float L,
                          float NormV) {
  return static_cast<float>(D(Mid) + Sign * (D(Component) * D(L) / D(NormV)));
}

ARCFIT_EXACT bool Finite(float Value) { return std::isfinite(Value); }

// The centres when the chord's length or the square of the centres' distance
// from it overflows single precision although the points and the radius are
// finite: the same construction with every intermediate held in double,
// rounded once per coordinate. Returns the same codes.
ARCFIT_EXACT int8_t Centres_In_Double(T_Point2D P1, T_Point2D P2, float Radius,
                                      T_Point2D *Pc1, T_Point2D *Pc2) {
  const double Mx = (D(P1.X) + D(P2.X)) / 2.0;
  const double My = (D(P1.Y) + D(P2.Y)) / 2.0;
  const double Vx = D(P1.X) - D(P2.X);
  const double Vy = D(P1.Y) - D(P2.Y);
  const double NormV = std::hypot(Vx, Vy);
  const double Square = D(Radius) * D(Radius) - (NormV / 2.0) * (NormV / 2.0);
  if (Square < 0.0) return ARCFIT_RADIUS_TOO_SHORT;
  const double L = std::sqrt(Square);
  Pc1->X = static_cast<float>(Mx + Vy * (L / NormV));
  Pc1->Y = static_cast<float>(My - Vx * (L / NormV));
  Pc2->X = static_cast<float>(Mx - Vy * (L / NormV));
  Pc2->Y = static_cast<float>(My + Vx * (L / NormV));
  return ARCFIT_OK;
}

ARCFIT_EXACT bool Finite_Input(T_Point2D P1, T_Point2D P2, float Radius) {
  return Finite(P1.X) && Finite(P1.Y) && Finite(P2.X) && Finite(P2.Y) &&
         Finite(Radius);
}

}  // namespace

ARCFIT_EXACT int8_t Arcfit_2_Points(T_Point2D P1, T_Point2D P2, float Radius,
                                    T_Point2D *Pc1, T_Point2D *Pc2) {
  // Numeric comparison: +0 equals -0, NaN equals nothing.
  if (P1.X == P2.X && P1.Y == P2.Y) return ARCFIT_COINCIDENT;
  T_Point2D M;
  M.X = static_cast<float>((D(P1.X) + D(P2.X)) / 2.0);
  M.Y = static_cast<float>((D(P1.Y) + D(P2.Y)) / 2.0);
  T_Point2D V;
  V.X = static_cast<float>(D(P1.X) - D(P2.X));
  V.Y = static_cast<float>(D(P1.Y) - D(P2.Y));
  const float NormV = Distance_2_Points(P1, P2);
  float L =
      static_cast<float>(D(Radius) * D(Radius) - D(NormV) * D(NormV) / 4.0);
  // An overflow of a stored intermediate would refuse a circle that exists
  // or put its centres at infinity although they lie within range.
  if ((!Finite(NormV) || !Finite(L)) && Finite_Input(P1, P2, Radius))
    return Centres_In_Double(P1, P2, Radius, Pc1, Pc2);
  if (L < 0.0f) return ARCFIT_RADIUS_TOO_SHORT;
  L = static_cast<float>(std::sqrt(D(L)));
  // Written in this order from the intermediates alone, so that Pc1 == Pc2
  // ends up holding the second centre.
  Pc1->X = Offset(M.X, +1.0, V.Y, L, NormV);
  Pc1->Y = Offset(M.Y, -1.0, V.X, L, NormV);
  Pc2->X = Offset(M.X, -1.0, V.Y, L, NormV);
  Pc2->Y = Offset(M.Y, +1.0, V.X, L, NormV);
  return ARCFIT_OK;
}

namespace {

// |C - P|^2 - R^2 and its derivative 2 (C - P).
ARCFIT_EXACT bool Algebraic_Row(T_Point2D C, T_Point2D P, float R, float *J,
                                float *F) {
  J[0] = static_cast<float>((D(C.X) + D(C.X)) - (D(P.X) + D(P.X)));
  J[1] = static_cast<float>((D(C.Y) + D(C.Y)) - (D(P.Y) + D(P.Y)));
  const double dx = D(C.X) - D(P.X);
  const double dy = D(C.Y) - D(P.Y);
  *F = static_cast<float>(dx * dx + dy * dy - D(R) * D(R));
  return true;
}

// |C - P| - R and its derivative (C - P) / |C - P|, which a point on the
// centre does not have.
ARCFIT_EXACT bool Geometric_Row(T_Point2D C, T_Point2D P, float R, float *J,
                                float *F) {
  const double dx = D(C.X) - D(P.X);
  const double dy = D(C.Y) - D(P.Y);
  const double Distance = std::sqrt(dx * dx + dy * dy);
  if (!(Distance > 0.0) || !std::isfinite(Distance)) return false;
  J[0] = static_cast<float>(dx / Distance);
  J[1] = static_cast<float>(dy / Distance);
  *F = static_cast<float>(Distance - D(R));
  return true;
}

// One Gauss-Newton step Pc <- Pc - J+ F. Fill writes the row of the
// Jacobian J (N x 2) and of the residuals F (N x 1) for one point, or says
// the step cannot be formed there. The step's four matrices are created in
// this order and all released alike, as a failed creation leaves null
// storage.
template <typename Row_Filler>
ARCFIT_EXACT float Step(const T_Point2D *P, int32_t N, float R, T_Point2D *Pc,
                        Row_Filler Fill) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  if (N < 1) return NaN;
  T_Matrix Jf;
  T_Matrix F;
  T_Matrix Delta;
  T_Matrix Pseudo;
  int Failures = 0;
  Failures += Matrix_Create(&Jf, N, 2) != MATRIX_OK;
  Failures += Matrix_Create(&F, N, 1) != MATRIX_OK;
  Failures += Matrix_Create(&Delta, 1, 1) != MATRIX_OK;
  Failures += Matrix_Create(&Pseudo, 1, 1) != MATRIX_OK;
  float Length = NaN;
  if (Failures == 0) {
    const T_Point2D C = *Pc;
    // Rows written in place as Matrix_Set would write them (row-major),
    // without a call per element.
    const auto Count = static_cast<std::size_t>(N);
    bool Formed = true;
    for (std::size_t i = 0; i < Count && Formed; i++)
      Formed = Fill(C, P[i], R, Jf.pArray + 2 * i, F.pArray + i);
    if (Formed &&
        Matrix_PseudoInverse(Jf, &Pseudo) != MATRIX_INVERSE_NO_STORAGE &&
        Matrix_Product(Pseudo, F, &Delta) == MATRIX_OK &&
        Finite(Matrix_Get(Delta, 0, 0)) && Finite(Matrix_Get(Delta, 1, 0))) {
      const T_Point2D Pc_Bak = *Pc;
      Pc->X = static_cast<float>(D(Pc->X) - D(Matrix_Get(Delta, 0, 0)));
      Pc->Y = static_cast<float>(D(Pc->Y) - D(Matrix_Get(Delta, 1, 0)));
      Length = Distance_2_Points(*Pc, Pc_Bak);
    }
  }
  Matrix_Free(Jf);
  Matrix_Free(F);
  Matrix_Free(Delta);
  Matrix_Free(Pseudo);
  return Length;
}

}  // namespace

ARCFIT_EXACT float Arcfit_N_Points(const T_Point2D *P, int32_t N, float R,
                                   T_Point2D *Pc) {
  return Step(P, N, R, Pc, Algebraic_Row);
}

ARCFIT_EXACT float Arcfit_N_Points_Geometric(const T_Point2D *P, int32_t N,
                                             float R, T_Point2D *Pc) {
  return Step(P, N, R, Pc, Geometric_Row);
}
