#include "fit/space/Circle3.h"

#include <cmath>

#include "fit/space/Frame3.h"
#include "fit/space/Least.h"

namespace {

// The residuals of a point, rho - r in the plane and h across it, whose
// squares sum to its squared distance from the circle. The normal moves
// by two angles about unit vectors across it; with Free the radius is the
// sixth parameter.
template <bool Free>
struct T_Model {
  static constexpr int K = Free ? 6 : 5;
  struct T_State {
    T_Point3 C;
    T_Point3 N;  // unit
    double R;
  };
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;

  void Normal(const T_State &S, T_Least_Normal<K> *N) const {
    *N = T_Least_Normal<K>();
    const T_Point3 U = Point3_Perpendicular(S.N);
    const T_Point3 V = Point3_Cross(S.N, U);
    for (T_Point3 P : *Points) {
      const T_Point3 d = Point3_Sub(Frame3_In(Frame, P), S.C);
      const double h = Point3_Dot(d, S.N);
      const T_Point3 w = Point3_Sub(d, Point3_Scale(S.N, h));
      const double rho = Point3_Norm(w);
      // A point on the axis has no direction in the plane.
      const T_Point3 e = rho > 0 ? Point3_Scale(w, 1 / rho) : T_Point3{0, 0, 0};
      double In[K] = {-e.X, -e.Y, -e.Z, -h * Point3_Dot(e, U),
                      -h * Point3_Dot(e, V)};
      double Across[K] = {-S.N.X, -S.N.Y, -S.N.Z, Point3_Dot(d, U),
                          Point3_Dot(d, V)};
      if (Free) {
        In[K - 1] = -1.0;
        Across[K - 1] = 0.0;
      }
      Least_Add<K>(N, In, rho - S.R);
      Least_Add<K>(N, Across, h);
    }
    Least_Symmetric<K>(N);
  }

  T_State Moved(const T_State &S, const std::array<double, K> &X) const {
    const T_Point3 U = Point3_Perpendicular(S.N);
    const T_Point3 V = Point3_Cross(S.N, U);
    const T_Point3 N = Point3_Unit(Point3_Add(
        S.N, Point3_Add(Point3_Scale(U, X[3]), Point3_Scale(V, X[4]))));
    return {{S.C.X + X[0], S.C.Y + X[1], S.C.Z + X[2]}, N,
            Free ? S.R + X[K - 1] : S.R};
  }
};

using T_Fixed = T_Model<false>;

struct T_Problem {
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;
  double Radius = 0.0;  // in the frame
  int32_t Max_Iterations = 0;
};

T_Space_Shape Out(const T_Problem &P, const T_Fixed::T_State &S) {
  return {Frame3_Out(P.Frame, S.C), Point3_Oriented(S.N),
          S.R * P.Frame.Scale};
}

void Refine(const T_Problem &P, T_Fixed::T_State S, T_Space_Candidate *K,
            T_Fixed::T_State *End, T_Least_Normal<5> *N) {
  const T_Fixed M{P.Points, P.Frame};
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

// The seeds: the normal of the best-fit plane (the least principal
// direction), and in that plane the centres of the radius through the
// points farthest apart. False when the points lie on one line.
bool Seeds(const T_Problem &P, std::vector<T_Fixed::T_State> *States) {
  std::vector<T_Point3> Local;
  Local.reserve(P.Points->size());
  for (T_Point3 Q : *P.Points) Local.push_back(Frame3_In(P.Frame, Q));
  T_Point3 Mean;
  T_Point3 Axes[3];
  Point3_Principal(Local, &Mean, Axes);
  const std::vector<T_Point3> Plane =
      Point3_Projected(Local, Mean, Axes[0], Axes[1]);
  double Wide = 0.0;  // the farthest point off the principal line
  for (T_Point3 p : Plane) Wide = std::max(Wide, std::fabs(p.Y));
  double Long = 0.0;
  for (T_Point3 p : Plane) Long = std::max(Long, std::fabs(p.X));
  if (!(Wide > 1e-12 * Long)) return false;
  for (T_Point3 c : Space_Plane_Seeds(Plane, P.Radius)) {
    const T_Point3 C = Point3_Add(
        Mean, Point3_Add(Point3_Scale(Axes[0], c.X), Point3_Scale(Axes[1], c.Y)));
    States->push_back({C, Axes[2], P.Radius});
  }
  return true;
}

// The signed distance of a point from the circle, in the frame.
double Deviation(const T_Fixed::T_State &S, T_Point3 p) {
  const T_Point3 d = Point3_Sub(p, S.C);
  const double h = Point3_Dot(d, S.N);
  const double In = Point3_Norm(Point3_Sub(d, Point3_Scale(S.N, h))) - S.R;
  const double Distance = std::hypot(In, h);
  return In < 0 ? -Distance : Distance;
}

void Covariance(const T_Least_Normal<5> &N, const T_Fixed::T_State &S,
                double Scale, double n, T_Space_Statistics *Out) {
  std::array<std::array<double, 5>, 5> Inverse{};
  if (!(2 * n > 5) || !Least_Inverse<5>(N, &Inverse)) return;
  const double Variance = N.Cost / (2 * n - 5);
  const T_Point3 U = Point3_Perpendicular(S.N);
  const T_Point3 V = Point3_Cross(S.N, U);
  // The centre is its own three parameters; the normal moves along U and V.
  const double Centre[15] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
  const double Normal[15] = {0, 0, 0, U.X, V.X, 0, 0, 0, U.Y, V.Y,
                             0, 0, 0, U.Z, V.Z};
  Space_Propagate(Centre, &Inverse[0][0], 5, Variance * Scale * Scale,
                  Out->Covariance);
  Space_Propagate(Normal, &Inverse[0][0], 5, Variance,
                  Out->Direction_Covariance);
  Out->Has_Uncertainty = true;
  for (int i = 0; i < 3; i++) Out->U[i] = std::sqrt(Out->Covariance[i][i]);
}

// The radius left free, from the fit of the given one.
T_Space_Free Free_Fit(const T_Problem &P, const T_Fixed::T_State &From) {
  T_Space_Free F;
  using T_Free = T_Model<true>;
  const T_Free M{P.Points, P.Frame};
  T_Free::T_State S{From.C, From.N, From.R};
  T_Least_Normal<6> N;
  M.Normal(S, &N);
  if (Least_Refine(M, &S, &N, 200).Stop != Least_Stop::Converged ||
      !(S.R > 0 && S.R < 1e12))
    return F;
  const double Scale = P.Frame.Scale;
  const auto n = static_cast<double>(P.Points->size());
  F.Fitted = true;
  F.Shape = {Frame3_Out(P.Frame, S.C), Point3_Oriented(S.N), S.R * Scale};
  F.Rms = std::sqrt(N.Cost / n) * Scale;
  std::array<std::array<double, 6>, 6> Inverse{};
  if (2 * n > 6 && Least_Inverse<6>(N, &Inverse)) {
    F.Has_Uncertainty = true;
    F.U_Radius = std::sqrt(Inverse[5][5] * N.Cost / (2 * n - 6)) * Scale;
  }
  double Peak = 0.0;
  const T_Fixed::T_State Free_State{S.C, S.N, S.R};
  for (T_Point3 Q : *P.Points)
    Peak = std::max(Peak,
                    std::fabs(Deviation(Free_State, Frame3_In(P.Frame, Q))));
  F.Peak = Peak * Scale;
  return F;
}

void Statistics(const T_Problem &P, const T_Fixed::T_State &S,
                const T_Least_Normal<5> &N, T_Space_Statistics *Out) {
  T_Space_Tally T;
  for (T_Point3 Q : *P.Points)
    Space_Tally_Add(&T, Deviation(S, Frame3_In(P.Frame, Q)));
  Space_Tally_Statistics(T, P.Frame.Scale, Out);
  Covariance(N, S, P.Frame.Scale, T.Count, Out);
  Out->Free = Free_Fit(P, S);
}

}  // namespace

Space_Status Circle3_Fit(const std::vector<T_Point3> &Points,
                         const T_Space_Options &Options, T_Space_Fit *Fit) {
  *Fit = T_Space_Fit();
  if (Point3_Distinct(Points, 3) < 3) {
    Fit->Error = "a circle in space needs three distinct points; fewer are given";
    return Space_Status::Too_Few;
  }
  T_Problem P;
  P.Points = &Points;
  P.Frame = Frame3_Make(Points[Point3_Farthest(Points, Points.front())],
                        Options.Radius);
  P.Radius = Options.Radius * P.Frame.Inverse;
  P.Max_Iterations = Options.Max_Iterations;
  std::vector<T_Fixed::T_State> From;
  if (!Seeds(P, &From)) {
    Fit->Error = "the points lie on one line; they do not determine a plane";
    return Space_Status::Undetermined;
  }
  std::vector<T_Space_Candidate> Candidates(From.size());
  std::vector<T_Fixed::T_State> Ends(From.size());
  std::vector<T_Least_Normal<5>> Normals(From.size());
  for (std::size_t i = 0; i < From.size(); i++)
    Refine(P, From[i], &Candidates[i], &Ends[i], &Normals[i]);
  Fit->Resolution = Space_Resolution(P.Frame.Origin, P.Frame.Scale);
  std::size_t Chosen = 0;
  const Space_Status Status = Space_Choose(Candidates, Options, Fit, &Chosen);
  if (Status != Space_Status::Fitted) return Status;
  if (!Point3_Finite(Fit->Best.Shape.Centre)) {
    Fit->Error = "the centre lies beyond double-precision range";
    return Space_Status::Beyond_Range;
  }
  Statistics(P, Ends[Chosen], Normals[Chosen], &Fit->Statistics);
  Space_Ambiguity_Warning(*Fit, "centre", &Fit->Warnings);
  Space_Radius_Warning(Fit->Statistics.Free, Options.Radius, "circle",
                       &Fit->Warnings);
  return Space_Status::Fitted;
}
