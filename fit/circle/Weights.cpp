/*
 * Scales weights by their largest, words the refusal of an unusable one, and refits chosen inliers
 * with theirs. Scaling checks nothing itself: it counts on the positive, finite weights that
 * Weights_Refusal accepts.
 */
#include "fit/circle/Weights.h"

#include <algorithm>
#include <cmath>

#include "fit/circle/Fit.h"
#include "fit/report/Text.h"

std::vector<double> Weights_Relative(const double *Weights, std::size_t N,
                                     const std::vector<std::size_t> *Only) {
  std::vector<double> Out;
  if (Only != nullptr) {
    Out.reserve(Only->size());
    for (std::size_t i : *Only) Out.push_back(Weights[i]);
  } else {
    Out.assign(Weights, Weights + N);
  }
  Weights_Make_Relative(&Out);
  return Out;
}

void Weights_Make_Relative(std::vector<double> *Weights) {
  double Largest = 0.0;
  for (double w : *Weights) Largest = std::max(Largest, w);
  // Weights 2 and 4 become 0.5 and 1; an empty or all-zero table stays as it is, with no division
  // by zero.
  if (Largest > 0)
    for (double &w : *Weights) w /= Largest;
}

std::string Weights_Refusal(const double *Weights, std::size_t N,
                            const uint32_t *Lines) {
  for (std::size_t i = 0; i < N; i++) {
    const double w = Weights[i];
    // NaN fails the first test, infinity the second; 0 and -1 fail the first but are finite, which
    // picks the wording below.
    if (w > 0 && std::isfinite(w)) continue;
    const std::string Line =
        std::to_string(Lines != nullptr ? Lines[i] : static_cast<uint64_t>(i) + 1);
    return "line " + Line + ": weight " + Text_Shortest(w) +
           (std::isfinite(w) ? " is not positive" : " is not finite");
  }
  return "";
}

Fit_Status Weights_Fit_Inliers(const std::vector<T_Point> &Points,
                               const double *Weights,
                               const std::vector<std::size_t> &Inliers,
                               const T_Fit_Options &Options, T_Fit *Fit) {
  if (Weights == nullptr) return Fit_Status::Fitted;
  const std::vector<double> Relative =
      Weights_Relative(Weights, Points.size(), &Inliers);
  // Exact comparison is enough, as a finite weight divided by itself is exactly 1; an empty
  // Inliers also ends here.
  if (std::all_of(Relative.begin(), Relative.end(),
                  [](double w) { return w == 1.0; }))
    return Fit_Status::Fitted;
  std::vector<T_Point> Chosen;
  Chosen.reserve(Inliers.size());
  for (std::size_t i : Inliers) Chosen.push_back(Points[i]);
  T_Fit_Options With = Options;
  // A pointer into Relative, which must outlive the fit; its entry k weighs Chosen[k], both
  // gathered in the order of Inliers.
  With.Weights = Relative.data();
  return Fit_Circle(Chosen, With, Fit);
}
