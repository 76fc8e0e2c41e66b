// What the fits in space share: their options, their candidates and
// result, the choice between candidates, and the statistics of the
// deviations. A shape is a centre (of a sphere or a circle) or a point on
// an axis (of a cylinder), a unit direction (a circle's normal, a
// cylinder's axis; 0 for a sphere) and a radius, in the input's units.
#ifndef ARCFIT_FIT_SPACE_SPACE_H
#define ARCFIT_FIT_SPACE_SPACE_H

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fit/Cancel.h"
#include "fit/space/Frame3.h"
#include "fit/space/Least.h"
#include "fit/space/Point3.h"

struct T_Space_Shape {
  T_Point3 Centre{0, 0, 0};     // a cylinder's: on its axis, nearest the
                                // points' centroid
  T_Point3 Direction{0, 0, 0};  // unit, Point3_Oriented; 0 for a sphere
  double Radius = 0.0;
};

struct T_Space_Options {
  double Radius = 0.0;           // positive and finite
  int32_t Max_Iterations = 100;  // passes of each refinement, from each seed
  // NULL, or a shape near the one sought (a consensus's candidate), in the
  // input's units, refined before the fit's own seeds: of equal fits its
  // own is kept, so a cap's side is the one the candidate chose.
  const T_Space_Shape *Start = nullptr;
  // The caller's request to stop, polled before each seed's refinement of
  // many points (and by a consensus fit between its candidates).
  T_Cancel Cancel;
};

// One seed and where its refinement went.
struct T_Space_Candidate {
  T_Space_Shape Seed;
  T_Space_Shape Shape;
  int32_t Steps = 0;        // passes over the points, tried steps included
  double Last_Step = 0.0;   // of the refinement, in the input's units
  bool Converged = false;
  bool Determined = true;   // false when its normal equations were singular
  double Stalled_Rate = 0.0;  // > 0: it stopped early, each step's length
                              // this part of the one before (Least_Stop)
  double Rms = 0.0;         // of the deviations about Shape
};

enum class Space_Status {
  Fitted,
  Too_Few,        // fewer distinct points than the shape needs
  Undetermined,   // the points determine no shape (on one line)
  Not_Converged,  // no candidate converged within Max_Iterations
  Beyond_Range,   // the points span too many radii, or the result
                  // lies beyond double range
  None            // a consensus fit found no shape with enough inliers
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
double Space_Resolution(const T_Point3 &Origin, double Scale);

// Points taken into Frame and projected on the plane through Origin (in
// the frame) along the unit U and V, as points with Z 0, each made as it
// is needed: no copy of them is held.
struct T_Space_Plane {
  const std::vector<T_Point3> *Points = nullptr;
  T_Frame3 Frame;
  T_Point3 Origin{0, 0, 0};
  T_Point3 U{0, 0, 0};
  T_Point3 V{0, 0, 0};
  std::size_t Size() const { return Points->size(); }
  T_Point3 At(std::size_t i) const {
    const T_Point3 d = Point3_Sub(Frame3_In(Frame, (*Points)[i]), Origin);
    return {Point3_Dot(d, U), Point3_Dot(d, V), 0.0};
  }
};

// The centres, in the plane of Plane's points (their Z 0), of the circles
// of radius R through the two of them farthest apart (two sweeps): both,
// or their midpoint when R is short of half their distance.
std::vector<T_Point3> Space_Plane_Seeds(const T_Space_Plane &Plane, double R);

// Whether points projected on a plane (Z 0) about their principal line,
// X along it, spread across it: false when they lie on that line.
bool Space_Spread(const T_Space_Plane &Plane);

// deviations

// Which fit a shape is of.
enum class Space_Kind { Sphere, Circle, Cylinder };

// The deviation of P from Shape, in the input's units, signed as Kind's
// fit signs it (positive outside): for residuals.
double Space_Deviation(Space_Kind Kind, const T_Space_Shape &Shape,
                       const T_Point3 &P);

// The sum of squares, the smallest and the largest of deviations.
struct T_Space_Tally {
  double Sum = 0.0;
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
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

// Rms, Min, Max and Peak_To_Valley of the deviations Deviation(p) (in
// frame units) of the points p, taken into Frame.
template <class Deviation_Of>
void Space_Deviations(const std::vector<T_Point3> &Points,
                      const T_Frame3 &Frame, Deviation_Of Deviation,
                      T_Space_Statistics *S) {
  T_Space_Tally T;
  for (const T_Point3 &P : Points)
    Space_Tally_Add(&T, Deviation(Frame3_In(Frame, P)));
  Space_Tally_Statistics(T, Frame.Scale, S);
}

// The covariance J C J^T Factor of a point moved by Jacobian J of
// parameters whose covariance is C Factor.
template <int K>
void Space_Propagate(const double (&J)[3][K],
                     const std::array<std::array<double, K>, K> &C,
                     double Factor, double (&Out)[3][3]) {
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      double Sum = 0.0;
      for (int i = 0; i < K; i++)
        for (int j = 0; j < K; j++) Sum += J[a][i] * C[i][j] * J[b][j];
      Out[a][b] = Sum * Factor;
    }
}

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
std::string Space_Triple(const T_Point3 &P);

// solving: what the three fits do alike, for a Model of Least.h that also
// gives Shape(State), the shape in the input's units, and Frame

// The free fit's statistics at its optimum, State S with normal
// equations N; Dof the degrees of freedom of its variance.
template <class Model>
T_Space_Free Space_Free_At(const Model &M, const typename Model::T_State &S,
                           const T_Least_Normal<Model::K> &N, double Dof) {
  constexpr int K = Model::K;
  T_Space_Free F;
  const double Scale = M.Frame.Scale;
  F.Fitted = true;
  F.Shape = M.Shape(S);
  F.Rms = std::sqrt(N.Cost / static_cast<double>(M.Points->size())) * Scale;
  F.Peak = N.Peak * Scale;
  std::array<std::array<double, K>, K> Inverse{};
  if (Dof > 0 && Least_Inverse<K>(N, &Inverse)) {
    F.Has_Uncertainty = true;
    F.U_Radius = std::sqrt(Inverse[K - 1][K - 1] * N.Cost / Dof) * Scale;
  }
  return F;
}

// The free fit from S, the radius its last parameter: not Fitted when it
// does not converge or is flat (a radius beyond 10^12 frame units, where
// the points span about 1).
template <class Model>
T_Space_Free Space_Free_Fit(const Model &M, typename Model::T_State S,
                            double Dof) {
  T_Least_Normal<Model::K> N;
  M.Normal(S, &N);
  if (Least_Refine(M, &S, &N, 200).Stop != Least_Stop::Converged ||
      !(S.R > 0 && S.R < 1e12))
    return T_Space_Free();
  return Space_Free_At(M, S, N, Dof);
}

// The covariances of the centre and direction from the normal equations
// at the optimum, with Dof degrees of freedom; Point and Turn are their
// Jacobians in the model's parameters. Nothing without a positive Dof or
// with singular equations.
template <int K>
void Space_Covariance(const T_Least_Normal<K> &N, double Dof,
                      const double (&Point)[3][K], const double (&Turn)[3][K],
                      double Scale, T_Space_Statistics *S) {
  std::array<std::array<double, K>, K> Inverse{};
  if (!(Dof > 0) || !Least_Inverse<K>(N, &Inverse)) return;
  const double Variance = N.Cost / Dof;
  Space_Propagate<K>(Point, Inverse, Variance * Scale * Scale, S->Covariance);
  Space_Propagate<K>(Turn, Inverse, Variance, S->Direction_Covariance);
  S->Has_Uncertainty = true;
  for (int i = 0; i < 3; i++) S->U[i] = std::sqrt(S->Covariance[i][i]);
}

// Each seed refined, the best chosen, and Statistics(End, Normal, &Out)
// of the best's end state and normal equations; What names the centre
// ("centre", "axis") and Noun the shape in warnings.
template <class Model, class Statistics_Of>
Space_Status Space_Fit_Seeds(const Model &M,
                             const std::vector<typename Model::T_State> &Seeds,
                             const T_Space_Options &Options,
                             Statistics_Of Statistics, const char *What,
                             const char *Noun, T_Space_Fit *Fit) {
  const std::size_t n = Seeds.size();
  std::vector<T_Space_Candidate> Candidates(n);
  std::vector<typename Model::T_State> Ends(Seeds);
  std::vector<T_Least_Normal<Model::K>> Normals(n);
  const double Scale = M.Frame.Scale;
  for (std::size_t i = 0; i < n; i++) {
    T_Space_Candidate &K = Candidates[i];
    K.Seed = M.Shape(Seeds[i]);
    Cancel_Poll_Pass(Options.Cancel, M.Points->size());
    M.Normal(Ends[i], &Normals[i]);
    const T_Least_Run Run =
        Least_Refine(M, &Ends[i], &Normals[i], Options.Max_Iterations);
    K.Shape = M.Shape(Ends[i]);
    K.Steps = Run.Steps;
    K.Last_Step = Run.Last_Step * Scale;
    K.Converged = Run.Stop == Least_Stop::Converged;
    K.Determined = Run.Stop != Least_Stop::Undetermined;
    if (Run.Stop == Least_Stop::Stalled) K.Stalled_Rate = Run.Rate;
    K.Rms = std::sqrt(Normals[i].Cost / static_cast<double>(M.Points->size())) *
            Scale;
  }
  Fit->Resolution = Space_Resolution(M.Frame.Origin, Scale);
  std::size_t Chosen = 0;
  const Space_Status Status = Space_Choose(Candidates, Options, Fit, &Chosen);
  if (Status != Space_Status::Fitted) return Status;
  if (!Point3_Finite(Fit->Best.Shape.Centre)) {
    Fit->Error = std::string("the ") + What +
                 " lies beyond double-precision range";
    return Space_Status::Beyond_Range;
  }
  Statistics(Ends[Chosen], Normals[Chosen], &Fit->Statistics);
  Space_Ambiguity_Warning(*Fit, What, &Fit->Warnings);
  Space_Radius_Warning(Fit->Statistics.Free, Options.Radius, Noun,
                       &Fit->Warnings);
  return Space_Status::Fitted;
}

#endif
