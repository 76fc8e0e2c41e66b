#include "fit/circle/Free.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fit/circle/Frame.h"
#include "fit/circle/Passes.h"
#include "fit/circle/Weights.h"

namespace {

// A circle as A (x^2 + y^2) + B x + C y + D = 0 with B^2 + C^2 - 4 A D = 1
// (Chernov and Lesort's form), B and C being E cos(Theta) and E sin(Theta)
// with E = sqrt(1 + 4 A D). A is 1 / (2 R) and goes through 0, a straight
// line, as an arc flattens: the centre and radius run off to infinity
// there, these three do not, so flat arcs are as well conditioned as any.
struct T_Shape {
  double A = 0.0;
  double D = 0.0;
  double Theta = 0.0;
};

// The coefficients of a shape, for a pass over the points.
struct T_Form {
  double A, B, C, D, E, Cos, Sin;
};

T_Form Form_Of(const T_Shape &S) {
  const double E = std::sqrt(1 + 4 * S.A * S.D);
  const double Cos = std::cos(S.Theta);
  const double Sin = std::sin(S.Theta);
  return {S.A, E * Cos, E * Sin, S.D, E, Cos, Sin};
}

// The signed distance of p from the circle (positive outside when A > 0)
// as 2 P / (1 + Q), with P the circle's equation at p and Q = 2 |A| times
// the distance of p from the centre: no digit is lost however flat the
// arc.
PASSES_INLINE double Distance(const T_Form &F, T_Point p, double *Q) {
  const double P = F.A * (p.X * p.X + p.Y * p.Y) + F.B * p.X + F.C * p.Y + F.D;
  const double u = 2 * F.A * p.X + F.B;
  const double v = 2 * F.A * p.Y + F.C;
  *Q = std::sqrt(u * u + v * v);  // = sqrt(1 + 4 A P)
  return 2 * P / (1 + *Q);
}

// The normal equations J^T W J of the distances in (A, D, Theta), their
// right side -J^T W d, the sum of weighted squares (Cost, which the fit
// lowers), of the squares themselves (Plain) and the largest distance.
struct T_Normal {
  std::array<std::array<double, 4>, 3> M{};
  double Cost = 0.0;
  double Plain = 0.0;
  double Peak = 0.0;
};

// The frame of the free fit, from an origin on the circle: in the form
// above E is the distance of the centre from the origin over the radius,
// and Theta is lost where that is 0, as it is at the mean of a full circle.
// The point farthest from the mean lies on the circle for a full circle and
// at an end of an arc.
struct T_Local : T_Framed {
  T_Point Origin{0.0, 0.0};  // a point of the data, in the frame
  T_Point Mean{0.0, 0.0};    // of the points, from Origin
};

PASSES_INLINE T_Point From_Origin(const T_Local &L, T_Point P) {
  const T_Point p = Frame_In(L.Frame, P);
  return {p.X - L.Origin.X, p.Y - L.Origin.Y};
}

// Whether the shape is a circle or line at all: E is real and not 0.
bool Valid(const T_Form &F) { return F.E > 0 && std::isfinite(F.E); }

// Points a block: what a point adds to the sums is computed for a block at
// once, where the compiler may take several points a vector instruction
// (the square root and the divisions), and then added to the sums one
// point after another, in order, as a point at a time adds them: the same
// bits.
constexpr std::size_t Block = 8;

// What points add: the distance, its weight, and the Jacobian's row (0 for
// a point at the centre, Q = 0, which has none: adding or taking +0 leaves
// a sum that began at +0 as it was), a column a point of the block.
struct T_Rows {
  double d[Block], w[Block], J0[Block], J1[Block], J2[Block];
};

// The sums over the points from Begin to End of a pass, the upper
// triangle only, a block at a time: what the block's points add computed
// at once (Terms_Of), then added in order (Add). Pass<Weights> says what
// a point adds.
template <template <typename> class Pass, typename Weights>
PASSES_INLINE typename Pass<Weights>::Sums Chunk_Of(const Pass<Weights> &P,
                                                    std::size_t Begin,
                                                    std::size_t End) {
  typename Pass<Weights>::Sums S;
  typename Pass<Weights>::Terms T;
  std::size_t k = Begin;
  for (; End - k >= Block; k += Block) {
    P.Terms_Of(k, Block, &T);
    P.Add(T, Block, &S);
  }
  P.Terms_Of(k, End - k, &T);
  P.Add(T, End - k, &S);
  if (!Weights::Given) S.Plain = S.Cost;
  return S;
}

// What a pass reads, the points and their weights, and what it gathers
// (Sums, from Terms a block).
template <typename Sums_Of, typename Terms_Of, typename Weights>
struct T_Pass_Of {
  using Sums = Sums_Of;
  using Terms = Terms_Of;
  const T_Local &L;
  const Weights &W;
};

// What points add to the normal equations of the shape F.
template <typename Weights>
struct T_Normal_Pass : T_Pass_Of<T_Normal, T_Rows, Weights> {
  const T_Form &F;

  // The derivatives of the distance in A, D and Theta of Count (at most
  // Block) points from First.
  PASSES_INLINE void Terms_Of(std::size_t First, std::size_t Count,
                              T_Rows *R) const {
    const double D_E = 2 * F.D / F.E;
    const double A_E = 2 * F.A / F.E;
    for (std::size_t j = 0; j < Count; j++) {
      const T_Point p = From_Origin(this->L, (*this->L.Points)[First + j]);
      double Q = 0.0;
      const double d = Distance(F, p, &Q);
      const bool Directed = Q > 0;
      const double By = Directed ? Q : 1.0;
      const double Along = p.X * F.Cos + p.Y * F.Sin;
      const double J0 = (p.X * p.X + p.Y * p.Y + D_E * Along - d * d) / By;
      const double J1 = (A_E * Along + 1) / By;
      const double J2 = F.E * (p.Y * F.Cos - p.X * F.Sin) / By;
      R->d[j] = d;
      R->w[j] = this->W[First + j];
      R->J0[j] = Directed ? J0 : 0.0;
      R->J1[j] = Directed ? J1 : 0.0;
      R->J2[j] = Directed ? J2 : 0.0;
    }
  }

  // A weight of 1 multiplies each term by 1, which changes no digit. Each
  // sum is named, not indexed: held in a register through the block, not
  // loaded and stored again for every point. Each still takes its terms
  // in the points' order, the same bits.
  PASSES_INLINE void Add(const T_Rows &R, std::size_t Count,
                         T_Normal *N) const {
    auto &M = N->M;
    double M00 = M[0][0];
    double M01 = M[0][1];
    double M02 = M[0][2];
    double M03 = M[0][3];
    double M11 = M[1][1];
    double M12 = M[1][2];
    double M13 = M[1][3];
    double M22 = M[2][2];
    double M23 = M[2][3];
    double Cost = N->Cost;
    double Plain = N->Plain;
    double Peak = N->Peak;
    for (std::size_t j = 0; j < Count; j++) {
      const double d = R.d[j];
      const double w = R.w[j];
      const double J0 = R.J0[j];
      const double J1 = R.J1[j];
      const double J2 = R.J2[j];
      Cost += w * (d * d);
      if (Weights::Given) Plain += d * d;
      Peak = std::max(Peak, std::fabs(d));
      M00 += w * (J0 * J0);
      M01 += w * (J0 * J1);
      M02 += w * (J0 * J2);
      M03 -= w * (J0 * d);
      M11 += w * (J1 * J1);
      M12 += w * (J1 * J2);
      M13 -= w * (J1 * d);
      M22 += w * (J2 * J2);
      M23 -= w * (J2 * d);
    }
    M[0] = {M00, M01, M02, M03};
    M[1][1] = M11;
    M[1][2] = M12;
    M[1][3] = M13;
    M[2][2] = M22;
    M[2][3] = M23;
    N->Cost = Cost;
    N->Plain = Plain;
    N->Peak = Peak;
  }
};

// One function a kind of weights, not a template: clang compiles no
// template for two processors.
PASSES_CLONED T_Normal Normal_Chunk(const T_Form &F, const T_Local &L,
                                    const T_Unit_Weights &W,
                                    std::size_t Begin, std::size_t End) {
  return Chunk_Of(T_Normal_Pass<T_Unit_Weights>{{L, W}, F}, Begin, End);
}

PASSES_CLONED T_Normal Normal_Chunk(const T_Form &F, const T_Local &L,
                                    const T_Given_Weights &W,
                                    std::size_t Begin, std::size_t End) {
  return Chunk_Of(T_Normal_Pass<T_Given_Weights>{{L, W}, F}, Begin, End);
}

void Add_Normal(T_Normal *N, const T_Normal &T) {
  for (int i = 0; i < 3; i++)
    for (int j = i; j < 4; j++) N->M[i][j] += T.M[i][j];
  N->Cost += T.Cost;
  N->Plain += T.Plain;
  N->Peak = std::max(N->Peak, T.Peak);
}

// One pass, on the threads, for the sum of squares with the matrix: a
// trial's cost comes with the equations of the next step.
T_Normal Normal_Equations(const T_Shape &S, const T_Local &L) {
  const T_Form F = Form_Of(S);
  if (!Valid(F)) {
    T_Normal N;
    N.Cost = std::numeric_limits<double>::infinity();
    return N;
  }
  T_Normal N = Weights_Sum<T_Normal>(
      L,
      [&](const auto &W, std::size_t Begin, std::size_t End) {
        return Normal_Chunk(F, L, W, Begin, End);
      },
      Add_Normal);
  for (int i = 1; i < 3; i++)
    for (int j = 0; j < i; j++) N.M[i][j] = N.M[j][i];
  return N;
}

// Gaussian elimination with partial pivoting of the augmented 3 x 4
// system; false when a pivot is 0 or the solution is not finite.
bool Solve(std::array<std::array<double, 4>, 3> M, std::array<double, 3> *x) {
  for (int k = 0; k < 3; k++) {
    int Pivot = k;
    for (int i = k + 1; i < 3; i++)
      if (std::fabs(M[i][k]) > std::fabs(M[Pivot][k])) Pivot = i;
    if (!(M[Pivot][k] != 0)) return false;
    std::swap(M[k], M[Pivot]);
    for (int i = k + 1; i < 3; i++) {
      const double f = M[i][k] / M[k][k];
      for (int j = k; j < 4; j++) M[i][j] -= f * M[k][j];
    }
  }
  for (int k = 2; k >= 0; k--) {
    double s = M[k][3];
    for (int j = k + 1; j < 3; j++) s -= M[k][j] * (*x)[j];
    (*x)[k] = s / M[k][k];
    if (!std::isfinite((*x)[k])) return false;
  }
  return true;
}

// No coordinate of the step moves its parameter by more than a few units
// in the last place (of 1, for parameters near 0).
bool Negligible(const std::array<double, 3> &Step, const T_Shape &S) {
  const double Eps = 4 * std::numeric_limits<double>::epsilon();
  return std::fabs(Step[0]) <= Eps * (1 + std::fabs(S.A)) &&
         std::fabs(Step[1]) <= Eps * (1 + std::fabs(S.D)) &&
         std::fabs(Step[2]) <= Eps * (1 + std::fabs(S.Theta));
}

// The fall in cost the linearised distances promise for a step,
// 2 Step . (-J^T d) - Step . J^T J Step; where it is below the rounding of
// the cost itself no step can be told from none.
double Predicted(const T_Normal &N, const std::array<double, 3> &Step) {
  double Sum = 0.0;
  for (int i = 0; i < 3; i++) {
    double Row = 0.0;
    for (int j = 0; j < 3; j++) Row += N.M[i][j] * Step[j];
    Sum += Step[i] * (2 * N.M[i][3] - Row);
  }
  return Sum;
}

// One Levenberg-Marquardt step: the damping grows until the cost falls,
// and shrinks after. False at the minimum, to the precision of the sums:
// when no damping lowers the cost, or the step or the fall it promises is
// negligible already (more damping only shortens it). Each trial is one
// pass that gives its cost and, when it is taken, the equations at it
// (*Next_N).
bool Improve(const T_Normal &N, const T_Shape &S, const T_Local &L,
             double *Lambda, T_Shape *Next, T_Normal *Next_N,
             std::array<double, 3> *Step) {
  while (*Lambda < 1e16) {
    auto M = N.M;
    for (int i = 0; i < 3; i++) M[i][i] *= 1 + *Lambda;
    if (Solve(M, Step)) {
      if (Negligible(*Step, S) || Predicted(N, *Step) <= 1e-15 * N.Cost)
        return false;
      const T_Shape Trial{S.A + (*Step)[0], S.D + (*Step)[1],
                          S.Theta + (*Step)[2]};
      *Next_N = Normal_Equations(Trial, L);
      if (Next_N->Cost < N.Cost) {
        *Next = Trial;
        *Lambda = std::max(*Lambda / 10, 1e-12);
        return true;
      }
    }
    *Lambda *= 10;
  }
  return false;
}

T_Shape Refine(T_Shape S, const T_Local &L, T_Normal *N) {
  *N = Normal_Equations(S, L);
  double Lambda = 1e-3;
  for (int Iteration = 0; Iteration < 200; Iteration++) {
    T_Shape Next;
    T_Normal Next_N;
    std::array<double, 3> Step{};
    if (!Improve(*N, S, L, &Lambda, &Next, &Next_N, &Step)) break;
    S = Next;
    *N = Next_N;
    if (Negligible(Step, S)) break;
  }
  return S;
}

// Half the larger side of the points' bounding box: the length of the
// frame the free fit works in, which the given radius has no say in.
double Half_Side(const T_Box &B) {
  return std::max(B.High.X / 2 - B.Low.X / 2, B.High.Y / 2 - B.Low.Y / 2);
}

bool Localise(const std::vector<T_Point> &Points, int32_t Threads,
              T_Local *L) {
  L->Points = &Points;
  L->Threads = Passes_Threads(Threads, Points.size());
  const T_Box Box = Frame_Box(Points, Threads);
  L->Frame = Frame_Of(Box, Half_Side(Box));
  const std::size_t Count = Points.size();
  const T_Point Sum = Passes_Sum<T_Point>(
      Count, L->Threads,
      [&](std::size_t Begin, std::size_t End) {
        T_Point Part{0.0, 0.0};
        for (std::size_t i = Begin; i < End; i++) {
          const T_Point p = Frame_In(L->Frame, Points[i]);
          Part = {Part.X + p.X, Part.Y + p.Y};
        }
        return Part;
      },
      [](T_Point *Total, T_Point Part) {
        *Total = {Total->X + Part.X, Total->Y + Part.Y};
      });
  const auto n = static_cast<double>(Count);
  const T_Point Mean{Sum.X / n, Sum.Y / n};
  struct T_Far {
    double Square = -1.0;
    T_Point At{0.0, 0.0};
  };
  const T_Far Far = Passes_Sum<T_Far>(
      Count, L->Threads,
      [&](std::size_t Begin, std::size_t End) {
        T_Far Part;
        for (std::size_t i = Begin; i < End; i++) {
          const T_Point p = Frame_In(L->Frame, Points[i]);
          const double Square = (p.X - Mean.X) * (p.X - Mean.X) +
                                (p.Y - Mean.Y) * (p.Y - Mean.Y);
          if (Square > Part.Square) Part = {Square, p};
        }
        return Part;
      },
      [](T_Far *Total, const T_Far &Part) {
        if (Part.Square > Total->Square) *Total = Part;
      });
  L->Origin = Far.At;
  const double Farthest = Far.Square;
  L->Mean = {Mean.X - L->Origin.X, Mean.Y - L->Origin.Y};
  return std::isfinite(Farthest);
}

// Sums over the points less their mean.
struct T_Moments {
  double Sxx = 0, Sxy = 0, Syy = 0, Sxz = 0, Syz = 0, Sz = 0;
};

T_Moments Moments_Of(const T_Local &L, std::size_t Begin, std::size_t End) {
  T_Moments S;
  for (std::size_t i = Begin; i < End; i++) {
    const T_Point q = From_Origin(L, (*L.Points)[i]);
    const T_Point p{q.X - L.Mean.X, q.Y - L.Mean.Y};
    const double z = p.X * p.X + p.Y * p.Y;
    S.Sxx += p.X * p.X;
    S.Sxy += p.X * p.Y;
    S.Syy += p.Y * p.Y;
    S.Sxz += p.X * z;
    S.Syz += p.Y * z;
    S.Sz += z;
  }
  return S;
}

T_Moments Moments(const T_Local &L) {
  return Passes_Sum<T_Moments>(
      L.Points->size(), L.Threads,
      [&](std::size_t Begin, std::size_t End) {
        return Moments_Of(L, Begin, End);
      },
      [](T_Moments *S, const T_Moments &T) {
        S->Sxx += T.Sxx;
        S->Sxy += T.Sxy;
        S->Syy += T.Syy;
        S->Sxz += T.Sxz;
        S->Syz += T.Syz;
        S->Sz += T.Sz;
      });
}

// The shape of the circle about Centre with Radius.
T_Shape Shape_Of(T_Point Centre, double Radius) {
  const double B = -Centre.X / Radius;
  const double C = -Centre.Y / Radius;
  const double Far = std::hypot(Centre.X, Centre.Y);
  return {1 / (2 * Radius), (Far - Radius) * (Far + Radius) / (2 * Radius),
          std::atan2(C, B)};
}

// The start: the algebraic (Kasa) circle x^2 + y^2 + a x + b y + c = 0 in
// least squares about the mean, where the sums of x and y vanish, so that
// c separates and Cramer's rule gives a and b. False when it has no circle.
bool Algebraic_Start(const T_Local &L, const T_Moments &S, T_Shape *Start) {
  const double Det = S.Sxx * S.Syy - S.Sxy * S.Sxy;
  const double a = (-S.Sxz * S.Syy + S.Syz * S.Sxy) / Det;
  const double b = (-S.Syz * S.Sxx + S.Sxz * S.Sxy) / Det;
  const double c = -S.Sz / static_cast<double>(L.Points->size());
  const double r = std::sqrt(a * a / 4 + b * b / 4 - c);
  if (!(Det > 0) || !(r > 0) || !std::isfinite(r)) return false;
  *Start = Shape_Of({L.Mean.X - a / 2, L.Mean.Y - b / 2}, r);
  return std::isfinite(Start->D);
}

// The other start: the straight line (A = 0) through the mean along the
// points' principal axis, its normal at Theta.
T_Shape Line_Start(const T_Local &L, const T_Moments &S) {
  const double Normal =
      std::atan2(2 * S.Sxy, S.Sxx - S.Syy) / 2 + 1.5707963267948966;
  return {0.0, -(L.Mean.X * std::cos(Normal) + L.Mean.Y * std::sin(Normal)),
          Normal};
}

// The standard uncertainty of 1 / (2 |A|): the residual variance with
// N - 3 degrees of freedom, sum w d^2 / (N - 3), times the element of
// (J^T W J)^-1 for A.
bool Radius_Uncertainty(const T_Normal &N, const T_Shape &S, double n,
                        double *U) {
  if (!(n > 3)) return false;
  auto M = N.M;
  for (auto &Row : M) Row[3] = 0.0;
  M[0][3] = 1.0;
  std::array<double, 3> Column{};
  if (!Solve(M, &Column) || !(Column[0] >= 0)) return false;
  const double Variance = N.Cost / (n - 3);
  *U = std::sqrt(Variance * Column[0]) / (2 * S.A * S.A);
  return std::isfinite(*U);
}

// A curvature the points cannot tell from 0: over the frame's span of
// about 2, a sagitta below 10^-12 of it, where the rounding of collinear
// points alone bends a line into a circle.
bool Straight(const T_Shape &S) { return !(std::fabs(S.A) > 1e-12); }

// The finish: Newton's method on the weighted sum of squared deviations
// (|p - c| - r)^2 over the centre and radius themselves, about the points'
// mean. The steps above stop where the sum's own rounding hides their
// fall, and on a short arc the sum is so flat along the arc that this
// leaves the centre some 10^-10 of the radius from the optimum; the
// gradient still resolves it, and Newton's steps on it go there in one
// or two, to a few units in the last place.
struct T_Circle {
  double X = 0.0, Y = 0.0, R = 0.0;  // from the mean, in the frame
};

// The sums at a circle: the upper triangle of the Hessian's half of the
// weighted sum of squares (Cost) and the gradient's half, less (M[i][3]),
// for Solve; the Gauss-Newton matrix J^T W J's centre block (Nxx, Nxy,
// Nyy; its other elements are the Hessian's), and, as the shape's passes
// give them, the sum of the squares themselves (Plain) and the largest
// distance; and sum w |d|, which bounds the rounding of Cost.
struct T_Newton {
  std::array<std::array<double, 4>, 3> M{};
  double Nxx = 0.0, Nxy = 0.0, Nyy = 0.0;
  double Cost = 0.0;
  double Plain = 0.0;
  double Peak = 0.0;
  double Spread = 0.0;
};

// What points add to the Newton sums, a column a point of the block, as
// the shape's passes compute them: a block at once, then added in order.
struct T_Newton_Terms {
  double Cost[Block], w[Block], e[Block], ux[Block], uy[Block], k[Block];
};

// What points add to the Newton sums at the circle C.
template <typename Weights>
struct T_Newton_Pass : T_Pass_Of<T_Newton, T_Newton_Terms, Weights> {
  const T_Circle &C;

  // The terms of Count (at most Block) points from First. One division a
  // point, not three; a point at the centre has no direction, and its 0s
  // add nothing to sums that began at +0.
  PASSES_INLINE void Terms_Of(std::size_t First, std::size_t Count,
                              T_Newton_Terms *T) const {
    for (std::size_t j = 0; j < Count; j++) {
      const T_Point q = From_Origin(this->L, (*this->L.Points)[First + j]);
      const double dx = C.X - (q.X - this->L.Mean.X);
      const double dy = C.Y - (q.Y - this->L.Mean.Y);
      const double d = std::sqrt(dx * dx + dy * dy);
      const double e = d - C.R;
      const double w = this->W[First + j];
      const bool Directed = d > 0;
      const double Inverse = 1 / (Directed ? d : 1.0);
      T->Cost[j] = w * (e * e);
      T->w[j] = Directed ? w : 0.0;
      T->e[j] = e;
      T->ux[j] = Directed ? dx * Inverse : 0.0;
      T->uy[j] = Directed ? dy * Inverse : 0.0;
      T->k[j] = Directed ? e * Inverse : 0.0;
    }
  }

  PASSES_INLINE void Add(const T_Newton_Terms &T, std::size_t Count,
                         T_Newton *N) const {
    for (std::size_t j = 0; j < Count; j++) {
      const double w = T.w[j];
      const double e = T.e[j];
      const double ux = T.ux[j];
      const double uy = T.uy[j];
      const double k = T.k[j];
      N->Cost += T.Cost[j];
      if (Weights::Given) N->Plain += e * e;
      N->Peak = std::max(N->Peak, std::fabs(e));
      N->Spread += w * std::fabs(e);
      N->Nxx += w * (ux * ux);
      N->Nxy += w * (ux * uy);
      N->Nyy += w * (uy * uy);
      N->M[0][0] += w * (ux * ux + k * (1 - ux * ux));
      N->M[0][1] += w * (ux * uy * (1 - k));
      N->M[0][2] -= w * ux;
      N->M[1][1] += w * (uy * uy + k * (1 - uy * uy));
      N->M[1][2] -= w * uy;
      N->M[2][2] += w;
      N->M[0][3] -= w * (e * ux);
      N->M[1][3] -= w * (e * uy);
      N->M[2][3] += w * e;
    }
  }
};

PASSES_CLONED T_Newton Newton_Chunk(const T_Local &L, const T_Unit_Weights &W,
                                    const T_Circle &C, std::size_t Begin,
                                    std::size_t End) {
  return Chunk_Of(T_Newton_Pass<T_Unit_Weights>{{L, W}, C}, Begin, End);
}

PASSES_CLONED T_Newton Newton_Chunk(const T_Local &L, const T_Given_Weights &W,
                                    const T_Circle &C, std::size_t Begin,
                                    std::size_t End) {
  return Chunk_Of(T_Newton_Pass<T_Given_Weights>{{L, W}, C}, Begin, End);
}

T_Newton Newton_Equations(const T_Local &L, const T_Circle &C) {
  T_Newton N = Weights_Sum<T_Newton>(
      L,
      [&](const auto &W, std::size_t Begin, std::size_t End) {
        return Newton_Chunk(L, W, C, Begin, End);
      },
      [](T_Newton *Total, const T_Newton &Part) {
        for (int i = 0; i < 3; i++)
          for (int j = i; j < 4; j++) Total->M[i][j] += Part.M[i][j];
        Total->Nxx += Part.Nxx;
        Total->Nxy += Part.Nxy;
        Total->Nyy += Part.Nyy;
        Total->Cost += Part.Cost;
        Total->Plain += Part.Plain;
        Total->Peak = std::max(Total->Peak, Part.Peak);
        Total->Spread += Part.Spread;
      });
  for (int i = 1; i < 3; i++)
    for (int j = 0; j < i; j++) N.M[i][j] = N.M[j][i];
  return N;
}

// The circle of a shape, from the mean.
T_Circle Circle_Of(const T_Shape &S, const T_Local &L) {
  const T_Form F = Form_Of(S);
  return {-F.B / (2 * S.A) - L.Mean.X, -F.C / (2 * S.A) - L.Mean.Y,
          1 / (2 * std::fabs(S.A))};
}

// The rounding of the sum of squares at a circle of Size: each distance
// |p - c| - r is rounded by a few units in the last place of the circle's
// size, which moves its square by twice that times the distance; and
// 2^-36 of the sum for the sum's own rounding, as the centre's finish
// allows.
double Cost_Rounding(const T_Newton &N, double Size) {
  const double Eps = std::numeric_limits<double>::epsilon();
  return 2 * (8 * Eps * Size) * N.Spread + 0x1p-36 * N.Cost;
}

// Newton's steps from the circle the shape's steps found, each taken while
// the sum stays within its rounding of where they began (on a short arc
// that rounding hides the fall of the very steps the gradient still
// resolves), until a step is a few units in the last place or no longer
// halves (rounding sets it), so that all of them move the circle by at
// most twice the first. A first step longer than 2^-20 of the circle says
// the start is no optimum's neighbour, and a radius of more than 2^10
// frame units (an arc of less than about a tenth of a degree) leaves the
// deviations' rounding above the slope's, where the shape's distances
// resolve more: the shape's own circle stays there. *At: the sums at the circle returned, when it is not Start.
T_Circle Newton_Finish(const T_Local &L, const T_Circle &Start, T_Newton *At) {
  if (!(Start.R <= 0x1p10)) return Start;
  const double Eps = std::numeric_limits<double>::epsilon();
  T_Circle C = Start;
  T_Newton &Now = *At;
  Now = Newton_Equations(L, C);
  double Previous = 0x1p-20 * std::max({std::fabs(C.X), std::fabs(C.Y), C.R});
  const double Most = Now.Cost + Cost_Rounding(Now, 0x1p20 * Previous);
  for (int Iteration = 0; Iteration < 16; Iteration++) {
    std::array<double, 3> s{};
    if (!Solve(Now.M, &s)) break;
    const double Size = std::max({std::fabs(C.X), std::fabs(C.Y), C.R});
    const double Step =
        std::max({std::fabs(s[0]), std::fabs(s[1]), std::fabs(s[2])});
    if (Step > Previous) break;
    const T_Circle Trial{C.X + s[0], C.Y + s[1], C.R + s[2]};
    const T_Newton Next = Newton_Equations(L, Trial);
    if (!(Next.Cost <= Most) || !(Trial.R > 0)) break;
    C = Trial;
    Now = Next;
    if (Step <= 4 * Eps * Size) break;
    Previous = Step / 2;
  }
  return C;
}

// The radius's standard uncertainty, as Radius_Uncertainty's, from the
// sums at a circle: the element of (J^T W J)^-1 for r.
bool Finished_Uncertainty(const T_Newton &N, double n, double *U) {
  if (!(n > 3)) return false;
  std::array<std::array<double, 4>, 3> M = N.M;
  M[0][0] = N.Nxx;
  M[0][1] = M[1][0] = N.Nxy;
  M[1][1] = N.Nyy;
  for (auto &Row : M) Row[3] = 0.0;
  M[2][3] = 1.0;
  std::array<double, 3> Column{};
  if (!Solve(M, &Column) || !(Column[2] >= 0)) return false;
  *U = std::sqrt(N.Cost / (n - 3) * Column[2]);
  return std::isfinite(*U);
}

}  // namespace

T_Free_Fit Free_Fit(const std::vector<T_Point> &Points, int32_t Threads,
                    const double *Weights) {
  T_Free_Fit Fit;
  T_Local L;
  if (Point_Distinct(Points, 3) < 3 || !Localise(Points, Threads, &L))
    return Fit;
  L.Weights = Weights;
  const auto n = static_cast<double>(Points.size());
  const T_Moments Sums = Moments(L);
  T_Shape Start;
  T_Normal N;
  T_Shape S = Refine(
      Algebraic_Start(L, Sums, &Start) ? Start : Line_Start(L, Sums), L, &N);
  if (Straight(S) || !std::isfinite(N.Cost))
    S = Refine(Line_Start(L, Sums), L, &N);
  if (Straight(S) || !std::isfinite(N.Cost)) return Fit;
  const T_Circle Found = Circle_Of(S, L);
  T_Newton At;
  const T_Circle C = Newton_Finish(L, Found, &At);
  const bool Moved = C.X != Found.X || C.Y != Found.Y || C.R != Found.R;
  Fit.Centre = Frame_Out(L.Frame, T_Point{L.Origin.X + (C.X + L.Mean.X),
                                          L.Origin.Y + (C.Y + L.Mean.Y)});
  Fit.Radius = Frame_Length_Out(L.Frame, C.R);
  if (!std::isfinite(Fit.Centre.X) || !std::isfinite(Fit.Centre.Y) ||
      !std::isfinite(Fit.Radius))
    return Fit;
  // The statistics at the circle given.
  Fit.Rms =
      Frame_Length_Out(L.Frame, std::sqrt((Moved ? At.Plain : N.Plain) / n));
  Fit.Peak = Frame_Length_Out(L.Frame, Moved ? At.Peak : N.Peak);
  double U = 0.0;
  Fit.Has_Uncertainty =
      Moved ? Finished_Uncertainty(At, n, &U) : Radius_Uncertainty(N, S, n, &U);
  if (Fit.Has_Uncertainty) Fit.U_Radius = Frame_Length_Out(L.Frame, U);
  Fit.Fitted = true;
  return Fit;
}
