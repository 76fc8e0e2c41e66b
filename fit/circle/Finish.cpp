#include "fit/circle/Finish.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/circle/Passes.h"
#include "fit/circle/Weights.h"

namespace {

constexpr double Epsilon = std::numeric_limits<double>::epsilon();  // 2^-52

// What one pass over the points gathers at a centre c: the sum of squared
// deviations f = |p - c| - r, its gradient's half g = sum f u (u the unit
// vector from p to c) and two symmetric matrices, [xx xy yy]: the
// Gauss-Newton one sum u u^T, and the Hessian's half, which adds
// f (I - u u^T) / |p - c|. With weights each term is w times as large, and
// Plain keeps the sum of the squares themselves.
struct T_Pass {
  double Cost = 0.0;
  double Plain = 0.0;
  double Gx = 0.0, Gy = 0.0;
  double Nxx = 0.0, Nxy = 0.0, Nyy = 0.0;
  double Hxx = 0.0, Hxy = 0.0, Hyy = 0.0;
};

// Points a block: what a point adds to each sum is computed for a block at
// once, where the compiler may take several points a vector instruction
// (the square roots and divisions, most of a pass's time), and then added
// to the sums one point after another, in order, as a point at a time
// adds them: the same bits.
constexpr std::size_t Block = 8;

// What points add to the sums, a column a point of the block.
struct T_Terms {
  double Cost[Block], Plain[Block], Gx[Block], Gy[Block], Nxx[Block],
      Nxy[Block], Nyy[Block], Hxx[Block], Hxy[Block], Hyy[Block];
};

// The terms of Count (at most Block) points from First. The frame's
// coordinates are at most about 10^38 (single precision's range, which the
// frame's floats were checked against), so the squares cannot overflow,
// and sqrt is as good as hypot here and faster. A weight of 1 multiplies
// each term by 1, which changes no digit. A point at the centre has no
// direction and adds 0 to all but the cost: adding +0 leaves a sum that
// began at +0 as it was.
template <typename Weights>
PASSES_INLINE void Terms_Of(const std::vector<T_Point> &Points,
                            const Weights &W, std::size_t First,
                            std::size_t Count, const T_Frame &Frame,
                            double Radius, T_Point C, T_Terms *T) {
  for (std::size_t j = 0; j < Count; j++) {
    const T_Point p = Frame_In(Frame, Points[First + j]);
    const double dx = C.X - p.X;
    const double dy = C.Y - p.Y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double f = d - Radius;
    const double w = W[First + j];
    const bool Directed = d > 0;
    const double Inverse = 1 / (Directed ? d : 1.0);  // one division, not three
    const double ux = dx * Inverse;
    const double uy = dy * Inverse;
    const double k = f * Inverse;
    T->Cost[j] = w * (f * f);
    T->Plain[j] = f * f;
    T->Gx[j] = Directed ? w * (f * ux) : 0.0;
    T->Gy[j] = Directed ? w * (f * uy) : 0.0;
    T->Nxx[j] = Directed ? w * (ux * ux) : 0.0;
    T->Nxy[j] = Directed ? w * (ux * uy) : 0.0;
    T->Nyy[j] = Directed ? w * (uy * uy) : 0.0;
    T->Hxx[j] = Directed ? w * (ux * ux + k * (1 - ux * ux)) : 0.0;
    T->Hxy[j] = Directed ? w * (ux * uy - k * ux * uy) : 0.0;
    T->Hyy[j] = Directed ? w * (uy * uy + k * (1 - uy * uy)) : 0.0;
  }
}

template <typename Weights>
PASSES_INLINE void Add_Terms(const T_Terms &T, std::size_t Count, T_Pass *S) {
  for (std::size_t j = 0; j < Count; j++) {
    S->Cost += T.Cost[j];
    if (Weights::Given) S->Plain += T.Plain[j];
    S->Gx += T.Gx[j];
    S->Gy += T.Gy[j];
    S->Nxx += T.Nxx[j];
    S->Nxy += T.Nxy[j];
    S->Nyy += T.Nyy[j];
    S->Hxx += T.Hxx[j];
    S->Hxy += T.Hxy[j];
    S->Hyy += T.Hyy[j];
  }
}

template <typename Weights>
PASSES_INLINE T_Pass Chunk_Of(const std::vector<T_Point> &Points,
                              const Weights &W, std::size_t Begin,
                              std::size_t End, const T_Frame &Frame,
                              double Radius, T_Point C) {
  T_Pass S;
  T_Terms T;
  std::size_t i = Begin;
  for (; End - i >= Block; i += Block) {
    Terms_Of(Points, W, i, Block, Frame, Radius, C, &T);
    Add_Terms<Weights>(T, Block, &S);
  }
  Terms_Of(Points, W, i, End - i, Frame, Radius, C, &T);
  Add_Terms<Weights>(T, End - i, &S);
  if (!Weights::Given) S.Plain = S.Cost;
  return S;
}

// One function a kind of weights, not a template: clang compiles no
// template for two processors.
PASSES_CLONED T_Pass Chunk(const std::vector<T_Point> &Points,
                           const T_Unit_Weights &W, std::size_t Begin,
                           std::size_t End, const T_Frame &Frame,
                           double Radius, T_Point C) {
  return Chunk_Of(Points, W, Begin, End, Frame, Radius, C);
}

PASSES_CLONED T_Pass Chunk(const std::vector<T_Point> &Points,
                           const T_Given_Weights &W, std::size_t Begin,
                           std::size_t End, const T_Frame &Frame,
                           double Radius, T_Point C) {
  return Chunk_Of(Points, W, Begin, End, Frame, Radius, C);
}

void Add(T_Pass *S, const T_Pass &T) {
  S->Cost += T.Cost;
  S->Plain += T.Plain;
  S->Gx += T.Gx;
  S->Gy += T.Gy;
  S->Nxx += T.Nxx;
  S->Nxy += T.Nxy;
  S->Nyy += T.Nyy;
  S->Hxx += T.Hxx;
  S->Hxy += T.Hxy;
  S->Hyy += T.Hyy;
}

// What the work shares: the points, where they go, and on how many threads.
struct T_Work {
  const std::vector<T_Point> *Points;
  const double *Weights;  // NULL: none
  const T_Frame *Frame;
  double Radius;
  int32_t Threads;
};

T_Pass Pass(const T_Work &W, T_Point C) {
  return Passes_Sum<T_Pass>(
      W.Points->size(), W.Threads,
      [&](std::size_t Begin, std::size_t End) {
        return Weights_Apply(W.Weights, [&](const auto &Of) {
          return Chunk(*W.Points, Of, Begin, End, *W.Frame, W.Radius, C);
        });
      },
      Add);
}

// The solution of [a b; b c] s = -(gx, gy) when the matrix is positive
// definite; false otherwise.
bool Solve(double a, double b, double c, double gx, double gy, T_Point *s) {
  const double Det = a * c - b * b;
  if (!(a > 0) || !(c > 0) || !(Det > Epsilon * a * c)) return false;
  *s = {-(c * gx - b * gy) / Det, -(a * gy - b * gx) / Det};
  return std::isfinite(s->X) && std::isfinite(s->Y);
}

// Newton's step where the Hessian is positive definite, as it is near a
// strict optimum, so that the finish converges quadratically however large
// the deviations; Gauss-Newton's where it is not (a start far off).
enum class Kind { None, Newton, Gauss_Newton };

Kind Step_At(const T_Pass &S, T_Point *s) {
  if (Solve(S.Hxx, S.Hxy, S.Hyy, S.Gx, S.Gy, s)) return Kind::Newton;
  if (Solve(S.Nxx, S.Nxy, S.Nyy, S.Gx, S.Gy, s)) return Kind::Gauss_Newton;
  return Kind::None;
}

// Whether a trial of Newton's that did not lower the sum is still nearer
// the optimum. About a centre that fits badly (the other of two, whose
// deviations are of the order of the radius) the sum's own rounding,
// 2^-52 of it, hides the fall of steps of up to about 2^-26 of the frame
// (10^-8 of it), while the gradient's sums still resolve them: where the
// sum moved by no more than its rounding, a smaller gradient says the step
// is taken. 2^-36 of the sum is far above the rounding of its chunked
// sums (about 2^-44 at 10^7 points) and far below the fall of any step
// longer than about 10^-5 of the deviations' spread. Near a strict optimum
// Newton's steps shrink the gradient quadratically, so rounding does not
// keep this going: a step that no longer shrinks ends the finish as
// before.
bool Slope_Falls(const T_Pass &Now, const T_Pass &Next) {
  const double Rounding = 0x1p-36 * std::fabs(Now.Cost);
  return std::fabs(Next.Cost - Now.Cost) <= Rounding &&
         Next.Gx * Next.Gx + Next.Gy * Next.Gy <
             Now.Gx * Now.Gx + Now.Gy * Now.Gy;
}

double Length(T_Point s) { return std::hypot(s.X, s.Y); }

}  // namespace

T_Finish Finish_Steps(const std::vector<T_Point> &Points,
                      const double *Weights, const T_Frame &Frame,
                      double Radius, T_Point Start, int32_t Threads) {
  const T_Work W{&Points, Weights, &Frame, Radius,
                 Passes_Threads(Threads, Points.size())};
  T_Finish F;
  std::vector<T_Point> &Steps = F.Steps;
  Steps.reserve(4);  // the steps it takes from a start the stages left
  T_Point C = Start;
  T_Pass Now = Pass(W, C);
  double Previous = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < Finish_Most_Steps; i++) {
    T_Point s{0.0, 0.0};
    const Kind By = Step_At(Now, &s);
    if (By == Kind::None) break;
    const double Size = std::max({std::fabs(C.X), std::fabs(C.Y), Radius});
    // A step longer than the single-precision stages leave is a start far
    // off: halved until the sum falls. Shorter ones are taken or not.
    T_Point Trial{C.X + s.X, C.Y + s.Y};
    T_Pass Next = Pass(W, Trial);
    for (int k = 0; k < 30 && Next.Cost > Now.Cost && Length(s) > 1e-6 * Size;
         k++) {
      s = {s.X / 2, s.Y / 2};
      Trial = {C.X + s.X, C.Y + s.Y};
      Next = Pass(W, Trial);
    }
    // A rise of the sum, however small, says the rounding of the
    // deviations decides the step now, not their slope; a step too short
    // to move the centre is no step.
    if (!(Next.Cost <= Now.Cost) &&
        !(By == Kind::Newton && Slope_Falls(Now, Next)))
      break;
    if (Trial.X == C.X && Trial.Y == C.Y) break;
    C = Trial;
    Now = Next;
    Steps.push_back(C);
    const double Step = Length(s);
    // At the level of double rounding: a step of a few units in the last
    // place, or one that no longer shrinks (Newton's steps shrink
    // quadratically until rounding sets them) once below 2^-26 of the
    // frame's size, where single precision's errors are long gone.
    if (Step <= 4 * Epsilon * Size) break;
    if (Step > Previous / 2 && Step < 0x1p-26 * Size) break;
    Previous = Step;
  }
  F.Cost = Now.Cost;
  F.Plain_Cost = Now.Plain;
  return F;
}
