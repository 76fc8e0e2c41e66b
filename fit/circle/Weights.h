// Each point's weight, the reciprocal of its variance, as the passes over
// the points read it: the same code weighs the points when there are
// weights and not when there are none, so that an unweighted fit keeps its
// digits and its speed.
#ifndef ARCFIT_FIT_WEIGHTS_H
#define ARCFIT_FIT_WEIGHTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/Point.h"
#include "fit/circle/Frame.h"
#include "fit/circle/Passes.h"

struct T_Fit_Options;
struct T_Fit;
enum class Fit_Status;

/* what a pass reads */

// No weights: every point 1, a constant that the compiler folds away.
struct T_Unit_Weights {
  static constexpr bool Given = false;
  double operator[](std::size_t /*I*/) const { return 1.0; }
};

// The weights given, one a point.
struct T_Given_Weights {
  static constexpr bool Given = true;
  const double *Of;
  double operator[](std::size_t I) const { return Of[I]; }
};

// Body(weights) with the one that Weights (NULL: none) calls for.
template <typename Body>
auto Weights_Apply(const double *Weights, Body &&Work) {
  if (Weights != nullptr) return Work(T_Given_Weights{Weights});
  return Work(T_Unit_Weights{});
}

// A pass over the framed points On, its chunks on the threads and added
// in order (Passes_Sum): Chunk(weights, Begin, End) with the weights On
// calls for.
template <class T, class Chunk_Function, class Add_Function>
T Weights_Sum(const T_Framed &On, Chunk_Function Chunk, Add_Function Add) {
  return Passes_Sum<T>(
      On.Points->size(), On.Threads,
      [&](std::size_t Begin, std::size_t End) {
        return Weights_Apply(On.Weights, [&](const auto &W) {
          return Chunk(W, Begin, End);
        });
      },
      Add);
}

/* what a fit is given */

// The weights divided by the largest of them: only their ratios decide a
// fit, and equal weights become exactly 1, so that they give the digits of
// the unweighted fit whatever their value. Of all N of Weights, or of
// those at Only (indices, when not NULL).
// Weights made relative in place, as Weights_Relative makes them.
void Weights_Make_Relative(std::vector<double> *Weights);

std::vector<double> Weights_Relative(const double *Weights, std::size_t N,
                                     const std::vector<std::size_t> *Only =
                                         nullptr);

// The first weight that is not positive and finite, as one line naming
// the point's input line ("line 14: weight -1 is not positive"): Lines[i],
// or i + 1 when Lines is NULL; "" when every weight is.
std::string Weights_Refusal(const double *Weights, std::size_t N,
                            const uint32_t *Lines);

// The fit of the points at Inliers (a consensus circle's, chosen as
// without weights, in *Fit) again with their Weights (of all the points),
// made relative; Options.Weights is replaced. *Fit is left as it is, and
// Fitted returned, without weights or when the inliers' are all equal:
// their unweighted fit is the weighted one already, to the digit. (The
// refit takes the inliers in input order, the consensus in an order of its
// own.)
Fit_Status Weights_Fit_Inliers(const std::vector<T_Point> &Points,
                               const double *Weights,
                               const std::vector<std::size_t> &Inliers,
                               const T_Fit_Options &Options, T_Fit *Fit);

#endif
