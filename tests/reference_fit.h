// An independent orthogonal-distance circle fit in double precision, for
// checking the fitting layer: Levenberg-Marquardt on sum (|P - C| - R)^2,
// with the radius fixed or free; and a long-double Gauss-Newton with the
// radius fixed, for the layer's double-precision optimum. It shares no code
// with the layer.
#ifndef ARCFIT_TESTS_REFERENCE_FIT_H
#define ARCFIT_TESTS_REFERENCE_FIT_H

#include <array>
#include <cmath>
#include <vector>

namespace reference {

struct Point {
  double X, Y;
};

struct Circle {
  double X = 0, Y = 0, R = 0;
  double Cost = 0;  // sum of squared orthogonal deviations
};

inline double Cost(const std::vector<Point> &P, double X, double Y, double R) {
  double Sum = 0;
  for (const Point &Q : P) {
    const double d = std::hypot(Q.X - X, Q.Y - Y) - R;
    Sum += d * d;
  }
  return Sum;
}

// Solves the n x n system A x = b (n <= 3) by Gaussian elimination with
// partial pivoting; false when singular.
template <int n>
bool Solve(std::array<std::array<double, n + 1>, n> A,
           std::array<double, n> *x) {
  for (int k = 0; k < n; k++) {
    int p = k;
    for (int i = k + 1; i < n; i++)
      if (std::fabs(A[i][k]) > std::fabs(A[p][k])) p = i;
    if (A[p][k] == 0) return false;
    std::swap(A[k], A[p]);
    for (int i = k + 1; i < n; i++) {
      const double f = A[i][k] / A[k][k];
      for (int j = k; j <= n; j++) A[i][j] -= f * A[k][j];
    }
  }
  for (int k = n - 1; k >= 0; k--) {
    double s = A[k][n];
    for (int j = k + 1; j < n; j++) s -= A[k][j] * (*x)[j];
    (*x)[k] = s / A[k][k];
  }
  return true;
}

// Levenberg-Marquardt from (X, Y, R); Free says whether R moves.
inline Circle Fit(const std::vector<Point> &P, double X, double Y, double R,
                  bool Free) {
  double Lambda = 1e-3;
  double Now = Cost(P, X, Y, R);
  for (int Iteration = 0; Iteration < 500; Iteration++) {
    std::array<std::array<double, 4>, 3> N{};
    for (const Point &Q : P) {
      const double dx = X - Q.X, dy = Y - Q.Y;
      const double r = std::hypot(dx, dy);
      if (r == 0) continue;
      const double J[3] = {dx / r, dy / r, -1.0};
      const double f = r - R;
      for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) N[i][j] += J[i] * J[j];
        N[i][3] -= J[i] * f;
      }
    }
    bool Better = false;
    while (Lambda < 1e12) {
      std::array<double, 3> Step{};
      bool Ok;
      if (Free) {
        auto A = N;
        for (int i = 0; i < 3; i++) A[i][i] *= 1 + Lambda;
        Ok = Solve<3>(A, &Step);
      } else {
        std::array<std::array<double, 3>, 2> A{};
        for (int i = 0; i < 2; i++) {
          for (int j = 0; j < 2; j++) A[i][j] = N[i][j];
          A[i][i] *= 1 + Lambda;
          A[i][2] = N[i][3];
        }
        std::array<double, 2> S2{};
        Ok = Solve<2>(A, &S2);
        Step = {S2[0], S2[1], 0.0};
      }
      if (!Ok) break;
      const double Next = Cost(P, X + Step[0], Y + Step[1], R + Step[2]);
      if (Next <= Now) {
        X += Step[0];
        Y += Step[1];
        R += Step[2];
        const double Gain = Now - Next;
        Now = Next;
        Lambda = std::fmax(Lambda / 10, 1e-15);
        Better = Gain > 1e-30 * (1 + Now) &&
                 std::fabs(Step[0]) + std::fabs(Step[1]) + std::fabs(Step[2]) >
                     1e-15 * (std::fabs(X) + std::fabs(Y) + std::fabs(R));
        break;
      }
      Lambda *= 10;
    }
    if (!Better) break;
  }
  return {X, Y, R, Now};
}

// The fixed-radius fit in long double: Gauss-Newton on sum (|P - C| - R)^2
// about the points' centroid (so that survey coordinates keep their digits
// in the differences), from a start near the optimum (the true centre of
// generated points), and the centre's covariance (J^T J)^-1 s^2 with
// s^2 = cost / (n - 2) there. Long double's range also holds the squares
// of lengths of 10^+-160 and more, which double's does not.
struct Precise {
  long double X = 0, Y = 0;
  long double Cost = 0;
  long double Covariance[2][2] = {{0, 0}, {0, 0}};
  int Steps = 0;
};

inline Precise Fixed_Long(const std::vector<Point> &P, double R, double X0,
                          double Y0) {
  long double Mx = 0, My = 0;
  for (const Point &Q : P) {
    Mx += Q.X;
    My += Q.Y;
  }
  Mx /= static_cast<long double>(P.size());
  My /= static_cast<long double>(P.size());
  long double X = X0 - Mx, Y = Y0 - My;  // about the centroid
  const long double Rl = R;
  long double A = 0, B = 0, C = 0, Cost = 0;
  Precise Out;
  for (int Iteration = 0; Iteration < 100; Iteration++) {
    long double Gx = 0, Gy = 0;
    A = B = C = Cost = 0;
    for (const Point &Q : P) {
      const long double dx = X - (Q.X - Mx), dy = Y - (Q.Y - My);
      const long double d = std::sqrt(dx * dx + dy * dy);
      const long double f = d - Rl;
      Cost += f * f;
      if (d == 0) continue;
      const long double ux = dx / d, uy = dy / d;
      A += ux * ux;
      B += ux * uy;
      C += uy * uy;
      Gx += f * ux;
      Gy += f * uy;
    }
    const long double Det = A * C - B * B;
    const long double Sx = -(C * Gx - B * Gy) / Det;
    const long double Sy = -(A * Gy - B * Gx) / Det;
    X += Sx;
    Y += Sy;
    Out.Steps++;
    if (std::fabs(Sx) + std::fabs(Sy) < 1e-19L * Rl) break;
  }
  const long double Variance = Cost / (static_cast<long double>(P.size()) - 2);
  const long double Det = A * C - B * B;
  Out.X = X + Mx;
  Out.Y = Y + My;
  Out.Cost = Cost;
  Out.Covariance[0][0] = Variance * C / Det;
  Out.Covariance[0][1] = Out.Covariance[1][0] = -Variance * B / Det;
  Out.Covariance[1][1] = Variance * A / Det;
  return Out;
}

}  // namespace reference

#endif
