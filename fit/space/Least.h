// Levenberg-Marquardt in double precision for the fits in space: the
// normal equations of a model's residuals, a damped Cholesky solve, and
// the loop that stops at the least sum of squares to the precision of the
// sums. The models live in Sphere.cpp, Circle3.cpp and Cylinder.cpp.
#ifndef ARCFIT_FIT_SPACE_LEAST_H
#define ARCFIT_FIT_SPACE_LEAST_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fit/Cancel.h"

// The normal equations of residuals r with Jacobian J at one state.
template <int K>
struct T_Least_Normal {
  std::array<std::array<double, K>, K> M{};  // J^T J
  std::array<double, K> G{};                 // -J^T r
  double Cost = 0.0;                         // sum of r^2
  double Peak = 0.0;                         // the largest |r|
};

// Adds one residual R with derivatives J to N.
template <int K>
inline void Least_Add(T_Least_Normal<K> *N, const double (&J)[K], double R) {
  for (int i = 0; i < K; i++) {
    for (int j = i; j < K; j++) N->M[i][j] += J[i] * J[j];
    N->G[i] -= J[i] * R;
  }
  N->Cost += R * R;
  N->Peak = std::max(N->Peak, std::fabs(R));
}

// Fills the lower triangle of M from the upper one that Least_Add sums.
template <int K>
inline void Least_Symmetric(T_Least_Normal<K> *N) {
  for (int i = 1; i < K; i++)
    for (int j = 0; j < i; j++) N->M[i][j] = N->M[j][i];
}

// The Cholesky factor L (lower) of A; false when A is not positive
// definite to double precision: a pivot below 10^-14 of its diagonal.
template <int K>
bool Least_Cholesky(std::array<std::array<double, K>, K> A,
                    std::array<std::array<double, K>, K> *L) {
  *L = {};
  for (int j = 0; j < K; j++) {
    double d = A[j][j];
    for (int k = 0; k < j; k++) d -= (*L)[j][k] * (*L)[j][k];
    if (!(d > 1e-14 * A[j][j]) || !std::isfinite(d)) return false;
    (*L)[j][j] = std::sqrt(d);
    for (int i = j + 1; i < K; i++) {
      double s = A[i][j];
      for (int k = 0; k < j; k++) s -= (*L)[i][k] * (*L)[j][k];
      (*L)[i][j] = s / (*L)[j][j];
    }
  }
  return true;
}

// x of L L^T x = b.
template <int K>
std::array<double, K> Least_Back(const std::array<std::array<double, K>, K> &L,
                                 std::array<double, K> b) {
  for (int i = 0; i < K; i++) {
    for (int k = 0; k < i; k++) b[i] -= L[i][k] * b[k];
    b[i] /= L[i][i];
  }
  for (int i = K - 1; i >= 0; i--) {
    for (int k = i + 1; k < K; k++) b[i] -= L[k][i] * b[k];
    b[i] /= L[i][i];
  }
  return b;
}

// The step of (M + Lambda diag(M)) x = G; false when singular.
template <int K>
bool Least_Solve(const T_Least_Normal<K> &N, double Lambda,
                 std::array<double, K> *X) {
  auto A = N.M;
  for (int i = 0; i < K; i++) A[i][i] *= 1 + Lambda;
  std::array<std::array<double, K>, K> L;
  if (!Least_Cholesky<K>(A, &L)) return false;
  *X = Least_Back<K>(L, N.G);
  return std::all_of(X->begin(), X->end(),
                     [](double x) { return std::isfinite(x); });
}

// (J^T J)^-1; false when singular.
template <int K>
bool Least_Inverse(const T_Least_Normal<K> &N,
                   std::array<std::array<double, K>, K> *Inverse) {
  std::array<std::array<double, K>, K> L;
  if (!Least_Cholesky<K>(N.M, &L)) return false;
  for (int j = 0; j < K; j++) {
    std::array<double, K> e{};
    e[j] = 1.0;
    const std::array<double, K> x = Least_Back<K>(L, e);
    for (int i = 0; i < K; i++) (*Inverse)[i][j] = x[i];
  }
  return true;
}

// Exhausted: Max_Steps were taken; Stalled: the steps shrink so slowly
// that they would not end within twice the steps left (a refinement
// along a valley of points that fit no such shape, which would only
// exhaust them).
enum class Least_Stop { Converged, Undetermined, Exhausted, Stalled };

struct T_Least_Run {
  Least_Stop Stop = Least_Stop::Exhausted;
  int32_t Steps = 0;       // passes over the points, tried steps included
  double Last_Step = 0.0;  // the largest coordinate of the last step
  double Rate = 0.0;       // Stalled: what each step's length was of the last
};

// The steps taken are judged over this many: their lengths' geometric
// rate of decrease, from which the steps still needed are extrapolated.
constexpr int Least_Window = 10;

// Whether steps of the lengths Taken (the last Least_Window, the oldest
// first at Oldest, Length the newest) shrink too slowly to reach 10^-11
// within twice the Left steps; *Rate their rate.
inline bool Least_Stalled(const std::array<double, Least_Window> &Taken,
                          int Oldest, double Length, int32_t Left,
                          double *Rate) {
  *Rate = std::pow(Length / Taken[static_cast<std::size_t>(Oldest)],
                   1.0 / Least_Window);
  if (!(*Rate < 1)) return true;
  const double Needed = std::log(1e-11 / Length) / std::log(*Rate);
  return Needed > 2.0 * static_cast<double>(Left);
}

template <int K>
double Least_Largest(const std::array<double, K> &X) {
  double Largest = 0.0;
  for (double x : X) Largest = std::max(Largest, std::fabs(x));
  return Largest;
}

// The fall in cost the linearised residuals promise for step X.
template <int K>
double Least_Predicted(const T_Least_Normal<K> &N,
                       const std::array<double, K> &X) {
  double Sum = 0.0;
  for (int i = 0; i < K; i++) {
    double Row = 0.0;
    for (int j = 0; j < K; j++) Row += N.M[i][j] * X[j];
    Sum += X[i] * (2 * N.G[i] - Row);
  }
  return Sum;
}

// Refines *S in place; *N holds its normal equations on entry and on exit.
// The Model gives K, T_State, Normal(State, &N) (N zeroed, then every
// residual added) and Moved(State, Step), in the frame's units, where the
// parameters are near 1. A step is taken when it lowers the cost, or
// when the fall it promises is below the rounding of the cost itself
// (the cost cannot judge it; the linearisation is exact there). The
// refinement has converged when a step is below 10^-15, or below 10^-11
// and no longer halving: the rounding of the sums, not the model, sets
// its length.
template <class Model>
T_Least_Run Least_Refine(const Model &Problem, typename Model::T_State *S,
                         T_Least_Normal<Model::K> *N, int32_t Max_Steps) {
  constexpr int K = Model::K;
  T_Least_Run Run;
  double Lambda = 1e-6;
  double Previous = std::numeric_limits<double>::infinity();
  std::array<double, Least_Window> Taken{};  // the last steps' lengths
  int Accepted = 0;
  while (Run.Steps < Max_Steps) {
    std::array<double, K> X{};
    if (!Least_Solve<K>(*N, Lambda, &X)) {
      Lambda = std::max(Lambda * 10, 1e-6);
      if (Lambda > 1e16) {
        Run.Stop = Least_Stop::Undetermined;
        return Run;
      }
      continue;
    }
    const double Length = Least_Largest<K>(X);
    Run.Last_Step = Length;
    const double Promised = Least_Predicted<K>(*N, X);
    const typename Model::T_State Trial = Problem.Moved(*S, X);
    T_Least_Normal<K> Next;
    // A pass over many points: the calling thread's fit may stop here.
    if (Problem.Points->size() >= Cancel_Many) Cancel_Poll_Thread();
    Problem.Normal(Trial, &Next);
    Run.Steps++;
    const bool Finite = std::isfinite(Next.Cost);
    if (Finite && (Next.Cost <= N->Cost || Promised <= 1e-13 * N->Cost)) {
      *S = Trial;
      *N = Next;
      Lambda = std::max(Lambda / 10, 1e-12);
      if (Length <= 1e-15 || (Length <= 1e-11 && Length > Previous / 2)) {
        Run.Stop = Least_Stop::Converged;
        return Run;
      }
      Previous = Length;
      const int At = Accepted % Least_Window;
      if (Accepted >= Least_Window &&
          Least_Stalled(Taken, At, Length, Max_Steps - Run.Steps, &Run.Rate)) {
        Run.Stop = Least_Stop::Stalled;
        return Run;
      }
      Taken[static_cast<std::size_t>(At)] = Length;
      Accepted++;
      continue;
    }
    if (Length <= 1e-15) {  // no shorter step can lower the cost
      Run.Stop = Least_Stop::Converged;
      return Run;
    }
    Lambda *= 10;
  }
  return Run;
}

#endif
