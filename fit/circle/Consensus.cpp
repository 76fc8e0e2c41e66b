#include "fit/circle/Consensus.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <arcfit/Arcfit.h>

#include "fit/circle/Frame.h"
#include "fit/circle/Statistics.h"
#include "fit/report/Text.h"

namespace {

// Candidates are scored on at most this many points, drawn at random, so a
// sample costs the same however many points there are; the refinement
// then works on all of them.
constexpr std::size_t Scored = 2048;

// The scale's first guess looks at fewer points and a fixed number of
// pairs: it only has to be near enough for the refinement to finish it.
constexpr std::size_t Piloted = 1024;
constexpr int32_t Pilot_Pairs = 64;

// Bounds on the pairs drawn for one circle, whatever the inlier ratio says.
constexpr int32_t Fewest_Samples = 16;
constexpr int32_t Most_Samples = 20000;

constexpr int32_t Most_Rounds = 20;

constexpr double Mad_To_Sigma = 1.4826;

// A scale this large against the radius is no circle's noise: the points
// about the best candidate are spread evenly, with no circle among them.
constexpr double Widest_Scale = 0.25;


// What the search for every circle shares: the points in one local frame.
struct T_Search {
  const std::vector<T_Point> *Points = nullptr;
  T_Frame Frame;
  std::vector<T_Point2D> Local;
  double Radius = 0.0;        // in the frame, from 1 to 2
  float Local_Radius = 0.0f;  // the same, for the library
  double Floor = 0.0;  // the least scale: units in the last place, in the frame
  T_Random Random;
};

double Local_Deviation(const T_Search &S, std::size_t i, T_Point2D C) {
  const double dx = D(S.Local[i].X) - D(C.X);
  const double dy = D(S.Local[i].Y) - D(C.Y);
  return std::sqrt(dx * dx + dy * dy) - S.Radius;
}

// The points a candidate is scored on: all of the pool, or a random draw.
std::vector<std::size_t> Draw_Scored(const std::vector<std::size_t> &Pool,
                                     T_Random *Random) {
  if (Pool.size() <= Scored) return Pool;
  std::vector<std::size_t> Some(Scored);
  for (std::size_t &i : Some) i = Pool[Random_Below(Random, Pool.size())];
  return Some;
}

// Both centres through two points of the pool drawn at random; false when
// the pair gives none (the same point twice, or farther apart than a
// diameter).
bool Draw_Pair(T_Search *S, const std::vector<std::size_t> &Pool,
               T_Point2D Centres[2]) {
  const std::size_t A = Pool[Random_Below(&S->Random, Pool.size())];
  const std::size_t B = Pool[Random_Below(&S->Random, Pool.size())];
  return A != B && Arcfit_2_Points(S->Local[A], S->Local[B], S->Local_Radius,
                                   &Centres[0], &Centres[1]) == ARCFIT_OK;
}

// The absolute deviations of the points about C, in ascending order.
std::vector<double> Sorted_Deviations(const T_Search &S,
                                      const std::vector<std::size_t> &Points,
                                      T_Point2D C) {
  std::vector<double> E;
  E.reserve(Points.size());
  for (std::size_t i : Points) E.push_back(std::fabs(Local_Deviation(S, i, C)));
  std::sort(E.begin(), E.end());
  return E;
}

// How many points gather how closely at a candidate's circle: the most of
// j^2 / e_j over the bands holding j >= Least points, the count times the
// density. A circle of the data packs many points into its noise; points
// spread at random, or along another curve, meet a circle of the radius
// only here and there, and one that hugs the data's circle for a while
// keeps only few points within its noise. *At is the best band's e_j.
double Packing(const std::vector<double> &E, std::size_t Least, double Floor,
               double *At) {
  double Best = 0.0;
  for (std::size_t j = Least; j <= E.size(); j++) {
    const double Band = std::max(E[j - 1], Floor);
    const double Count = static_cast<double>(j);
    if (Count * Count / Band > Best) {
      Best = Count * Count / Band;
      *At = Band;
    }
  }
  return Best;
}

// For normal errors of scale sigma, (2 Phi(z) - 1)^2 / z is largest at
// z = 1.4: the best band of Packing is 1.4 sigma.
constexpr double Packed_Band = 1.4;

// The scale sigma = 1.4826 median{|e| : |e| <= 3 sigma} from Sigma: past
// the noise the band takes in few more points and the median holds
// still; within it the points spread evenly and the median grows the
// scale. Infinity when it outgrows Widest_Scale of the radius.
double Settled_Scale(const std::vector<double> &E, double Sigma, double Floor,
                     double Radius) {
  for (int i = 0; i < 200; i++) {
    const auto In = static_cast<std::size_t>(
        std::upper_bound(E.begin(), E.end(), Consensus_Band_Factor * Sigma) -
        E.begin());
    const double Next =
        In == 0 ? Sigma : std::max(Mad_To_Sigma * E[(In - 1) / 2], Floor);
    if (Next > Widest_Scale * Radius)
      return std::numeric_limits<double>::infinity();
    const bool Still = std::fabs(Next - Sigma) <= 1e-6 * Sigma;
    Sigma = Next;
    if (Still) break;
  }
  return Sigma;
}

// The median of sorted values, times 1.4826: the scale of normal errors.
double Median_Scale(const std::vector<double> &E) {
  return Mad_To_Sigma * E[(E.size() - 1) / 2];
}

// The scale settles from this many times a first guess: the map from a
// scale to the next never decreases, so from above it stops at the largest
// scale that holds, that of the circle's noise, and not at that of a few
// points that lie closer by chance (a fit on twenty points can have both).
constexpr double Above = 3.0;

// A first scale, in the frame, from the densest of a few candidates; with
// Majority, from the one of least median deviation.
double Pilot_Scale(T_Search *S, const std::vector<std::size_t> &Pool,
                   const std::vector<std::size_t> &Scored_Points,
                   std::size_t Least_Points, bool Majority, int32_t *Samples) {
  const std::vector<std::size_t> Some(
      Scored_Points.begin(),
      Scored_Points.begin() +
          static_cast<long>(std::min(Scored_Points.size(), Piloted)));
  const std::size_t Least =
      std::min(Some.size(), std::max(Least_Points, (Some.size() + 31) / 32));
  double Best = -1.0;
  double Best_Band = 0.0;
  std::vector<double> Best_E;
  for (int32_t s = 0; s < Pilot_Pairs; s++) {
    T_Point2D C[2];
    (*Samples)++;
    if (!Draw_Pair(S, Pool, C)) continue;
    for (T_Point2D Centre : C) {
      std::vector<double> E = Sorted_Deviations(*S, Some, Centre);
      double Band = 0.0;
      const double Packed = Majority ? 1.0 / std::max(Median_Scale(E), S->Floor)
                                     : Packing(E, Least, S->Floor, &Band);
      if (Packed > Best) {
        Best = Packed;
        Best_Band = Band;
        Best_E = std::move(E);
      }
    }
  }
  if (Best_E.empty()) return std::numeric_limits<double>::infinity();
  const double From = Majority ? Median_Scale(Best_E) : Best_Band / Packed_Band;
  return Settled_Scale(Best_E, From, S->Floor, S->Radius);
}

// Pairs to draw for Consensus_Confidence that one is of two inliers, when
// a part Ratio of the points are inliers.
int32_t Needed(double Ratio) {
  const double Both = Ratio * Ratio;
  if (Both >= 1.0) return 1;
  if (!(Both > 0.0)) return Most_Samples;
  const double N =
      std::ceil(std::log(1.0 - Consensus_Confidence) / std::log(1.0 - Both));
  return N < Most_Samples ? static_cast<int32_t>(N) : Most_Samples;
}

// The truncated loss sum min(e^2, Band^2) of C over the points, or
// infinity as soon as it reaches Bound; *Inliers counts |e| <= Band.
double Loss(const T_Search &S, const std::vector<std::size_t> &Points,
            T_Point2D C, double Band, double Bound, std::size_t *Inliers) {
  const double Square = Band * Band;
  double Sum = 0.0;
  *Inliers = 0;
  for (std::size_t i : Points) {
    const double E = Local_Deviation(S, i, C);
    const double E2 = E * E;
    if (E2 <= Square) (*Inliers)++;
    Sum += std::min(E2, Square);
    if (Sum >= Bound) return std::numeric_limits<double>::infinity();
  }
  return Sum;
}

// The candidate of least loss, drawing pairs until enough are drawn for
// the inlier ratio of the best so far. False when no pair gave a centre.
bool Search(T_Search *S, const std::vector<std::size_t> &Pool,
            const std::vector<std::size_t> &Scored_Points, double Band,
            T_Point2D *Best, int32_t *Samples) {
  double Least = std::numeric_limits<double>::infinity();
  int32_t Wanted = Most_Samples;
  for (int32_t s = 0; s < std::max(Fewest_Samples, Wanted); s++) {
    T_Point2D C[2];
    (*Samples)++;
    if (!Draw_Pair(S, Pool, C)) continue;
    for (T_Point2D Centre : C) {
      std::size_t Inliers = 0;
      const double Sum = Loss(*S, Scored_Points, Centre, Band, Least, &Inliers);
      if (!(Sum < Least)) continue;
      Least = Sum;
      *Best = Centre;
      Wanted = Needed(static_cast<double>(Inliers) /
                      static_cast<double>(Scored_Points.size()));
    }
  }
  return std::isfinite(Least);
}

// The points of the pool within Band of the circle about C.
std::vector<std::size_t> Select(const std::vector<T_Point> &Points,
                                const std::vector<std::size_t> &Pool, T_Point C,
                                double Radius, double Band) {
  std::vector<std::size_t> In;
  for (std::size_t i : Pool)
    if (std::fabs(Statistics_Deviation(Points[i], C, Radius)) <= Band) In.push_back(i);
  return In;
}

std::vector<T_Point> Gather(const std::vector<T_Point> &Points,
                            const std::vector<std::size_t> &Indices) {
  std::vector<T_Point> Out;
  Out.reserve(Indices.size());
  for (std::size_t i : Indices) Out.push_back(Points[i]);
  return Out;
}

// The standard deviation of normal errors within +-3 sigma, in sigmas:
// sqrt(1 - 6 phi(3) / (2 Phi(3) - 1)).
constexpr double Truncated_Sigma = 0.98658;

// The scale sigma = rms{e : |e| <= 3 sigma} / Truncated_Sigma of the sorted
// absolute deviations E, settled from Sigma; infinity when it outgrows
// Widest_Scale of the radius. The map never decreases, so from above it
// stops at the largest scale that holds. Every point within the band
// counts, so a few points that lie closer by chance, as in a fit of twenty,
// do not make a scale of their own as they can for a median.
double Settled_Rms(const std::vector<double> &E, double Sigma, double Floor,
                   double Radius) {
  std::vector<double> Squares(E.size() + 1, 0.0);  // of E[0 .. i - 1]
  for (std::size_t i = 0; i < E.size(); i++)
    Squares[i + 1] = Squares[i] + E[i] * E[i];
  for (int i = 0; i < 200; i++) {
    const auto In = static_cast<std::size_t>(
        std::upper_bound(E.begin(), E.end(), Consensus_Band_Factor * Sigma) -
        E.begin());
    const double Next =
        In == 0 ? Sigma
                : std::max(std::sqrt(Squares[In] / static_cast<double>(In)) /
                               Truncated_Sigma,
                           Floor);
    if (Next > Widest_Scale * Radius)
      return std::numeric_limits<double>::infinity();
    const bool Still = std::fabs(Next - Sigma) <= 1e-9 * Sigma;
    Sigma = Next;
    if (Still) break;
  }
  return Sigma;
}

// The scale of the pool's deviations about the fit's circle, settled from
// above: from Above times the last one or, for a circle of most of the
// points, times the median scale of them all.
double Pool_Scale(const T_Search &S, const std::vector<std::size_t> &Pool,
                  const T_Fit &Fit, double Radius, double Last, bool Majority) {
  std::vector<double> E;
  E.reserve(Pool.size());
  for (std::size_t i : Pool)
    E.push_back(
        std::fabs(Statistics_Deviation((*S.Points)[i], Fit.Best.Centre, Radius)));
  std::sort(E.begin(), E.end());
  const double From = Above * (Majority ? Median_Scale(E) : Last);
  // Never below what the single-precision candidates resolve: the double
  // finish resolves exact points far finer, and a band from that would
  // hold no candidate of the next circle's search.
  const double Floor =
      std::max(Fit.Resolution, Frame_Length_Out(S.Frame, S.Floor));
  return Settled_Rms(E, From, Floor, Radius);
}

// From the candidate C: the orthogonal fit of its inliers, the inliers
// selected again about the new centre (with a new band when it is
// estimated), until they no longer change. False when too few are left.
bool Refine(const T_Search &S, const std::vector<std::size_t> &Pool,
            const T_Consensus_Options &Options, bool Estimate, T_Point C,
            T_Consensus *K) {
  const std::vector<T_Point> &Points = *S.Points;
  const double Radius = Options.Fit.Radius;
  const auto Least = static_cast<std::size_t>(std::max(Options.Min_Points, 3));
  std::vector<std::size_t> Before;
  K->Settled = false;
  for (K->Rounds = 0; K->Rounds < Most_Rounds; K->Rounds++) {
    std::vector<std::size_t> In = Select(Points, Pool, C, Radius, K->Band);
    if (In == Before) {
      K->Settled = true;
      break;
    }
    if (In.size() < Least) return false;
    const std::vector<T_Point> Chosen = Gather(Points, In);
    if (Fit_Circle(Chosen, Options.Fit, &K->Fit) != Fit_Status::Fitted)
      return false;
    C = K->Fit.Best.Centre;
    if (Estimate) {
      K->Scale =
          Pool_Scale(S, Pool, K->Fit, Radius, K->Scale, Options.Majority);
      if (!std::isfinite(K->Scale)) return false;
      K->Band = Consensus_Band_Factor * K->Scale;
    }
    Before = std::move(In);
  }
  K->Inliers = std::move(Before);
  return true;
}

// The suspects among the circle's inliers, by their index in the points.
void Find_Suspects(const std::vector<T_Point> &Points, double Radius,
                   T_Consensus *K) {
  K->Suspects = Suspects_Find(Gather(Points, K->Inliers), K->Fit.Best.Centre,
                              Radius, K->Fit.Resolution);
  for (std::size_t &i : K->Suspects.Indices) i = K->Inliers[i];
}

// One circle among the points of the pool; Band in the input's units, 0
// to estimate it.
bool Find_Circle(T_Search *S, const std::vector<std::size_t> &Pool,
                 const T_Consensus_Options &Options, double Band,
                 T_Consensus *K) {
  const auto Least = static_cast<std::size_t>(std::max(Options.Min_Points, 3));
  if (Pool.size() < Least) return false;
  const std::vector<std::size_t> Some = Draw_Scored(Pool, &S->Random);
  double Local_Band = Frame_Length_In(S->Frame, Band);
  if (Band == 0.0) {
    const double Scale =
        Pilot_Scale(S, Pool, Some, Least, Options.Majority, &K->Samples);
    if (!std::isfinite(Scale)) return false;
    Local_Band = Consensus_Band_Factor * Scale;
    K->Scale = Frame_Length_Out(S->Frame, Scale);
  }
  K->Band = Frame_Length_Out(S->Frame, Local_Band);
  T_Point2D Best{};
  if (!Search(S, Pool, Some, Local_Band, &Best, &K->Samples)) return false;
  if (!Refine(*S, Pool, Options, Band == 0.0, Frame_Out(S->Frame, Best), K))
    return false;
  // A band narrower than the refined circle's own scatter (exact points,
  // a band from the single-precision candidates' scatter) can keep fewer
  // inliers than a circle needs, or none: such a circle would take no
  // points from the pool, and the next search would find it again.
  if (K->Inliers.size() < Least) return false;
  Find_Suspects(*S->Points, Options.Fit.Radius, K);
  return true;
}

std::vector<std::size_t> Without(const std::vector<std::size_t> &Pool,
                                 const std::vector<std::size_t> &Taken) {
  std::vector<std::size_t> Left;
  std::set_difference(Pool.begin(), Pool.end(), Taken.begin(), Taken.end(),
                      std::back_inserter(Left));
  return Left;
}

}  // namespace

uint64_t Random_Next(T_Random *Random) {
  uint64_t Z = (Random->State += 0x9e3779b97f4a7c15u);
  Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9u;
  Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebu;
  return Z ^ (Z >> 31);
}

std::size_t Random_Below(T_Random *Random, std::size_t Count) {
  return static_cast<std::size_t>(Random_Next(Random) % Count);
}

Consensus_Status Consensus_Fit(const std::vector<T_Point> &Points,
                               const T_Consensus_Options &Options,
                               std::vector<T_Consensus> *Circles,
                               std::string *Error) {
  Circles->clear();
  const double Radius = Options.Fit.Radius;
  T_Search S;
  S.Points = &Points;
  S.Random.State = Options.Seed;
  if (!Points.empty()) {
    S.Frame = Frame_Make(Points, Radius);
    if (!Frame_Floats(S.Frame, Points, &S.Local)) {
      *Error = "the points lie too far apart for a radius of " +
               Text_Shortest(Radius) + " (more than 10^38 radii) to be fitted";
      return Consensus_Status::Too_Far;
    }
    S.Local_Radius = static_cast<float>(Frame_Length_In(S.Frame, Radius));
    S.Radius = D(S.Local_Radius);
    S.Floor = 4 * D(std::nextafter(S.Local_Radius, 4.0f) - S.Local_Radius);
  }
  std::vector<std::size_t> Pool(Points.size());
  for (std::size_t i = 0; i < Pool.size(); i++) Pool[i] = i;
  double Band = Options.Band;
  while (Options.Circles == 0 ||
         Circles->size() < static_cast<std::size_t>(Options.Circles)) {
    T_Consensus K;
    if (!Find_Circle(&S, Pool, Options, Band, &K)) break;
    Pool = Without(Pool, K.Inliers);
    Band = K.Band;
    Circles->push_back(std::move(K));
  }
  if (!Circles->empty()) return Consensus_Status::Found;
  *Error =
      "no circle of radius " + Text_Shortest(Radius) + " with at least " +
      std::to_string(std::max(Options.Min_Points, 3)) + " points" +
      (Options.Band > 0.0 ? " within " + Text_Shortest(Options.Band) + " of it"
                          : std::string()) +
      " among the " + std::to_string(Points.size()) + " points";
  return Consensus_Status::None;
}
