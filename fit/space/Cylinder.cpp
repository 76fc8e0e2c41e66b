#include "fit/space/Cylinder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fit/space/Frame3.h"
#include "fit/space/Least.h"

namespace {

// The residuals dist(p, axis) - r in the frame. The axis shifts along two
// unit vectors across it and turns towards them about its point Q, which
// then slides along it to the point nearest the centroid; with Free the
// radius is the fifth parameter.
template <bool Free>
struct T_Axis_Residuals {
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
    T_Point3 U;
    T_Point3 V;
    Point3_Basis(S.A, &U, &V);
    for (T_Point3 P : *Points) {
      const T_Point3_Split Q = Point3_Split(Frame3_In(Frame, P), S.Q, S.A);
      const double rho = Q.Distance;
      // A point on the axis has no direction across it.
      const double eU = rho > 0 ? Point3_Dot(Q.Across, U) / rho : 0.0;
      const double eV = rho > 0 ? Point3_Dot(Q.Across, V) / rho : 0.0;
      double J[K] = {-eU, -eV, -Q.Along * eU, -Q.Along * eV};
      if (Free) J[K - 1] = -1.0;
      Least_Add<K>(N, J, rho - S.R);
    }
    Least_Symmetric<K>(N);
  }

  T_State Moved(const T_State &S, const std::array<double, K> &X) const {
    T_Point3 U;
    T_Point3 V;
    Point3_Basis(S.A, &U, &V);
    const T_Point3 Q = Point3_Add(
        S.Q, Point3_Add(Point3_Scale(U, X[0]), Point3_Scale(V, X[1])));
    const T_Point3 A = Point3_Turned(S.A, X[2], X[3]);
    const double Along = Point3_Dot(Point3_Sub(Centroid, Q), A);
    return {Point3_Add(Q, Point3_Scale(A, Along)), A,
            Free ? S.R + X[K - 1] : S.R};
  }

  T_Space_Shape Shape(const T_State &S) const {
    return {Frame3_Out(Frame, S.Q), Point3_Oriented(S.A), S.R * Frame.Scale};
  }
};

using T_Fixed = T_Axis_Residuals<false>;
using T_Free = T_Axis_Residuals<true>;

// The problem of the points in the frame: their centroid there, and
// their principal directions.
T_Fixed Problem(const std::vector<T_Point3> &Points, const T_Frame3 &Frame,
                T_Point3 Axes[3]) {
  T_Fixed M{&Points, Frame, {0, 0, 0}};
  Point3_Principal_Of(
      Points.size(),
      [&](std::size_t i) { return Frame3_In(Frame, Points[i]); }, &M.Centroid,
      Axes);
  return M;
}

// Points a neighbourhood for estimating a normal, and how many points
// are sampled for the normals.
constexpr std::size_t Neighbours = 8;
constexpr std::size_t Sampled = 256;

// The normal of the surface at P: the least principal direction of its
// nearest neighbours among Sample.
T_Point3 Normal_At(const std::vector<T_Point3> &Sample, const T_Point3 &P) {
  std::vector<T_Point3> Near(Sample);
  const auto Closer = [&P](const T_Point3 &A, const T_Point3 &B) {
    const T_Point3 a = Point3_Sub(A, P);
    const T_Point3 b = Point3_Sub(B, P);
    return Point3_Dot(a, a) < Point3_Dot(b, b);
  };
  std::partial_sort(Near.begin(),
                    Near.begin() + static_cast<std::ptrdiff_t>(Neighbours),
                    Near.end(), Closer);
  Near.resize(Neighbours);
  T_Point3 Mean;
  T_Point3 Axes[3];
  Point3_Principal(Near, &Mean, Axes);
  return Axes[2];
}

// The axis the surface's normals are all across: where the principal
// directions mislead (a patch cut obliquely), the normals of a cylinder
// still lie across its axis. Each normal goes in both ways, so that their
// mean is 0 and their scatter is that of directions. False with too few
// points to have neighbourhoods.
bool Normal_Axis(const T_Fixed &M, T_Point3 *Axis) {
  const std::vector<T_Point3> &Points = *M.Points;
  const std::size_t Count = std::min(Points.size(), Sampled);
  if (Count < 4 * Neighbours) return false;
  std::vector<T_Point3> Sample;
  Sample.reserve(Count);
  for (std::size_t i = 0; i < Count; i++)
    Sample.push_back(Frame3_In(M.Frame, Points[i * (Points.size() / Count)]));
  std::vector<T_Point3> Normals;
  Normals.reserve(2 * Count);
  for (const T_Point3 &P : Sample) {
    const T_Point3 n = Normal_At(Sample, P);
    Normals.push_back(n);
    Normals.push_back(Point3_Scale(n, -1.0));
  }
  T_Point3 Mean;
  T_Point3 Axes[3];
  Point3_Principal(Normals, &Mean, Axes);
  *Axis = Axes[2];
  return Point3_Finite(*Axis);
}

// The seeds along Axis: through the centres of the radius across it.
void Seeds_Along(const T_Fixed &M, const T_Point3 &Axis, const T_Point3 &U,
                 const T_Point3 &V, double R,
                 std::vector<T_Fixed::T_State> *States) {
  const T_Space_Plane Plane{M.Points, M.Frame, M.Centroid, U, V};
  for (const T_Point3 &c : Space_Plane_Seeds(Plane, R)) {
    const T_Point3 Q = Point3_Add(
        M.Centroid, Point3_Add(Point3_Scale(U, c.X), Point3_Scale(V, c.Y)));
    States->push_back({Q, Axis, R});
  }
}

// The seeds: an axis along each principal direction of the points (the
// largest first, a long cylinder's; a short or partial one may lie along
// the others), and across the normals. False when the points lie on one
// line.
bool Seeds(const T_Fixed &M, const T_Point3 (&Axes)[3], double R,
           std::vector<T_Fixed::T_State> *States) {
  if (!Space_Spread({M.Points, M.Frame, M.Centroid, Axes[0], Axes[1]}))
    return false;
  for (int k = 0; k < 3; k++)
    Seeds_Along(M, Axes[k], Axes[(k + 1) % 3], Axes[(k + 2) % 3], R, States);
  T_Point3 Axis;
  if (Normal_Axis(M, &Axis)) {
    T_Point3 U;
    T_Point3 V;
    Point3_Basis(Axis, &U, &V);
    Seeds_Along(M, Axis, U, V, R, States);
  }
  return true;
}

double Deviation(const T_Fixed::T_State &S, const T_Point3 &p) {
  return Point3_Split(p, S.Q, S.A).Distance - S.R;
}

void Statistics(const T_Fixed &M, const T_Fixed::T_State &S,
                const T_Least_Normal<4> &N, T_Space_Statistics *Out) {
  Space_Deviations(*M.Points, M.Frame,
                   [&S](const T_Point3 &p) { return Deviation(S, p); }, Out);
  const auto n = static_cast<double>(M.Points->size());
  T_Point3 U;
  T_Point3 V;
  Point3_Basis(S.A, &U, &V);
  // The point shifts along U and V, and slides along the axis as it turns
  // (it stays nearest the centroid).
  const T_Point3 m = Point3_Sub(M.Centroid, S.Q);
  const double mU = Point3_Dot(m, U);
  const double mV = Point3_Dot(m, V);
  const T_Point3 A = S.A;
  const double Point[3][4] = {{U.X, V.X, mU * A.X, mV * A.X},
                              {U.Y, V.Y, mU * A.Y, mV * A.Y},
                              {U.Z, V.Z, mU * A.Z, mV * A.Z}};
  const double Turn[3][4] = {
      {0, 0, U.X, V.X}, {0, 0, U.Y, V.Y}, {0, 0, U.Z, V.Z}};
  Space_Covariance<4>(N, n - 4, Point, Turn, M.Frame.Scale, Out);
  const T_Free Free{M.Points, M.Frame, M.Centroid};
  Out->Free = Space_Free_Fit(Free, {S.Q, S.A, S.R}, n - 5);
}

}  // namespace

Space_Status Cylinder_Fit(const std::vector<T_Point3> &Points,
                          const T_Space_Options &Options, T_Space_Fit *Fit) {
  *Fit = T_Space_Fit();
  if (Point3_Distinct(Points, 5) < 5) {
    Fit->Error = "a cylinder needs five distinct points; fewer are given";
    return Space_Status::Too_Few;
  }
  const T_Frame3 Frame = Frame3_Make(
      Points[Point3_Farthest(Points, Points.front())], Options.Radius);
  T_Point3 Axes[3];
  const T_Fixed M = Problem(Points, Frame, Axes);
  std::vector<T_Fixed::T_State> From;
  if (Options.Start != nullptr)
    From.push_back(M.Moved({Frame3_In(Frame, Options.Start->Centre),
                            Options.Start->Direction,
                            Options.Radius * Frame.Inverse},
                           {0, 0, 0, 0}));
  if (!Seeds(M, Axes, Options.Radius * Frame.Inverse, &From)) {
    Fit->Error = "the points lie on one line; they do not determine a cylinder";
    return Space_Status::Undetermined;
  }
  const auto Statistics_Of = [&M](const T_Fixed::T_State &S,
                                  const T_Least_Normal<4> &N,
                                  T_Space_Statistics *Out) {
    Statistics(M, S, N, Out);
  };
  return Space_Fit_Seeds(M, From, Options, Statistics_Of, "axis", "cylinder",
                         Fit);
}
