#include "fit/space/Cylinder.h"

#include <cmath>

#include "fit/space/Frame3.h"
#include "fit/space/Least.h"

namespace {

// The residuals dist(p, axis) - r in the frame. The axis shifts along two
// unit vectors across it and turns towards them about its point Q, which
// then slides along it to the point nearest the centroid; with Free the
// radius is the fifth parameter.
template <bool Free>
struct T_Model {
  static constexpr int K = Free ? 5 : 4;
  struct T_State {
    T_Point3 Q;
    T_Point3 A;  // unit
    double R;
  };
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;
  T_Point3 Centroid{0, 0, 0};  // in the frame

  void Normal(const T_State &S, T_Least_Normal<K> *N) const {
    *N = T_Least_Normal<K>();
    const T_Point3 U = Point3_Perpendicular(S.A);
    const T_Point3 V = Point3_Cross(S.A, U);
    for (T_Point3 P : *Points) {
      const T_Point3 d = Point3_Sub(Frame3_In(Frame, P), S.Q);
      const double t = Point3_Dot(d, S.A);
      const T_Point3 w = Point3_Sub(d, Point3_Scale(S.A, t));
      const double rho = Point3_Norm(w);
      // A point on the axis has no direction across it.
      const double eU = rho > 0 ? Point3_Dot(w, U) / rho : 0.0;
      const double eV = rho > 0 ? Point3_Dot(w, V) / rho : 0.0;
      double J[K] = {-eU, -eV, -t * eU, -t * eV};
      if (Free) J[K - 1] = -1.0;
      Least_Add<K>(N, J, rho - S.R);
    }
    Least_Symmetric<K>(N);
  }

  T_State Moved(const T_State &S, const std::array<double, K> &X) const {
    const T_Point3 U = Point3_Perpendicular(S.A);
    const T_Point3 V = Point3_Cross(S.A, U);
    const T_Point3 Q = Point3_Add(
        S.Q, Point3_Add(Point3_Scale(U, X[0]), Point3_Scale(V, X[1])));
    const T_Point3 A = Point3_Unit(Point3_Add(
        S.A, Point3_Add(Point3_Scale(U, X[2]), Point3_Scale(V, X[3]))));
    const double Along = Point3_Dot(Point3_Sub(Centroid, Q), A);
    return {Point3_Add(Q, Point3_Scale(A, Along)), A,
            Free ? S.R + X[K - 1] : S.R};
  }
};

using T_Fixed = T_Model<false>;

struct T_Problem {
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;
  T_Point3 Centroid{0, 0, 0};  // in the frame
  double Radius = 0.0;         // in the frame
  int32_t Max_Iterations = 0;
};

T_Space_Shape Out(const T_Problem &P, const T_Fixed::T_State &S) {
  return {Frame3_Out(P.Frame, S.Q), Point3_Oriented(S.A),
          S.R * P.Frame.Scale};
}

void Refine(const T_Problem &P, T_Fixed::T_State S, T_Space_Candidate *K,
            T_Fixed::T_State *End, T_Least_Normal<4> *N) {
  const T_Fixed M{P.Points, P.Frame, P.Centroid};
  K->Seed = Out(P, S);
  M.Normal(S, N);
  const T_Least_Run Run = Least_Refine(M, &S, N, P.Max_Iterations);
  *End = S;
  K->Shape = Out(P, S);
  K->Steps = Run.Steps;
  K->Last_Step = Run.Last_Step * P.Frame.Scale;
  K->Converged = Run.Stop == Least_Stop::Converged;
  K->Determined = Run.Stop != Least_Stop::Undetermined;
  K->Rms = std::sqrt(N->Cost / static_cast<double>(P.Points->size())) *
           P.Frame.Scale;
}

// The seeds: an axis along each principal direction of the points (the
// largest first, a long cylinder's; a short or partial one may lie along
// the others), through the centres of the radius across it. False when
// the points lie on one line.
bool Seeds(T_Problem *P, std::vector<T_Fixed::T_State> *States) {
  std::vector<T_Point3> Local;
  Local.reserve(P->Points->size());
  for (T_Point3 Q : *P->Points) Local.push_back(Frame3_In(P->Frame, Q));
  T_Point3 Axes[3];
  Point3_Principal(Local, &P->Centroid, Axes);
  const std::vector<T_Point3> Line =
      Point3_Projected(Local, P->Centroid, Axes[0], Axes[1]);
  double Wide = 0.0;
  double Long = 0.0;
  for (T_Point3 p : Line) {
    Wide = std::max(Wide, std::fabs(p.Y));
    Long = std::max(Long, std::fabs(p.X));
  }
  if (!(Wide > 1e-12 * Long)) return false;
  for (int k = 0; k < 3; k++) {
    const T_Point3 U = Axes[(k + 1) % 3];
    const T_Point3 V = Axes[(k + 2) % 3];
    const std::vector<T_Point3> Plane =
        Point3_Projected(Local, P->Centroid, U, V);
    for (T_Point3 c : Space_Plane_Seeds(Plane, P->Radius)) {
      const T_Point3 Q = Point3_Add(
          P->Centroid,
          Point3_Add(Point3_Scale(U, c.X), Point3_Scale(V, c.Y)));
      States->push_back({Q, Axes[k], P->Radius});
    }
  }
  return true;
}

double Deviation(const T_Fixed::T_State &S, T_Point3 p) {
  return Point3_Norm(Point3_Across(Point3_Sub(p, S.Q), S.A)) - S.R;
}

void Covariance(const T_Least_Normal<4> &N, const T_Problem &P,
                const T_Fixed::T_State &S, double n, T_Space_Statistics *Out) {
  std::array<std::array<double, 4>, 4> Inverse{};
  if (!(n > 4) || !Least_Inverse<4>(N, &Inverse)) return;
  const double Variance = N.Cost / (n - 4);
  const T_Point3 U = Point3_Perpendicular(S.A);
  const T_Point3 V = Point3_Cross(S.A, U);
  // The point shifts along U and V, and slides along the axis as it turns
  // (it stays nearest the centroid).
  const T_Point3 m = Point3_Sub(P.Centroid, S.Q);
  const double mU = Point3_Dot(m, U);
  const double mV = Point3_Dot(m, V);
  const T_Point3 A = S.A;
  const double Point[12] = {U.X, V.X, mU * A.X, mV * A.X,
                            U.Y, V.Y, mU * A.Y, mV * A.Y,
                            U.Z, V.Z, mU * A.Z, mV * A.Z};
  const double Turn[12] = {0, 0, U.X, V.X, 0, 0, U.Y, V.Y, 0, 0, U.Z, V.Z};
  const double Scale = P.Frame.Scale;
  Space_Propagate(Point, &Inverse[0][0], 4, Variance * Scale * Scale,
                  Out->Covariance);
  Space_Propagate(Turn, &Inverse[0][0], 4, Variance, Out->Direction_Covariance);
  Out->Has_Uncertainty = true;
  for (int i = 0; i < 3; i++) Out->U[i] = std::sqrt(Out->Covariance[i][i]);
}

// The radius left free, from the fit of the given one.
T_Space_Free Free_Fit(const T_Problem &P, const T_Fixed::T_State &From) {
  T_Space_Free F;
  using T_Free = T_Model<true>;
  const T_Free M{P.Points, P.Frame, P.Centroid};
  T_Free::T_State S{From.Q, From.A, From.R};
  T_Least_Normal<5> N;
  M.Normal(S, &N);
  if (Least_Refine(M, &S, &N, 200).Stop != Least_Stop::Converged ||
      !(S.R > 0 && S.R < 1e12))
    return F;
  const double Scale = P.Frame.Scale;
  const auto n = static_cast<double>(P.Points->size());
  F.Fitted = true;
  F.Shape = {Frame3_Out(P.Frame, S.Q), Point3_Oriented(S.A), S.R * Scale};
  F.Rms = std::sqrt(N.Cost / n) * Scale;
  F.Peak = N.Peak * Scale;
  std::array<std::array<double, 5>, 5> Inverse{};
  if (n > 5 && Least_Inverse<5>(N, &Inverse)) {
    F.Has_Uncertainty = true;
    F.U_Radius = std::sqrt(Inverse[4][4] * N.Cost / (n - 5)) * Scale;
  }
  return F;
}

void Statistics(const T_Problem &P, const T_Fixed::T_State &S,
                const T_Least_Normal<4> &N, T_Space_Statistics *Out) {
  T_Space_Tally T;
  for (T_Point3 Q : *P.Points)
    Space_Tally_Add(&T, Deviation(S, Frame3_In(P.Frame, Q)));
  Space_Tally_Statistics(T, P.Frame.Scale, Out);
  Covariance(N, P, S, T.Count, Out);
  Out->Free = Free_Fit(P, S);
}

}  // namespace

Space_Status Cylinder_Fit(const std::vector<T_Point3> &Points,
                          const T_Space_Options &Options, T_Space_Fit *Fit) {
  *Fit = T_Space_Fit();
  if (Point3_Distinct(Points, 5) < 5) {
    Fit->Error = "a cylinder needs five distinct points; fewer are given";
    return Space_Status::Too_Few;
  }
  T_Problem P;
  P.Points = &Points;
  P.Frame = Frame3_Make(Points[Point3_Farthest(Points, Points.front())],
                        Options.Radius);
  P.Radius = Options.Radius * P.Frame.Inverse;
  P.Max_Iterations = Options.Max_Iterations;
  std::vector<T_Fixed::T_State> From;
  if (!Seeds(&P, &From)) {
    Fit->Error = "the points lie on one line; they do not determine a cylinder";
    return Space_Status::Undetermined;
  }
  std::vector<T_Space_Candidate> Candidates(From.size());
  std::vector<T_Fixed::T_State> Ends(From.size());
  std::vector<T_Least_Normal<4>> Normals(From.size());
  for (std::size_t i = 0; i < From.size(); i++)
    Refine(P, From[i], &Candidates[i], &Ends[i], &Normals[i]);
  Fit->Resolution = Space_Resolution(P.Frame.Origin, P.Frame.Scale);
  std::size_t Chosen = 0;
  const Space_Status Status = Space_Choose(Candidates, Options, Fit, &Chosen);
  if (Status != Space_Status::Fitted) return Status;
  if (!Point3_Finite(Fit->Best.Shape.Centre)) {
    Fit->Error = "the axis lies beyond double-precision range";
    return Space_Status::Beyond_Range;
  }
  Statistics(P, Ends[Chosen], Normals[Chosen], &Fit->Statistics);
  Space_Ambiguity_Warning(*Fit, "axis", &Fit->Warnings);
  Space_Radius_Warning(Fit->Statistics.Free, Options.Radius, "cylinder",
                       &Fit->Warnings);
  return Space_Status::Fitted;
}
