// Points that lie farther from a fitted circle than the others' spread
// explains: a spurious probe hit, a chip, a point of another feature.
#ifndef ARCFIT_FIT_OUTLYING_H
#define ARCFIT_FIT_OUTLYING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/circle/Fit.h"
#include "fit/Point.h"

struct T_Suspects {
  std::vector<std::size_t> Indices;  // into the points, ascending
  double Median = 0.0;               // of the deviations |P - C| - R
  double Scale = 0.0;  // 1.4826 times their median absolute deviation
  double Bound = 0.0;  // suspect beyond Median +- Bound
};

// A deviation is suspect beyond this many robust standard deviations, or
// more: as many as normal noise alone exceeds at one point of a set in
// fewer than one set in a hundred, for the number of points (18.5 for 5
// points, 5.4 for 14, 4.9 for 31, 4.5 for 500, 5.7 for a million).
constexpr double Outlying_Factor = 4.0;

// The fewest points whose spread says anything about one of them.
constexpr std::size_t Outlying_Fewest = 5;

// The points whose deviation about Centre lies more than Bound from the
// median deviation: Outlying_Factor or more times the robust scale, never less
// than twice Resolution (what the fit resolves, Fit.Resolution), so exact
// data has no suspects. None for fewer than Outlying_Fewest points. Holds
// one float a point while it works, and nothing a point after.
T_Suspects Outlying_Find(const std::vector<T_Point> &Points, T_Point Centre,
                         double Radius, double Resolution);

// Outlying_Find from each point's deviation in the frame of the points and
// the radius, rounded to single precision (as Statistics_About gives them),
// instead of computing them again.
T_Suspects Outlying_Find_From(const std::vector<T_Point> &Points,
                              const std::vector<float> &Deviations,
                              T_Point Centre,
                              double Radius, double Resolution);

// The warning that names them by their input lines (Lines[i] for point i):
// the count, and the first few lines; empty when there are none.
std::string Outlying_Warning(const T_Suspects &Suspects,
                             const std::vector<uint32_t> &Lines);

// The suspects of a fitted circle (Fit_Status::Fitted), their warning
// added to the fit's: what every fit of the tool reports. Takes the fit's
// Deviations when it has them.
T_Suspects Outlying_Check(const std::vector<T_Point> &Points,
                          const std::vector<uint32_t> &Lines, double Radius,
                          T_Fit *Fit);

// Outlying_Warning added to the fit's warnings, when there are suspects.
void Outlying_Warn(const T_Suspects &Suspects,
                   const std::vector<uint32_t> &Lines, T_Fit *Fit);

// Lines[i] of each suspect, in order.
std::vector<uint32_t> Outlying_Lines(const T_Suspects &Suspects,
                                     const std::vector<uint32_t> &Lines);

#endif
