#include "fit/space/Sphere.h"

#include <algorithm>
#include <cmath>

#include "fit/report/Text.h"
#include "fit/space/Frame3.h"
#include "fit/space/Least.h"

namespace {

// The sphere's residuals |p - c| - r in the frame; with Free the radius
// is the fourth parameter.
template <bool Free>
struct T_Sphere_Residuals {
  static constexpr int K = Free ? 4 : 3;
  struct T_State {
    T_Point3 C;
    double R;
  };
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;

  void Normal(const T_State &S, T_Least_Normal<K> *N) const {
    *N = T_Least_Normal<K>();
    for (const T_Point3 &P : *Points) {
      const T_Point3 d = Point3_Sub(Frame3_In(Frame, P), S.C);
      const double r = Point3_Norm(d);
      // A point at the centre has no direction, and pulls no way.
      const double w = r > 0 ? -1 / r : 0.0;
      double J[K];
      J[0] = d.X * w;
      J[1] = d.Y * w;
      J[2] = d.Z * w;
      if (Free) J[K - 1] = -1.0;
      Least_Add<K>(N, J, r - S.R);
    }
    Least_Symmetric<K>(N);
  }

  T_State Moved(const T_State &S, const std::array<double, K> &X) const {
    return {{S.C.X + X[0], S.C.Y + X[1], S.C.Z + X[2]},
            Free ? S.R + X[K - 1] : S.R};
  }

  T_Space_Shape Shape(const T_State &S) const {
    return {Frame3_Out(Frame, S.C), {0, 0, 0}, S.R * Frame.Scale};
  }
};

using T_Fixed = T_Sphere_Residuals<false>;
using T_Free = T_Sphere_Residuals<true>;

// The three seed points: A farthest from the first point, B farthest from
// A, and C farthest from the line AB.
struct T_Three {
  T_Point3 A, B, C;
  double Off = 0.0;  // C's distance from the line AB over |AB|
};

T_Three Three_Points(const std::vector<T_Point3> &Points) {
  const T_Point3 A = Points[Point3_Farthest(Points, Points.front())];
  const T_Point3 B = Points[Point3_Farthest(Points, A)];
  const T_Point3 AB = Point3_Sub(B, A);
  const double Length = Point3_Norm(AB);
  const T_Point3 U = Point3_Scale(AB, 1 / Length);
  T_Three T{A, B, A, -1.0};
  for (const T_Point3 &P : Points) {
    const double Off = Point3_Norm(Point3_Across(Point3_Sub(P, A), U));
    if (Off > T.Off) {
      T.Off = Off;
      T.C = P;
    }
  }
  T.Off /= Length;
  return T;
}

// On one line to the rounding of coordinates as large as the points'.
bool Collinear(const T_Three &T) {
  const double Largest = std::max({std::fabs(T.A.X), std::fabs(T.A.Y),
                                   std::fabs(T.A.Z), 1e-300});
  const double Length = Point3_Norm(Point3_Sub(T.B, T.A));
  return !(T.Off > std::max(1e-12, 1e3 * 2.2e-16 * Largest / Length));
}

// The seeds of the spheres of radius R through the frame's origin, b and
// c.
std::vector<T_Fixed::T_State> Seeds(const T_Point3 &b, const T_Point3 &c,
                                    double R) {
  std::vector<T_Fixed::T_State> States;
  for (const T_Point3 &q : Sphere_Centres({0, 0, 0}, b, c, R))
    States.push_back({q, R});
  return States;
}

// The algebraic sphere |p|^2 = 2 c.p + k in least squares: linear in c
// and k, so one solve of its normal equations.
bool Algebraic(const T_Free &M, T_Free::T_State *S) {
  T_Least_Normal<4> N;
  for (const T_Point3 &Q : *M.Points) {
    const T_Point3 p = Frame3_In(M.Frame, Q);
    const double J[4] = {2 * p.X, 2 * p.Y, 2 * p.Z, 1.0};
    Least_Add<4>(&N, J, -Point3_Dot(p, p));
  }
  Least_Symmetric<4>(&N);
  std::array<double, 4> X{};
  if (!Least_Solve<4>(N, 0.0, &X)) return false;
  S->C = {X[0], X[1], X[2]};
  S->R = std::sqrt(X[3] + Point3_Dot(S->C, S->C));
  return S->R > 0 && std::isfinite(S->R);
}

// The deviations about the centre, its covariance, and the free fit from
// the algebraic sphere (the given radius has no say in it).
void Statistics(const T_Fixed &M, const T_Fixed::T_State &S,
                const T_Least_Normal<3> &N, T_Space_Statistics *Out) {
  const T_Point3 c = Frame3_In(M.Frame, Frame3_Out(M.Frame, S.C));
  Space_Deviations(
      *M.Points, M.Frame,
      [&](const T_Point3 &p) { return Point3_Norm(Point3_Sub(p, c)) - S.R; },
      Out);
  const auto n = static_cast<double>(M.Points->size());
  const double Centre[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double Turn[3][3] = {};
  Space_Covariance<3>(N, n - 3, Centre, Turn, M.Frame.Scale, Out);
  const T_Free Free{M.Points, M.Frame};
  T_Free::T_State From{};
  if (Algebraic(Free, &From))
    Out->Free = Space_Free_Fit(Free, From, n - 4);
}

Space_Status Check(const std::vector<T_Point3> &Points,
                   const T_Space_Options &Options, T_Three *T,
                   std::string *Error) {
  if (Point3_Distinct(Points, 3) < 3) {
    *Error = "a sphere needs three distinct points; " +
             std::string(Points.empty() ? "none are" : "fewer are") + " given";
    return Space_Status::Too_Few;
  }
  *T = Three_Points(Points);
  const double Span = Point3_Norm(Point3_Sub(T->B, T->A));
  if (!(Span < 1e150 * Options.Radius) || !(Options.Radius < 1e150 * Span)) {
    *Error = "the points span too many (or too few) radii of " +
             Text_Shortest(Options.Radius) +
             " for a sphere to be fitted (10^150 or more)";
    return Space_Status::Beyond_Range;
  }
  if (Collinear(*T)) {
    *Error = "the points lie on one line; they do not determine a sphere";
    return Space_Status::Undetermined;
  }
  return Space_Status::Fitted;
}

}  // namespace

std::vector<T_Point3> Sphere_Centres(const T_Point3 &A, const T_Point3 &B,
                                     const T_Point3 &C, double R) {
  const T_Point3 b = Point3_Sub(B, A);
  const T_Point3 c = Point3_Sub(C, A);
  const T_Point3 n = Point3_Cross(b, c);
  const double nn = Point3_Dot(n, n);
  if (!(nn > 0)) return {};
  const T_Point3 q = Point3_Scale(
      Point3_Cross(Point3_Sub(Point3_Scale(c, Point3_Dot(b, b)),
                              Point3_Scale(b, Point3_Dot(c, c))),
                   n),
      1 / (2 * nn));
  const double h2 = R * R - Point3_Dot(q, q);
  if (!(h2 > 0)) return {Point3_Add(A, q)};
  const T_Point3 Up = Point3_Scale(n, std::sqrt(h2 / nn));
  return {Point3_Add(A, Point3_Add(q, Up)), Point3_Add(A, Point3_Sub(q, Up))};
}

Space_Status Sphere_Fit(const std::vector<T_Point3> &Points,
                        const T_Space_Options &Options, T_Space_Fit *Fit) {
  *Fit = T_Space_Fit();
  T_Three T;
  const Space_Status Valid = Check(Points, Options, &T, &Fit->Error);
  if (Valid != Space_Status::Fitted) return Valid;
  const T_Fixed M{&Points, Frame3_Make(T.A, Options.Radius)};
  const double R = Options.Radius * M.Frame.Inverse;
  const auto Statistics_Of = [&M](const T_Fixed::T_State &S,
                                  const T_Least_Normal<3> &N,
                                  T_Space_Statistics *Out) {
    Statistics(M, S, N, Out);
  };
  std::vector<T_Fixed::T_State> From;
  if (Options.Start != nullptr)
    From.push_back({Frame3_In(M.Frame, Options.Start->Centre), R});
  for (const T_Fixed::T_State &S :
       Seeds(Frame3_In(M.Frame, T.B), Frame3_In(M.Frame, T.C), R))
    From.push_back(S);
  return Space_Fit_Seeds(M, From, Options, Statistics_Of, "centre", "sphere",
                         Fit);
}
