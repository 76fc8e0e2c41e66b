// What a consensus fit judges its candidates by, whatever the shape: how
// unlikely chance makes a band's points, the band that stands out most,
// the robust scale of the deviations within it, and the agreement of a
// free radius with the given one.
#ifndef ARCFIT_FIT_ROBUST_H
#define ARCFIT_FIT_ROBUST_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// An inlier lies within this many robust standard deviations of its shape
// when no band is given: 0.3 % of normal errors lie beyond.
constexpr double Robust_Band_Factor = 3.0;

// The expected number of shapes that points spread at random would
// produce over a whole run: a shape counts when its band holds so many
// points that chance would do it less often than this.
constexpr double Robust_False_Alarms = 1e-5;

// How a consensus searches, whatever the shape.

// A candidate is scored on at most this many of the points about it,
// drawn evenly, so that a candidate costs the same however densely the
// points lie; the refinement then works on all of them.
constexpr std::size_t Robust_Scored = 1024;

// Samples drawn from each point, and draws of each partner before a
// sample is given up. A shape of k points is tried from each of them, so
// a shape whose points are a part q of those about it is missed with odds
// (1 - q)^(4k): 3e-5 for 50 points among 95 % clutter.
constexpr int32_t Robust_Samples_A_Point = 4;
constexpr int32_t Robust_Partner_Draws = 8;

// The density about a candidate is measured over |e| <= Outer R (or twice
// the given band, when wider), and an estimated band spans at most half
// of that, so there is always as much ground beyond a band as within it.
constexpr double Robust_Outer = 0.5;
constexpr double Robust_Widest_Band = Robust_Outer / 2;

// Fewer degrees of freedom than this say too little about the radius.
constexpr double Robust_Fewest_Freedoms = 3.0;

// The inliers rise this many bands off the line (a surface's, off the
// plane) they would lie along if they were flat: points along a line stay
// within +-1 band of a circle over an arc rising 2 bands, and a shape
// needs more than that to be told from a line.
constexpr double Robust_Least_Rise = 2.0;

// log P(X >= k) for X binomial of n and p, bounded above by
// -n KL(k/n || p) (Chernoff); 0 when k is no more than its mean.
double Robust_Log_Tail(double n, double k, double p);

// The scale sigma = rms{e : |e| <= 3 sigma} / (that of normal errors cut
// at 3 sigma) of the sorted absolute deviations E, settled from Sigma and
// never above it, never below Floor; the mean square is over the points
// less the Spent parameters of the shape they placed.
double Robust_Settled_Scale(const std::vector<double> &E, double Sigma,
                            double Floor, std::size_t Spent);

// The |deviations| E sorted ascending, as std::sort sorts them: the bits
// of a double that is not negative, read as a number, are in its order,
// which a radix sort of many takes in a few passes. A sign bit set (a
// negative, -0) or a NaN among them: std::sort's order.
void Robust_Sort_Magnitudes(std::vector<double> *E);

// How many standard uncertainties a free radius of Freedoms degrees of
// freedom may differ from the given one: 4.5 for many, widened as
// Student's t is for few.
double Robust_Agreement(double Freedoms);

// Whether Count inliers, Close of them within one scale of their shape,
// spread across their band as evenly as clutter does, rather than
// gathered towards the shape as noise within +-3 scales is. A deviation
// is the length of normal noise of Dimensions: 1 (across a curve in the
// plane, or a surface), or 2 (in the plane of a circle in space and
// across it).
bool Robust_Evenly_Spread(double Close, double Count, int Dimensions);

// The band of a candidate.
struct T_Robust_Band {
  double Log_Nfa = std::numeric_limits<double>::infinity();
  double Band = 0.0;
  // The same over bands holding fewer than Least points, for the message
  // when nothing else is found.
  double Any_Nfa = std::numeric_limits<double>::infinity();
  double Any_Band = 0.0;
};

// Of the bands through each of the sorted |deviations| E (the last of
// ties; never below Floor), or the band Given (> 0) holding all of E, the
// one of the fewest false alarms Nfa(count, band) among those holding at
// least Least.
template <class Nfa_Of>
T_Robust_Band Robust_Best_Band(const std::vector<double> &E, double Given,
                               std::size_t Least, double Floor, Nfa_Of Nfa) {
  T_Robust_Band K;
  for (std::size_t j = 1; j <= E.size(); j++) {
    if (Given == 0 && j < E.size() && E[j] <= E[j - 1]) continue;
    if (Given > 0 && j < E.size()) continue;
    const double Band = Given > 0 ? Given : std::fmax(E[j - 1], Floor);
    const double Log = Nfa(static_cast<double>(j), Band);
    if (Log < K.Any_Nfa) {
      K.Any_Nfa = Log;
      K.Any_Band = Band;
    }
    if (j >= Least && Log < K.Log_Nfa) {
      K.Log_Nfa = Log;
      K.Band = Band;
    }
  }
  return K;
}

#endif
