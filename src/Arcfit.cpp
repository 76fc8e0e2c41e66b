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

// The same steps without storage. Step forms J (N x 2) and F (N x 1), then
// Matrix_PseudoInverse and Matrix_Product; what follows forms each element
// those leave behind with the same operations in the same order, holding a
// handful of running sums instead of the matrices.
namespace {

// One term of a running sum of Matrix_Product: Sum + A x B, the product
// exact in double, rounded to single precision.
ARCFIT_EXACT float Accumulate(float Sum, float A, float B) {
  return static_cast<float>(D(A) * D(B) + D(Sum));
}

struct Square_2 {
  float E[2][2];
};

// Matrix_Inverse_Gauss of a 2 x 2 matrix, operation for operation. A zero
// or NaN pivot is not refused: Step goes on with the values the
// elimination gives, and so does this.
ARCFIT_EXACT Square_2 Inverse_Gauss(Square_2 M) {
  Square_2 T = {{{1.0f, 0.0f}, {0.0f, 1.0f}}};
  for (int Row = 0; Row < 2; Row++) {
    const float Pivot = M.E[Row][Row];
    const int y = 1 - Row;
    const float f = static_cast<float>(D(M.E[y][Row]) / D(Pivot));
    for (int x = 0; x < 2; x++) {
      M.E[y][x] = static_cast<float>(D(M.E[y][x]) - D(M.E[Row][x]) * D(f));
      T.E[y][x] = static_cast<float>(D(T.E[y][x]) - D(T.E[Row][x]) * D(f));
    }
    for (int x = 0; x < 2; x++) {
      M.E[Row][x] = static_cast<float>(D(M.E[Row][x]) / D(Pivot));
      T.E[Row][x] = static_cast<float>(D(T.E[Row][x]) / D(Pivot));
    }
  }
  return T;
}

// J^T J, a running sum over the rows in ascending order for each element.
// Its two off-diagonal sums add the same terms, as the product of two
// floats is exact in double and commutes: they are equal bit for bit,
// except maybe for the payload of a NaN, and a NaN there makes the whole
// correction NaN. So one sum serves for both. False when a row cannot be
// formed.
template <typename Row_Filler>
ARCFIT_EXACT bool Normal_Matrix(const T_Point2D *P, std::size_t Count, float R,
                                T_Point2D C, Row_Filler Fill,
                                Square_2 *Normal) {
  float S00 = 0.0f;
  float S01 = 0.0f;
  float S11 = 0.0f;
  for (std::size_t i = 0; i < Count; i++) {
    float J[2];
    float F;
    if (!Fill(C, P[i], R, J, &F)) return false;
    S00 = Accumulate(S00, J[0], J[0]);
    S01 = Accumulate(S01, J[0], J[1]);
    S11 = Accumulate(S11, J[1], J[1]);
  }
  *Normal = {{{S00, S01}, {S01, S11}}};
  return true;
}

// The correction (J^T J)^-1 J^T F from the inverse of the normal matrix:
// column i of the pseudo-inverse, a running sum of two terms per element,
// then its product with F(i) added to each of the correction's two sums.
template <typename Row_Filler>
ARCFIT_EXACT T_Point2D Correction(const T_Point2D *P, std::size_t Count,
                                  float R, T_Point2D C, Row_Filler Fill,
                                  const Square_2 &Inverse) {
  const Square_2 &T = Inverse;
  T_Point2D Delta = {0.0f, 0.0f};
  for (std::size_t i = 0; i < Count; i++) {
    float J[2];
    float F;
    (void)Fill(C, P[i], R, J, &F);  // formed in the first pass already
    const float Q0 =
        Accumulate(Accumulate(0.0f, T.E[0][0], J[0]), T.E[0][1], J[1]);
    const float Q1 =
        Accumulate(Accumulate(0.0f, T.E[1][0], J[0]), T.E[1][1], J[1]);
    Delta.X = Accumulate(Delta.X, Q0, F);
    Delta.Y = Accumulate(Delta.Y, Q1, F);
  }
  return Delta;
}

template <typename Row_Filler>
ARCFIT_EXACT float Fused_Step(const T_Point2D *P, int32_t N, float R,
                              T_Point2D *Pc, Row_Filler Fill) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  if (N < 1) return NaN;
  const T_Point2D C = *Pc;
  const auto Count = static_cast<std::size_t>(N);
  Square_2 Normal;
  if (!Normal_Matrix(P, Count, R, C, Fill, &Normal)) return NaN;
  const T_Point2D Delta =
      Correction(P, Count, R, C, Fill, Inverse_Gauss(Normal));
  if (!Finite(Delta.X) || !Finite(Delta.Y)) return NaN;
  Pc->X = static_cast<float>(D(C.X) - D(Delta.X));
  Pc->Y = static_cast<float>(D(C.Y) - D(Delta.Y));
  return Distance_2_Points(*Pc, C);
}

}  // namespace

ARCFIT_EXACT float Arcfit_N_Points_Fused(const T_Point2D *P, int32_t N, float R,
                                         T_Point2D *Pc) {
  return Fused_Step(P, N, R, Pc, Algebraic_Row);
}

ARCFIT_EXACT float Arcfit_N_Points_Geometric_Fused(const T_Point2D *P,
                                                   int32_t N, float R,
                                                   T_Point2D *Pc) {
  return Fused_Step(P, N, R, Pc, Geometric_Row);
}
