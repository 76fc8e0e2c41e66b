// Centre of a circle of known radius from points measured on it.
//
// Numeric rule: every named value is single precision; each formula is
// evaluated in double precision and rounded once, when it is stored.
#include <arcfit/Arcfit.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// those leave behind with the same operations in the same order, holding
// the running sums instead of the matrices and forming each row again in
// the second pass.
namespace {

// Two doubles operated on together, lane by lane, each lane rounded as the
// scalar operation rounds: with SSE2 in one instruction for both, elsewhere
// one lane after the other. A step is bound by its conversions between
// single and double precision, and the orthogonal one by its square roots
// and divisions too; two at a time, they take half the instructions.
#if defined(__SSE2__)
using Pair = __m128d;  // with the arithmetic operators of GCC and Clang

ARCFIT_EXACT inline Pair Make(double Lane0, double Lane1) {
  return _mm_set_pd(Lane1, Lane0);
}
ARCFIT_EXACT inline Pair Widen(const T_Point2D *P) {
  return _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(P))));
}
ARCFIT_EXACT inline Pair Round(Pair X) { return _mm_cvtps_pd(_mm_cvtpd_ps(X)); }
ARCFIT_EXACT inline Pair Sqrt(Pair X) { return _mm_sqrt_pd(X); }
ARCFIT_EXACT inline Pair Firsts(Pair A, Pair B) {
  return _mm_unpacklo_pd(A, B);
}
ARCFIT_EXACT inline Pair Seconds(Pair A, Pair B) {
  return _mm_unpackhi_pd(A, B);
}
ARCFIT_EXACT inline Pair Swapped(Pair X) { return _mm_shuffle_pd(X, X, 1); }
ARCFIT_EXACT inline double First(Pair X) { return _mm_cvtsd_f64(X); }
#else
struct Pair {
  double Lane[2];
};

ARCFIT_EXACT inline Pair Make(double Lane0, double Lane1) {
  return {{Lane0, Lane1}};
}
ARCFIT_EXACT inline Pair operator+(Pair A, Pair B) {
  return Make(A.Lane[0] + B.Lane[0], A.Lane[1] + B.Lane[1]);
}
ARCFIT_EXACT inline Pair operator-(Pair A, Pair B) {
  return Make(A.Lane[0] - B.Lane[0], A.Lane[1] - B.Lane[1]);
}
ARCFIT_EXACT inline Pair operator*(Pair A, Pair B) {
  return Make(A.Lane[0] * B.Lane[0], A.Lane[1] * B.Lane[1]);
}
ARCFIT_EXACT inline Pair operator/(Pair A, Pair B) {
  return Make(A.Lane[0] / B.Lane[0], A.Lane[1] / B.Lane[1]);
}
ARCFIT_EXACT inline Pair Widen(const T_Point2D *P) {
  return Make(D(P->X), D(P->Y));
}
ARCFIT_EXACT inline Pair Round(Pair X) {
  return Make(D(static_cast<float>(X.Lane[0])),
              D(static_cast<float>(X.Lane[1])));
}
ARCFIT_EXACT inline Pair Sqrt(Pair X) {
  return Make(std::sqrt(X.Lane[0]), std::sqrt(X.Lane[1]));
}
ARCFIT_EXACT inline Pair Firsts(Pair A, Pair B) {
  return Make(A.Lane[0], B.Lane[0]);
}
ARCFIT_EXACT inline Pair Seconds(Pair A, Pair B) {
  return Make(A.Lane[1], B.Lane[1]);
}
ARCFIT_EXACT inline Pair Swapped(Pair X) { return Make(X.Lane[1], X.Lane[0]); }
ARCFIT_EXACT inline double First(Pair X) { return X.Lane[0]; }
#endif

ARCFIT_EXACT inline Pair Both(double X) { return Make(X, X); }
ARCFIT_EXACT inline double Second(Pair X) { return First(Swapped(X)); }

// Rows of J and their residuals as the matrices store them, for two points
// together: (J(i, 0), J(i, 1)) of each, and (F(i), F(i + 1)).
struct Row_Pair {
  Pair JA, JB;
  Pair F;
};

// A single row: (J(i, 0), J(i, 1)), and F(i) in both lanes.
struct Row {
  Pair J;
  Pair F;
};

// Rows are formed in two stages, Begin and Finish: Begin reads two points,
// Finish waits on what Begin started (the square roots of the orthogonal
// rows). Each_Row overlaps the stages of successive pairs. One forms a
// single row, the last of an odd count; where one lane holds dx^2 + dy^2
// and the other dy^2 + dx^2, both are the same, as addition commutes.

// (dx^2 + dy^2) of two points, from (dx, dy) of each.
ARCFIT_EXACT inline Pair Squares(Pair dA, Pair dB) {
  const Pair SquareA = dA * dA;
  const Pair SquareB = dB * dB;
  return Firsts(SquareA, SquareB) + Seconds(SquareA, SquareB);
}

// The rows of Algebraic_Row. Its (C + C) - (P + P) is 2 (C - P), bit for
// bit: the difference of two floats neither overflows nor underflows in
// double precision, so its doubling is exact too.
struct Algebraic_Rows {
  struct Begun {
    Pair dA, dB;  // C - P for each point
  };
  Pair C;
  Pair R2;  // R^2

  ARCFIT_EXACT Algebraic_Rows(T_Point2D Centre, float R)
      : C(Widen(&Centre)), R2(Both(D(R) * D(R))) {}
  ARCFIT_EXACT Begun Begin(const T_Point2D *P) const {
    return {C - Widen(P), C - Widen(P + 1)};
  }
  ARCFIT_EXACT bool Finish(const Begun &B, Row_Pair *Out) const {
    *Out = {Round(Both(2.0) * B.dA), Round(Both(2.0) * B.dB),
            Round(Squares(B.dA, B.dB) - R2)};
    return true;
  }
  ARCFIT_EXACT bool One(const T_Point2D *P, Row *Out) const {
    const Pair d = C - Widen(P);
    const Pair Square = d * d;
    *Out = {Round(Both(2.0) * d), Round(Square + Swapped(Square) - R2)};
    return true;
  }
};

// The rows of Geometric_Row. Two points share the instruction of their
// square roots.
struct Geometric_Rows {
  struct Begun {
    Pair dA, dB;     // C - P for each point
    Pair Distances;  // |C - P| of both
  };
  Pair C;
  Pair R;

  ARCFIT_EXACT Geometric_Rows(T_Point2D Centre, float Radius)
      : C(Widen(&Centre)), R(Both(D(Radius))) {}
  // 1 where the distance gives a direction, 0 where it does not. Tested
  // without a branch: a point is rarely on the centre. (Such a row holds
  // 0/0 or inf/inf, whose NaN would reach the correction anyway; the test
  // says what the step means.)
  static ARCFIT_EXACT int Direction(double Distance) {
    return static_cast<int>(Distance > 0.0) &
           static_cast<int>(Distance < std::numeric_limits<double>::infinity());
  }
  ARCFIT_EXACT Begun Begin(const T_Point2D *P) const {
    const Pair dA = C - Widen(P);
    const Pair dB = C - Widen(P + 1);
    return {dA, dB, Sqrt(Squares(dA, dB))};
  }
  ARCFIT_EXACT bool Finish(const Begun &B, Row_Pair *Out) const {
    const Pair Distance = B.Distances;
    *Out = {Round(B.dA / Firsts(Distance, Distance)),
            Round(B.dB / Seconds(Distance, Distance)), Round(Distance - R)};
    return (Direction(First(Distance)) & Direction(Second(Distance))) != 0;
  }
  ARCFIT_EXACT bool One(const T_Point2D *P, Row *Out) const {
    const Pair d = C - Widen(P);
    const Pair Square = d * d;
    const Pair Distance = Sqrt(Square + Swapped(Square));
    *Out = {Round(d / Distance), Round(Distance - R)};
    return Direction(First(Distance)) != 0;
  }
};

// Each row in ascending order, two at a time; false when one cannot be
// formed, whose values then make no result. The work on successive pairs
// overlaps: while pair k is used, pair k + 2 is finished and pair k + 4
// begun. What is issued then hardly waits on what was issued just before
// (a running sum, a square root), and the processor need not look far
// ahead to keep its units busy; farther leads run out of registers.
template <typename Rows, typename Use>
ARCFIT_EXACT bool Each_Row(const Rows &Form, const T_Point2D *P,
                           std::size_t Count, Use Add) {
  bool Formed = true;
  const auto Finish = [&](const typename Rows::Begun &Begun) {
    Row_Pair Finished;
    Formed &= Form.Finish(Begun, &Finished);
    return Finished;
  };
  const auto Use_Pair = [&](const Row_Pair &Q) ARCFIT_EXACT {
    Add(Row{Q.JA, Firsts(Q.F, Q.F)});
    Add(Row{Q.JB, Seconds(Q.F, Q.F)});
  };
  const std::size_t Pairs = Count / 2;
  std::size_t k = 0;
  if (Pairs >= 4) {
    Row_Pair First = Finish(Form.Begin(P));
    Row_Pair Second = Finish(Form.Begin(P + 2));
    typename Rows::Begun Third = Form.Begin(P + 4);
    typename Rows::Begun Fourth = Form.Begin(P + 6);
    for (k = 4; k < Pairs; k++) {
      const Row_Pair Finished = Finish(Third);
      Third = Fourth;
      Fourth = Form.Begin(P + 2 * k);
      Use_Pair(First);
      First = Second;
      Second = Finished;
    }
    Use_Pair(First);
    Use_Pair(Second);
    Use_Pair(Finish(Third));
    Use_Pair(Finish(Fourth));
  }
  for (; k < Pairs; k++) Use_Pair(Finish(Form.Begin(P + 2 * k)));
  if (Count % 2 != 0) {
    Row Last;
    Formed &= Form.One(P + Count - 1, &Last);
    Add(Last);
  }
  return Formed;
}

struct Square_2 {
  float E[2][2];
};

// J^T J as Matrix_Product forms it: each element a running sum over the
// rows in ascending order, each term the exact product of two floats added
// in double and rounded to single precision. A row of the normal matrix
// is one pair of sums. False when a row cannot be formed.
template <typename Rows>
ARCFIT_EXACT bool Normal_Matrix(const Rows &Form, const T_Point2D *P,
                                std::size_t Count, Square_2 *Normal) {
  Pair Top = Both(0.0);
  Pair Bottom = Both(0.0);
  const bool Formed = Each_Row(Form, P, Count, [&](const Row &Q) ARCFIT_EXACT {
    Top = Round(Firsts(Q.J, Q.J) * Q.J + Top);
    Bottom = Round(Seconds(Q.J, Q.J) * Q.J + Bottom);
  });
  *Normal = {{{static_cast<float>(First(Top)), static_cast<float>(Second(Top))},
              {static_cast<float>(First(Bottom)),
               static_cast<float>(Second(Bottom))}}};
  return Formed;
}

// Matrix_Inverse_Gauss of a 2 x 2 matrix, operation for operation. A zero
// or NaN pivot is not refused: Step goes on with the values the
// elimination gives, and so does this.
ARCFIT_EXACT inline Square_2 Inverse_Gauss(Square_2 M) {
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

// The correction (J^T J)^-1 J^T F: column i of the pseudo-inverse, each
// element a running sum of two terms, then its product with F(i) added to
// each of the correction's two sums.
template <typename Rows>
ARCFIT_EXACT T_Point2D Correction(const Rows &Form, const T_Point2D *P,
                                  std::size_t Count, const Square_2 &T) {
  const Pair Column0 = Make(D(T.E[0][0]), D(T.E[1][0]));
  const Pair Column1 = Make(D(T.E[0][1]), D(T.E[1][1]));
  const Pair Zero = Both(0.0);
  Pair Delta = Zero;
  // Every row was formed in the first pass.
  (void)Each_Row(Form, P, Count, [&](const Row &Q) ARCFIT_EXACT {
    const Pair Pseudo = Round(Column1 * Seconds(Q.J, Q.J) +
                              Round(Column0 * Firsts(Q.J, Q.J) + Zero));
    Delta = Round(Pseudo * Q.F + Delta);
  });
  return {static_cast<float>(First(Delta)), static_cast<float>(Second(Delta))};
}

template <typename Rows>
ARCFIT_EXACT float Fused_Step(const T_Point2D *P, int32_t N, float R,
                              T_Point2D *Pc) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  if (N < 1) return NaN;
  const T_Point2D C = *Pc;
  const Rows Form(C, R);
  const auto Count = static_cast<std::size_t>(N);
  Square_2 Normal;
  if (!Normal_Matrix(Form, P, Count, &Normal)) return NaN;
  const T_Point2D Delta = Correction(Form, P, Count, Inverse_Gauss(Normal));
  if (!Finite(Delta.X) || !Finite(Delta.Y)) return NaN;
  Pc->X = static_cast<float>(D(C.X) - D(Delta.X));
  Pc->Y = static_cast<float>(D(C.Y) - D(Delta.Y));
  return Distance_2_Points(*Pc, C);
}

}  // namespace

ARCFIT_EXACT float Arcfit_N_Points_Fused(const T_Point2D *P, int32_t N, float R,
                                         T_Point2D *Pc) {
  return Fused_Step<Algebraic_Rows>(P, N, R, Pc);
}

ARCFIT_EXACT float Arcfit_N_Points_Geometric_Fused(const T_Point2D *P,
                                                   int32_t N, float R,
                                                   T_Point2D *Pc) {
  return Fused_Step<Geometric_Rows>(P, N, R, Pc);
}
