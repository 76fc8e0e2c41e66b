// Spheres, circles in space and cylinders of known radius against an
// independent fit: Levenberg-Marquardt in long double with a numeric
// Jacobian, in parameters of its own (spherical angles for directions),
// from several seeds, the lowest cost kept. On caps, inclined planes,
// partial cylinders and survey coordinates, exact and noisy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fit/space/Circle3.h"
#include "fit/space/Cylinder.h"
#include "fit/space/Least.h"
#include "fit/space/Sphere.h"

namespace {

using LD = long double;
constexpr double Pi = 3.141592653589793;
constexpr double Degree = Pi / 180;

// ---- the reference solver

struct Vec {
  LD X, Y, Z;
};
Vec operator-(Vec A, Vec B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
Vec operator+(Vec A, Vec B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
Vec operator*(LD s, Vec A) { return {s * A.X, s * A.Y, s * A.Z}; }
LD Dot(Vec A, Vec B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
Vec Cross(Vec A, Vec B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
LD Norm(Vec A) { return std::sqrt(Dot(A, A)); }

using Params = std::vector<LD>;
// The residuals of all points at a parameter vector.
using Residuals = std::function<void(const Params &, std::vector<LD> *)>;

LD Sum_Squares(const Residuals &F, const Params &p) {
  std::vector<LD> r;
  F(p, &r);
  LD s = 0;
  for (LD x : r) s += x * x;
  return s;
}

// Central differences, each step a millionth of the parameter's scale.
std::vector<std::vector<LD>> Jacobian(const Residuals &F, const Params &p,
                                      LD Scale) {
  std::vector<std::vector<LD>> J(p.size());
  for (std::size_t k = 0; k < p.size(); k++) {
    const LD h = 1e-6L * Scale;
    Params Up = p;
    Params Down = p;
    Up[k] += h;
    Down[k] -= h;
    std::vector<LD> a;
    std::vector<LD> b;
    F(Up, &a);
    F(Down, &b);
    J[k].resize(a.size());
    for (std::size_t i = 0; i < a.size(); i++) J[k][i] = (a[i] - b[i]) / (2 * h);
  }
  return J;
}

// Gauss-Jordan with partial pivoting of the K x K system A x = b.
bool Solve(std::vector<std::vector<LD>> A, std::vector<LD> b,
           std::vector<LD> *x) {
  const std::size_t K = b.size();
  for (std::size_t c = 0; c < K; c++) {
    std::size_t p = c;
    for (std::size_t i = c + 1; i < K; i++)
      if (std::fabs(A[i][c]) > std::fabs(A[p][c])) p = i;
    if (A[p][c] == 0) return false;
    std::swap(A[c], A[p]);
    std::swap(b[c], b[p]);
    for (std::size_t i = 0; i < K; i++) {
      if (i == c) continue;
      const LD f = A[i][c] / A[c][c];
      for (std::size_t j = c; j < K; j++) A[i][j] -= f * A[c][j];
      b[i] -= f * b[c];
    }
  }
  x->resize(K);
  for (std::size_t c = 0; c < K; c++) (*x)[c] = b[c] / A[c][c];
  return true;
}

std::vector<std::vector<LD>> Normal_Matrix(
    const std::vector<std::vector<LD>> &J) {
  const std::size_t K = J.size();
  std::vector<std::vector<LD>> M(K, std::vector<LD>(K, 0));
  for (std::size_t a = 0; a < K; a++)
    for (std::size_t b = 0; b < K; b++)
      for (std::size_t i = 0; i < J[a].size(); i++) M[a][b] += J[a][i] * J[b][i];
  return M;
}

// Levenberg-Marquardt until the step no longer lowers the cost.
Params Minimise(const Residuals &F, Params p, LD Scale, LD *Cost) {
  LD Lambda = 1e-3L;
  LD Now = Sum_Squares(F, p);
  for (int Iteration = 0; Iteration < 400 && Lambda < 1e20L; Iteration++) {
    const auto J = Jacobian(F, p, Scale);
    std::vector<LD> r;
    F(p, &r);
    const auto M = Normal_Matrix(J);
    std::vector<LD> g(p.size(), 0);
    for (std::size_t a = 0; a < p.size(); a++)
      for (std::size_t i = 0; i < r.size(); i++) g[a] -= J[a][i] * r[i];
    bool Moved = false;
    while (Lambda < 1e20L) {
      auto A = M;
      for (std::size_t a = 0; a < p.size(); a++) A[a][a] *= 1 + Lambda;
      std::vector<LD> x;
      if (Solve(A, g, &x)) {
        Params Trial = p;
        for (std::size_t a = 0; a < p.size(); a++) Trial[a] += x[a];
        const LD Then = Sum_Squares(F, Trial);
        if (Then < Now) {
          p = Trial;
          Now = Then;
          Lambda = std::max(Lambda / 10, 1e-15L);
          Moved = true;
          break;
        }
      }
      Lambda *= 10;
    }
    if (!Moved) break;
  }
  *Cost = Now;
  return p;
}

// A reference model: its residuals, the shape (centre, direction) a
// parameter vector stands for, and the scale of its parameters.
struct Model {
  Residuals F;
  std::function<void(const Params &, LD Shape[7])> Shape;  // + radius
  LD Scale;
};

struct Reference {
  Params p;
  LD Cost = 0;
  LD Shape[7] = {0, 0, 0, 0, 0, 0, 0};
  LD Covariance[3][3] = {};  // of the centre
  LD Direction_Covariance[3][3] = {};
};

Reference Best_Of(const Model &M, const std::vector<Params> &Seeds) {
  Reference Best;
  Best.Cost = INFINITY;
  for (const Params &Seed : Seeds) {
    LD Cost = 0;
    const Params p = Minimise(M.F, Seed, M.Scale, &Cost);
    if (Cost < Best.Cost) {
      Best.p = p;
      Best.Cost = Cost;
    }
  }
  M.Shape(Best.p, Best.Shape);
  return Best;
}

// (J^T J)^-1 s^2, carried to the centre and direction by the shape's own
// numeric derivatives; Dof the degrees of freedom.
void Covariance(const Model &M, LD Dof, Reference *R) {
  const auto J = Jacobian(M.F, R->p, M.Scale);
  const auto N = Normal_Matrix(J);
  const std::size_t K = R->p.size();
  std::vector<std::vector<LD>> C(K);
  for (std::size_t j = 0; j < K; j++) {
    std::vector<LD> e(K, 0);
    e[j] = 1;
    std::vector<LD> x;
    ASSERT_TRUE(Solve(N, e, &x));
    for (std::size_t i = 0; i < K; i++) C[i].push_back(x[i]);
  }
  const LD s2 = R->Cost / Dof;
  std::vector<std::array<LD, 7>> G(K);
  for (std::size_t k = 0; k < K; k++) {
    const LD h = 1e-6L * M.Scale;
    Params Up = R->p;
    Params Down = R->p;
    Up[k] += h;
    Down[k] -= h;
    LD a[7];
    LD b[7];
    M.Shape(Up, a);
    M.Shape(Down, b);
    for (int i = 0; i < 7; i++) G[k][i] = (a[i] - b[i]) / (2 * h);
  }
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      LD P = 0;
      LD D = 0;
      for (std::size_t i = 0; i < K; i++)
        for (std::size_t j = 0; j < K; j++) {
          P += G[i][a] * C[i][j] * G[j][b];
          D += G[i][3 + a] * C[i][j] * G[j][3 + b];
        }
      R->Covariance[a][b] = P * s2;
      R->Direction_Covariance[a][b] = D * s2;
    }
}

// A direction from two angles about the coordinate axis least along Near,
// so that the angles stay away from their poles.
struct Angles {
  Vec B1, B2, B3;
  explicit Angles(Vec Near) {
    const LD ax = std::fabs(Near.X);
    const LD ay = std::fabs(Near.Y);
    const LD az = std::fabs(Near.Z);
    if (ax <= ay && ax <= az) {
      B3 = {1, 0, 0};
      B1 = {0, 1, 0};
      B2 = {0, 0, 1};
    } else if (ay <= az) {
      B3 = {0, 1, 0};
      B1 = {0, 0, 1};
      B2 = {1, 0, 0};
    } else {
      B3 = {0, 0, 1};
      B1 = {1, 0, 0};
      B2 = {0, 1, 0};
    }
  }
  Vec Direction(LD t, LD f) const {
    return (std::sin(t) * std::cos(f)) * B1 + (std::sin(t) * std::sin(f)) * B2 +
           std::cos(t) * B3;
  }
  Vec Along_T(LD t, LD f) const {
    return (std::cos(t) * std::cos(f)) * B1 + (std::cos(t) * std::sin(f)) * B2 +
           (-std::sin(t)) * B3;
  }
  Vec Along_F(LD /*t*/, LD f) const { return (-std::sin(f)) * B1 + std::cos(f) * B2; }
  void Of(Vec D, LD *t, LD *f) const {
    *t = std::acos(std::max(-1.0L, std::min(1.0L, Dot(D, B3))));
    *f = std::atan2(Dot(D, B2), Dot(D, B1));
  }
};

// ---- the points

struct Cloud {
  std::vector<T_Point3> Points;
  Vec Origin;  // of the reference's coordinates: the first point
  std::vector<Vec> Local;
};

Cloud Of(const std::vector<T_Point3> &Points) {
  Cloud C;
  C.Points = Points;
  C.Origin = {Points[0].X, Points[0].Y, Points[0].Z};
  for (T_Point3 P : Points)
    C.Local.push_back(Vec{P.X, P.Y, P.Z} - C.Origin);
  return C;
}

T_Point3 Add(T_Point3 A, Vec B) {
  return {static_cast<double>(A.X + B.X), static_cast<double>(A.Y + B.Y),
          static_cast<double>(A.Z + B.Z)};
}

// Two unit vectors across the unit vector D, and D.
void Basis(Vec D, Vec *U, Vec *V) {
  const Vec Helper = std::fabs(D.Z) < 0.9L ? Vec{0, 0, 1} : Vec{1, 0, 0};
  *U = (1 / Norm(Cross(D, Helper))) * Cross(D, Helper);
  *V = Cross(D, *U);
}

Vec Unit(Vec A) { return (1 / Norm(A)) * A; }

// N points On(u, v), u and v uniform in [0, 1), about Centre, each moved
// by isotropic noise.
template <class At>
std::vector<T_Point3> Points_At(T_Point3 Centre, int N, double Noise,
                                unsigned Seed, At On) {
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Uniform(0.0, 1.0);
  std::normal_distribution<double> Gauss(0.0, 1.0);
  std::vector<T_Point3> P;
  P.reserve(static_cast<std::size_t>(N));
  for (int i = 0; i < N; i++) {
    const double u = Uniform(Random);
    const double v = Uniform(Random);
    const Vec Off{Noise * Gauss(Random), Noise * Gauss(Random),
                  Noise * Gauss(Random)};
    P.push_back(Add(Centre, On(u, v) + Off));
  }
  return P;
}

// Points on a sphere within Cap degrees of Axis.
std::vector<T_Point3> Sphere_Points(T_Point3 Centre, double R, Vec Axis,
                                    double Cap, int N, double Noise,
                                    unsigned Seed) {
  Vec U;
  Vec V;
  const Vec A = Unit(Axis);
  Basis(A, &U, &V);
  return Points_At(Centre, N, Noise, Seed, [&](double u, double v) {
    const double c = 1 - u * (1 - std::cos(Cap * Degree));
    const double s = std::sqrt(std::max(0.0, 1 - c * c));
    const double f = 2 * Pi * v;
    return (R * c) * A + (R * s * std::cos(f)) * U + (R * s * std::sin(f)) * V;
  });
}

// Points on an arc of Arc degrees of a circle about Normal.
std::vector<T_Point3> Circle_Points(T_Point3 Centre, double R, Vec Normal,
                                    double Arc, int N, double Noise,
                                    unsigned Seed) {
  Vec U;
  Vec V;
  Basis(Unit(Normal), &U, &V);
  return Points_At(Centre, N, Noise, Seed, [&](double u, double /*v*/) {
    const double f = Arc * Degree * u;
    return (R * std::cos(f)) * U + (R * std::sin(f)) * V;
  });
}

// Points on Arc degrees of a cylinder about Axis through Centre, Length
// long; with Shear the strip runs along the axis by Shear R for each
// radian round it (a patch cut obliquely).
std::vector<T_Point3> Cylinder_Points(T_Point3 Centre, double R, Vec Axis,
                                      double Arc, double Length, int N,
                                      double Noise, unsigned Seed,
                                      double Shear = 0) {
  Vec U;
  Vec V;
  const Vec A = Unit(Axis);
  Basis(A, &U, &V);
  return Points_At(Centre, N, Noise, Seed, [&](double u, double v) {
    const double f = Arc * Degree * u;
    return (R * std::cos(f)) * U + (R * std::sin(f)) * V +
           (Length * (v - 0.5) + Shear * R * f) * A;
  });
}

// ---- the reference models

// A shape as the references give it: centre, direction, radius.
void Put(LD S[7], Vec Centre, Vec Direction, LD Radius) {
  const LD Values[7] = {Centre.X,    Centre.Y,    Centre.Z, Direction.X,
                        Direction.Y, Direction.Z, Radius};
  std::copy(Values, Values + 7, S);
}

Model Sphere_Model(const Cloud &C, LD R, bool Free) {
  Model M;
  M.Scale = R;
  M.F = [&C, R, Free](const Params &p, std::vector<LD> *r) {
    r->clear();
    const Vec c{p[0], p[1], p[2]};
    for (Vec q : C.Local) r->push_back(Norm(q - c) - (Free ? p[3] : R));
  };
  M.Shape = [&C, R, Free](const Params &p, LD S[7]) {
    const Vec c = Vec{p[0], p[1], p[2]} + C.Origin;
    Put(S, c, {0, 0, 0}, Free ? p[3] : R);
  };
  return M;
}

// Centre, then the normal's two angles.
Model Circle_Model(const Cloud &C, LD R, const Angles &W, bool Free) {
  Model M;
  M.Scale = R;
  M.F = [&C, R, W, Free](const Params &p, std::vector<LD> *r) {
    r->clear();
    const Vec c{p[0], p[1], p[2]};
    const Vec n = W.Direction(p[3], p[4]);
    for (Vec q : C.Local) {
      const Vec d = q - c;
      const LD h = Dot(d, n);
      r->push_back(Norm(d - h * n) - (Free ? p[5] : R));
      r->push_back(h);
    }
  };
  M.Shape = [&C, R, W, Free](const Params &p, LD S[7]) {
    const Vec c = Vec{p[0], p[1], p[2]} + C.Origin;
    Vec n = W.Direction(p[3], p[4]);
    if (n.Z < 0) n = (-1.0L) * n;
    Put(S, c, n, Free ? p[5] : R);
  };
  return M;
}

// The axis of the cylinder model's parameters: its direction, and its
// point from the centroid m along the angles' unit vectors.
void Cylinder_Axis(const Angles &W, Vec m, const Params &p, Vec *Q, Vec *A) {
  *A = W.Direction(p[0], p[1]);
  *Q = m + p[2] * W.Along_T(p[0], p[1]) + p[3] * W.Along_F(p[0], p[1]);
}

// The axis's two angles, then its point's offsets from the centroid
// along the angles' unit vectors.
Model Cylinder_Model(const Cloud &C, LD R, const Angles &W, bool Free) {
  Vec Sum{0, 0, 0};
  for (Vec q : C.Local) Sum = Sum + q;
  const Vec m = (1.0L / static_cast<LD>(C.Local.size())) * Sum;
  Model M;
  M.Scale = R;
  M.F = [&C, R, W, m, Free](const Params &p, std::vector<LD> *r) {
    r->clear();
    Vec Q;
    Vec A;
    Cylinder_Axis(W, m, p, &Q, &A);
    for (Vec q : C.Local) r->push_back(Norm(Cross(q - Q, A)) - (Free ? p[4] : R));
  };
  M.Shape = [&C, R, W, m, Free](const Params &p, LD S[7]) {
    Vec Q;
    Vec A;
    Cylinder_Axis(W, m, p, &Q, &A);
    if (A.Z < 0) A = (-1.0L) * A;
    Put(S, Q + C.Origin, A, Free ? p[4] : R);
  };
  return M;
}

// Seeds about a shape: itself and moved by a tenth of the radius along
// each parameter, both ways.
std::vector<Params> Around(const Params &p, LD Step, std::size_t Lengths) {
  std::vector<Params> Seeds{p};
  for (std::size_t k = 0; k < p.size(); k++)
    for (LD s : {-1.0L, 1.0L}) {
      Params q = p;
      q[k] += s * (k < Lengths ? Step : 0.1L);
      Seeds.push_back(q);
    }
  return Seeds;
}

// ---- comparing

// Within 1e-9 R, or the rounding of the coordinates near Origin when
// that is more: a centre at 6e6 has units in the last place of 1e-9.
// Whether long double arithmetic is carried out as wide as the type says:
// under valgrind it has double's precision.
bool Long_Double_Is_Wide() {
  volatile long double One = 1;
  volatile long double Step = std::numeric_limits<long double>::epsilon();
  return One + Step != One;
}

// Where long double is only as wide as double, the reference itself (its
// numeric derivatives, its stopping) is good to a hundredth of that.
double Tolerance(const Cloud &C, double R) {
  const double Largest = static_cast<double>(
      std::max({std::fabs(C.Origin.X), std::fabs(C.Origin.Y),
                std::fabs(C.Origin.Z)}));
  const double Reference = Long_Double_Is_Wide() ? 1.0 : 100.0;
  return Reference * std::max(1e-9 * R, 4 * 2.220446049250313e-16 * Largest);
}

void Expect_Shape(const T_Space_Shape &S, const LD Ref[7], double Tol,
                  double R) {
  EXPECT_NEAR(S.Centre.X, static_cast<double>(Ref[0]), Tol);
  EXPECT_NEAR(S.Centre.Y, static_cast<double>(Ref[1]), Tol);
  EXPECT_NEAR(S.Centre.Z, static_cast<double>(Ref[2]), Tol);
  EXPECT_NEAR(S.Direction.X, static_cast<double>(Ref[3]), Tol / R);
  EXPECT_NEAR(S.Direction.Y, static_cast<double>(Ref[4]), Tol / R);
  EXPECT_NEAR(S.Direction.Z, static_cast<double>(Ref[5]), Tol / R);
}

// The covariances agree to a part in 10^5 of the largest variance: the
// reference's derivatives are numeric, and with long double only as wide
// as double they are good to a part in 10^3.
void Expect_Covariance(const T_Space_Statistics &S, const Reference &R) {
  ASSERT_TRUE(S.Has_Uncertainty);
  const LD Part = Long_Double_Is_Wide() ? 1e-5L : 1e-3L;
  LD Largest = 0;
  LD Largest_D = 0;
  for (int i = 0; i < 3; i++) {
    Largest = std::max(Largest, R.Covariance[i][i]);
    Largest_D = std::max(Largest_D, R.Direction_Covariance[i][i]);
  }
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      EXPECT_NEAR(S.Covariance[i][j], static_cast<double>(R.Covariance[i][j]),
                  static_cast<double>(Part * Largest));
      EXPECT_NEAR(S.Direction_Covariance[i][j],
                  static_cast<double>(R.Direction_Covariance[i][j]),
                  static_cast<double>(Part * Largest_D + 1e-300L));
    }
}

LD Rms(const Reference &R, std::size_t n) {
  return std::sqrt(R.Cost / static_cast<LD>(n));
}

struct Case {
  const char *Name;
  std::vector<T_Point3> Points;
  double Radius;
  T_Point3 Centre;  // as generated
  Vec Direction;    // as generated; 0 for a sphere
  bool Exact;
};

// How a reference fit of a case is set up: its models with the radius
// given and free, its start (the generating shape) and how many of its
// first parameters are lengths; and the degrees of freedom of its
// variance.
struct Check {
  Model Fixed;
  Model Free;
  Params Start;
  std::size_t Lengths;
  LD Dof;
};

using Space_Fitter = Space_Status (*)(const std::vector<T_Point3> &,
                                      const T_Space_Options &, T_Space_Fit *);

// The fit of K by Fit_Of, its statistics, covariance and free fit against
// those of the reference Against sets up from K's cloud.
void Expect_Agreement(const Case &K, Space_Fitter Fit_Of,
                      Check (*Against)(const Case &K, const Cloud &Cl)) {
  SCOPED_TRACE(K.Name);
  T_Space_Options Options;
  Options.Radius = K.Radius;
  T_Space_Fit Fit;
  ASSERT_EQ(Fit_Of(K.Points, Options, &Fit), Space_Status::Fitted)
      << Fit.Error;
  const Cloud Cl = Of(K.Points);
  const Check C = Against(K, Cl);
  Reference Ref =
      Best_Of(C.Fixed, Around(C.Start, 0.1L * K.Radius, C.Lengths));
  const double Tol = Tolerance(Cl, K.Radius);
  Expect_Shape(Fit.Best.Shape, Ref.Shape, Tol, K.Radius);
  EXPECT_NEAR(Fit.Statistics.Rms,
              static_cast<double>(Rms(Ref, K.Points.size())), Tol);
  if (K.Exact) {
    EXPECT_LT(Fit.Statistics.Rms, Tol);
  }
  Covariance(C.Fixed, C.Dof, &Ref);
  if (!K.Exact) Expect_Covariance(Fit.Statistics, Ref);
  // The free fit, from the reference's own optimum at the given radius.
  Params Start = Ref.p;
  Start.push_back(K.Radius);
  const Reference F =
      Best_Of(C.Free, Around(Start, 0.01L * K.Radius, C.Lengths));
  ASSERT_TRUE(Fit.Statistics.Free.Fitted);
  Expect_Shape(Fit.Statistics.Free.Shape, F.Shape, Tol, K.Radius);
  EXPECT_NEAR(Fit.Statistics.Free.Shape.Radius,
              static_cast<double>(F.Shape[6]), Tol);
}

// The references of each shape: started from the generating shape, the
// direction as its two angles; a cylinder's position is its axis's point
// nearest the centroid, as offsets across the axis.
Check Sphere_Check(const Case &K, const Cloud &Cl) {
  const Vec Start = Vec{K.Centre.X, K.Centre.Y, K.Centre.Z} - Cl.Origin;
  return {Sphere_Model(Cl, K.Radius, false), Sphere_Model(Cl, K.Radius, true),
          {Start.X, Start.Y, Start.Z}, 3,
          static_cast<LD>(K.Points.size()) - 3};
}

Check Circle3_Check(const Case &K, const Cloud &Cl) {
  const Vec Start = Vec{K.Centre.X, K.Centre.Y, K.Centre.Z} - Cl.Origin;
  const Vec N = Unit(K.Direction);
  const Angles W(N);
  LD t = 0;
  LD f = 0;
  W.Of(N, &t, &f);
  return {Circle_Model(Cl, K.Radius, W, false),
          Circle_Model(Cl, K.Radius, W, true),
          {Start.X, Start.Y, Start.Z, t, f}, 3,
          2 * static_cast<LD>(K.Points.size()) - 5};
}

Check Cylinder_Check(const Case &K, const Cloud &Cl) {
  const Vec A = Unit(K.Direction);
  const Angles W(A);
  LD t = 0;
  LD f = 0;
  W.Of(A, &t, &f);
  Vec Sum{0, 0, 0};
  for (Vec q : Cl.Local) Sum = Sum + q;
  const Vec m = (1.0L / static_cast<LD>(Cl.Local.size())) * Sum;
  const Vec d = Vec{K.Centre.X, K.Centre.Y, K.Centre.Z} - Cl.Origin - m;
  const Params Start{t, f, Dot(d, W.Along_T(t, f)), Dot(d, W.Along_F(t, f))};
  // The analyser loses track of the models' std::function storage here
  // (address sanitizer finds nothing lost).
  // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
  return {Cylinder_Model(Cl, K.Radius, W, false),
          Cylinder_Model(Cl, K.Radius, W, true), Start, 0,
          static_cast<LD>(K.Points.size()) - 4};
  // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
}

// ---- spheres

TEST(SphereFit, AgreesWithAnIndependentLongDoubleFit) {
  const T_Point3 C{12.5, -40.25, 7.125};
  const T_Point3 Survey{512345.678, 6123456.789, 45.6};
  const Vec Up{0.2, -0.3, 0.93};
  const Case Cases[] = {
      {"full sphere, 145 mm", Sphere_Points(C, 72.5, Up, 180, 300, 0, 1), 72.5, C, {0, 0, 0}, true},
      {"full sphere, noisy", Sphere_Points(C, 72.5, Up, 180, 300, 0.05, 2), 72.5, C, {0, 0, 0}, false},
      {"cap of 10 degrees", Sphere_Points(C, 99.5, Up, 10, 200, 0, 3), 99.5, C, {0, 0, 0}, true},
      {"cap of 10 degrees, noisy", Sphere_Points(C, 99.5, Up, 10, 200, 0.002, 4), 99.5, C, {0, 0, 0}, false},
      {"cap of 30 degrees", Sphere_Points(C, 10, {1, 0, 0}, 30, 100, 0, 5), 10, C, {0, 0, 0}, true},
      {"cap of 60 degrees, noisy", Sphere_Points(C, 10, {0, 1, 1}, 60, 100, 0.01, 6), 10, C, {0, 0, 0}, false},
      {"hemisphere, radius 3 % off", Sphere_Points(C, 10.3, Up, 90, 80, 0.01, 7), 10, C, {0, 0, 0}, false},
      {"four points", Sphere_Points(C, 5, Up, 70, 4, 0.01, 8), 5, C, {0, 0, 0}, false},
      {"survey coordinates", Sphere_Points(Survey, 5, Up, 120, 150, 0, 9), 5, Survey, {0, 0, 0}, true},
      {"survey coordinates, noisy", Sphere_Points(Survey, 5, Up, 40, 150, 0.002, 10), 5, Survey, {0, 0, 0}, false},
  };
  for (const Case &K : Cases) Expect_Agreement(K, Sphere_Fit, Sphere_Check);
}

// Points on a circle of a plane: the spheres through it either side fit
// alike; on a shallow cap the other side is a worse fit, but is found.
TEST(SphereFit, ReportsTheOtherCentreOfAShallowCap) {
  const T_Point3 C{1, 2, 3};
  T_Space_Options Options;
  Options.Radius = 50;
  T_Space_Fit Fit;
  const auto Flat = Circle_Points({1, 2, 3}, 30, {0, 0, 1}, 360, 40, 0, 11);
  ASSERT_EQ(Sphere_Fit(Flat, Options, &Fit), Space_Status::Fitted);
  ASSERT_TRUE(Fit.Has_Other);
  EXPECT_TRUE(Fit.Ambiguous);
  EXPECT_NEAR(std::fabs(Fit.Best.Shape.Centre.Z - 3), 40, 1e-9 * 50);
  EXPECT_NEAR(Fit.Best.Shape.Centre.Z + Fit.Other.Shape.Centre.Z, 6, 1e-9 * 50);
  ASSERT_FALSE(Fit.Warnings.empty());
  EXPECT_NE(Fit.Warnings[0].find("the centre is ambiguous"), std::string::npos);

  const auto Cap = Sphere_Points(C, 50, {0, 0, 1}, 10, 100, 0, 12);
  ASSERT_EQ(Sphere_Fit(Cap, Options, &Fit), Space_Status::Fitted);
  EXPECT_NEAR(Fit.Best.Shape.Centre.Z, 3, 1e-9 * 50);
  ASSERT_TRUE(Fit.Has_Other);
  EXPECT_FALSE(Fit.Ambiguous);
  EXPECT_GT(Fit.Other.Shape.Centre.Z, 3 + 50);  // beyond the cap
  EXPECT_GT(Fit.Other.Rms, Fit.Best.Rms);
}

TEST(SphereFit, RefusesWhatCannotDetermineACentre) {
  T_Space_Options Options;
  Options.Radius = 2;
  T_Space_Fit Fit;
  EXPECT_EQ(Sphere_Fit({}, Options, &Fit), Space_Status::Too_Few);
  EXPECT_EQ(Sphere_Fit({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}, Options, &Fit),
            Space_Status::Too_Few);
  EXPECT_EQ(Fit.Error.find('\n'), std::string::npos);
  EXPECT_EQ(Sphere_Fit({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, Options, &Fit),
            Space_Status::Undetermined);
  EXPECT_NE(Fit.Error.find("one line"), std::string::npos);
  EXPECT_EQ(Sphere_Fit({{0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0}}, Options, &Fit),
            Space_Status::Beyond_Range);
  Options.Max_Iterations = 1;
  const auto Noisy = Sphere_Points({0, 0, 0}, 2, {0, 0, 1}, 40, 50, 0.05, 13);
  EXPECT_EQ(Sphere_Fit(Noisy, Options, &Fit), Space_Status::Not_Converged);
  EXPECT_NE(Fit.Error.find("did not converge in 1 iterations"), std::string::npos);
}

TEST(SphereFit, WarnsOfADiameterGivenForTheRadius) {
  T_Space_Options Options;
  Options.Radius = 145;  // the target's diameter
  T_Space_Fit Fit;
  const auto P = Sphere_Points({0, 0, 0}, 72.5, {0, 0, 1}, 80, 200, 0.01, 14);
  ASSERT_EQ(Sphere_Fit(P, Options, &Fit), Space_Status::Fitted);
  ASSERT_TRUE(Fit.Statistics.Free.Fitted);
  EXPECT_NEAR(Fit.Statistics.Free.Shape.Radius, 72.5, 0.01);
  bool Said = false;
  for (const std::string &W : Fit.Warnings)
    Said = Said || W.find("was the diameter given for the radius?") != std::string::npos;
  EXPECT_TRUE(Said);
}

// ---- circles in space

TEST(Circle3Fit, AgreesWithAnIndependentLongDoubleFit) {
  const T_Point3 C{-3.5, 20.25, 100.125};
  const T_Point3 Survey{489123.456, 6234567.891, 123.4};
  const Case Cases[] = {
      {"full circle, 30 degrees tilt", Circle_Points(C, 12.5, {0.5, 0, 0.866}, 360, 60, 0, 21), 12.5, C, {0.5, 0, 0.866}, true},
      {"full circle, noisy", Circle_Points(C, 12.5, {0.5, 0, 0.866}, 360, 60, 0.005, 22), 12.5, C, {0.5, 0, 0.866}, false},
      {"arc of 90 degrees, 60 degrees tilt", Circle_Points(C, 4, {0.3, 0.8, 0.5}, 90, 30, 0, 23), 4, C, {0.3, 0.8, 0.5}, true},
      {"arc of 90 degrees, noisy", Circle_Points(C, 4, {0.3, 0.8, 0.5}, 90, 30, 0.002, 24), 4, C, {0.3, 0.8, 0.5}, false},
      {"arc of 40 degrees, nearly vertical plane", Circle_Points(C, 20, {1, 0.2, 0.02}, 40, 25, 0.001, 25), 20, C, {1, 0.2, 0.02}, false},
      {"radius 2 % off", Circle_Points(C, 10.2, {0, 0.6, 0.8}, 270, 40, 0.003, 26), 10, C, {0, 0.6, 0.8}, false},
      {"survey coordinates", Circle_Points(Survey, 5, {0.1, 0.2, 0.97}, 180, 40, 0.001, 27), 5, Survey, {0.1, 0.2, 0.97}, false},
  };
  for (const Case &K : Cases) Expect_Agreement(K, Circle3_Fit, Circle3_Check);
}

TEST(Circle3Fit, RefusesWhatCannotDetermineACircle) {
  T_Space_Options Options;
  Options.Radius = 2;
  T_Space_Fit Fit;
  EXPECT_EQ(Circle3_Fit({{0, 0, 0}, {1, 0, 0}}, Options, &Fit), Space_Status::Too_Few);
  EXPECT_EQ(Circle3_Fit({{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {-1, -2, -3}}, Options, &Fit),
            Space_Status::Undetermined);
  EXPECT_NE(Fit.Error.find("one line"), std::string::npos);
}

// ---- cylinders

TEST(CylinderFit, AgreesWithAnIndependentLongDoubleFit) {
  const T_Point3 C{5.5, -7.25, 30.0};
  const T_Point3 Survey{498765.432, 6111222.333, 12.5};
  const Vec Tilted{0.3, -0.4, 0.866};
  const Case Cases[] = {
      {"full, long", Cylinder_Points(C, 25, Tilted, 360, 200, 300, 0, 31), 25, C, Tilted, true},
      {"full, long, noisy", Cylinder_Points(C, 25, Tilted, 360, 200, 300, 0.02, 32), 25, C, Tilted, false},
      {"full, short ring", Cylinder_Points(C, 25, {1, 1, 0}, 360, 5, 200, 0.01, 33), 25, C, {1, 1, 0}, false},
      {"half, noisy", Cylinder_Points(C, 10, {0, 0, 1}, 180, 40, 200, 0.01, 34), 10, C, {0, 0, 1}, false},
      {"90 degrees", Cylinder_Points(C, 10, {1, 0.1, 0.2}, 90, 30, 200, 0, 35), 10, C, {1, 0.1, 0.2}, true},
      {"30 degrees, noisy", Cylinder_Points(C, 10, {0.2, 1, 0.1}, 30, 30, 300, 0.002, 36), 10, C, {0.2, 1, 0.1}, false},
      {"30 degrees, wider than long", Cylinder_Points(C, 10, {0.2, 1, 0.1}, 30, 3, 300, 0.001, 37), 10, C, {0.2, 1, 0.1}, false},
      {"60 degrees cut obliquely", Cylinder_Points(C, 10, {0.1, 0.3, 1}, 60, 2, 300, 0.002, 39, 3), 10, C, {0.1, 0.3, 1}, false},
      // The principal directions follow the strip, not the axis; seeded
      // from them alone the fit settled in another minimum, an axis more
      // than a radius off.
      {"90 degrees, a strip along a helix", Cylinder_Points(C, 10, {0, 0, 1}, 90, 2, 300, 0, 40, 10), 10, C, {0, 0, 1}, true},
      {"tunnel in survey coordinates", Cylinder_Points(Survey, 5, {0.8, 0.6, 0.02}, 270, 30, 400, 0.003, 38), 5, Survey, {0.8, 0.6, 0.02}, false},
  };
  for (const Case &K : Cases) Expect_Agreement(K, Cylinder_Fit, Cylinder_Check);
}

// A flat strip: the axes either side of it fit alike.
TEST(CylinderFit, ReportsTheAxisOnTheOtherSideOfAFlatPatch) {
  std::vector<T_Point3> Strip;
  Strip.reserve(40);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 5; j++) Strip.push_back({i * 1.0, j * 0.5, 0.0});
  T_Space_Options Options;
  Options.Radius = 40;
  T_Space_Fit Fit;
  ASSERT_EQ(Cylinder_Fit(Strip, Options, &Fit), Space_Status::Fitted) << Fit.Error;
  ASSERT_TRUE(Fit.Has_Other);
  EXPECT_TRUE(Fit.Ambiguous);
  EXPECT_NEAR(Fit.Best.Shape.Centre.Z + Fit.Other.Shape.Centre.Z, 0, 1e-6);
  EXPECT_GT(std::fabs(Fit.Best.Shape.Centre.Z), 39);
}

TEST(CylinderFit, RefusesWhatCannotDetermineAnAxis) {
  T_Space_Options Options;
  Options.Radius = 2;
  T_Space_Fit Fit;
  EXPECT_EQ(Cylinder_Fit({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
                         Options, &Fit),
            Space_Status::Too_Few);
  std::vector<T_Point3> Line;
  Line.reserve(6);
  for (int i = 0; i < 6; i++) Line.push_back({1.0 * i, 2.0 * i, -1.0 * i});
  EXPECT_EQ(Cylinder_Fit(Line, Options, &Fit), Space_Status::Undetermined);
  EXPECT_EQ(Fit.Error.find('\n'), std::string::npos);
}

// A circle in space or a cylinder of a sphere's radius on points all
// over the sphere: no such shape fits, and its refinement creeps along a
// valley of great circles (of axes through the centre), each step a
// little shorter than the last. It stops once it could not end within
// twice the steps left, not after all of them.
TEST(SpaceStall, ShapesThatDoNotFitStopEarlyAndSaySo) {
  std::vector<T_Point3> Ball;
  for (int k = 0; k < 2000; k++) {
    const double z = 1 - 2 * (k + 0.5) / 2000;
    const double s = std::sqrt(1 - z * z);
    const double a = k * 2.399963229728653;
    const double d = 10 * (1 + 0.001 * std::sin(k * 1.7));
    Ball.push_back({100 + d * s * std::cos(a), 200 + d * s * std::sin(a), 50 + d * z});
  }
  T_Space_Options Options;
  Options.Radius = 10;
  using Fitter = Space_Status (*)(const std::vector<T_Point3> &,
                                  const T_Space_Options &, T_Space_Fit *);
  for (const Fitter Fit_Shape : {Fitter{Circle3_Fit}, Fitter{Cylinder_Fit}}) {
    T_Space_Fit Fit;
    EXPECT_EQ(Fit_Shape(Ball, Options, &Fit), Space_Status::Not_Converged);
    EXPECT_LT(Fit.Best.Steps, Options.Max_Iterations / 2);
    EXPECT_GT(Fit.Best.Stalled_Rate, 0.5);
    EXPECT_LT(Fit.Best.Stalled_Rate, 1.0);
    EXPECT_NE(Fit.Error.find("of the one before, too slowly to end"),
              std::string::npos)
        << Fit.Error;
  }
}

// The rule itself: steps shrinking at a rate r reach 10^-11 from L in
// log(10^-11 / L) / log r steps; the run stops when that is more than
// twice the steps left, or when they do not shrink at all.
TEST(SpaceStall, TheStepsStillNeededAgainstTwiceThoseLeft) {
  struct T_Case {
    double Rate;    // of each step's length to the one before
    double Length;  // the newest
    int32_t Left;
    bool Stalled;
  };
  const T_Case Cases[] = {
      {0.5, 1e-3, 14, false},   // 26.6 steps needed, 28 allowed
      {0.5, 1e-3, 13, true},    // 26 allowed
      {0.1, 1e-2, 5, false},    // 9 needed
      {0.9, 1e-3, 100, false},  // 175 needed, 200 allowed
      {0.9, 1e-3, 80, true},    // 160 allowed
      {0.99, 1e-3, 900, true},  // 1833 needed, 1800 allowed
      {1.0, 1e-3, 1000000, true},  // not shrinking
      {1.5, 1e-3, 1000000, true},  // growing
  };
  for (const T_Case &C : Cases) {
    std::array<double, Least_Window> Taken{};
    // The oldest of the window, Least_Window steps before the newest.
    Taken[3] = C.Length / std::pow(C.Rate, Least_Window);
    double Rate = 0.0;
    const double Needed = std::log(1e-11 / C.Length) / std::log(C.Rate);
    const bool Expected = !(C.Rate < 1) || Needed > 2.0 * C.Left;
    EXPECT_EQ(Expected, C.Stalled) << C.Rate << " " << C.Left;
    EXPECT_EQ(Least_Stalled(Taken, 3, C.Length, C.Left, &Rate), Expected)
        << C.Rate << " " << C.Left;
    EXPECT_NEAR(Rate, C.Rate, 1e-12);
  }
}

}  // namespace
