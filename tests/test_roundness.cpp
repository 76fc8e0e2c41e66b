// The roundness reference circles and the fixed-radius minimax centre:
// against an exhaustive search over every basis of two, three and four
// points on small sets, and against a zooming grid search on larger ones;
// exact values on symmetric sets with tied bases; the circles' defining
// properties on random sets; the cases where a circle is not available.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <arcfit/fit.h>

#include "calls.h"
#include "circles.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Free.h"
#include "fit/circle/Roundness.h"

namespace {

const double Pi = 3.14159265358979323846;

struct T_Range {
  double Low, High;
};

// In long double, and from the points as given: nothing shared with the
// code under test.
T_Range Range(const std::vector<T_Point> &P, T_Point C) {
  long double Low = std::numeric_limits<long double>::infinity();
  long double High = -Low;
  for (T_Point Q : P) {
    const long double X = static_cast<long double>(Q.X) - C.X;
    const long double Y = static_cast<long double>(Q.Y) - C.Y;
    const long double D = std::sqrt(X * X + Y * Y);
    Low = std::min(Low, D);
    High = std::max(High, D);
  }
  return {static_cast<double>(Low), static_cast<double>(High)};
}

// A profile: R plus the sum of Amplitude cos(Lobes t + Phase) terms and
// uniform noise, N points at equal angles from Start over Arc radians,
// about Centre.
struct T_Profile {
  T_Point Centre;
  double R;
  int N;
  double Arc;
  std::vector<std::pair<int, double>> Lobes;  // count, amplitude
  double Noise;
  unsigned Seed;
};

std::vector<T_Point> Profile(const T_Profile &F) {
  std::mt19937 Random(F.Seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::vector<T_Point> P;
  const bool Closed = F.Arc >= 2 * Pi;
  for (int i = 0; i < F.N; i++) {
    const double t = 0.3 + F.Arc * i / (Closed ? F.N : std::max(F.N - 1, 1));
    double r = F.R + F.Noise * U(Random);
    for (auto [Count, Amplitude] : F.Lobes)
      r += Amplitude * std::cos(Count * t + 0.7 * Count);
    P.push_back({F.Centre.X + r * std::cos(t), F.Centre.Y + r * std::sin(t)});
  }
  return P;
}

// ---- Independent references ----

// The centre equidistant from A and B and from C and D: the two bisector
// equations 2 (B - A) . X = |B|^2 - |A|^2 solved by Cramer's rule, about
// the first point so that survey coordinates keep their digits.
bool Equidistant(T_Point A, T_Point B, T_Point C, T_Point D, T_Point *X) {
  const T_Point O = A;
  auto Sub = [O](T_Point P) { return T_Point{P.X - O.X, P.Y - O.Y}; };
  A = Sub(A), B = Sub(B), C = Sub(C), D = Sub(D);
  const double a11 = 2 * (B.X - A.X);
  const double a12 = 2 * (B.Y - A.Y);
  const double a21 = 2 * (D.X - C.X);
  const double a22 = 2 * (D.Y - C.Y);
  const double b1 = B.X * B.X + B.Y * B.Y - A.X * A.X - A.Y * A.Y;
  const double b2 = D.X * D.X + D.Y * D.Y - C.X * C.X - C.Y * C.Y;
  const double Det = a11 * a22 - a12 * a21;
  if (Det == 0) return false;
  *X = {O.X + (b1 * a22 - b2 * a12) / Det, O.Y + (a11 * b2 - a21 * b1) / Det};
  return std::isfinite(X->X) && std::isfinite(X->Y);
}

double Cross(T_Point O, T_Point A, T_Point B) {
  return (A.X - O.X) * (B.Y - O.Y) - (A.Y - O.Y) * (B.X - O.X);
}

// The points' hull by gift wrapping, counter-clockwise from the lowest
// point: each next vertex the one with no point to its right.
std::vector<T_Point> Wrapped(const std::vector<T_Point> &P) {
  size_t Start = 0;
  for (size_t i = 1; i < P.size(); i++)
    if (P[i].Y < P[Start].Y || (P[i].Y == P[Start].Y && P[i].X < P[Start].X))
      Start = i;
  std::vector<T_Point> H;
  size_t At = Start;
  do {
    H.push_back(P[At]);
    size_t Next = (At + 1) % P.size();
    for (size_t i = 0; i < P.size(); i++)
      if (Cross(P[At], P[Next], P[i]) < 0) Next = i;
    At = Next;
  } while (At != Start && H.size() <= P.size());
  return H;
}

// Whether C is strictly inside the hull: left of every edge.
bool Surrounded(const std::vector<T_Point> &H, T_Point C) {
  for (size_t i = 0; i < H.size(); i++)
    if (!(Cross(H[i], H[(i + 1) % H.size()], C) > 0)) return false;
  return true;
}

struct T_Best {
  T_Point Centre{0, 0};
  double Value = INFINITY;
};

// The centres on the perpendicular bisector of A and B where A (and B) lie
// as far outside a circle of radius R as C lies inside it, or the other way
// round: |A - X| + |C - X| = 2 R. Along the bisector that sum is convex, so
// it has a lowest point (golden sections) and a root on either side of it
// (bisections).
std::vector<T_Point> Opposite(T_Point A, T_Point B, T_Point C, double R) {
  const T_Point M{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
  const double L = std::hypot(B.X - A.X, B.Y - A.Y);
  const T_Point Nn{-(B.Y - A.Y) / L, (B.X - A.X) / L};
  auto At = [&](double t) { return T_Point{M.X + t * Nn.X, M.Y + t * Nn.Y}; };
  auto g = [&](double t) {
    const T_Point X = At(t);
    return std::hypot(A.X - X.X, A.Y - X.Y) + std::hypot(C.X - X.X, C.Y - X.Y) -
           2 * R;
  };
  const double Far = 4 * (R + std::hypot(C.X - M.X, C.Y - M.Y) + L);
  double Lo = -Far;
  double Hi = Far;
  for (int i = 0; i < 200; i++) {
    const double m1 = Lo + (Hi - Lo) * 0.381966;
    const double m2 = Hi - (Hi - Lo) * 0.381966;
    if (g(m1) < g(m2))
      Hi = m2;
    else
      Lo = m1;
  }
  const double Lowest = (Lo + Hi) / 2;
  std::vector<T_Point> Roots;
  if (!(g(Lowest) <= 0)) return Roots;
  for (double End : {-Far, Far}) {
    double In = Lowest;
    double Out = End;
    for (int i = 0; i < 200; i++) {
      const double Mid = (In + Out) / 2;
      (g(Mid) <= 0 ? In : Out) = Mid;
    }
    Roots.push_back(At((In + Out) / 2));
  }
  return Roots;
}

// The best of a value over the centres considered.
struct T_Searcher {
  const std::function<double(T_Point)> &Value;
  T_Best Best;
  void Consider(T_Point C) {
    const double V = Value(C);
    if (V < Best.Value) Best = {C, V};
  }
};

// The centres of a pair: its midpoint, and with a nominal radius R > 0
// the two on its line at opposite deviations, |A - X| + |B - X| = 2 R.
void Pair_Centres(T_Point A, T_Point B, double R, T_Searcher *S) {
  S->Consider({(A.X + B.X) / 2, (A.Y + B.Y) / 2});
  const double L = std::hypot(B.X - A.X, B.Y - A.Y);
  if (!(R > 0) || !(L < 2 * R)) return;
  for (double s : {R + L / 2, L / 2 - R})
    S->Consider({A.X + s * (B.X - A.X) / L, A.Y + s * (B.Y - A.Y) / L});
}

// The circumcentre, and with R > 0 each point opposite the other two.
void Triple_Centres(T_Point A, T_Point B, T_Point C, double R, T_Searcher *S) {
  T_Point X;
  if (Equidistant(A, B, A, C, &X)) S->Consider(X);
  if (!(R > 0)) return;
  for (const auto &[a, b, c] :
       {std::make_tuple(A, B, C), std::make_tuple(A, C, B),
        std::make_tuple(B, C, A)})
    for (T_Point Y : Opposite(a, b, c, R)) S->Consider(Y);
}

// Two on each of two concentric circles, in the three pairings.
void Quadruple_Centres(T_Point A, T_Point B, T_Point C, T_Point D,
                       T_Searcher *S) {
  T_Point X;
  if (Equidistant(A, B, C, D, &X)) S->Consider(X);
  if (Equidistant(A, C, B, D, &X)) S->Consider(X);
  if (Equidistant(A, D, B, C, &X)) S->Consider(X);
}

// Every centre a basis of two, three or four points gives: midpoints,
// circumcentres and crossings of two bisectors, and with a nominal radius
// R > 0 the centres of two points at one deviation and one at the
// opposite, or two at opposite deviations on their line; the best of Value
// there.
T_Best Exhaustive(const std::vector<T_Point> &P,
                  const std::function<double(T_Point)> &Value, double R = 0) {
  T_Searcher S{Value, {}};
  const size_t n = P.size();
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 1; j < n; j++) {
      Pair_Centres(P[i], P[j], R, &S);
      for (size_t k = j + 1; k < n; k++) {
        Triple_Centres(P[i], P[j], P[k], R, &S);
        for (size_t l = k + 1; l < n; l++)
          Quadruple_Centres(P[i], P[j], P[k], P[l], &S);
      }
    }
  return S.Best;
}

// A pattern search on a grid of 11 x 11 centres about the best so far,
// which moves while it finds a better centre and halves when it does not:
// the best of Value near Start.
T_Best Grid(T_Point Start, double Half,
            const std::function<double(T_Point)> &Value) {
  T_Best Best{Start, Value(Start)};
  const double Smallest = 1e-8 * Half;  // then the exhaustive search
  for (int Level = 0; Level < 1000 && Half > Smallest; Level++) {
    const T_Point Around = Best.Centre;
    bool Moved = false;
    for (int i = -5; i <= 5; i++)
      for (int j = -5; j <= 5; j++) {
        const T_Point C{Around.X + Half * i / 5, Around.Y + Half * j / 5};
        const double V = Value(C);
        if (V < Best.Value) Best = {C, V}, Moved = true;
      }
    if (!Moved) Half /= 2;
  }
  return Best;
}

// The four problems as values to minimise.
std::function<double(T_Point)> Zone(const std::vector<T_Point> &P) {
  return [&P](T_Point C) {
    const T_Range R = Range(P, C);
    return R.High - R.Low;
  };
}
std::function<double(T_Point)> Inscribed(const std::vector<T_Point> &P) {
  return [&P, H = Wrapped(P)](T_Point C) {
    return Surrounded(H, C) ? -Range(P, C).Low : INFINITY;
  };
}
std::function<double(T_Point)> Circumscribed(const std::vector<T_Point> &P) {
  return [&P](T_Point C) { return Range(P, C).High; };
}
std::function<double(T_Point)> Minimax(const std::vector<T_Point> &P,
                                       double R) {
  return [&P, R](T_Point C) {
    const T_Range Q = Range(P, C);
    return std::max(Q.High - R, R - Q.Low);
  };
}

T_Point Mean(const std::vector<T_Point> &P) {
  T_Point M{0, 0};
  for (T_Point Q : P) M = {M.X + Q.X, M.Y + Q.Y};
  const auto n = static_cast<double>(P.size());
  return {M.X / n, M.Y / n};
}

// ---- The table ----

struct T_Case {
  const char *Name;
  std::vector<T_Point> Points;
  double R;               // the nominal radius
  bool Surrounds = true;  // the zone and the inscribed circle exist
};

std::vector<T_Case> Cases() {
  const T_Point O{0, 0};
  const T_Point Survey{6000000.25, 2000000.75};
  return {
      {"three points", {{0, 0}, {4, 0.5}, {1.5, 3.5}}, 2.4},
      {"four points", {{0, 0}, {4, 0.3}, {4.2, 3.9}, {-0.1, 3.7}}, 2.8},
      {"five points", {{10, 1}, {13, 9}, {6, 14}, {-1.5, 8}, {2, -0.5}}, 7.5},
      // The minimax of three points that share an octant about their
      // least-squares centre: a first working set of the nearest and
      // farthest in each octant left the middle one out.
      {"three points in one octant",
       {{-455139.65861269226, -104160.11694737956},
        {-455135.78276392736, -104191.9635447411},
        {-455136.95019553078, -104183.29036536005}},
       33.852981050323187,
       false},
      // Two points at the largest deviation decide the minimax alone:
      // opposite across the centre, and on one ray from it.
      {"two opposite points at one deviation",
       {{-12.6, 0}, {12.6, 0}, {0, 12.5}, {0, -12.5}, {8.84, 8.84}},
       12.5},
      {"two points on a ray at opposite deviations",
       {{0, 12.6}, {0, 12.4}, {12.5, 0}, {-12.5, 0}, {0.3, -12.5}},
       12.5},
      // The largest empty circle touches three points, near the hull's
      // boundary.
      {"a flat rhombus", {{-1, 0}, {1.05, 0}, {0, 0.2}, {0, -0.2}}, 0.6},
      {"three lobes of 2 um on 12.5",
       Profile({O, 12.5, 24, 2 * Pi, {{3, 0.002}}, 0.0002, 1}), 12.5},
      {"five lobes of 3 um on 25",
       Profile({O, 25, 30, 2 * Pi, {{5, 0.003}, {2, 0.001}}, 0.0003, 2}), 25},
      {"three lobes at survey offsets",
       Profile({Survey, 12.5, 24, 2 * Pi, {{3, 0.002}}, 0.0002, 3}), 12.5},
      {"five lobes at survey offsets",
       Profile({Survey, 25, 28, 2 * Pi, {{5, 0.003}}, 0.0003, 4}), 25},
      {"an arc of 200 degrees",
       Profile({O, 25, 20, 200 * Pi / 180, {{5, 0.003}}, 0.0005, 5}), 25},
      {"an arc of 60 degrees",
       Profile({O, 25, 20, Pi / 3, {{5, 0.003}}, 0.0005, 6}), 25, false},
      {"a flat arc at survey offsets",
       Profile({Survey, 25, 20, Pi / 8, {}, 0.0005, 7}), 25, false},
  };
}

// Within 1e-9 R, the standard's agreement.
double Agreement(const T_Case &C) { return 1e-9 * C.R; }

// Each circle against the exhaustive search on the table's small sets.
TEST(Roundness, MatchesAnExhaustiveSearchOverBases) {
  for (const T_Case &C : Cases()) {
    SCOPED_TRACE(C.Name);
    const T_Roundness R = Roundness_Evaluate(C.Points);
    const double Tol = Agreement(C);
    const T_Best Cc = Exhaustive(C.Points, Circumscribed(C.Points));
    ASSERT_TRUE(R.Minimum_Circumscribed.Available);
    EXPECT_NEAR(R.Minimum_Circumscribed.Radius, Cc.Value, Tol);
    EXPECT_NEAR(R.Minimum_Circumscribed.Centre.X, Cc.Centre.X, Tol);
    EXPECT_NEAR(R.Minimum_Circumscribed.Centre.Y, Cc.Centre.Y, Tol);
    if (!C.Surrounds) continue;
    const T_Best Z = Exhaustive(C.Points, Zone(C.Points));
    ASSERT_TRUE(R.Minimum_Zone.Available) << R.Minimum_Zone.Reason;
    EXPECT_NEAR(R.Minimum_Zone.Ront, Z.Value, Tol);
    EXPECT_NEAR(R.Minimum_Zone.Outer - R.Minimum_Zone.Inner, Z.Value, Tol);
    const T_Best I = Exhaustive(C.Points, Inscribed(C.Points));
    ASSERT_TRUE(R.Maximum_Inscribed.Available) << R.Maximum_Inscribed.Reason;
    EXPECT_NEAR(R.Maximum_Inscribed.Radius, -I.Value, Tol);
    EXPECT_NEAR(R.Maximum_Inscribed.Centre.X, I.Centre.X, Tol);
    EXPECT_NEAR(R.Maximum_Inscribed.Centre.Y, I.Centre.Y, Tol);
  }
}

// The minimax centre against the exhaustive search, with the bases of
// opposite deviations.
TEST(RoundnessMinimax, MatchesAnExhaustiveSearchOverBases) {
  for (const T_Case &C : Cases()) {
    SCOPED_TRACE(C.Name);
    const T_Minimax M = Roundness_Minimax(C.Points, C.R);
    const T_Best E = Exhaustive(C.Points, Minimax(C.Points, C.R), C.R);
    ASSERT_TRUE(M.Available) << M.Reason;
    EXPECT_NEAR(M.Max_Deviation, E.Value, Agreement(C));
    EXPECT_NEAR(M.Centre.X, E.Centre.X, Agreement(C));
    EXPECT_NEAR(M.Centre.Y, E.Centre.Y, Agreement(C));
  }
}

// The points farthest from and nearest to C, Count of each: where a
// grid's best centre leaves the basis of the optimum near it.
std::vector<T_Point> Extremes(const std::vector<T_Point> &P, T_Point C,
                              size_t Count) {
  std::vector<T_Point> Q = P;
  std::sort(Q.begin(), Q.end(), [C](T_Point A, T_Point B) {
    return std::hypot(A.X - C.X, A.Y - C.Y) < std::hypot(B.X - C.X, B.Y - C.Y);
  });
  const auto n = static_cast<std::ptrdiff_t>(Count);
  std::vector<T_Point> E(Q.begin(), Q.begin() + n);
  E.insert(E.end(), Q.end() - n, Q.end());
  return E;
}

// A pattern search over the whole set, then the exhaustive search over the
// bases of its extremes, each centre scored on the whole set.
T_Best Searched(const std::vector<T_Point> &P, T_Point Start, double Half,
                const std::function<double(T_Point)> &Value, double R = 0) {
  const T_Best G = Grid(Start, Half, Value);
  const T_Best E = Exhaustive(Extremes(P, G.Centre, 7), Value, R);
  return E.Value < G.Value ? E : G;
}

// Larger lobed profiles, every circle and the minimax against the
// searches; the code's value may be lower than theirs, never higher, but
// for the rounding of a centre at survey offsets.
TEST(Roundness, MatchesAGridSearchOnLargerProfiles) {
  const T_Point O{0, 0};
  const T_Point Survey{6000000.25, 2000000.75};
  const T_Case Larger[] = {
      {"three lobes, 1000 points",
       Profile({O, 12.5, 1000, 2 * Pi, {{3, 0.002}}, 0.0002, 11}), 12.5},
      {"five lobes, 1000 points at survey offsets",
       Profile(
           {Survey, 25, 1000, 2 * Pi, {{5, 0.003}, {3, 0.001}}, 0.0003, 12}),
       25},
      {"an arc of 90 degrees, 1000 points",
       Profile({O, 25, 1000, Pi / 2, {{5, 0.003}}, 0.0003, 13}), 25, false},
  };
  for (const T_Case &C : Larger) {
    SCOPED_TRACE(C.Name);
    const T_Roundness R = Roundness_Evaluate(C.Points);
    const T_Minimax M = Roundness_Minimax(C.Points, C.R);
    const double Tol = Agreement(C);
    const double Rounding = 1e-13 * C.R +
                            4 * std::nextafter(C.Points[0].X, INFINITY) -
                            4 * C.Points[0].X;
    const T_Point Start = Mean(C.Points);
    const T_Best Cc = Searched(C.Points, Start, C.R, Circumscribed(C.Points));
    EXPECT_NEAR(R.Minimum_Circumscribed.Radius, Cc.Value, Tol);
    EXPECT_LE(R.Minimum_Circumscribed.Radius, Cc.Value + Rounding);
    T_Fit_Options Options;
    Options.Radius = C.R;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(C.Points, Options, &Fit), Fit_Status::Fitted);
    const T_Best Mm = Searched(C.Points, Fit.Best.Centre, C.R / 4,
                               Minimax(C.Points, C.R), C.R);
    ASSERT_TRUE(M.Available) << M.Reason;
    EXPECT_NEAR(M.Max_Deviation, Mm.Value, Tol);
    EXPECT_LE(M.Max_Deviation, Mm.Value + Rounding);
    if (!C.Surrounds) continue;
    const T_Best Z = Searched(C.Points, Start, C.R / 4, Zone(C.Points));
    EXPECT_NEAR(R.Minimum_Zone.Ront, Z.Value, Tol);
    EXPECT_LE(R.Minimum_Zone.Ront, Z.Value + Rounding);
    const T_Best I = Searched(C.Points, Start, C.R / 4, Inscribed(C.Points));
    EXPECT_NEAR(R.Maximum_Inscribed.Radius, -I.Value, Tol);
    EXPECT_GE(R.Maximum_Inscribed.Radius, -I.Value - Rounding);
  }
}

// The least-squares circle is the free fit's, and its RONt the spread of
// the distances from its centre.
TEST(Roundness, LeastSquaresIsTheFreeFit) {
  for (const T_Case &C : Cases()) {
    SCOPED_TRACE(C.Name);
    const T_Roundness R = Roundness_Evaluate(C.Points);
    const T_Free_Fit F = Free_Fit(C.Points);
    ASSERT_TRUE(R.Least_Squares.Available);
    EXPECT_EQ(R.Least_Squares.Centre.X, F.Centre.X);
    EXPECT_EQ(R.Least_Squares.Centre.Y, F.Centre.Y);
    EXPECT_EQ(R.Least_Squares.Radius, F.Radius);
    const T_Range Q = Range(C.Points, F.Centre);
    EXPECT_NEAR(R.Least_Squares.Ront, Q.High - Q.Low, 1e-12 * C.R);
  }
}

// Points on two circles, alternating, at equal angles: every choice of
// three outer points, or three inner, or two and two, is an optimal basis,
// and the answers are known exactly: the zone from R - d to R + d about
// the centre, and a largest deviation of d from R.
TEST(Roundness, TiedBasesOnSymmetricSets) {
  const T_Point Centres[] = {{0, 0}, {6000000.25, 2000000.75}};
  const int Counts[] = {6, 8, 12, 100000};
  for (T_Point O : Centres)
    for (int N : Counts) {
      SCOPED_TRACE(std::to_string(N) + " points about " + std::to_string(O.X));
      const double R = 12.5;
      const double d = 0.001;
      std::vector<T_Point> P;
      for (int i = 0; i < N; i++) {
        const double t = 2 * Pi * i / N;
        const double r = i % 2 ? R - d : R + d;
        P.push_back({O.X + r * std::cos(t), O.Y + r * std::sin(t)});
      }
      const double Tol = 1e-9 * R;
      const T_Roundness Q = Roundness_Evaluate(P);
      const T_Minimax M = Roundness_Minimax(P, R);
      for (const T_Reference_Circle *Circle :
           {&Q.Minimum_Zone, &Q.Maximum_Inscribed, &Q.Minimum_Circumscribed}) {
        ASSERT_TRUE(Circle->Available) << Circle->Reason;
        EXPECT_NEAR(Circle->Centre.X, O.X, Tol);
        EXPECT_NEAR(Circle->Centre.Y, O.Y, Tol);
      }
      EXPECT_NEAR(Q.Minimum_Zone.Inner, R - d, Tol);
      EXPECT_NEAR(Q.Minimum_Zone.Outer, R + d, Tol);
      EXPECT_NEAR(Q.Maximum_Inscribed.Radius, R - d, Tol);
      EXPECT_NEAR(Q.Minimum_Circumscribed.Radius, R + d, Tol);
      ASSERT_TRUE(M.Available);
      EXPECT_NEAR(M.Max_Deviation, d, Tol);
      EXPECT_NEAR(M.Centre.X, O.X, Tol);
      EXPECT_NEAR(M.Centre.Y, O.Y, Tol);
    }
}

// How many points lie within Tolerance of the circle's inner radius, and
// of its outer one.
std::pair<int, int> Touching(const std::vector<T_Point> &P,
                             const T_Reference_Circle &Circle,
                             double Tolerance) {
  std::pair<int, int> Count{0, 0};
  for (T_Point Q : P) {
    const double D = std::hypot(Q.X - Circle.Centre.X, Q.Y - Circle.Centre.Y);
    Count.first += std::fabs(D - Circle.Inner) <= Tolerance;
    Count.second += std::fabs(D - Circle.Outer) <= Tolerance;
  }
  return Count;
}

// The circles' defining properties on random lobed profiles of every
// size: the zone is no wider than the spread about any other centre, the
// circumscribed circle holds every point and the inscribed none, and the
// minimax deviation is no larger than the least-squares centre's.
TEST(Roundness, PropertiesOnRandomProfiles) {
  std::mt19937 Random(12181);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  for (int Trial = 0; Trial < 40; Trial++) {
    const int N = 3 + static_cast<int>(U(Random) * (Trial < 20 ? 20 : 3000));
    const double R = 1 + 50 * U(Random);
    const T_Point O{1e6 * (U(Random) - 0.5), 1e6 * (U(Random) - 0.5)};
    const std::vector<T_Point> P =
        Profile({O,
                 R,
                 N,
                 2 * Pi,
                 {{2 + Trial % 5, 1e-4 * R * U(Random)}},
                 1e-4 * R * U(Random),
                 static_cast<unsigned>(Trial)});
    SCOPED_TRACE("trial " + std::to_string(Trial));
    const T_Roundness Q = Roundness_Evaluate(P);
    ASSERT_TRUE(Q.Least_Squares.Available);
    ASSERT_TRUE(Q.Minimum_Circumscribed.Available);
    const double Slack = 1e-12 * R;
    EXPECT_GE(Q.Minimum_Circumscribed.Radius,
              Range(P, Q.Minimum_Circumscribed.Centre).High - Slack);
    // Each circle touches the points of its basis, to the rounding of its
    // centre.
    const double Far = std::max(std::fabs(O.X), std::fabs(O.Y)) + R;
    const double Touch = 1e-12 * R + 4 * (std::nextafter(Far, INFINITY) - Far);
    EXPECT_GE(Touching(P, Q.Minimum_Circumscribed, Touch).second, 2);
    if (Q.Minimum_Zone.Available) {
      ASSERT_TRUE(Q.Maximum_Inscribed.Available) << Q.Maximum_Inscribed.Reason;
      const auto Zone = Touching(P, Q.Minimum_Zone, Touch);
      EXPECT_GE(Zone.first + Zone.second, 4);
      EXPECT_GE(std::min(Zone.first, Zone.second), 1);
      EXPECT_GE(Touching(P, Q.Maximum_Inscribed, Touch).first, 3);
      EXPECT_LE(Q.Minimum_Zone.Ront, Q.Least_Squares.Ront + Slack);
      EXPECT_LE(Q.Minimum_Zone.Ront, Q.Minimum_Circumscribed.Ront + Slack);
      EXPECT_LE(Q.Maximum_Inscribed.Radius,
                Range(P, Q.Maximum_Inscribed.Centre).Low + Slack);
      EXPECT_LE(Q.Minimum_Zone.Ront, Q.Maximum_Inscribed.Ront + Slack);
      EXPECT_LE(Q.Maximum_Inscribed.Radius, Q.Minimum_Circumscribed.Radius);
    } else {
      EXPECT_LT(N, 6) << Q.Minimum_Zone.Reason;
    }
    T_Fit_Options Options;
    Options.Radius = R;
    T_Fit Fit;
    ASSERT_EQ(Fit_Circle(P, Options, &Fit), Fit_Status::Fitted);
    const T_Range About = Range(P, Fit.Best.Centre);
    const T_Minimax M = Roundness_Minimax(P, R);
    ASSERT_TRUE(M.Available);
    EXPECT_LE(M.Max_Deviation, std::max(About.High - R, R - About.Low) + Slack);
    if (N > 16) continue;
    // Small random sets against the exhaustive search too.
    const double Tol = 1e-9 * R;
    EXPECT_NEAR(M.Max_Deviation, Exhaustive(P, Minimax(P, R), R).Value, Tol);
    EXPECT_NEAR(Q.Minimum_Circumscribed.Radius,
                Exhaustive(P, Circumscribed(P)).Value, Tol);
    if (!Q.Minimum_Zone.Available) continue;
    EXPECT_NEAR(Q.Minimum_Zone.Ront, Exhaustive(P, Zone(P)).Value, Tol);
    EXPECT_NEAR(Q.Maximum_Inscribed.Radius, -Exhaustive(P, Inscribed(P)).Value,
                Tol);
  }
}

// What is not available, and why; the circumscribed circle always is.
TEST(Roundness, NotAvailableWithAReason) {
  struct T_Missing {
    const char *Name;
    std::vector<T_Point> Points;
    bool Least_Squares, Circumscribed, Zone;
  };
  std::vector<T_Point> Arc;
  for (int i = 0; i < 30; i++) {
    const double t = 0.02 * i;
    Arc.push_back({25 * std::cos(t), 25 * std::sin(t)});
  }
  const T_Missing Cases[] = {
      {"two points", {{0, 0}, {1, 1}}, false, false, false},
      {"one point thrice", {{2, 3}, {2, 3}, {2, 3}}, false, false, false},
      {"a line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false, true, false},
      {"an arc of 33 degrees", Arc, true, true, false},
      {"half a hexagon",
       {{1, 0}, {0.5, 0.8660254037844386}, {-0.5, 0.8660254037844386}, {-1, 0}},
       true,
       true,
       false},
  };
  for (const T_Missing &C : Cases) {
    SCOPED_TRACE(C.Name);
    const T_Roundness R = Roundness_Evaluate(C.Points);
    EXPECT_EQ(R.Least_Squares.Available, C.Least_Squares);
    EXPECT_EQ(R.Minimum_Circumscribed.Available, C.Circumscribed);
    EXPECT_EQ(R.Minimum_Zone.Available, C.Zone);
    EXPECT_EQ(R.Minimum_Zone.Reason.empty(), C.Zone);
    EXPECT_FALSE(R.Maximum_Inscribed.Available);
    EXPECT_FALSE(R.Maximum_Inscribed.Reason.empty());
  }
  EXPECT_FALSE(Roundness_Minimax({{0, 0}, {1, 1}}, 1).Available);
  EXPECT_TRUE(Roundness_Minimax(Arc, 25).Available);
  EXPECT_NEAR(Roundness_Minimax(Arc, 25).Max_Deviation, 0, 1e-9 * 25);
}

// The roundness circles and the minimax centre, only when asked for, as
// the layer computes them (their values are tested against exhaustive
// searches above), of a plain fit and of each group.
void Expect_Circle(const arcfit_reference_circle &Got,
                   const T_Reference_Circle &Want) {
  EXPECT_EQ(Got.available, Want.Available ? 1 : 0);
  EXPECT_EQ(std::string(Got.reason), Want.Reason);
  EXPECT_EQ(Got.centre.x, Want.Centre.X);
  EXPECT_EQ(Got.centre.y, Want.Centre.Y);
  EXPECT_EQ(Got.radius, Want.Radius);
  EXPECT_EQ(Got.inner, Want.Inner);
  EXPECT_EQ(Got.outer, Want.Outer);
  EXPECT_EQ(Got.ront, Want.Ront);
}

void Expect_Form(const arcfit_fit_result &R, const std::vector<T_Point> &P) {
  ASSERT_EQ(R.has_roundness, 1);
  ASSERT_EQ(R.has_minimax, 1);
  const T_Roundness K = Roundness_Evaluate(P);
  Expect_Circle(R.roundness.least_squares, K.Least_Squares);
  Expect_Circle(R.roundness.minimum_zone, K.Minimum_Zone);
  Expect_Circle(R.roundness.maximum_inscribed, K.Maximum_Inscribed);
  Expect_Circle(R.roundness.minimum_circumscribed, K.Minimum_Circumscribed);
  const T_Minimax M = Roundness_Minimax(P, R.radius);
  EXPECT_EQ(R.minimax.available, M.Available ? 1 : 0);
  EXPECT_EQ(std::string(R.minimax.reason), M.Reason);
  EXPECT_EQ(R.minimax.centre.x, M.Centre.X);
  EXPECT_EQ(R.minimax.max_deviation, M.Max_Deviation);
}

TEST(RoundnessApi, OnlyWhenAskedAndOfEachFit) {
  const std::vector<T_Point> Ring = Arc({3, 4}, 2, 0, 345, 24, 0.01, 1);
  const std::vector<T_Point> Bend = Arc({30, 4}, 2, 0, 90, 12, 0.01, 2);
  arcfit_fit_options O = Defaults(2.0);
  arcfit_fit_result R;
  const std::vector<double> Xy = Interleaved(Ring);
  ASSERT_EQ(arcfit_fit_circle(Xy.data(), Ring.size(), &O, &R),
            ARCFIT_STATUS_FITTED);
  EXPECT_EQ(R.has_roundness, 0);
  EXPECT_EQ(R.has_minimax, 0);
  arcfit_fit_result_free(&R);
  O.compute |= ARCFIT_COMPUTE_ROUNDNESS | ARCFIT_COMPUTE_MINIMAX;
  ASSERT_EQ(arcfit_fit_circle(Xy.data(), Ring.size(), &O, &R),
            ARCFIT_STATUS_FITTED);
  Expect_Form(R, Ring);
  EXPECT_EQ(R.roundness.minimum_zone.available, 1);
  arcfit_fit_result_free(&R);

  // Two groups, the second an arc: no zone, and why.
  std::vector<T_Point> Both = Ring;
  Both.insert(Both.end(), Bend.begin(), Bend.end());
  std::vector<uint32_t> Group_Of(Ring.size(), 0);
  Group_Of.resize(Both.size(), 1);
  const std::vector<double> Two = Interleaved(Both);
  arcfit_fit_result Groups[2];
  ASSERT_EQ(arcfit_fit_groups(Two.data(), Both.size(), Group_Of.data(), 2, &O,
                              Groups),
            ARCFIT_STATUS_FITTED);
  Expect_Form(Groups[0], Ring);
  Expect_Form(Groups[1], Bend);
  EXPECT_EQ(Groups[1].roundness.minimum_zone.available, 0);
  EXPECT_STRNE(Groups[1].roundness.minimum_zone.reason, "");
  for (arcfit_fit_result &G : Groups) arcfit_fit_result_free(&G);
}

}  // namespace
