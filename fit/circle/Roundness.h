// Roundness of a profile: the four reference circles of the roundness
// standard, each with its radius free, the peak-to-valley of the radial
// deviations about each (RONt), and the centre that makes the largest
// deviation from a given nominal radius smallest. In double precision.
//
// The least-squares circle is the free fit (Free.h). The minimum
// circumscribed circle is found by the randomised incremental method (the
// points in a shuffled order, each outside the circle so far rebuilding it
// on itself and the points before it): expected linear time, its bases of
// two or three points solved in closed form.
//
// The minimum zone, the maximum inscribed circle and the fixed-radius
// minimax centre are decided by a few points, a basis: three points on one
// circle with one on the other, or two on each (the zone); three points
// (the inscribed circle); three points, or two, at the largest deviation
// (the minimax). They are found by an active-set method over bases: a
// small working set of points (the nearest and farthest in each of eight
// sectors about the least-squares centre, at least four) is solved
// exactly by trying every basis it holds, each basis's centre in closed
// form (circumcentres, crossings of perpendicular bisectors, a quadratic
// for two points at one deviation and one at the opposite); the worst
// points of the whole set outside that solution, on either side, join the
// working set, until none lies outside by more than 1e-13 of the points'
// extent. Then a few Newton steps on the basis's equations of distances
// polish the centre, so it is exact to double precision. The optimum of a
// subset is never worse than the whole set's, so a subset's optimum that
// no point lies outside of is the whole set's. Each round is one pass over
// the set and a search of (working set)^4 bases at most; on the profiles
// measured, up to a million points, one to four rounds of sixteen or so
// points.
//
// The minimum zone and the inscribed circle need points that surround
// their centre: on an arc the zone's centre runs off along the arc's axis
// (concentric circles flattening into a straightness zone) and the
// inscribed circle's touches the chord. They are not Available when the
// least-squares centre does not lie inside the points' convex hull (the
// points leave a gap of 180 degrees or more about it). The inscribed
// circle is the largest centred strictly inside the hull, and not
// Available when one centred on the hull's boundary might be larger: when
// the longest edge of the hull is not shorter than its diameter.
#ifndef ARCFIT_FIT_ROUNDNESS_H
#define ARCFIT_FIT_ROUNDNESS_H

#include <string>
#include <vector>

#include "fit/Point.h"

// One reference circle, in the input's units. For the least-squares
// circle Radius is the fitted one; for the inscribed and circumscribed
// circles it is the smallest and the largest |P - C|; for the minimum
// zone it is the mean of the zone's two radii.
struct T_Reference_Circle {
  bool Available = false;
  std::string Reason;  // one line, why not, when not Available
  T_Point Centre{0.0, 0.0};
  double Radius = 0.0;
  double Inner = 0.0;  // the smallest |P - C|: the zone's inner radius
  double Outer = 0.0;  // the largest |P - C|: the zone's outer radius
  double Ront = 0.0;   // Outer - Inner: the zone's width for the zone
};

struct T_Roundness {
  T_Reference_Circle Least_Squares;
  T_Reference_Circle Minimum_Zone;
  T_Reference_Circle Maximum_Inscribed;
  T_Reference_Circle Minimum_Circumscribed;
};

// The centre C that makes max |(|P - C| - Radius)| smallest, and that
// largest deviation: the half-width of the zone about the nominal circle.
struct T_Minimax {
  bool Available = false;
  std::string Reason;  // one line, why not, when not Available
  T_Point Centre{0.0, 0.0};
  double Max_Deviation = 0.0;
};

// The four circles of the points (finite). None is Available with fewer
// than three distinct points; the least-squares circle, the zone and the
// inscribed circle are not when the points lie on a line.
T_Roundness Roundness_Evaluate(const std::vector<T_Point> &Points);

// The fixed-radius minimax centre of the points (finite); Radius positive
// and finite. Not Available with fewer than three distinct points.
T_Minimax Roundness_Minimax(const std::vector<T_Point> &Points, double Radius);

#endif
