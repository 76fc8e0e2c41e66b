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
struct T_Circle_Residuals {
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
    T_Point3 U;
    T_Point3 V;
    Point3_Basis(S.N, &U, &V);
    for (T_Point3 P : *Points) {
      const T_Point3_Split Q = Point3_Split(Frame3_In(Frame, P), S.C, S.N);
      const T_Point3 &d = Q.From;
      const double h = Q.Along;
      const double rho = Q.Distance;
      // A point on the axis has no direction in the plane.
      const T_Point3 e =
          rho > 0 ? Point3_Scale(Q.Across, 1 / rho) : T_Point3{0, 0, 0};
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
    return {{S.C.X + X[0], S.C.Y + X[1], S.C.Z + X[2]},
            Point3_Turned(S.N, X[3], X[4]),
            Free ? S.R + X[K - 1] : S.R};
  }

  T_Space_Shape Shape(const T_State &S) const {
    return {Frame3_Out(Frame, S.C), Point3_Oriented(S.N), S.R * Frame.Scale};
  }
};

using T_Fixed = T_Circle_Residuals<false>;
using T_Free = T_Circle_Residuals<true>;

// The seeds: the normal of the best-fit plane (the least principal
// direction), and in that plane the centres of the radius through the
// points farthest apart. False when the points lie on one line.
bool Seeds(const T_Fixed &M, double R, std::vector<T_Fixed::T_State> *States) {
  T_Point3 Mean;
  T_Point3 Axes[3];
  Point3_Principal_Of(
      M.Points->size(),
      [&M](std::size_t i) { return Frame3_In(M.Frame, (*M.Points)[i]); },
      &Mean, Axes);
  const T_Space_Plane Plane{M.Points, M.Frame, Mean, Axes[0], Axes[1]};
  if (!Space_Spread(Plane)) return false;
  for (const T_Point3 &c : Space_Plane_Seeds(Plane, R)) {
    const T_Point3 C = Point3_Add(
        Mean, Point3_Add(Point3_Scale(Axes[0], c.X), Point3_Scale(Axes[1], c.Y)));
    States->push_back({C, Axes[2], R});
  }
  return true;
}

// The signed distance of a point from the circle, in the frame.
double Deviation(const T_Fixed::T_State &S, const T_Point3 &p) {
  const T_Point3_Split Q = Point3_Split(p, S.C, S.N);
  const double In = Q.Distance - S.R;
  const double Distance = std::hypot(In, Q.Along);
  return In < 0 ? -Distance : Distance;
}

// The radius left free, from the fit of the given one; its peak is of the
// distances, not of their two parts.
T_Space_Free Free_Fit(const T_Fixed &M, const T_Fixed::T_State &From,
                      double n) {
  const T_Free Free{M.Points, M.Frame};
  T_Space_Free F = Space_Free_Fit(Free, {From.C, From.N, From.R}, 2 * n - 6);
  if (!F.Fitted) return F;
  const T_Fixed::T_State S{Frame3_In(M.Frame, F.Shape.Centre),
                           F.Shape.Direction, F.Shape.Radius * M.Frame.Inverse};
  double Peak = 0.0;
  for (const T_Point3 &Q : *M.Points)
    Peak = std::max(Peak, std::fabs(Deviation(S, Frame3_In(M.Frame, Q))));
  F.Peak = Peak * M.Frame.Scale;
  return F;
}

void Statistics(const T_Fixed &M, const T_Fixed::T_State &S,
                const T_Least_Normal<5> &N, T_Space_Statistics *Out) {
  Space_Deviations(*M.Points, M.Frame,
                   [&S](const T_Point3 &p) { return Deviation(S, p); }, Out);
  const auto n = static_cast<double>(M.Points->size());
  T_Point3 U;
  T_Point3 V;
  Point3_Basis(S.N, &U, &V);
  // The centre is its own three parameters; the normal moves along U and V.
  const double Centre[3][5] = {
      {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}};
  const double Normal[3][5] = {
      {0, 0, 0, U.X, V.X}, {0, 0, 0, U.Y, V.Y}, {0, 0, 0, U.Z, V.Z}};
  Space_Covariance<5>(N, 2 * n - 5, Centre, Normal, M.Frame.Scale, Out);
  Out->Free = Free_Fit(M, S, n);
}

}  // namespace

Space_Status Circle3_Fit(const std::vector<T_Point3> &Points,
                         const T_Space_Options &Options, T_Space_Fit *Fit) {
  *Fit = T_Space_Fit();
  if (Point3_Distinct(Points, 3) < 3) {
    Fit->Error = "a circle in space needs three distinct points; fewer are given";
    return Space_Status::Too_Few;
  }
  const T_Fixed M{&Points,
                  Frame3_Make(Points[Point3_Farthest(Points, Points.front())],
                              Options.Radius)};
  std::vector<T_Fixed::T_State> From;
  if (Options.Start != nullptr)
    From.push_back({Frame3_In(M.Frame, Options.Start->Centre),
                    Options.Start->Direction, Options.Radius * M.Frame.Inverse});
  if (!Seeds(M, Options.Radius * M.Frame.Inverse, &From)) {
    Fit->Error = "the points lie on one line; they do not determine a plane";
    return Space_Status::Undetermined;
  }
  const auto Statistics_Of = [&M](const T_Fixed::T_State &S,
                                  const T_Least_Normal<5> &N,
                                  T_Space_Statistics *Out) {
    Statistics(M, S, N, Out);
  };
  return Space_Fit_Seeds(M, From, Options, Statistics_Of, "centre", "circle",
                         Fit);
}
