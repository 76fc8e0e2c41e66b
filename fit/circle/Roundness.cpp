#include "fit/circle/Roundness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <utility>

#include "fit/Cancel.h"
#include "fit/circle/Free.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Rounds of the active-set method before it gives up; each adds at least
// one point to the working set, and a few are enough in practice.
constexpr int Max_Rounds = 60;  // as the message Unsettled says

// Distances that differ by less than this, in units of the points' extent,
// are one distance: the rounding of a distance and of a centre computed
// from a few points. Without it tied points would join the working set
// one rounding error after another.
constexpr double Relative_Tolerance = 1e-13;

// The points less an origin in the middle of their bounding box: survey
// coordinates with six or seven digits before the point keep every digit
// of their differences, which are all any of the circles depends on.
struct T_Local {
  std::vector<T_Point> P;
  T_Point Origin{0.0, 0.0};
  double Span = 0.0;  // the largest coordinate from the origin
};

T_Local Localise(const std::vector<T_Point> &Points) {
  T_Local L;
  const auto [Left, Right] =
      std::minmax_element(Points.begin(), Points.end(),
                          [](T_Point A, T_Point B) { return A.X < B.X; });
  const auto [Low, High] =
      std::minmax_element(Points.begin(), Points.end(),
                          [](T_Point A, T_Point B) { return A.Y < B.Y; });
  L.Origin = {Left->X / 2 + Right->X / 2, Low->Y / 2 + High->Y / 2};
  L.P.reserve(Points.size());
  for (T_Point P : Points) {
    L.P.push_back({P.X - L.Origin.X, P.Y - L.Origin.Y});
    L.Span =
        std::max({L.Span, std::fabs(L.P.back().X), std::fabs(L.P.back().Y)});
  }
  return L;
}

double Distance(T_Point P, T_Point C) {
  const double X = P.X - C.X;
  const double Y = P.Y - C.Y;
  return std::sqrt(X * X + Y * Y);
}

T_Point Midpoint(T_Point A, T_Point B) {
  return {A.X / 2 + B.X / 2, A.Y / 2 + B.Y / 2};
}

// The smallest and largest distance of the points from a centre.
struct T_Range {
  double Low = Infinity;
  double High = -Infinity;
};

T_Range Range_Of(const std::vector<T_Point> &Points, T_Point C) {
  T_Range R;
  for (T_Point P : Points) {
    const double D = Distance(P, C);
    R.Low = std::min(R.Low, D);
    R.High = std::max(R.High, D);
  }
  return R;
}

// ---- Bases and their centres ----

// An equation |A - C| + Sigma |B - C| = Kappa that a basis puts on its
// centre; two of them fix it.
struct T_Equation {
  T_Point A{0.0, 0.0};
  T_Point B{0.0, 0.0};
  double Sigma = -1.0;
  double Kappa = 0.0;
};

// Count 0: the centre is exact already (a midpoint, a point on a line).
struct T_Basis {
  int Count = 0;
  T_Equation E[2];
};

T_Basis Equidistant(T_Point A, T_Point B, T_Point C, T_Point D) {
  T_Basis Basis;
  Basis.Count = 2;
  Basis.E[0] = {A, B, -1.0, 0.0};
  Basis.E[1] = {C, D, -1.0, 0.0};
  return Basis;
}

// The centre of the circle through A, B and C, from A so that the
// differences are small; false when they are collinear.
bool Circumcentre(T_Point A, T_Point B, T_Point C, T_Point *Centre) {
  const double Bx = B.X - A.X;
  const double By = B.Y - A.Y;
  const double Cx = C.X - A.X;
  const double Cy = C.Y - A.Y;
  const double D = 2 * (Bx * Cy - By * Cx);
  const double B2 = Bx * Bx + By * By;
  const double C2 = Cx * Cx + Cy * Cy;
  *Centre = {A.X + (Cy * B2 - By * C2) / D, A.Y + (Bx * C2 - Cx * B2) / D};
  return D != 0 && std::isfinite(Centre->X) && std::isfinite(Centre->Y);
}

// Where the perpendicular bisectors of A B and of C D cross: the centre of
// two concentric circles, one through A and B, the other through C and D.
bool Bisectors_Cross(T_Point A, T_Point B, T_Point C, T_Point D,
                     T_Point *Centre) {
  const double Ux = B.X - A.X;
  const double Uy = B.Y - A.Y;
  const double Vx = D.X - C.X;
  const double Vy = D.Y - C.Y;
  const T_Point M = Midpoint(A, B);
  const T_Point N = Midpoint(C, D);
  // (C - M) . U = 0 and (C - N) . V = 0, from M.
  const double Du = 0.0;
  const double Dv = (N.X - M.X) * Vx + (N.Y - M.Y) * Vy;
  const double Det = Ux * Vy - Uy * Vx;
  *Centre = {M.X + (Du * Vy - Dv * Uy) / Det, M.Y + (Ux * Dv - Vx * Du) / Det};
  return Det != 0 && std::isfinite(Centre->X) && std::isfinite(Centre->Y);
}

// Residuals of the basis's equations at C, and their largest.
double Residual(const T_Equation &E, T_Point C) {
  return Distance(E.A, C) + E.Sigma * Distance(E.B, C) - E.Kappa;
}

double Residual_Size(const T_Basis &B, T_Point C) {
  return std::max(std::fabs(Residual(B.E[0], C)),
                  std::fabs(Residual(B.E[1], C)));
}

// Newton's steps on the basis's two equations of distances, kept while
// they shrink the residuals: the closed forms lose digits on thin
// triangles and nearly parallel bisectors, the distances themselves do
// not.
T_Point Polish(const T_Basis &B, T_Point C) {
  if (B.Count != 2) return C;
  double Size = Residual_Size(B, C);
  for (int Step = 0; Step < 4 && Size > 0; Step++) {
    double J[2][2];
    double R[2];
    for (int k = 0; k < 2; k++) {
      const T_Equation &E = B.E[k];
      const double Da = Distance(E.A, C);
      const double Db = Distance(E.B, C);
      if (!(Da > 0) || !(Db > 0)) return C;
      J[k][0] = (C.X - E.A.X) / Da + E.Sigma * (C.X - E.B.X) / Db;
      J[k][1] = (C.Y - E.A.Y) / Da + E.Sigma * (C.Y - E.B.Y) / Db;
      R[k] = Da + E.Sigma * Db - E.Kappa;
    }
    const double Det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    const T_Point Next{C.X + (-R[0] * J[1][1] + R[1] * J[0][1]) / Det,
                       C.Y + (-R[1] * J[0][0] + R[0] * J[1][0]) / Det};
    const double Next_Size = Residual_Size(B, Next);
    if (!(Next_Size < Size)) break;
    C = Next;
    Size = Next_Size;
  }
  return C;
}

// ---- The three problems over bases ----

// What is minimised, as a function of the smallest and largest distance
// from the centre: the zone's width, minus the inscribed radius, and the
// largest deviation from the nominal radius.
enum class Kind { Zone, Inscribed, Minimax };

struct T_Problem {
  Kind K = Kind::Zone;
  double Radius = 0.0;                         // the nominal one, for Minimax
  const std::vector<T_Point> *Hull = nullptr;  // Inscribed: holds the centre
  double Tolerance = 0.0;                      // see Relative_Tolerance
};

double Score(const T_Problem &Pr, double Low, double High) {
  switch (Pr.K) {
    case Kind::Zone:
      return High - Low;
    case Kind::Inscribed:
      return -Low;
    case Kind::Minimax:
      return std::max(High - Pr.Radius, Pr.Radius - Low);
  }
  return Infinity;
}

// The score of the working set about C, or Infinity as soon as it reaches
// Bound: most bases tried are far from the best, and a few points show it.
double Score_Below(const T_Problem &Pr, const std::vector<T_Point> &W,
                   T_Point C, double Bound) {
  double Low = Infinity;
  double High = -Infinity;
  for (T_Point P : W) {
    const double D = Distance(P, C);
    Low = std::min(Low, D);
    High = std::max(High, D);
    if (!(Score(Pr, Low, High) < Bound)) return Infinity;
  }
  return Score(Pr, Low, High);
}

double Cross(T_Point O, T_Point A, T_Point B) {
  return (A.X - O.X) * (B.Y - O.Y) - (A.Y - O.Y) * (B.X - O.X);
}

// Whether P lies strictly inside the convex polygon H (counter-clockwise):
// the wedge from H[0] that holds it, found by bisection, then its edge.
bool Inside(const std::vector<T_Point> &H, T_Point P) {
  const std::size_t N = H.size();
  if (N < 3 || !(Cross(H[0], H[1], P) > 0) || !(Cross(H[0], H[N - 1], P) < 0))
    return false;
  std::size_t Low = 1;
  std::size_t High = N - 1;
  while (High - Low > 1) {
    const std::size_t Middle = Low + (High - Low) / 2;
    if (Cross(H[0], H[Middle], P) > 0)
      Low = Middle;
    else
      High = Middle;
  }
  return Cross(H[Low], H[Low + 1], P) > 0;
}

// The convex hull, counter-clockwise, without collinear points (Andrew's
// monotone chain).
std::vector<T_Point> Hull_Of(std::vector<T_Point> P) {
  std::sort(P.begin(), P.end(), [](T_Point A, T_Point B) {
    return A.X < B.X || (A.X == B.X && A.Y < B.Y);
  });
  std::vector<T_Point> H(2 * P.size());
  std::size_t K = 0;
  for (T_Point Q : P) {
    while (K >= 2 && !(Cross(H[K - 2], H[K - 1], Q) > 0)) K--;
    H[K++] = Q;
  }
  const std::size_t Lower = K + 1;
  for (std::size_t i = P.size() - 1; i-- > 0;) {
    while (K >= Lower && !(Cross(H[K - 2], H[K - 1], P[i]) > 0)) K--;
    H[K++] = P[i];
  }
  H.resize(K > 1 ? K - 1 : K);
  return H;
}

struct T_Solution {
  bool Found = false;
  T_Point Centre{0.0, 0.0};
  double Value = Infinity;
  T_Basis Basis;
};

// A search over the bases of a working set: the best centre so far, which
// scores below the bound it started with.
struct T_Search {
  const T_Problem *Pr;
  const std::vector<T_Point> *W;
  T_Solution Best;
};

void Try(T_Search *S, T_Point C, const T_Basis &Basis) {
  if (S->Pr->Hull && !Inside(*S->Pr->Hull, C)) return;
  const double Value = Score_Below(*S->Pr, *S->W, C, S->Best.Value);
  if (!(Value < S->Best.Value)) return;
  S->Best.Found = true;
  S->Best.Centre = C;
  S->Best.Value = Value;
  S->Best.Basis = Basis;
}

// Two on each of two concentric circles, in each of the three pairings.
void Quadruple(T_Search *S, T_Point A, T_Point B, T_Point C, T_Point D) {
  const T_Point Q[3][4] = {{A, B, C, D}, {A, C, B, D}, {A, D, B, C}};
  for (const auto &q : Q) {
    T_Point Centre;
    if (Bisectors_Cross(q[0], q[1], q[2], q[3], &Centre))
      Try(S, Centre, Equidistant(q[0], q[1], q[2], q[3]));
  }
}

// A and B at one deviation from the nominal circle, C at the opposite:
// on the bisector of A B, C = M + t n, |A - C| = sqrt(q^2 + t^2) and
// |A - C| + |C' - C| = 2 R, which squared is linear in t for |A - C|,
// so a quadratic in t.
void Opposite(T_Search *S, T_Point A, T_Point B, T_Point C) {
  const double R = S->Pr->Radius;
  const double L = Distance(A, B);
  if (!(L > 0)) return;
  const T_Point M = Midpoint(A, B);
  const T_Point Normal{-(B.Y - A.Y) / L, (B.X - A.X) / L};
  const double q = L / 2;
  const double Mx = C.X - M.X;
  const double My = C.Y - M.Y;
  const double w = Normal.X * Mx + Normal.Y * My;
  const double Alpha = (4 * R * R + q * q - (Mx * Mx + My * My)) / (4 * R);
  const double Beta = w / (2 * R);
  const double A2 = 1 - Beta * Beta;
  const double A1 = -2 * Alpha * Beta;
  const double A0 = q * q - Alpha * Alpha;
  double Roots[2];
  int Count = 0;
  if (A2 == 0) {
    if (A1 != 0) Roots[Count++] = -A0 / A1;
  } else {
    const double Discriminant = A1 * A1 - 4 * A2 * A0;
    if (!(Discriminant >= 0)) return;
    const double S = -(A1 + std::copysign(std::sqrt(Discriminant), A1)) / 2;
    Roots[Count++] = S / A2;
    if (S != 0) Roots[Count++] = A0 / S;
  }
  T_Basis Basis = Equidistant(A, B, A, C);
  Basis.E[1] = {A, C, 1.0, 2 * R};
  for (int k = 0; k < Count; k++) {
    const double Along = Alpha + Beta * Roots[k];
    if (!(Along >= 0) || !(2 * R - Along >= 0)) continue;
    Try(S, {M.X + Roots[k] * Normal.X, M.Y + Roots[k] * Normal.Y}, Basis);
  }
}

// Two points deciding the minimax alone: at one deviation, opposite
// across the centre (their midpoint), or at opposite deviations on one
// side (on their line, the two |A - C| + |B - C| = 2 R beyond them).
void Pairs(T_Search *S, T_Point A, T_Point B) {
  const T_Basis None;
  Try(S, Midpoint(A, B), None);
  const double L = Distance(A, B);
  const double Beyond = S->Pr->Radius - L / 2;
  if (!(L > 0) || !(Beyond >= 0)) return;
  const double Ux = (B.X - A.X) / L;
  const double Uy = (B.Y - A.Y) / L;
  Try(S, {B.X + Ux * Beyond, B.Y + Uy * Beyond}, None);
  Try(S, {A.X - Ux * Beyond, A.Y - Uy * Beyond}, None);
}

// Three points on one circle: every problem's basis.
void Triple(T_Search *S, T_Point A, T_Point B, T_Point C) {
  T_Point Centre;
  if (Circumcentre(A, B, C, &Centre)) Try(S, Centre, Equidistant(A, B, A, C));
  if (S->Pr->K != Kind::Minimax) return;
  Opposite(S, A, B, C);
  Opposite(S, A, C, B);
  Opposite(S, B, C, A);
}

// Tries every basis of the working set and keeps the best centre below the
// bound.
T_Solution Search(const T_Problem &Pr, const std::vector<T_Point> &W,
                  double Bound) {
  T_Search S{&Pr, &W, {}};
  S.Best.Value = Bound;
  const std::size_t N = W.size();
  for (std::size_t i = 0; i < N; i++)
    for (std::size_t j = i + 1; j < N; j++) {
      if (Pr.K == Kind::Minimax) Pairs(&S, W[i], W[j]);
      for (std::size_t k = j + 1; k < N; k++) {
        Triple(&S, W[i], W[j], W[k]);
        if (Pr.K != Kind::Zone) continue;
        for (std::size_t l = k + 1; l < N; l++)
          Quadruple(&S, W[i], W[j], W[k], W[l]);
      }
    }
  return S.Best;
}

// The points of the set that make the score about C worse than the working
// set's by more than the tolerance: the worst on the far side and the worst
// on the near side.
std::vector<std::size_t> Violators(const T_Problem &Pr,
                                   const std::vector<T_Point> &P, T_Point C,
                                   T_Range R) {
  const double Now = Score(Pr, R.Low, R.High);
  // The far side first, then the near side.
  double Worst[2] = {Pr.Tolerance, Pr.Tolerance};
  std::size_t Index[2] = {P.size(), P.size()};
  for (std::size_t i = 0; i < P.size(); i++) {
    const double D = Distance(P[i], C);
    const int Side = D > R.High ? 0 : 1;
    if (!(D > R.High) && !(D < R.Low)) continue;
    const double Excess =
        (Side == 0 ? Score(Pr, R.Low, D) : Score(Pr, D, R.High)) - Now;
    if (Excess > Worst[Side]) Worst[Side] = Excess, Index[Side] = i;
  }
  std::vector<std::size_t> Out;
  for (std::size_t i : Index)
    if (i < P.size()) Out.push_back(i);
  return Out;
}

// The first working set: the nearest and the farthest point from Centre in
// each of its eight octants, so that it surrounds the centre as the whole
// set does.
std::vector<T_Point> Sector_Extremes(const std::vector<T_Point> &P,
                                     T_Point Centre) {
  std::size_t Near[8];
  std::size_t Far[8];
  double Near_D[8];
  double Far_D[8];
  for (int s = 0; s < 8; s++) {
    Near[s] = Far[s] = P.size();
    Near_D[s] = Infinity;
    Far_D[s] = -Infinity;
  }
  for (std::size_t i = 0; i < P.size(); i++) {
    const double X = P[i].X - Centre.X;
    const double Y = P[i].Y - Centre.Y;
    const int s = (X < 0 ? 4 : 0) + (Y < 0 ? 2 : 0) +
                  (std::fabs(X) < std::fabs(Y) ? 1 : 0);
    const double D = X * X + Y * Y;
    if (D < Near_D[s]) Near_D[s] = D, Near[s] = i;
    if (D > Far_D[s]) Far_D[s] = D, Far[s] = i;
  }
  std::vector<std::size_t> Chosen;
  for (int s = 0; s < 8; s++)
    for (std::size_t i : {Near[s], Far[s]})
      if (i < P.size() &&
          std::find(Chosen.begin(), Chosen.end(), i) == Chosen.end())
        Chosen.push_back(i);
  std::vector<T_Point> W;
  W.reserve(Chosen.size() + 4);
  for (std::size_t i : Chosen) W.push_back(P[i]);
  // Three points in one octant leave out the middle one. With fewer than
  // three distinct points the best centre of the working set is no basis
  // at all (two points lie on a circle of any radius through both), and
  // the search would stop at a centre that only looks best.
  for (std::size_t i = 0; i < P.size() && W.size() < 4; i++)
    if (std::none_of(W.begin(), W.end(),
                     [&](T_Point Q) { return Q.X == P[i].X && Q.Y == P[i].Y; }))
      W.push_back(P[i]);
  return W;
}

// The active-set method (see the header): false when it did not settle.
bool Solve(const T_Problem &Pr, const std::vector<T_Point> &P,
           std::vector<T_Point> W, T_Solution *S) {
  double Bound = Infinity;
  for (int Round = 0; Round < Max_Rounds; Round++) {
    // Each round looks at every point: the calling thread's fit may stop.
    if (P.size() >= Cancel_Many) Cancel_Poll_Thread();
    *S = Search(Pr, W, Bound);
    // The bound is the last centre's score on the grown set: the best
    // basis scores no more, but may miss it by a rounding error.
    if (!S->Found && Bound < Infinity) *S = Search(Pr, W, Infinity);
    if (!S->Found) return false;
    const std::vector<std::size_t> Out =
        Violators(Pr, P, S->Centre, Range_Of(W, S->Centre));
    if (Out.empty()) {
      S->Centre = Polish(S->Basis, S->Centre);
      return true;
    }
    for (std::size_t i : Out) W.push_back(P[i]);
    const T_Range R = Range_Of(W, S->Centre);
    Bound = Score(Pr, R.Low, R.High) + Pr.Tolerance;
  }
  return false;
}

// ---- The minimum circumscribed circle ----

struct T_Disc {
  T_Point Centre{0.0, 0.0};
  double Radius = 0.0;
  T_Basis Basis;
};

T_Disc Disc_Of_Two(T_Point A, T_Point B) {
  T_Disc D;
  D.Centre = Midpoint(A, B);
  D.Radius = std::max(Distance(A, D.Centre), Distance(B, D.Centre));
  return D;
}

// The smallest disc with A, B and C on its circle; for collinear points
// the one on the farthest two.
T_Disc Disc_Of_Three(T_Point A, T_Point B, T_Point C) {
  T_Disc D;
  if (Circumcentre(A, B, C, &D.Centre)) {
    D.Radius = std::max(
        {Distance(A, D.Centre), Distance(B, D.Centre), Distance(C, D.Centre)});
    D.Basis = Equidistant(A, B, A, C);
    return D;
  }
  const T_Disc Discs[3] = {Disc_Of_Two(A, B), Disc_Of_Two(A, C),
                           Disc_Of_Two(B, C)};
  return *std::max_element(
      Discs, Discs + 3,
      [](const T_Disc &X, const T_Disc &Y) { return X.Radius < Y.Radius; });
}

// The randomised incremental method: in a shuffled order (a fixed seed,
// so the same points give the same digits), each point outside the disc
// so far lies on the circle of the disc of it and the points before it.
T_Disc Smallest_Disc(std::vector<T_Point> Q, double Tolerance) {
  std::mt19937_64 Random(12181);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::shuffle(Q.begin(), Q.end(), Random);
  auto Outside = [Tolerance](const T_Disc &D, T_Point P) {
    return Distance(P, D.Centre) > D.Radius + Tolerance;
  };
  T_Disc D;
  D.Centre = Q[0];
  for (std::size_t i = 1; i < Q.size(); i++) {
    if (!Outside(D, Q[i])) continue;
    D = T_Disc{};
    D.Centre = Q[i];
    for (std::size_t j = 0; j < i; j++) {
      if (!Outside(D, Q[j])) continue;
      D = Disc_Of_Two(Q[i], Q[j]);
      for (std::size_t k = 0; k < j; k++)
        if (Outside(D, Q[k])) D = Disc_Of_Three(Q[i], Q[j], Q[k]);
    }
  }
  D.Centre = Polish(D.Basis, D.Centre);
  return D;
}

// ---- Results ----

// A circle about a local centre: its distances from all the points, about
// the centre as it is reported, rounded to the input's coordinates, so that
// the radii hold for the circle the user is given.
T_Reference_Circle Circle_About(const T_Local &L, T_Point C) {
  T_Reference_Circle Circle;
  Circle.Centre = {L.Origin.X + C.X, L.Origin.Y + C.Y};
  const T_Range R = Range_Of(
      L.P, {Circle.Centre.X - L.Origin.X, Circle.Centre.Y - L.Origin.Y});
  Circle.Available = true;
  Circle.Inner = R.Low;
  Circle.Outer = R.High;
  Circle.Ront = R.High - R.Low;
  return Circle;
}

T_Reference_Circle Not_Available(const char *Reason) {
  T_Reference_Circle Circle;
  Circle.Reason = Reason;
  return Circle;
}

const char *const Too_Few = "fewer than three distinct points";
const char *const Unsettled =
    "the search over bases did not settle in 60 rounds";

// The Count longest edges of the hull, longest first: the edges across
// the gaps in a profile.
std::vector<std::pair<T_Point, T_Point>> Edges_Longest_First(
    const std::vector<T_Point> &Hull, std::size_t Count) {
  std::vector<std::pair<T_Point, T_Point>> Edges;
  Edges.reserve(Hull.size());
  for (std::size_t i = 0; i < Hull.size(); i++)
    Edges.emplace_back(Hull[i], Hull[(i + 1) % Hull.size()]);
  const auto End = Edges.size() > Count
                       ? Edges.begin() + static_cast<std::ptrdiff_t>(Count)
                       : Edges.end();
  std::partial_sort(
      Edges.begin(), End, Edges.end(), [](const auto &A, const auto &B) {
        return Distance(A.first, A.second) > Distance(B.first, B.second);
      });
  Edges.erase(End, Edges.end());
  return Edges;
}

T_Reference_Circle Solved(const T_Local &L, std::vector<T_Point> W,
                          const T_Problem &Pr) {
  T_Solution S;
  if (!Solve(Pr, L.P, std::move(W), &S)) return Not_Available(Unsettled);
  T_Reference_Circle Circle = Circle_About(L, S.Centre);
  Circle.Radius =
      Pr.K == Kind::Zone ? Circle.Inner / 2 + Circle.Outer / 2 : Circle.Inner;
  return Circle;
}

// The largest empty circle among those centred strictly inside the hull.
// A centre on an edge of the hull is no farther than half the edge from
// its ends; while the longest edge is shorter than the circle's diameter
// no centre on the boundary can do better. The ends of the longest edges
// join the first working set so that its own boundary is as short.
T_Reference_Circle Inscribed(const T_Local &L, T_Point Start,
                             const T_Problem &Pr) {
  const auto Edges = Edges_Longest_First(*Pr.Hull, 4);
  std::vector<T_Point> W = Sector_Extremes(L.P, Start);
  for (const auto &Edge : Edges) {
    W.push_back(Edge.first);
    W.push_back(Edge.second);
  }
  T_Reference_Circle Circle = Solved(L, std::move(W), Pr);
  if (Circle.Available &&
      !(Distance(Edges[0].first, Edges[0].second) / 2 < Circle.Inner))
    return Not_Available(
        "the largest empty circle may be centred on the points' hull: "
        "they leave a gap as wide as the circle");
  return Circle;
}

}  // namespace

T_Roundness Roundness_Evaluate(const std::vector<T_Point> &Points) {
  T_Roundness R;
  if (Point_Distinct(Points, 3) < 3) {
    R.Least_Squares = R.Minimum_Zone = R.Maximum_Inscribed =
        R.Minimum_Circumscribed = Not_Available(Too_Few);
    return R;
  }
  const T_Local L = Localise(Points);
  const T_Disc Disc = Smallest_Disc(L.P, Relative_Tolerance * L.Span);
  R.Minimum_Circumscribed = Circle_About(L, Disc.Centre);
  R.Minimum_Circumscribed.Radius = R.Minimum_Circumscribed.Outer;

  const T_Free_Fit Free = Free_Fit(Points);
  if (!Free.Fitted) {
    R.Least_Squares = R.Minimum_Zone = R.Maximum_Inscribed =
        Not_Available("no least-squares circle: the points lie on a line");
    return R;
  }
  const T_Point Centre{Free.Centre.X - L.Origin.X, Free.Centre.Y - L.Origin.Y};
  R.Least_Squares = Circle_About(L, Centre);
  R.Least_Squares.Radius = Free.Radius;

  const std::vector<T_Point> Hull = Hull_Of(L.P);
  if (!Inside(Hull, Centre)) {
    R.Minimum_Zone = R.Maximum_Inscribed = Not_Available(
        "the points do not surround their centre: they leave a gap of 180 "
        "degrees or more about the least-squares centre");
    return R;
  }
  T_Problem Pr;
  Pr.Tolerance = Relative_Tolerance * L.Span;
  Pr.K = Kind::Zone;
  R.Minimum_Zone = Solved(L, Sector_Extremes(L.P, Centre), Pr);
  Pr.K = Kind::Inscribed;
  Pr.Hull = &Hull;
  R.Maximum_Inscribed = Inscribed(L, Centre, Pr);
  return R;
}

T_Minimax Roundness_Minimax(const std::vector<T_Point> &Points, double Radius) {
  T_Minimax M;
  if (Point_Distinct(Points, 3) < 3) {
    M.Reason = Too_Few;
    return M;
  }
  const T_Local L = Localise(Points);
  const T_Free_Fit Free = Free_Fit(Points);
  const T_Point Start = Free.Fitted ? T_Point{Free.Centre.X - L.Origin.X,
                                              Free.Centre.Y - L.Origin.Y}
                                    : T_Point{0.0, 0.0};
  T_Problem Pr;
  Pr.K = Kind::Minimax;
  Pr.Radius = Radius;
  Pr.Tolerance = Relative_Tolerance * std::max(L.Span, Radius);
  T_Solution S;
  if (!Solve(Pr, L.P, Sector_Extremes(L.P, Start), &S)) {
    M.Reason = Unsettled;
    return M;
  }
  M.Available = true;
  M.Centre = {L.Origin.X + S.Centre.X, L.Origin.Y + S.Centre.Y};
  const T_Range R =
      Range_Of(L.P, {M.Centre.X - L.Origin.X, M.Centre.Y - L.Origin.Y});
  M.Max_Deviation = Score(Pr, R.Low, R.High);
  return M;
}
