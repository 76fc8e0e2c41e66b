#include "fit/space/Sphere.h"

#include <cmath>

#include "fit/report/Text.h"
#include "fit/space/Frame3.h"
#include "fit/space/Least.h"

namespace {

// The sphere's residuals |p - c| - r in the frame; with Free the radius
// is the fourth parameter.
template <bool Free>
struct T_Model {
  static constexpr int K = Free ? 4 : 3;
  struct T_State {
    T_Point3 C;
    double R;
  };
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;

  void Normal(const T_State &S, T_Least_Normal<K> *N) const {
    *N = T_Least_Normal<K>();
    for (T_Point3 P : *Points) {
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
};

struct T_Problem {
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;
  double Radius = 0.0;  // in the frame
  int32_t Max_Iterations = 0;
};

// The three seed points: A farthest from the first point, B farthest from
// A, and C farthest from the line AB; in the frame about A.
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
  for (T_Point3 P : Points) {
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

// The centres of the spheres of radius R through a, b, c (in the frame,
// a at its origin): either side of their circle's centre along its
// normal, or that centre alone when R is shorter than the circle's.
std::vector<T_Point3> Seeds(T_Point3 b, T_Point3 c, double R) {
  const T_Point3 n = Point3_Cross(b, c);
  const double nn = Point3_Dot(n, n);
  const T_Point3 q = Point3_Scale(
      Point3_Cross(Point3_Sub(Point3_Scale(c, Point3_Dot(b, b)),
                              Point3_Scale(b, Point3_Dot(c, c))),
                   n),
      1 / (2 * nn));
  const double h2 = R * R - Point3_Dot(q, q);
  if (!(h2 > 0)) return {q};
  const T_Point3 Up = Point3_Scale(n, std::sqrt(h2 / nn));
  return {Point3_Add(q, Up), Point3_Sub(q, Up)};
}

T_Point3 Out(const T_Problem &P, T_Point3 C) { return Frame3_Out(P.Frame, C); }

void Refine(const T_Problem &P, T_Point3 Seed, T_Space_Candidate *K,
            T_Least_Normal<3> *N) {
  T_Model<false> M{P.Points, P.Frame};
  T_Model<false>::T_State S{Seed, P.Radius};
  M.Normal(S, N);
  const T_Least_Run Run = Least_Refine(M, &S, N, P.Max_Iterations);
  K->Seed.Centre = Out(P, Seed);
  K->Shape.Centre = Out(P, S.C);
  K->Seed.Radius = K->Shape.Radius = P.Radius * P.Frame.Scale;
  K->Steps = Run.Steps;
  K->Last_Step = Run.Last_Step * P.Frame.Scale;
  K->Converged = Run.Stop == Least_Stop::Converged;
  K->Determined = Run.Stop != Least_Stop::Undetermined;
  K->Rms = std::sqrt(N->Cost / static_cast<double>(P.Points->size())) *
           P.Frame.Scale;
}

// The algebraic sphere |p|^2 = 2 c.p + k in least squares: linear in c
// and k, so one solve of its normal equations.
bool Algebraic(const T_Problem &P, T_Model<true>::T_State *S) {
  T_Least_Normal<4> N;
  for (T_Point3 Q : *P.Points) {
    const T_Point3 p = Frame3_In(P.Frame, Q);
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

// The radius left free, from the algebraic sphere. Flat when its radius
// exceeds 10^12 frame units (the points' span is near 1 or less there).
T_Space_Free Free_Fit(const T_Problem &P) {
  T_Space_Free F;
  T_Model<true>::T_State S{};
  if (!Algebraic(P, &S)) return F;
  T_Model<true> M{P.Points, P.Frame};
  T_Least_Normal<4> N;
  M.Normal(S, &N);
  if (Least_Refine(M, &S, &N, 200).Stop != Least_Stop::Converged ||
      !(S.R < 1e12))
    return F;
  const double Scale = P.Frame.Scale;
  const auto n = static_cast<double>(P.Points->size());
  F.Fitted = true;
  F.Shape.Centre = Out(P, S.C);
  F.Shape.Radius = S.R * Scale;
  F.Rms = std::sqrt(N.Cost / n) * Scale;
  F.Peak = N.Peak * Scale;
  std::array<std::array<double, 4>, 4> Inverse{};
  if (n > 4 && Least_Inverse<4>(N, &Inverse)) {
    F.Has_Uncertainty = true;
    F.U_Radius = std::sqrt(Inverse[3][3] * N.Cost / (n - 4)) * Scale;
  }
  return F;
}

void Covariance(const T_Least_Normal<3> &N, double Scale, double n,
                T_Space_Statistics *S) {
  std::array<std::array<double, 3>, 3> Inverse{};
  if (!(n > 3) || !Least_Inverse<3>(N, &Inverse)) return;
  const double Variance = N.Cost / (n - 3) * Scale * Scale;
  S->Has_Uncertainty = true;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) S->Covariance[i][j] = Inverse[i][j] * Variance;
    S->U[i] = std::sqrt(S->Covariance[i][i]);
  }
}

void Statistics(const T_Problem &P, T_Point3 Centre,
                const T_Least_Normal<3> &N, T_Space_Statistics *S) {
  const T_Point3 c = Frame3_In(P.Frame, Centre);
  T_Space_Tally T;
  for (T_Point3 Q : *P.Points)
    Space_Tally_Add(&T, Point3_Norm(Point3_Sub(Frame3_In(P.Frame, Q), c)) -
                            P.Radius);
  Space_Tally_Statistics(T, P.Frame.Scale, S);
  Covariance(N, P.Frame.Scale, T.Count, S);
  S->Free = Free_Fit(P);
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

Space_Status Sphere_Fit(const std::vector<T_Point3> &Points,
                        const T_Space_Options &Options, T_Space_Fit *Fit) {
  *Fit = T_Space_Fit();
  T_Three T;
  const Space_Status Valid = Check(Points, Options, &T, &Fit->Error);
  if (Valid != Space_Status::Fitted) return Valid;
  T_Problem P;
  P.Points = &Points;
  P.Frame = Frame3_Make(T.A, Options.Radius);
  P.Radius = Options.Radius * P.Frame.Inverse;
  P.Max_Iterations = Options.Max_Iterations;
  const std::vector<T_Point3> From = Seeds(Frame3_In(P.Frame, T.B),
                                           Frame3_In(P.Frame, T.C), P.Radius);
  std::vector<T_Space_Candidate> Candidates(From.size());
  std::vector<T_Least_Normal<3>> Normals(From.size());
  for (std::size_t i = 0; i < From.size(); i++)
    Refine(P, From[i], &Candidates[i], &Normals[i]);
  Fit->Resolution = Space_Resolution(T.A, P.Frame.Scale);
  std::size_t Chosen = 0;
  const Space_Status Status =
      Space_Choose(Candidates, Options, Fit, &Chosen);
  if (Status != Space_Status::Fitted) return Status;
  if (!Point3_Finite(Fit->Best.Shape.Centre)) {
    Fit->Error = "the centre lies beyond double-precision range";
    return Space_Status::Beyond_Range;
  }
  Statistics(P, Fit->Best.Shape.Centre, Normals[Chosen], &Fit->Statistics);
  Space_Ambiguity_Warning(*Fit, "centre", &Fit->Warnings);
  Space_Radius_Warning(Fit->Statistics.Free, Options.Radius, "sphere",
                       &Fit->Warnings);
  return Space_Status::Fitted;
}
