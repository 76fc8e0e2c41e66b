// A fit of a circle of known radius that leaves out the points off it, and
// several circles of one radius in one point set: candidate centres through
// pairs of points (Arcfit_2_Points), scored by a truncated loss over the
// points (MSAC), the best refined on its inliers by the orthogonal fit.
#ifndef ARCFIT_FIT_CONSENSUS_H
#define ARCFIT_FIT_CONSENSUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/circle/Fit.h"
#include "fit/circle/Suspects.h"
#include "fit/Point.h"

/* a generator of its own, so that a seed gives the same run everywhere */

struct T_Random {
  uint64_t State = 0;
};

// splitmix64: the next of a sequence that depends on the seed alone.
uint64_t Random_Next(T_Random *Random);

// A number from 0 to Count - 1 (Count > 0); the bias of the remainder is
// below 2^-40 for the counts of points a fit sees.
std::size_t Random_Below(T_Random *Random, std::size_t Count);

/* the consensus */

constexpr uint64_t Consensus_Default_Seed = 1;

// A point is an inlier within this many robust standard deviations of the
// circle when no band is given: 0.3 % of normal errors lie beyond.
constexpr double Consensus_Band_Factor = 3.0;

// The probability of having drawn at least one pair of inliers when the
// sampling stops.
constexpr double Consensus_Confidence = 0.999;

struct T_Consensus_Options {
  T_Fit_Options Fit;  // the radius, and how each refinement stops
  double Band = 0.0;  // inliers within +-Band of the circle; 0: estimated
  uint64_t Seed = Consensus_Default_Seed;
  int32_t Min_Points = 5;  // a circle with fewer inliers is not a circle
  int32_t Circles = 1;     // the most circles to find; 0 for all there are
  // The circle holds at least half of the points (--reject): the scale is
  // then first taken from the candidate of least median deviation and
  // settled from above, which no chance cluster of a few close points
  // within the noise can hold.
  bool Majority = false;
};

// One circle found.
struct T_Consensus {
  T_Fit Fit;                         // of its inliers, as Fit_Circle gives it
  std::vector<std::size_t> Inliers;  // into the points, ascending
  T_Suspects Suspects;               // among the inliers, by their index
  double Band = 0.0;                 // the last band, in the input's units
  double Scale = 0.0;   // the robust scale it is Consensus_Band_Factor of;
                        // 0 when the band was given
  int32_t Samples = 0;  // pairs drawn
  int32_t Rounds = 0;   // of refinement and selection
  bool Settled = true;  // the inliers stopped changing
};

enum class Consensus_Status {
  Found,    // at least one circle
  None,     // no circle with Min_Points inliers
  Too_Far,  // the points lie too far apart for single precision
};

// Up to Options.Circles circles (all for 0): each from the points not yet
// taken by an earlier one, so a point on two circles belongs to the first
// found. The band, estimated for the first circle when not given, holds for
// the later ones. Error says why when nothing was found.
Consensus_Status Consensus_Fit(const std::vector<T_Point> &Points,
                               const T_Consensus_Options &Options,
                               std::vector<T_Consensus> *Circles,
                               std::string *Error);

#endif
