// A fit of a circle of known radius that leaves out the points off it, and
// several circles of one radius in one point set: candidate centres through
// pairs of neighbouring points (Arcfit_2_Points), each judged by how many
// more points its band holds than the density about it would put there by
// chance, the best refined on its inliers by the orthogonal fit and kept
// only when it stands that test again, its free radius agrees with the
// radius and its points cover enough of it.
#ifndef ARCFIT_FIT_CONSENSUS_H
#define ARCFIT_FIT_CONSENSUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/Robust.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Random.h"
#include "fit/circle/Outlying.h"
#include "fit/Point.h"

/* the consensus */

constexpr uint64_t Consensus_Default_Seed = 1;

// A point is an inlier within this many robust standard deviations of the
// circle when no band is given, and a circle counts when chance would
// hold its band's points less often than Consensus_False_Alarms in a run:
// the consensus of every shape (fit/Robust.h).
constexpr double Consensus_Band_Factor = Robust_Band_Factor;
constexpr double Consensus_False_Alarms = Robust_False_Alarms;

struct T_Consensus_Options {
  T_Fit_Options Fit;  // the radius, and how each refinement stops
  double Band = 0.0;  // inliers within +-Band of the circle; 0: estimated
  uint64_t Seed = Consensus_Default_Seed;
  int32_t Min_Points = 5;  // a circle with fewer inliers is not a circle
  int32_t Circles = 1;     // the most circles to find; 0 for all there are
  // The caller expects one circle of most of the points (--reject). Each
  // circle's scale comes from the points about it whatever this says; it
  // is kept for the callers that set it.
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
  // log10 of the expected number of chance circles holding as many points
  // in the band (below log10 Consensus_False_Alarms for a circle found).
  double False_Alarms = 0.0;
  int32_t Samples = 0;  // pairs drawn since the circle before
  int32_t Rounds = 0;   // of refinement and selection
  bool Settled = true;  // the inliers stopped changing
};

// Why a candidate that was refined is no circle.
enum class Consensus_Reason {
  None,        // it is one
  Few,         // fewer than Min_Points lie within its band
  Unsettled,   // its inliers did not settle
  Fit_Failed,  // the fit of its inliers failed
  Chance,      // its band holds no more than chance would put there
  Clutter,     // its points spread across the band as clutter does
  Line,        // its points lie along a line
  Radius,      // its free radius disagrees with the radius
  Coverage,    // its points cover no more of it than a line would
};

// A candidate refined and set aside: where its refinement stopped and why.
struct T_Consensus_Rejected {
  T_Point Centre{0.0, 0.0};
  std::size_t Points = 0;  // within its band there
  double Band = 0.0;       // in the input's units
  Consensus_Reason Reason = Consensus_Reason::None;
  std::string Why;         // one line, as a message gives it
  int32_t Tries = 1;       // the candidates that came to it
};

// A reason's name, as reports give it ("radius"), and a few words for it
// ("free radius off").
const char *Consensus_Reason_Name(Consensus_Reason Reason);
const char *Consensus_Reason_Words(Consensus_Reason Reason);

// "set aside: 3 candidates (2 free radius off, 1 spread like clutter)",
// the reasons in the order of their codes; "" for none.
std::string Consensus_Set_Aside_Text(
    const std::vector<T_Consensus_Rejected> &Rejected);

enum class Consensus_Status {
  Found,    // at least one circle
  None,     // no circle with Min_Points inliers
  Too_Far,  // the points lie too far apart for single precision
};

// Up to Options.Circles circles (all for 0), the ones of most inliers
// first: each from the points not yet taken by an earlier one, so a point
// on two circles belongs to the first found. Each circle has its band,
// Options.Band or its own estimate. The same points in any order give the
// same circles. Error says why when nothing was found, with the best
// candidate's inliers and band. *Rejected (when not NULL) gets the
// candidates refined and set aside, each once, none of them a circle
// found, most points first.
Consensus_Status Consensus_Fit(
    const std::vector<T_Point> &Points, const T_Consensus_Options &Options,
    std::vector<T_Consensus> *Circles, std::string *Error,
    std::vector<T_Consensus_Rejected> *Rejected = nullptr);

#endif
