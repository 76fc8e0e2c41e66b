// What the fits in space share: their options, their candidates and
// result, the choice between candidates, and the statistics of the
// deviations. A shape is a centre (of a sphere or a circle) or a point on
// an axis (of a cylinder), a unit direction (a circle's normal, a
// cylinder's axis; 0 for a sphere) and a radius, in the input's units.
#ifndef ARCFIT_FIT_SPACE_SPACE_H
#define ARCFIT_FIT_SPACE_SPACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "fit/space/Point3.h"

struct T_Space_Options {
  double Radius = 0.0;           // positive and finite
  int32_t Max_Iterations = 100;  // passes of each refinement, from each seed
};

struct T_Space_Shape {
  T_Point3 Centre{0, 0, 0};     // a cylinder's: on its axis, nearest the
                                // points' centroid
  T_Point3 Direction{0, 0, 0};  // unit, Point3_Oriented; 0 for a sphere
  double Radius = 0.0;
};

// One seed and where its refinement went.
struct T_Space_Candidate {
  T_Space_Shape Seed;
  T_Space_Shape Shape;
  int32_t Steps = 0;        // passes over the points, tried steps included
  double Last_Step = 0.0;   // of the refinement, in the input's units
  bool Converged = false;
  bool Determined = true;   // false when its normal equations were singular
  double Rms = 0.0;         // of the deviations about Shape
};

enum class Space_Status {
  Fitted,
  Too_Few,        // fewer distinct points than the shape needs
  Undetermined,   // the points determine no shape (on one line)
  Not_Converged,  // no candidate converged within Max_Iterations
  Beyond_Range    // the points span too many radii, or the result
                  // lies beyond double range
};

// The shape with the radius free too.
struct T_Space_Free {
  bool Fitted = false;  // false when it does not converge, or is flat
  T_Space_Shape Shape;
  double Rms = 0.0;
  double Peak = 0.0;              // the largest |deviation|
  bool Has_Uncertainty = false;   // needs more points than parameters
  double U_Radius = 0.0;          // standard uncertainty of the radius
};

struct T_Space_Statistics {
  double Rms = 0.0;  // of the deviations; see each fit for their sign
  double Min = 0.0;
  double Max = 0.0;
  double Peak_To_Valley = 0.0;
  bool Has_Uncertainty = false;  // needs more points than parameters
  double U[3] = {0, 0, 0};       // standard uncertainties of the centre
  // (J^T J)^-1 s^2 at the optimum, row-major: of the centre (or the axis
  // point), in squared input units, and of the unit direction.
  double Covariance[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  double Direction_Covariance[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  T_Space_Free Free;
};

struct T_Space_Fit {
  T_Space_Candidate Best;  // when none converged, the first seed's
  bool Has_Other = false;  // another seed led to another shape
  T_Space_Candidate Other;
  bool Ambiguous = false;   // and it fits as well, to the resolution
  double Resolution = 0.0;  // shapes closer than this are one shape
  T_Space_Statistics Statistics;  // about Best.Shape
  std::vector<std::string> Warnings;
  std::string Error;  // one line, when not Fitted
};

// choosing

// How far apart two shapes are: their centres' distance plus the radius
// times the sine of the angle between their directions.
double Space_Apart(const T_Space_Shape &A, const T_Space_Shape &B);

// The best of the candidates, by RMS, among those converged; the best of
// the others that lies farther than Fit->Resolution from it. Why none
// converged, when none did. *Chosen is the index of the best.
Space_Status Space_Choose(const std::vector<T_Space_Candidate> &Candidates,
                          const T_Space_Options &Options, T_Space_Fit *Fit,
                          std::size_t *Chosen);

// Centres nearer than this are one centre: about 10^-9 of the frame's
// scale, or the rounding of coordinates as large as Origin's.
double Space_Resolution(T_Point3 Origin, double Scale);

// The centres, in the plane of Plane's points (their Z 0), of the circles
// of radius R through the two of them farthest apart (two sweeps): both,
// or their midpoint when R is short of half their distance.
std::vector<T_Point3> Space_Plane_Seeds(const std::vector<T_Point3> &Plane,
                                        double R);

// deviations

// The sum of squares, the smallest and the largest of deviations.
struct T_Space_Tally {
  double Sum = 0.0;
  double Min = INFINITY;
  double Max = -INFINITY;
  double Count = 0.0;
};

inline void Space_Tally_Add(T_Space_Tally *T, double Deviation) {
  T->Sum += Deviation * Deviation;
  T->Min = T->Min < Deviation ? T->Min : Deviation;
  T->Max = T->Max > Deviation ? T->Max : Deviation;
  T->Count += 1;
}

// Rms, Min, Max and Peak_To_Valley of the tally, in input units over
// Scale frame units.
void Space_Tally_Statistics(const T_Space_Tally &T, double Scale,
                            T_Space_Statistics *S);

// The covariance of a point moved by Jacobian J (3 x K, by its columns)
// of parameters whose covariance is C (K x K): J C J^T.
void Space_Propagate(const double *J, const double *C, int K, double Factor,
                     double Out[3][3]);

// warnings

// When the free fit's radius is off the given one by more than three
// standard uncertainties and 10^-3 of it; Noun is "sphere", "circle" or
// "cylinder".
void Space_Radius_Warning(const T_Space_Free &Free, double Radius,
                          const char *Noun, std::vector<std::string> *Warnings);

// When the other candidate fits as well.
void Space_Ambiguity_Warning(const T_Space_Fit &Fit, const char *What,
                             std::vector<std::string> *Warnings);

// "x, y, z", each coordinate as the reports write it.
std::string Space_Triple(T_Point3 P);

#endif
