#include "fit/circle/Consensus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include <arcfit/Arcfit.h>

#include "fit/Cancel.h"
#include "fit/Grid.h"
#include "fit/circle/Frame.h"
#include "fit/Robust.h"
#include "fit/circle/Passes.h"
#include "fit/circle/Sectors.h"
#include "fit/circle/Statistics.h"
#include "fit/report/Text.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Pi = 3.14159265358979323846;

// (fit/Robust.h)
constexpr std::size_t Scored = Robust_Scored;
constexpr int32_t Pairs_A_Point = Robust_Samples_A_Point;
constexpr int32_t Partner_Draws = Robust_Partner_Draws;

// Rounds of selection about the polished centre, then of selection about
// the orthogonal fit's (which the polished one has brought within a few
// points of settling).
constexpr int32_t Most_Rounds = 20;
constexpr int32_t Most_Fits = 5;

// A refinement that is refused costs a selection over the points about
// its candidate each round, and every point may start one: when each of
// them comes to the same refused circle (a long arc whose points all lie
// within reach of every candidate), the search would cost the square of
// the points. Since the last circle found, the refinements that come again
// to a candidate set aside may look at Refusal_Budget times the points in
// all, and then the search stops; Least_Refusals of them are always
// allowed, so that on a few points a repeat stops nothing. A candidate
// refused for the first time is new ground and spends nothing; once
// refused twice, the points of its band start no more candidates, so
// that the budget is seldom reached and circles elsewhere are still
// found.
constexpr double Refusal_Budget = 32.0;
constexpr int32_t Least_Refusals = 16;

constexpr double Outer = Robust_Outer;
constexpr double Widest_Band = Robust_Widest_Band;
constexpr double Fewest_Freedoms = Robust_Fewest_Freedoms;
constexpr double Least_Rise = Robust_Least_Rise;

// The parameters of a centre in the plane: what its own points'
// deviations about it have spent.
constexpr std::size_t Centre_Freedoms = 2;

// A cell of the grid that finds a point's neighbours, a range of the
// canonical order: its side is a diameter, so the points within a diameter lie in the 3 x 3 cells about
// it. Cell numbers are clamped far beyond any grid that has points in
// many of its cells.
constexpr int64_t Cell_Limit = int64_t{1} << 30;

struct T_Grid {
  double Side = 1.0;
  T_Grid_Cells Cells;
};

int64_t Cell_Of(double Coordinate, double Side) {
  return Grid_Cell_Of(Coordinate, Side, Cell_Limit);
}

uint64_t Cell_Key(int64_t X, int64_t Y) {
  return (static_cast<uint64_t>(X + 2 * Cell_Limit) << 32) |
         static_cast<uint64_t>(Y + 2 * Cell_Limit);
}

// What the search for every circle shares: the points in a canonical
// order (by coordinates, so that their order in the input plays no part)
// in one local frame, and the grid over them.
struct T_Search {
  std::vector<T_Point> Ordered;    // the points, in the canonical order
  std::vector<std::size_t> Input;  // the input index of each point
  T_Frame Frame;
  std::vector<T_Point2D> Local;
  double Input_Radius = 0.0;
  double Radius = 0.0;        // in the frame, from 1 to 2
  float Local_Radius = 0.0f;  // the same, for the library
  double Floor = 0.0;  // the least scale: units in the last place, in the frame
  double Width = 0.0;  // of the density's annulus, |e| <= Width
  double Given = 0.0;  // the band given, in the frame; 0: estimated
  std::size_t Least = 3;    // inliers a circle needs
  double Log_Tests = 0.0;   // log of the candidates a run may score
  std::vector<char> Taken;  // by an earlier circle
  // Within the band of a circle refused twice: no longer a start, as it
  // would only come to that circle again; still a partner.
  std::vector<char> Explained;
  int32_t Threads = 0;      // as the fit's options ask
  T_Grid Grid;
  T_Random Random;
};

// The bits of a float as an unsigned number in the float's order.
uint32_t Ordered_Bits(float F) {
  uint32_t U = 0;
  std::memcpy(&U, &F, sizeof U);
  return (U & 0x80000000u) != 0 ? ~U : U | 0x80000000u;
}

// The points of the cells that meet the square of half side Reach about
// C, as ranges of the grid's order.
using T_Ranges = T_Grid_Ranges;

T_Ranges Ranges_About(const T_Search &S, T_Point C, double Reach) {
  const T_Grid &G = S.Grid;
  T_Ranges R;
  const int64_t X0 = Cell_Of(C.X - Reach, G.Side);
  const int64_t X1 = Cell_Of(C.X + Reach, G.Side);
  const int64_t Y0 = Cell_Of(C.Y - Reach, G.Side);
  const int64_t Y1 = Cell_Of(C.Y + Reach, G.Side);
  // A square of more cells than hold points: the cells that hold them.
  const double Square = (static_cast<double>(X1 - X0) + 1) *
                        (static_cast<double>(Y1 - Y0) + 1);
  if (Square > static_cast<double>(G.Cells.size())) {
    for (const auto &Cell : G.Cells) {
      const auto X = static_cast<int64_t>(Cell.first >> 32) - 2 * Cell_Limit;
      const auto Y =
          static_cast<int64_t>(Cell.first & 0xffffffffu) - 2 * Cell_Limit;
      if (X >= X0 && X <= X1 && Y >= Y0 && Y <= Y1) R.Of.push_back(Cell.second);
    }
  } else {
    for (int64_t X = X0; X <= X1; X++)
      for (int64_t Y = Y0; Y <= Y1; Y++) {
        const auto Found = G.Cells.find(Cell_Key(X, Y));
        if (Found != G.Cells.end()) R.Of.push_back(Found->second);
      }
  }
  // In the grid's order, whatever the table's.
  std::sort(R.Of.begin(), R.Of.end());
  for (const auto &Range : R.Of) R.Total += Range.second - Range.first;
  return R;
}

// The point at Position of the ranges' points, counted in order: the
// grid's order is the canonical one.
std::size_t Point_At(const T_Ranges &R, std::size_t Position) {
  return Grid_Position(R, Position);
}

double Local_Deviation(const T_Search &S, std::size_t i, T_Point C) {
  const double dx = D(S.Local[i].X) - C.X;
  const double dy = D(S.Local[i].Y) - C.Y;
  return std::sqrt(dx * dx + dy * dy) - S.Radius;
}

// The part of the annulus |e| <= Width about a circle of radius R that
// the band |e| <= Band covers.
double Covered(double Band, double Width, double R) {
  // (R + W)^2 - (R - W)^2 as 4 R W, which keeps the narrowest bands.
  auto Area = [R](double W) { return W <= R ? 4 * R * W : (R + W) * (R + W); };
  return std::min(Area(std::min(Band, Width)) / Area(Width), 1.0);
}

// How a candidate stands: the band where its points stand out most from
// the density about it, and how much.
struct T_Score {
  double Log_Nfa = Infinity;  // natural log of the expected chance circles
  double Band = 0.0;          // in the frame
  std::vector<double> E;      // |e| of the free points scored, ascending
  // The same over bands holding fewer than the points a circle needs,
  // for the message when nothing else is found.
  double Any_Nfa = Infinity;
  double Any_Band = 0.0;
  // Of the points scored: those within the annulus, and those within the
  // band given (taken or free).
  double Around = 0.0;
  double Within = 0.0;
  double Inside = 0.0;   // within the annulus, inside the band given
  double Outside = 0.0;  // and outside it
};

// The false alarms of a band holding Count of the points scored, Around
// of them within the annulus: the candidates and bands a run tries times
// the chance of so many. A centre has two degrees of freedom, and the two
// points a candidate goes through lie on it whatever the points: they
// count for nothing.
double Log_Nfa(const T_Search &S, double Count, double Around, double Band) {
  return S.Log_Tests + std::log(std::max(Around, 1.0)) +
         Robust_Log_Tail(Around - 2, Count - 2, Covered(Band, S.Width, S.Radius));
}

// The score of the circle about C (in the frame): its points, or Scored of
// them evenly through the grid's order, against the density over the
// annulus; the band the given one or the one of fewest false alarms.
T_Score Score(const T_Search &S, T_Point C, double Given) {
  T_Score K;
  const T_Ranges R = Ranges_About(S, C, S.Radius + S.Width);
  const std::size_t Count = std::min(R.Total, Scored);
  const double Widest = Given > 0 ? Given : Widest_Band * S.Radius;
  double Around = 0;
  for (std::size_t j = 0; j < Count; j++) {
    const std::size_t i = Count == R.Total
                              ? Point_At(R, j)
                              : Point_At(R, j * R.Total / Count);
    const double Signed = Local_Deviation(S, i, C);
    const double E = std::fabs(Signed);
    if (!(E <= S.Width)) continue;
    Around++;
    if (Given > 0 && E <= Given) K.Within++;
    if (Given > 0 && E > Given) (Signed < 0 ? K.Inside : K.Outside)++;
    if (E <= Widest && S.Taken[i] == 0) K.E.push_back(E);
  }
  std::sort(K.E.begin(), K.E.end());
  // A circle of Least points among many more shows as fewer of those
  // scored.
  const auto Least = static_cast<std::size_t>(std::ceil(
      static_cast<double>(S.Least) * static_cast<double>(Count) /
      static_cast<double>(std::max<std::size_t>(R.Total, 1))));
  const T_Robust_Band B = Robust_Best_Band(
      K.E, Given, Least, S.Floor, [&](double Count, double Band) {
        return Log_Nfa(S, Count, Around, Band);
      });
  K.Around = Around;
  K.Log_Nfa = B.Log_Nfa;
  K.Band = B.Band;
  K.Any_Nfa = B.Any_Nfa;
  K.Any_Band = B.Any_Band;
  if (Given > 0 && K.E.empty()) {
    K.Any_Nfa = S.Log_Tests;
    K.Any_Band = Given;
  }
  return K;
}

// The free points about a circle by sector: within the annulus beyond the
// band, inside and outside it; the inliers, and the sector of each.
constexpr int Sectors = Sector_Count;

struct T_Sectors {
  std::vector<double> Inside = std::vector<double>(Sectors, 0.0);
  std::vector<double> Outside = std::vector<double>(Sectors, 0.0);
  std::vector<double> Count = std::vector<double>(Sectors, 0.0);
  std::vector<unsigned char> Of_In;
};

// What a refinement has found about one centre and band (in the frame),
// which its next selection or its checks ask for again when the centre
// has not moved: the score of the band given there, and the points
// beyond the band by sector.
struct T_Seen {
  T_Point C{std::nan(""), std::nan("")};
  double B = std::nan("");
  bool Scored = false;
  T_Score Score;
  bool Counted = false;
  T_Sectors Beyond;
};

// Whether A and B are the same double, their zeros' signs too: a centre
// of -0 differs from one of 0 in the directions about it.
bool Same_Double(double A, double B) {
  return A == B && std::signbit(A) == std::signbit(B);
}

// *Seen made the record of C and B: emptied unless it is already.
void Seen_At(T_Point C, double B, T_Seen *Seen) {
  if (Same_Double(C.X, Seen->C.X) && Same_Double(C.Y, Seen->C.Y) &&
      Same_Double(B, Seen->B))
    return;
  *Seen = T_Seen{};
  Seen->C = C;
  Seen->B = B;
}

// Score(S, C, B), once for each C and B in *Seen.
const T_Score &Score_Seen(const T_Search &S, T_Point C, double B,
                          T_Seen *Seen) {
  Seen_At(C, B, Seen);
  if (!Seen->Scored) {
    Seen->Score = Score(S, C, B);
    Seen->Scored = true;
  }
  return Seen->Score;
}

// The band of a circle about C (in the frame): the one given, or three
// scales settled from the band of fewest false alarms; 0 when no band
// holds enough points. *Scale is the scale, 0 for a band given.
double Band_About(const T_Search &S, T_Point C, double *Scale) {
  *Scale = 0.0;
  if (S.Given > 0) return S.Given;
  const T_Score K = Score(S, C, 0.0);
  if (!std::isfinite(K.Log_Nfa)) return 0.0;
  *Scale = Robust_Settled_Scale(K.E, K.Band, S.Floor, Centre_Freedoms);
  return Consensus_Band_Factor * *Scale;
}

// Whether P lies within Band of the circle about Centre, as
// Statistics_Deviation says: the square of its distance settles all but
// the points within a part in 10^9 of the band's edges, which the
// deviation itself then decides.
bool Within(T_Point P, T_Point Centre, double Radius, double Band) {
  const double dx = P.X - Centre.X;
  const double dy = P.Y - Centre.Y;
  const double Square = dx * dx + dy * dy;
  const double Inner = std::max(Radius - Band, 0.0) * std::max(Radius - Band, 0.0);
  const double Outer_Edge = (Radius + Band) * (Radius + Band);
  constexpr double Margin = 1e-9;
  if (Square > Outer_Edge * (1 + Margin) || Square < Inner * (1 - Margin))
    return false;
  if (Square > Inner * (1 + Margin) && Square < Outer_Edge * (1 - Margin))
    return true;
  return std::fabs(Statistics_Deviation(P, Centre, Radius)) <= Band;
}

// The free points within Band (in the input's units) of the circle about
// Centre, in the canonical order.
// *Looked, when given, counts the points looked at.
std::vector<std::size_t> Select(const T_Search &S, T_Point Centre,
                                double Band, std::size_t *Looked = nullptr) {
  const double Reach = S.Radius + 2 * Frame_Length_In(S.Frame, Band) + S.Floor;
  const T_Ranges R = Ranges_About(S, Frame_In(S.Frame, Centre), Reach);
  if (Looked != nullptr) *Looked += R.Total;
  // Each chunk of the ranges' points writes its inliers from where its
  // points begin, into storage had before the threads start; the chunks'
  // inliers are then closed up in order. The ranges are in the canonical
  // order, so the inliers come out ascending.
  std::vector<std::size_t> In(R.Total);
  if (R.Total == 0) return In;  // a pass over none is still one chunk
  const std::size_t Chunks = (R.Total + Passes_Chunk - 1) / Passes_Chunk;
  std::vector<std::size_t> Held(Chunks, 0);
  (void)Passes_Sum<int>(
      R.Total, Passes_Threads(S.Threads, R.Total),
      [&](std::size_t From, std::size_t To) {
        std::size_t Out = From;
        std::size_t Position = 0;
        for (const auto &Range : R.Of) {
          const std::size_t Size = Range.second - Range.first;
          const std::size_t Begin = std::max(From, Position);
          const std::size_t End = std::min(To, Position + Size);
          for (std::size_t p = Begin; p < End; p++) {
            const std::size_t i = Range.first + (p - Position);
            if (S.Taken[i] == 0 &&
                Within(S.Ordered[i], Centre, S.Input_Radius, Band))
              In[Out++] = i;
          }
          Position += Size;
          if (Position >= To) break;
        }
        Held[From / Passes_Chunk] = Out - From;
        return 0;
      },
      [](int *, int) {});
  std::size_t Count = 0;
  for (std::size_t k = 0; k < Chunks; k++) {
    const auto From = In.begin() + static_cast<std::ptrdiff_t>(k * Passes_Chunk);
    std::copy(From, From + static_cast<std::ptrdiff_t>(Held[k]),
              In.begin() + static_cast<std::ptrdiff_t>(Count));
    Count += Held[k];
  }
  In.resize(Count);
  return In;
}

std::vector<T_Point> Gather(const T_Search &S,
                            const std::vector<std::size_t> &Canonical) {
  std::vector<T_Point> Out;
  Out.reserve(Canonical.size());
  for (std::size_t i : Canonical) Out.push_back(S.Ordered[i]);
  return Out;
}

const double Log_False_Alarms = std::log(Consensus_False_Alarms);

std::string Points_Text(std::size_t Count) {
  return std::to_string(Count) + (Count == 1 ? " point" : " points");
}

// The share within one scale is judged against a scale settled again over
// all the inliers about their fit: the band's scale comes from at most
// Scored of the points about a centre not yet fitted, a few per cent off,
// and on many thousands of points the test's tolerance is tighter than
// that. Settled from the band down: normal noise settles on its own
// scale, which holds 68 % of it; points spread evenly across the band on
// 0.59 of the band, which holds 59 % of them.
bool Evenly_Spread(const T_Search &S, const T_Consensus &K,
                   const std::vector<std::size_t> &In) {
  std::vector<double> E;
  E.reserve(In.size());
  for (std::size_t i : In)
    E.push_back(std::fabs(Statistics_Deviation(
        S.Ordered[i], K.Fit.Best.Centre, S.Input_Radius)));
  Robust_Sort_Magnitudes(&E);
  const double Scale = Robust_Settled_Scale(E, K.Band, 0.0, Centre_Freedoms);
  const double Close = static_cast<double>(
      std::upper_bound(E.begin(), E.end(), Scale) - E.begin());
  return Robust_Evenly_Spread(Close, static_cast<double>(In.size()), 1);
}

// Why the circle K, fitted to its inliers, is no circle of the points; ""
// when it is one: its band holds more than chance would put there, its
// free radius agrees with the radius, and its points cover enough of it.
// What a refined candidate came to: Reason None when it is a circle, else
// why not; where its refinement stopped, and how many points its band
// held there.
struct T_Verdict {
  Consensus_Reason Reason = Consensus_Reason::None;
  std::string Why;
  T_Point Centre{0.0, 0.0};
  std::size_t Points = 0;
  // A short arc: the centre across it, where the circle its points
  // follow may lie instead (in the input's units), and how far their
  // curvature lies from the circle's, in what they resolve.
  bool Across = false;
  T_Point Mirror{0.0, 0.0};
  double Bend = 0.0;
};

T_Verdict Refused(Consensus_Reason Reason, std::string Why) {
  T_Verdict V;
  V.Reason = Reason;
  V.Why = std::move(Why);
  return V;
}

const char *const Chance_Text =
    "no more than chance puts so near a circle where the points lie as "
    "densely";

// The area of the ring about the circle from its deviation E0 to E1 (in
// the frame), over pi.
double Ring_Area(const T_Search &S, double E0, double E1) {
  const double Inner = std::max(S.Radius + E0, 0.0);
  const double Outer = std::max(S.Radius + E1, 0.0);
  return Outer * Outer - Inner * Inner;
}

// The share of a band's points that the density beyond it, within the
// annulus, would put there by chance: the clutter the band holds.
// The denser side counts: where the points end on one side (an image's
// edge, a part's outline) the other would say there is none.
double Chance_Share(const T_Search &S, const T_Score &K, double Band) {
  if (!(K.Within > 0) || !(Band < S.Width)) return 0.0;
  const double Inside = Ring_Area(S, -S.Width, -Band);
  const double Outside = Ring_Area(S, Band, S.Width);
  const double Density =
      std::max(Inside > 0 ? K.Inside / Inside : 0.0, K.Outside / Outside);
  return std::min(Density * Ring_Area(S, -Band, Band) / K.Within, 1.0);
}

// How far the clutter within the band pulls the free radius outwards:
// spread evenly over the annulus of the band, n of them lie on average
// b^2 / (3 R) outside the circle (there is more ground outside it than
// inside), which moves the free radius by (J^T J)^-1 over the radius, the
// free fit's U_Radius^2 / s^2, times n b^2 / (3 R). On a full circle that
// is their share of b^2 / (3 R); on a short arc the radius leans on every
// point more, but never beyond their share of the band, as if each lay at
// its edge (the first order fails where the free circle is far from the
// one of the radius). However well the circle's own points resolve the radius,
// the clutter's pull is not noise that its standard uncertainty covers.
double Clutter_Pull(const T_Search &S, const T_Consensus &K,
                    const T_Score &Final, std::size_t Count) {
  const T_Free_Fit &F = K.Fit.Statistics.Free;
  const double N = static_cast<double>(Count);
  if (!(N > 3) || !(F.Rms > 0)) return 0.0;
  const double Share = Chance_Share(S, Final, Frame_Length_In(S.Frame, K.Band));
  const double Variance = F.Rms * F.Rms * N / (N - 3);
  const double Pull = F.U_Radius * F.U_Radius / Variance * Share * N *
                      K.Band * K.Band / (3 * S.Input_Radius);
  return std::min(Pull, Share * K.Band);
}

// How the inliers of a short arc curve beyond the circle: their
// deviations e from it against their place t along it (R times their
// angle about the centre from the direction of their mean), fitted by a
// parabola a + b t + c t^2. A circle of radius R' through them has
// e = (R - R') t^2 / (2 R^2) near its middle, so Excess = -2c is their
// curvature less 1 / R (0 on the circle, -1 / R along a line), U its
// standard uncertainty from the parabola's residuals, and Chord the span
// of t. Taken along the circle rather than its chord, a place is not moved
// by noise along the radius, which would lift the ends of the arc. A free radius is no
// measure of a short noisy arc: its best circle may be a small one
// through the cloud of points, far from any circle of the radius, while
// the arc's curvature is still resolved as well as its points allow.
struct T_Curvature {
  double Excess = 0.0;
  double U = 0.0;
  double Chord = 0.0;
  double Freedoms = 0.0;
  T_Point Mirror{0.0, 0.0};  // the centre reflected across their chord
  double Line = 0.0;  // the curvature points along a line would show
};

// The direction from C of the mean of the points In; false when their
// mean lies at C.
bool Direction_Of(const T_Search &S, const std::vector<std::size_t> &In,
                  T_Point C, T_Point *Up) {
  T_Point Mean{0.0, 0.0};
  for (std::size_t i : In) {
    Mean.X += S.Ordered[i].X - C.X;
    Mean.Y += S.Ordered[i].Y - C.Y;
  }
  const double Length = std::hypot(Mean.X, Mean.Y);
  if (!(Length > 0)) return false;
  *Up = {Mean.X / Length, Mean.Y / Length};
  return true;
}

// The place of P along the circle about C: R times its angle about C from
// the direction Up, in (-pi R, pi R].
double Place_Of(const T_Search &S, T_Point P, T_Point C, T_Point Up) {
  const double dx = P.X - C.X;
  const double dy = P.Y - C.Y;
  return S.Input_Radius *
         std::atan2(dx * -Up.Y + dy * Up.X, dx * Up.X + dy * Up.Y);
}

bool Curvature_Of(const T_Search &S, const std::vector<std::size_t> &In,
                  T_Point C, T_Curvature *K) {
  const double N = static_cast<double>(In.size());
  T_Point Up{0.0, 0.0};
  if (In.size() <= 3 || !Direction_Of(S, In, C, &Up)) return false;
  const double R = S.Input_Radius;
  std::vector<double> T(In.size());
  std::vector<double> H(In.size());
  double Low = Infinity;
  double High = -Infinity;
  for (std::size_t k = 0; k < In.size(); k++) {
    const double dx = S.Ordered[In[k]].X - C.X;
    const double dy = S.Ordered[In[k]].Y - C.Y;
    T[k] = Place_Of(S, S.Ordered[In[k]], C, Up);
    H[k] = std::sqrt(dx * dx + dy * dy) - R;
    Low = std::min(Low, T[k]);
    High = std::max(High, T[k]);
  }
  const double Middle = (Low + High) / 2;
  const double Half = (High - Low) / 2;
  if (!(Half > 0)) return false;
  // The normal equations in u = (t - Middle) / Half, within [-1, 1].
  double M[3][3] = {};
  double G[3] = {};
  for (std::size_t k = 0; k < In.size(); k++) {
    const double u = (T[k] - Middle) / Half;
    const double Row[3] = {1.0, u, u * u};
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) M[a][b] += Row[a] * Row[b];
      G[a] += Row[a] * H[k];
    }
  }
  // The inverse by cofactors: the matrix is symmetric and well scaled.
  const double C00 = M[1][1] * M[2][2] - M[1][2] * M[2][1];
  const double C01 = M[1][2] * M[2][0] - M[1][0] * M[2][2];
  const double C02 = M[1][0] * M[2][1] - M[1][1] * M[2][0];
  const double Det = M[0][0] * C00 + M[0][1] * C01 + M[0][2] * C02;
  if (!(Det > 0)) return false;
  const double C12 = M[0][1] * M[2][0] - M[0][0] * M[2][1];
  const double C22 = M[0][0] * M[1][1] - M[0][1] * M[1][0];
  const double Cc = (C02 * G[0] + C12 * G[1] + C22 * G[2]) / Det;
  const double Ca = (C00 * G[0] + C01 * G[1] + C02 * G[2]) / Det;
  const double C11 = M[0][0] * M[2][2] - M[0][2] * M[2][0];
  const double Cb = (C01 * G[0] + C11 * G[1] + C12 * G[2]) / Det;
  double Squares = 0.0;
  std::vector<double> Off(In.size());  // |residual|
  for (std::size_t k = 0; k < In.size(); k++) {
    const double u = (T[k] - Middle) / Half;
    const double r = H[k] - (Ca + Cb * u + Cc * u * u);
    Squares += r * r;
    Off[k] = std::fabs(r);
  }
  K->Freedoms = N - 3;
  K->Excess = -2 * Cc / (Half * Half);
  K->U = 2 * std::sqrt(Squares / K->Freedoms * C22 / Det) / (Half * Half);
  // Points along a line, their noise across it, seen from the centre: the
  // noise moves a point's angle as much as its distance, more the farther
  // it lies along the line (u' = u (1 - n / R)), and the parabola takes
  // that for curvature towards the centre. The bias of its c is
  // (M^-1 g) over the expected products g of the noise in u and u^2 with
  // the noise in e: -s^2 Sum u / R and -2 s^2 Sum u^2 / R. The noise is
  // the points' own, robustly: clutter spread evenly across a wide band
  // widens their mean square and would make a line seem to curve as much
  // as the circle does; it shows no such bias itself.
  double Sum_U = 0.0;
  double Sum_U2 = 0.0;
  for (std::size_t k = 0; k < In.size(); k++) {
    const double u = (T[k] - Middle) / Half;
    Sum_U += u;
    Sum_U2 += u * u;
  }
  const auto Middle_Off = Off.begin() + static_cast<std::ptrdiff_t>(Off.size() / 2);
  std::nth_element(Off.begin(), Middle_Off, Off.end());
  const double Noise = Statistics_Mad_To_Sigma * *Middle_Off;
  const double Variance = std::min(Squares / K->Freedoms, Noise * Noise);
  const double G1 = -Variance * Sum_U / R;
  const double G2 = -2 * Variance * Sum_U2 / R;
  K->Line = -2 * (C12 * G1 + C22 * G2) / Det / (Half * Half);
  K->Chord = 2 * Half;
  const double Turn = Middle / R;
  const T_Point Towards{Up.X * std::cos(Turn) - Up.Y * std::sin(Turn),
                        Up.X * std::sin(Turn) + Up.Y * std::cos(Turn)};
  K->Mirror = {C.X + 2 * (R + Ca) * Towards.X, C.Y + 2 * (R + Ca) * Towards.Y};
  return true;
}

// Why the inliers of a short arc, one that rises less off its chord than
// points along a line may within the band, are no circle of the radius:
// a line's curvature is within what they resolve, or they curve as
// another radius does. "" when they curve as the circle does and not as
// a line: the rise measured against what the points resolve rather than
// against the band, which on many noisy points is far wider.
// On a longer arc, of less than half the circle, only a line's curvature
// is tested: clutter beside a line widens the arc its inliers cover, and a
// free radius of points nearly along a line is too uncertain to refuse.
T_Verdict Short_Arc_Refusal(const T_Search &S, const T_Consensus &K,
                            const std::vector<std::size_t> &In,
                            const std::string &Covers, bool Short) {
  T_Curvature C;
  if (!Curvature_Of(S, In, K.Fit.Best.Centre, &C) ||
      C.Freedoms < Fewest_Freedoms)
    return Short ? Refused(Consensus_Reason::Coverage,
                           Covers + ", no more than a line would")
                 : T_Verdict{};
  // The heights are known to the fit's resolution, which bounds the
  // sagitta Excess Chord^2 / 8 of exact points.
  const double Times = Robust_Agreement(C.Freedoms);
  const double Allowed =
      Times * C.U + 16 * K.Fit.Resolution / (C.Chord * C.Chord);
  const double Curvature = 1 / S.Input_Radius + C.Excess;
  if (std::fabs(Curvature - C.Line) <= Allowed)
    return Refused(Consensus_Reason::Coverage,
                   Covers + " and curve no more than a line may: their "
                   "curvature " + Text_Rounded(Curvature) + " is within " +
                   Text_Rounded(Allowed) + " of a line's " +
                   Text_Rounded(C.Line) + ", " + Text_Rounded(Times) +
                   " of its standard uncertainties");
  if (!Short) return {};
  if (std::fabs(C.Excess) <= Allowed) {
    T_Verdict V;
    V.Across = true;
    V.Mirror = C.Mirror;
    V.Bend = std::fabs(C.Excess) / Allowed;
    return V;
  }
  T_Verdict V = Refused(
      Consensus_Reason::Radius,
      "their curvature " + Text_Rounded(Curvature) +
          " differs from 1 / radius by more than " + Text_Rounded(Allowed) +
          ", " + Text_Rounded(Times) + " of its standard uncertainties");
  V.Across = true;
  V.Mirror = C.Mirror;
  return V;
}

std::vector<std::size_t> Arc_Proper(const T_Search &S,
                                    const std::vector<std::size_t> &In,
                                    T_Point C, double Band, double *Degrees,
                                    T_Seen *Seen);

// *Seen: what the refinement found about the circle's centre and band.
T_Verdict Refusal(const T_Search &S, T_Consensus *K,
                  const std::vector<std::size_t> &In, T_Seen *Seen) {
  const std::size_t Count = In.size();
  const T_Score Final =
      Score_Seen(S, Frame_In(S.Frame, K->Fit.Best.Centre),
                 Frame_Length_In(S.Frame, K->Band), Seen);
  K->False_Alarms = Final.Log_Nfa / std::log(10.0);
  if (!(Final.Log_Nfa < Log_False_Alarms))
    return Refused(Consensus_Reason::Chance, Chance_Text);
  if (K->Scale > 0 && Evenly_Spread(S, *K, In))
    return Refused(Consensus_Reason::Clutter,
                   "its points spread across its band as evenly as clutter "
                   "does, not gathered towards the circle as noise is");
  // Without clutter about the band there is none at the arc's ends, and
  // no pass over the annulus.
  double Coverage = K->Fit.Statistics.Coverage_Degrees;
  const std::vector<std::size_t> Arc =
      Chance_Share(S, Final, Frame_Length_In(S.Frame, K->Band)) > 0
          ? Arc_Proper(S, In, K->Fit.Best.Centre, K->Band, &Coverage, Seen)
          : In;
  const double Half = std::min(Coverage, 180.0) * Pi / 360.0;
  const std::string Covers =
      (Arc.size() < In.size() ? "beyond the clutter at their ends, " : "") +
      std::string("they cover only ") + Text_Rounded(Coverage) +
      " degrees of it";
  if (S.Input_Radius * (1 - std::cos(Half)) < Least_Rise * K->Band)
    return Short_Arc_Refusal(S, *K, Arc, Covers, true);
  if (Coverage < 180) {
    T_Verdict Line = Short_Arc_Refusal(S, *K, Arc, Covers, false);
    if (Line.Reason != Consensus_Reason::None) return Line;
  }
  const T_Free_Fit &F = K->Fit.Statistics.Free;
  if (!F.Fitted) return Refused(Consensus_Reason::Line, "they lie along a line");
  const double Freedoms = static_cast<double>(Count) - 3;
  const double Times = Robust_Agreement(Freedoms);
  const double Pull = Clutter_Pull(S, *K, Final, Count);
  const double Allowed = Times * F.U_Radius + 2 * K->Fit.Resolution + Pull;
  if (F.Has_Uncertainty && Freedoms >= Fewest_Freedoms &&
      std::fabs(F.Radius - S.Input_Radius) > Allowed)
    return Refused(Consensus_Reason::Radius,
                   "their free radius " + Text_Rounded(F.Radius) +
                       " differs from the radius by more than " +
                       Text_Rounded(Allowed) + ", " + Text_Rounded(Times) +
                       " of its standard uncertainties" +
                       (Pull > 0 ? " and the pull of the clutter in the band"
                                 : ""));
  return {};
}

// Gauss-Newton steps on sum (|P - C| - R)^2 over the points In from C,
// in the input's units, each kept only when it lowers the sum: a cheap
// way to the centre the orthogonal fit will settle on, so that it runs
// once on the inliers it keeps rather than once a round.
constexpr int Polishing_Steps = 30;
constexpr double Polished_Enough = 1e-3;  // of the band

struct T_Polish {
  double A = 0;  // the normal matrix [A B; B C] and the gradient G
  double B = 0;
  double C = 0;
  double Gx = 0;
  double Gy = 0;
  double Sum = 0;  // of the squared deviations
};

void Polish_Add(T_Polish *Total, const T_Polish &Part) {
  Total->A += Part.A;
  Total->B += Part.B;
  Total->C += Part.C;
  Total->Gx += Part.Gx;
  Total->Gy += Part.Gy;
  Total->Sum += Part.Sum;
}

// The sums of a step from C over the points In, on threads.
T_Polish Polish_Sums(const T_Search &S, const std::vector<std::size_t> &In,
                     T_Point C) {
  return Passes_Sum<T_Polish>(
      In.size(), Passes_Threads(S.Threads, In.size()),
      [&](std::size_t From, std::size_t To) {
        T_Polish K;
        for (std::size_t k = From; k < To; k++) {
          const T_Point P = S.Ordered[In[k]];
          const double dx = C.X - P.X;
          const double dy = C.Y - P.Y;
          const double Distance = std::sqrt(dx * dx + dy * dy);
          const double E = Distance - S.Input_Radius;
          K.Sum += E * E;
          if (!(Distance > 0)) continue;
          const double Jx = dx / Distance;
          const double Jy = dy / Distance;
          K.A += Jx * Jx;
          K.B += Jx * Jy;
          K.C += Jy * Jy;
          K.Gx += Jx * E;
          K.Gy += Jy * E;
        }
        return K;
      },
      Polish_Add);
}

T_Point Polished(const T_Search &S, const std::vector<std::size_t> &In,
                 T_Point C, double Band) {
  T_Polish K = Polish_Sums(S, In, C);
  for (int Step = 0; Step < Polishing_Steps; Step++) {
    const double Det = K.A * K.C - K.B * K.B;
    if (!(Det > 0)) break;
    const T_Point Next{C.X - (K.C * K.Gx - K.B * K.Gy) / Det,
                       C.Y - (K.A * K.Gy - K.B * K.Gx) / Det};
    const T_Polish At_Next = Polish_Sums(S, In, Next);
    if (!(At_Next.Sum < K.Sum)) break;
    K = At_Next;
    const double Moved = std::hypot(Next.X - C.X, Next.Y - C.Y);
    C = Next;
    // The centre only selects the inliers, which a move this small
    // changes only at the band's very edges.
    if (Moved <= Polished_Enough * Band) break;
  }
  return C;
}

// The band about the centre polished on In, narrowed when it is
// estimated and narrower; false when too few points lie near it.
bool Narrowed(const T_Search &S, T_Point Centre, T_Consensus *K) {
  if (S.Given > 0) return true;
  double Scale = 0.0;
  const double Next = Band_About(S, Frame_In(S.Frame, Centre), &Scale);
  if (!(Next > 0)) return false;
  // Settled from above: the band only narrows, as the centre nears the
  // one its points agree on.
  if (Frame_Length_Out(S.Frame, Next) < K->Band) {
    K->Band = Frame_Length_Out(S.Frame, Next);
    K->Scale = Frame_Length_Out(S.Frame, Scale);
  }
  return true;
}

// The sectors of a circle whose band is judged on its own for holding
// more than clutter, how far above the clutter expected there a sector's
// count must stand (in its standard deviations), and the fewest inliers
// judged so: below that a sector holds too few to tell.
constexpr double Sector_Excess = 3.0;
constexpr std::size_t Fewest_In_Sectors = std::size_t{16} * Sectors;
constexpr int Sector_Reach = 4;  // the sectors on each side that share a density
constexpr double Own_Excess = 2.0;  // a sector kept, above its own clutter

// The sector of the point i about C (in the frame).
int Sector_Of(const T_Search &S, std::size_t i, T_Point C) {
  return Sector_Of_Direction(D(S.Local[i].X) - C.X, D(S.Local[i].Y) - C.Y);
}

// The free points within the annulus beyond the band B of the circle about
// C (both in the frame), by sector, inside and outside the band, once for
// each C and B in *Seen.
const T_Sectors &Beyond_Seen(const T_Search &S, const T_Ranges &R, T_Point C,
                             double B, T_Seen *Seen) {
  Seen_At(C, B, Seen);
  if (Seen->Counted) return Seen->Beyond;
  T_Sectors *K = &Seen->Beyond;
  Seen->Counted = true;
  for (const auto &Range : R.Of)
    for (std::size_t i = Range.first; i < Range.second; i++) {
      const double E = Local_Deviation(S, i, C);
      if (S.Taken[i] != 0 || !(std::fabs(E) <= S.Width) || std::fabs(E) <= B)
        continue;
      (E < 0 ? K->Inside : K->Outside)[static_cast<std::size_t>(
          Sector_Of(S, i, C))]++;
    }
  return *K;
}

// The free points about a circle by sector, and the sector of each of its
// inliers In; the points beyond the band counted once for a centre and a
// band, in *Seen. *Looked counts the points looked at.
T_Sectors Sector_Counts(const T_Search &S, T_Point C, double B,
                        const std::vector<std::size_t> &In, T_Seen *Seen,
                        std::size_t *Looked) {
  const T_Ranges R = Ranges_About(S, C, S.Radius + S.Width);
  *Looked += R.Total;
  T_Sectors K = Beyond_Seen(S, R, C, B, Seen);
  K.Of_In.resize(In.size());
  for (std::size_t k = 0; k < In.size(); k++) {
    const int j = Sector_Of(S, In[k], C);
    K.Of_In[k] = static_cast<unsigned char>(j);
    K.Count[static_cast<std::size_t>(j)]++;
  }
  return K;
}

// The sectors about sector j, Sector_Reach on each side: their inliers,
// the free points beyond the band on their denser side, and the clutter
// that density puts within the band (B, in the frame) there.
struct T_Window {
  double Count = 0.0;
  double Beyond = 0.0;
  double Expected = 0.0;
};

T_Window Window_About(const T_Search &S, const T_Sectors &K, int j, double B) {
  const double Ring_In = Ring_Area(S, -S.Width, -B);
  const double Ring_Out = Ring_Area(S, B, S.Width);
  double In_Near = 0.0;
  double Out_Near = 0.0;
  T_Window W;
  for (int k = j - Sector_Reach; k <= j + Sector_Reach; k++) {
    const auto m = static_cast<std::size_t>((k + Sectors) % Sectors);
    In_Near += K.Inside[m];
    Out_Near += K.Outside[m];
    W.Count += K.Count[m];
  }
  const bool Inner = Ring_In > 0 && In_Near / Ring_In > Out_Near / Ring_Out;
  W.Beyond = Inner ? In_Near : Out_Near;
  W.Expected = W.Beyond / (Inner ? Ring_In : Ring_Out) * Ring_Area(S, -B, B);
  return W;
}

// The sectors kept of a circle of band B (in the frame): judged with the
// sectors about each, as a sector's own few points beyond the band would
// make its clutter a guess, and a faint rim among dense clutter stands
// out over a few sectors where it does not in one; a sector of the window
// kept must still stand out on its own, so that the clutter beside an arc
// stays out. The sectors left out must together hold no more than
// clutter: those of a faint rim, each too faint to stand out, hold more,
// and leaving them out would leave out the ones the centre lies off and
// pull it further off. Empty when the circle is kept whole.
std::vector<char> Sectors_Kept(const T_Search &S, const T_Sectors &K,
                               double B) {
  std::vector<char> Keep(Sectors, 0);
  int Kept = 0;
  double Left = 0.0;           // inliers in the sectors left out
  double Left_Expected = 0.0;  // and the clutter expected there
  for (int j = 0; j < Sectors; j++) {
    const T_Window W = Window_About(S, K, j, B);
    const double Expected = W.Expected;
    // The count's own spread and that of the estimate.
    const double Spread = std::sqrt(
        Expected + (W.Beyond > 0 ? Expected * Expected / W.Beyond : 0.0));
    const auto J = static_cast<std::size_t>(j);
    const double Own = Expected / (2 * Sector_Reach + 1);
    Keep[J] = W.Count > Expected + Sector_Excess * Spread &&
                      K.Count[J] > Own + Own_Excess * std::sqrt(Own)
                  ? 1
                  : 0;
    Kept += Keep[J];
    if (Keep[J] == 0) {
      Left += K.Count[J];
      Left_Expected += Own;
    }
  }
  if (Kept == 0 || Left > Left_Expected + Sector_Excess * std::sqrt(Left_Expected))
    return {};
  return Keep;
}

// The inliers In (canonical) of the circle about Centre (input units)
// less those in the sectors of it that hold no more than the clutter
// about them would put there, from the density of the free points beyond
// the band about the same sector, on its denser side: a short arc among
// clutter otherwise takes in the clutter all round its band, which
// outweighs the arc's own points where they resolve the centre least
// (along the arc) and lets the centre wander there. On fewer than
// Fewest_In_Sectors inliers, or when no sector stands out, the inliers
// are kept as they are. *Looked counts the points looked at; *Seen
// keeps what was found about the centre.
std::vector<std::size_t> In_Sectors(const T_Search &S, T_Point Centre,
                                    double Band, std::vector<std::size_t> In,
                                    T_Seen *Seen, std::size_t *Looked) {
  if (S.Given > 0 || In.size() < Fewest_In_Sectors) return In;
  const T_Point C = Frame_In(S.Frame, Centre);
  const double B = Frame_Length_In(S.Frame, Band);
  if (!(B < S.Width)) return In;
  // Where the points scored say the band holds less than a point of
  // clutter, there is nothing to leave out, and no pass over the annulus;
  // a few dozen all round a short arc can carry its mirror image.
  const double Clutter = Chance_Share(S, Score_Seen(S, C, B, Seen), B) *
                         static_cast<double>(In.size());
  if (!(Clutter >= 1)) return In;
  const T_Sectors K = Sector_Counts(S, C, B, In, Seen, Looked);
  const std::vector<char> Keep = Sectors_Kept(S, K, B);
  if (std::all_of(Keep.begin(), Keep.end(), [](char k) { return k != 0; }))
    return In;  // none left out (or the circle kept whole)
  std::vector<std::size_t> Kept;
  Kept.reserve(In.size());
  for (std::size_t k = 0; k < In.size(); k++)
    if (Keep[K.Of_In[k]] != 0) Kept.push_back(In[k]);
  return Kept;
}

// The places along the circle that judge where an arc ends: at most this
// many of its points, evenly through their order.
constexpr std::size_t Places_Judged = 4096;

// How many times the clutter expected a stretch at an end of an arc may
// hold and still be taken for clutter (within three standard deviations
// of that count): the density beyond the band is measured over a ring
// that the clutter's own bounds (a square of it, an image's edge) may
// cut, tens of per cent off where it counts.
constexpr double Clutter_Margin = 2.0;

// Whether Count points are as many as clutter may put where Expected of
// its points lie on average.
bool Clutter_May_Hold(double Count, double Expected) {
  const double Most = Clutter_Margin * Expected;
  return Count <= Most + 3 * std::sqrt(Most);
}

// The places trimmed from one end of an arc: Places, its places sorted
// from that end, each standing for Each of its points, Arc the points per
// length of the arc, Clutter those of the clutter its band holds at each
// place. A stretch from the end to a place is trimmed when the points
// before that place are likelier clutter alone than clutter and the arc,
// of Poisson's law (the sum of log(1 + Arc / Clutter) over them less than
// Arc times its length), and no more than clutter may put there: where an
// arc thins out towards its ends, its points there are still its own.
// The longest such stretch is, of at most half the places.
std::size_t Trimmed_At_End(const std::vector<double> &Places,
                           const std::vector<double> &Clutter, double Each,
                           double Arc) {
  double Weight = 0.0;
  double Expected = 0.0;
  std::size_t Trimmed = 0;
  for (std::size_t k = 1; k < Places.size() / 2; k++) {
    // Where no clutter lies, no point is clutter.
    if (Clutter[k - 1] > 0)
      Weight += Each * std::log1p(Arc / Clutter[k - 1]);
    else
      Weight = Infinity;
    Expected += Clutter[k - 1] * std::fabs(Places[k] - Places[k - 1]);
    if (Weight < Arc * std::fabs(Places[k] - Places[0]) &&
        Clutter_May_Hold(static_cast<double>(k) * Each, Expected))
      Trimmed = k;
  }
  return Trimmed;
}

// The clutter per length of the circle (in the input's units) that the
// band B of the circle about C (both in the frame) holds about each
// sector, from the free points beyond the band about it, on their denser
// side. Clutter that lies only over a part of
// the circle (a square of it, an image's corner) lies densest where it
// lies.
std::vector<double> Clutter_Along(const T_Search &S, T_Point C, double B,
                                  T_Seen *Seen) {
  const T_Sectors &K =
      Beyond_Seen(S, Ranges_About(S, C, S.Radius + S.Width), C, B, Seen);
  const double Length =
      (2 * Sector_Reach + 1) * 2 * Pi * S.Input_Radius / Sectors;
  std::vector<double> Per_Length(Sectors);
  for (int j = 0; j < Sectors; j++)
    Per_Length[static_cast<std::size_t>(j)] =
        Window_About(S, K, j, B).Expected / Length;
  return Per_Length;
}

// The inliers In (canonical) of the circle about C (input units) that the
// arc they cover is judged by: those beyond the stretches at its ends
// that hold no more than the clutter its band (input units) holds there
// would. Clutter within the band is taken in wherever it lies, and a few
// such points far along the circle from the arc's own, chosen by the
// band for lying on the circle, would widen the arc and carry its
// curvature and free radius: a noisy segment among clutter would be
// judged as a circle of the radius tangent to it. *Degrees, the coverage,
// becomes the arc's that is left when any point is trimmed.
std::vector<std::size_t> Arc_Proper(const T_Search &S,
                                    const std::vector<std::size_t> &In,
                                    T_Point C, double Band, double *Degrees,
                                    T_Seen *Seen) {
  T_Point Up{0.0, 0.0};
  const double B = Frame_Length_In(S.Frame, Band);
  if (In.size() <= 4 || !(B < S.Width) || !Direction_Of(S, In, C, &Up))
    return In;
  const std::size_t Step = std::max<std::size_t>(In.size() / Places_Judged, 1);
  std::vector<double> Low;
  Low.reserve(In.size() / Step + 1);
  for (std::size_t k = 0; k < In.size(); k += Step)
    Low.push_back(Place_Of(S, S.Ordered[In[k]], C, Up));
  std::sort(Low.begin(), Low.end());
  const double Span = Low.back() - Low.front();
  if (!(Span > 0)) return In;
  const double Each =
      static_cast<double>(In.size()) / static_cast<double>(Low.size());
  const double Arc = static_cast<double>(In.size()) / Span;
  const std::vector<double> Along =
      Clutter_Along(S, Frame_In(S.Frame, C), B, Seen);
  const double Towards = std::atan2(Up.Y, Up.X);
  std::vector<double> Clutter(Low.size());
  for (std::size_t k = 0; k < Low.size(); k++)
    Clutter[k] = Along[static_cast<std::size_t>(
        Sector_Of_Angle(std::remainder(Towards + Low[k] / S.Input_Radius, 2 * Pi)))];
  const std::vector<double> High(Low.rbegin(), Low.rend());
  const std::vector<double> High_Clutter(Clutter.rbegin(), Clutter.rend());
  const std::size_t From_Low = Trimmed_At_End(Low, Clutter, Each, Arc);
  const std::size_t From_High = Trimmed_At_End(High, High_Clutter, Each, Arc);
  if (From_Low == 0 && From_High == 0) return In;
  const double First = Low[From_Low];
  const double Last = High[From_High];
  std::vector<std::size_t> Kept;
  Kept.reserve(In.size());
  for (std::size_t i : In) {
    const double T = Place_Of(S, S.Ordered[i], C, Up);
    if (T >= First && T <= Last) Kept.push_back(i);
  }
  *Degrees = std::min(*Degrees, (Last - First) / S.Input_Radius * 180 / Pi);
  return Kept;
}

// Why a refinement that ended at Centre, its last fit from From (when it
// came to fitting), has not settled; "" when it has, or when its inliers
// still change but its centre moves by less than it resolves it. One that
// still moves it by more has found no centre of its points, only a place
// on the way.
std::string Unsettled_Why(const T_Consensus &K, bool Fitting, T_Point From,
                          T_Point Centre) {
  if (!Fitting) return "its inliers did not settle";
  const T_Statistics &U = K.Fit.Statistics;
  const double Moved = std::hypot(Centre.X - From.X, Centre.Y - From.Y);
  if (K.Settled || !U.Has_Uncertainty || !(Moved > std::hypot(U.U_X, U.U_Y)))
    return "";
  return "its inliers did not settle: the last fit moved its centre by " +
         Text_Rounded(Moved) + ", more than its standard uncertainty";
}

// A fit from From to Centre that leaves the band it was selected in (from
// a start where the polishing found no step, or to the other of two
// minima) has come to another circle: its band is estimated again there.
// False when too few points lie near it.
bool Banded_Again(const T_Search &S, T_Point From, T_Point Centre,
                  T_Consensus *K) {
  if (S.Given > 0 ||
      !(std::hypot(Centre.X - From.X, Centre.Y - From.Y) > K->Band))
    return true;
  double Scale = 0.0;
  const double Again = Band_About(S, Frame_In(S.Frame, Centre), &Scale);
  if (!(Again > 0)) return false;
  K->Band = Frame_Length_Out(S.Frame, Again);
  K->Scale = Frame_Length_Out(S.Frame, Scale);
  return true;
}

// A round of fitting: the fit of the inliers Now, *Centre moved to its
// centre, and the band estimated again there when it left it. Reason
// None, or why the candidate stops (Few its text for too few points).
T_Verdict Fit_Round(const T_Search &S, const T_Fit_Options &Options,
                    const std::vector<std::size_t> &Now, const std::string &Few,
                    T_Point *Centre, T_Consensus *K) {
  if (Fit_Circle(Gather(S, Now), Options, &K->Fit) != Fit_Status::Fitted)
    return Refused(Consensus_Reason::Fit_Failed,
                   "the fit of its points failed: " + K->Fit.Error);
  const T_Point From = *Centre;
  *Centre = K->Fit.Best.Centre;
  if (!Banded_Again(S, From, *Centre, K))
    return Refused(Consensus_Reason::Few, Few);
  return {};
}

// Inliers that the last fit of a refinement accepted unsettled (its centre
// moved by less than it resolves, points at the band's edge still coming
// and going) left beyond the band about its centre: each such point is
// dropped and the rest fitted again, until every inlier lies within the
// band about the fit of them, as a settled circle's do. Dropping only,
// so it ends. False when too few are left or a fit fails; a settled
// circle's inliers are left as they are.
bool Trimmed_To_Band(const T_Search &S, const T_Fit_Options &Options,
                     std::vector<std::size_t> *In, T_Point *Centre,
                     T_Consensus *K) {
  if (K->Settled) return true;
  for (;;) {
    std::vector<std::size_t> Kept;
    Kept.reserve(In->size());
    for (std::size_t i : *In)
      if (Within(S.Ordered[i], *Centre, S.Input_Radius, K->Band))
        Kept.push_back(i);
    if (Kept.size() == In->size()) return true;
    if (Kept.size() < S.Least) return false;
    *In = std::move(Kept);
    if (Fit_Circle(Gather(S, *In), Options, &K->Fit) != Fit_Status::Fitted)
      return false;
    *Centre = K->Fit.Best.Centre;
  }
}

// From the candidate C (in the frame): its inliers selected about the
// centre polished on them (with a new band when it is estimated) until
// they no longer change; then the orthogonal fit of them, selected again
// about its centre and fitted again until they no longer change; then the
// circle's checks. *In its inliers, in the canonical order, when it
// stands; *Looked counts the points its selections looked at.
T_Verdict Refine(const T_Search &S, const T_Consensus_Options &Options,
                 T_Point2D Candidate, T_Consensus *K,
                 std::vector<std::size_t> *In, std::size_t *Looked) {
  T_Verdict V;
  V.Centre = Frame_Out(S.Frame, Candidate);
  const auto Stop = [&V](Consensus_Reason Reason, std::string Why) {
    V.Reason = Reason;
    V.Why = std::move(Why);
    return V;
  };
  const std::string Few = "fewer than " + Points_Text(S.Least) + " lie near it";
  double Scale = 0.0;
  const double Band = Band_About(S, {D(Candidate.X), D(Candidate.Y)}, &Scale);
  if (!(Band > 0)) return Stop(Consensus_Reason::Few, Few);
  K->Band = Frame_Length_Out(S.Frame, Band);
  K->Scale = Frame_Length_Out(S.Frame, Scale);
  std::vector<std::size_t> Before;
  K->Settled = false;
  bool Fitting = false;  // the polished inliers have settled
  T_Point Fitted_From = V.Centre;  // where the last fit started
  int32_t Fits = 0;
  T_Seen Seen;
  for (K->Rounds = 0; K->Rounds < Most_Rounds + Most_Fits; K->Rounds++) {
    std::vector<std::size_t> Now =
        In_Sectors(S, V.Centre, K->Band, Select(S, V.Centre, K->Band, Looked),
                   &Seen, Looked);
    V.Points = Now.size();
    // Too few is no circle, even when it is the same few as before.
    if (Now.size() < S.Least)
      return Stop(Consensus_Reason::Few,
                  "only " + Points_Text(Now.size()) + " lie within its band");
    const bool Same = Now == Before;
    if (Same && Fitting) {
      K->Settled = true;
      break;
    }
    if (!Same && !Fitting && K->Rounds + 1 >= Most_Rounds)  // it wanders
      return Stop(Consensus_Reason::Unsettled, "its inliers did not settle");
    Fitting = Fitting || Same;
    if (Fitting) {
      if (Fits++ == Most_Fits) break;
      Fitted_From = V.Centre;
      const T_Verdict Round = Fit_Round(S, Options.Fit, Now, Few, &V.Centre, K);
      if (Round.Reason != Consensus_Reason::None)
        return Stop(Round.Reason, Round.Why);
    } else {
      V.Centre = Polished(S, Now, V.Centre, K->Band);
      if (!Narrowed(S, V.Centre, K)) return Stop(Consensus_Reason::Few, Few);
    }
    Before = std::move(Now);
  }
  const std::string Unsettled = Unsettled_Why(*K, Fitting, Fitted_From, V.Centre);
  if (!Unsettled.empty()) return Stop(Consensus_Reason::Unsettled, Unsettled);
  *In = std::move(Before);
  if (!Trimmed_To_Band(S, Options.Fit, In, &V.Centre, K))
    return Stop(Consensus_Reason::Unsettled, "its inliers did not settle");
  T_Verdict Checked = Refusal(S, K, *In, &Seen);
  Checked.Centre = V.Centre;
  Checked.Points = In->size();
  return Checked;
}

// A second point for a pair with A: a free point within a diameter of it,
// drawn through the grid; false when a few draws found none.
bool Partner(T_Search *S, std::size_t A, std::size_t *B) {
  const T_Point P{D(S->Local[A].X), D(S->Local[A].Y)};
  const T_Ranges R = Ranges_About(*S, P, 2 * S->Radius);
  for (int32_t t = 0; t < Partner_Draws; t++) {
    const std::size_t i = Point_At(R, Random_Below(&S->Random, R.Total));
    if (i == A || S->Taken[i] != 0) continue;
    const double dx = D(S->Local[i].X) - P.X;
    const double dy = D(S->Local[i].Y) - P.Y;
    if (dx * dx + dy * dy > 4 * S->Radius * S->Radius) continue;
    *B = i;
    return true;
  }
  return false;
}

// The best that did not make a circle, for the message.
struct T_Attempt {
  double Log_Nfa = Infinity;
  T_Point Centre{0.0, 0.0};
  double Band = 0.0;  // in the input's units
  std::string Why;
};

// The candidate of fewest false alarms through A and a few partners;
// infinity when no pair gave a centre with enough points. All of them are
// scored: a candidate that crosses a dense circle can stand out from the
// density about it, and one through two of its points stands out more.
// *Short keeps the best of those with too few.
double Best_Through(T_Search *S, std::size_t A, T_Point2D *Best,
                    int32_t *Samples, T_Attempt *Short) {
  double Least = Infinity;
  for (int32_t p = 0; p < Pairs_A_Point; p++) {
    std::size_t B = 0;
    if (!Partner(S, A, &B)) continue;
    (*Samples)++;
    T_Point2D C[2];
    if (Arcfit_2_Points(S->Local[A], S->Local[B], S->Local_Radius, &C[0],
                        &C[1]) != ARCFIT_OK)
      continue;
    for (T_Point2D Centre : C) {
      const T_Score K = Score(*S, {D(Centre.X), D(Centre.Y)}, S->Given);
      if (K.Log_Nfa < Least) {
        Least = K.Log_Nfa;
        *Best = Centre;
      }
      if (!std::isfinite(K.Log_Nfa) && K.Any_Nfa < Short->Log_Nfa)
        *Short = {K.Any_Nfa, Frame_Out(S->Frame, Centre),
                  Frame_Length_Out(S->Frame, K.Any_Band),
                  "a circle needs " + std::to_string(S->Least)};
    }
  }
  return Least;
}

// What a candidate that made no circle came to: where its refinement
// went, or the candidate and its band when it went nowhere.
T_Attempt Attempt_Of(const T_Search &S, double Nfa, T_Point2D Candidate,
                     const T_Consensus &K, const T_Verdict &V) {
  if (K.Rounds > 0) return {Nfa, V.Centre, K.Band, V.Why};
  double Scale = 0.0;
  const T_Point C{D(Candidate.X), D(Candidate.Y)};
  return {Nfa, Frame_Out(S.Frame, Candidate),
          Frame_Length_Out(S.Frame, Band_About(S, C, &Scale)), V.Why};
}

// Whether a candidate that came to Centre came to one set aside before.
bool Known(const std::vector<T_Consensus_Rejected> &Rejected, T_Point Centre) {
  return std::any_of(Rejected.begin(), Rejected.end(),
                     [Centre](const T_Consensus_Rejected &R) {
                       return std::hypot(R.Centre.X - Centre.X,
                                         R.Centre.Y - Centre.Y) <= R.Band;
                     });
}

// A candidate refined and set aside, kept once: one that ends within the
// band of one kept before is the same one tried again.
// True when it was one kept before.
bool Set_Aside(const T_Consensus &K, const T_Verdict &V,
               std::vector<T_Consensus_Rejected> *Rejected) {
  if (!(K.Band > 0)) return false;  // no band: it never stood as a circle
  for (T_Consensus_Rejected &R : *Rejected)
    if (std::hypot(R.Centre.X - V.Centre.X, R.Centre.Y - V.Centre.Y) <=
        std::max(R.Band, K.Band)) {
      R.Tries++;
      return true;
    }
  T_Consensus_Rejected R;
  R.Centre = V.Centre;
  R.Points = V.Points;
  R.Band = K.Band;
  R.Reason = V.Reason;
  R.Why = V.Why;
  Rejected->push_back(std::move(R));
  return false;
}

// The candidates set aside that are no circle found: one within the band
// of a circle found was that circle tried from a poorer start. Most
// points first, then nearer the origin's corner, as the circles are.
void Keep_Set_Aside(const std::vector<T_Consensus> &Circles,
                    std::vector<T_Consensus_Rejected> *Rejected) {
  const auto Found = [&Circles](const T_Consensus_Rejected &R) {
    return std::any_of(
        Circles.begin(), Circles.end(), [&R](const T_Consensus &K) {
          return std::hypot(R.Centre.X - K.Fit.Best.Centre.X,
                            R.Centre.Y - K.Fit.Best.Centre.Y) <=
                 std::max(R.Band, K.Band);
        });
  };
  Rejected->erase(std::remove_if(Rejected->begin(), Rejected->end(), Found),
                  Rejected->end());
  std::stable_sort(Rejected->begin(), Rejected->end(),
                   [](const T_Consensus_Rejected &A,
                      const T_Consensus_Rejected &B) {
                     if (A.Points != B.Points) return A.Points > B.Points;
                     if (A.Centre.X != B.Centre.X)
                       return A.Centre.X < B.Centre.X;
                     return A.Centre.Y < B.Centre.Y;
                   });
}

// The suspects among the circle's inliers (canonical), by their index in
// the points.
void Find_Suspects(const T_Search &S, const std::vector<std::size_t> &In,
                   T_Consensus *K) {
  K->Suspects = Outlying_Find(Gather(S, In), K->Fit.Best.Centre,
                              S.Input_Radius, K->Fit.Resolution);
  for (std::size_t &i : K->Suspects.Indices) i = S.Input[In[i]];
  std::sort(K->Suspects.Indices.begin(), K->Suspects.Indices.end());
}

// The circles of most inliers first, and of two as many the one nearer
// the origin's corner: an order that the points' order has no part in.
bool Before_In_Order(const T_Consensus &A, const T_Consensus &B) {
  if (A.Inliers.size() != B.Inliers.size())
    return A.Inliers.size() > B.Inliers.size();
  if (A.Fit.Best.Centre.X != B.Fit.Best.Centre.X)
    return A.Fit.Best.Centre.X < B.Fit.Best.Centre.X;
  return A.Fit.Best.Centre.Y < B.Fit.Best.Centre.Y;
}

// Whether the circles found are the ones asked for: as many, and the
// points left too few to make one of more inliers than the last of them.
bool Enough(std::vector<T_Consensus> *Circles, int32_t Wanted,
            std::size_t Free) {
  if (Wanted == 0 || Circles->size() < static_cast<std::size_t>(Wanted))
    return false;
  std::stable_sort(Circles->begin(), Circles->end(), Before_In_Order);
  return (*Circles)[static_cast<std::size_t>(Wanted) - 1].Inliers.size() >
         Free;
}

// Each(i) for i from 0 to Count - 1, the chunks of the passes on Threads
// threads; Each must not throw.
template <class Function>
void On_Chunks(std::size_t Count, int32_t Threads, const Function &Each) {
  (void)Passes_Sum<int>(
      Count, Threads,
      [&](std::size_t From, std::size_t To) {
        for (std::size_t i = From; i < To; i++) Each(i);
        return 0;
      },
      [](int *, int) {});
}

// The records sorted by Before, a strict total order, on Threads threads:
// each chunk of the passes sorted on its own by Sort_Chunk(Begin, End,
// Spare), which may use as many records from Spare, then neighbouring
// runs merged, the merges of a level side by side. A total order has one
// sorted sequence, so it is the serial sort's whatever the threads.
template <class T, class Order, class Chunk_Sort>
void Sort_On_Threads(std::vector<T> *Records, int32_t Threads, Order Before,
                     Chunk_Sort Sort_Chunk) {
  const std::size_t N = Records->size();
  const auto At = [Records](std::size_t i) {
    return Records->begin() + static_cast<std::ptrdiff_t>(i);
  };
  // The chunks' spare records and the merges' storage, which (unlike
  // inplace_merge's buffer) is had before the threads start, so that
  // none of them throws.
  std::vector<T> Merged(N);
  (void)Passes_Sum<int>(
      N, Threads,
      [&](std::size_t From, std::size_t To) {
        Sort_Chunk(Records->data() + From, Records->data() + To,
                   Merged.data() + From);
        return 0;
      },
      [](int *, int) {});
  for (std::size_t Run = Passes_Chunk; Run < N; Run *= 2) {
    const std::size_t Merges = (N + 2 * Run - 1) / (2 * Run);
    std::atomic<std::size_t> Next{0};
    const std::function<void()> Work = [&] {
      for (std::size_t k = Next++; k < Merges; k = Next++) {
        const std::size_t From = k * 2 * Run;
        const std::size_t Middle = std::min(N, From + Run);
        const std::size_t To = std::min(N, From + 2 * Run);
        std::merge(At(From), At(Middle), At(Middle), At(To),
                   Merged.begin() + static_cast<std::ptrdiff_t>(From), Before);
      }
    };
    const auto Helpers = static_cast<int32_t>(
        std::min<std::size_t>(Merges, static_cast<std::size_t>(Threads))) - 1;
    if (Helpers > 0)
      Passes_Run(Helpers, Work);
    else
      Work();
    Records->swap(Merged);
  }
}

// Each point is tried once, in an order drawn from the seed.
std::vector<std::size_t> Visit_Order(std::size_t Count, T_Random *Random) {
  std::vector<std::size_t> Visit(Count);
  std::iota(Visit.begin(), Visit.end(), std::size_t{0});
  for (std::size_t i = Visit.size(); i > 1; i--)
    std::swap(Visit[i - 1], Visit[Random_Below(Random, i)]);
  return Visit;
}

// The circles of most inliers first, Wanted of them when that is not 0.
void Keep_Wanted(int32_t Wanted, std::vector<T_Consensus> *Circles) {
  std::stable_sort(Circles->begin(), Circles->end(), Before_In_Order);
  if (Wanted > 0 && Circles->size() > static_cast<std::size_t>(Wanted))
    Circles->resize(static_cast<std::size_t>(Wanted));
}

// A point in the making of the canonical order.
struct T_Keyed {
  uint64_t Key;   // the cell
  uint64_t Code;  // the floats' bits, in their order
  std::size_t Index;
};

// The records from Begin to End sorted by Before, which orders them by Key,
// then by Code, then as it will: a radix sort of Code and then of Key, a
// byte a pass (of the bytes that differ among them), which keeps the order
// of records of equal keys, and each run of equal keys then sorted by
// Before. Spare holds as many records.
template <class Order>
void Sort_Keyed(T_Keyed *Begin, T_Keyed *End, T_Keyed *Spare, Order Before) {
  constexpr int Bytes = 16;
  const auto N = static_cast<std::size_t>(End - Begin);
  if (N < 2) return;
  const auto Byte_Of = [](const T_Keyed &R, int b) {
    return static_cast<std::size_t>((b < 8 ? R.Code >> (8 * b) : R.Key >> (8 * (b - 8))) & 0xffu);
  };
  // On the stack: a chunk's sort runs on a thread, where nothing may throw.
  std::array<std::array<std::size_t, 256>, Bytes> Count{};
  for (const T_Keyed *R = Begin; R != End; R++)
    for (int b = 0; b < Bytes; b++) Count[static_cast<std::size_t>(b)][Byte_Of(*R, b)]++;
  T_Keyed *From = Begin;
  T_Keyed *To = Spare;
  for (int b = 0; b < Bytes; b++) {
    std::array<std::size_t, 256> &C = Count[static_cast<std::size_t>(b)];
    if (C[Byte_Of(*From, b)] == N) continue;  // one byte for all: no order
    std::size_t Start = 0;
    for (std::size_t &Held : C) {
      const std::size_t Here = Held;
      Held = Start;
      Start += Here;
    }
    for (const T_Keyed *R = From; R != From + N; R++) To[C[Byte_Of(*R, b)]++] = *R;
    std::swap(From, To);
  }
  if (From != Begin) std::copy(From, From + N, Begin);
  for (T_Keyed *Run = Begin; Run != End;) {
    T_Keyed *Next = Run + 1;
    while (Next != End && Next->Key == Run->Key && Next->Code == Run->Code) Next++;
    if (Next - Run > 1) std::sort(Run, Next, Before);
    Run = Next;
  }
}

// The points in the canonical order, their frame and grid.
bool Prepare(const std::vector<T_Point> &Points,
             const T_Consensus_Options &Options, T_Search *S) {
  S->Random.State = Options.Seed;
  S->Input_Radius = Options.Fit.Radius;
  S->Frame = Frame_Make(Points, S->Input_Radius);
  std::vector<T_Point2D> Local;
  if (!Frame_Floats(S->Frame, Points, &Local)) return false;
  S->Local_Radius = static_cast<float>(Frame_Length_In(S->Frame, S->Input_Radius));
  S->Radius = D(S->Local_Radius);
  S->Grid.Side = 2 * S->Radius;
  // The canonical order: by cell, then by coordinates (the frame's floats,
  // then the input's doubles, where the floats tie), so that the cells are
  // ranges of it and the input's order plays no part.
  const std::size_t N = Points.size();
  S->Threads = Options.Fit.Threads;
  const int32_t Threads = Passes_Threads(S->Threads, N);
  std::vector<T_Keyed> Keyed(N);
  On_Chunks(N, Threads, [&](std::size_t i) {
    Keyed[i] = {Cell_Key(Cell_Of(D(Local[i].X), S->Grid.Side),
                         Cell_Of(D(Local[i].Y), S->Grid.Side)),
                (uint64_t{Ordered_Bits(Local[i].X)} << 32) |
                    Ordered_Bits(Local[i].Y),
                i};
  });
  const auto Before = [&Points](const T_Keyed &A, const T_Keyed &B) {
    if (A.Key != B.Key) return A.Key < B.Key;
    if (A.Code != B.Code) return A.Code < B.Code;
    const T_Point P = Points[A.Index];
    const T_Point Q = Points[B.Index];
    if (P.X != Q.X) return P.X < Q.X;
    if (P.Y != Q.Y) return P.Y < Q.Y;
    return A.Index < B.Index;
  };
  Sort_On_Threads(&Keyed, Threads, Before,
                  [&Before](T_Keyed *Begin, T_Keyed *End, T_Keyed *Spare) {
                    Sort_Keyed(Begin, End, Spare, Before);
                  });
  S->Input.resize(N);
  S->Ordered.resize(N);
  S->Local.resize(N);
  On_Chunks(N, Threads, [&](std::size_t i) {
    S->Input[i] = Keyed[i].Index;
    S->Ordered[i] = Points[Keyed[i].Index];
    S->Local[i] = Local[Keyed[i].Index];
  });
  // The cells, each looked up once where it begins.
  for (std::size_t i = 0; i < N;) {
    std::size_t End = i + 1;
    while (End < N && Keyed[End].Key == Keyed[i].Key) End++;
    S->Grid.Cells[Keyed[i].Key] = {i, End};
    i = End;
  }
  S->Floor = 4 * D(std::nextafter(S->Local_Radius, 4.0f) - S->Local_Radius);
  S->Given = Frame_Length_In(S->Frame, Options.Band);
  // Beyond a few radii every point is within any band: the annulus and
  // the grid's reach stop there.
  S->Width = std::min(std::max(Outer * S->Radius, 2 * S->Given), 4 * S->Radius);
  S->Least = static_cast<std::size_t>(std::max(Options.Min_Points, 3));
  S->Log_Tests =
      std::log(2.0 * Pairs_A_Point * static_cast<double>(Points.size()) + 1);
  S->Taken.assign(Points.size(), 0);
  S->Explained.assign(Points.size(), 0);
  return true;
}

// The circle K of the inliers In (canonical), taken from the search:
// its suspects and inliers by their index in the points.
T_Consensus Taken(T_Search *S, const std::vector<std::size_t> &In,
                  T_Consensus K) {
  for (std::size_t i : In) S->Taken[i] = 1;
  Find_Suspects(*S, In, &K);
  // In the input's order: marked and read in order, as a sort of many
  // would cost more.
  std::vector<char> Marked(S->Input.size(), 0);
  for (std::size_t i : In) Marked[S->Input[i]] = 1;
  K.Inliers.reserve(In.size());
  for (std::size_t i = 0; i < Marked.size(); i++)
    if (Marked[i] != 0) K.Inliers.push_back(i);
  return K;
}

// What a run has tried so far.
struct T_Run {
  std::size_t Free = 0;  // points no circle has taken
  int32_t Samples = 0;   // pairs drawn since the last circle
  T_Attempt Best;        // of the candidates refined, for the message
  T_Attempt Short;       // of those with too few points
  std::vector<T_Consensus_Rejected> Set;  // aside
  // Of the refinements since the last circle that came again to a
  // candidate set aside: how many, and the points their selections
  // looked at.
  int32_t Refusals = 0;
  std::size_t Looked = 0;
  bool Stopped = false;  // they spent their budget
};

// Whether the repeated refusals since the last circle have spent what the
// search may spend on them, among Count points.
bool Spent(const T_Run &Run, std::size_t Count) {
  return Run.Refusals >= Least_Refusals &&
         static_cast<double>(Run.Looked) >=
             Refusal_Budget * static_cast<double>(Count);
}

// The candidate through A refined and judged: true when it made a circle,
// which is taken into Circles; else the run notes what it came to.
bool Try_From(T_Search *S, const T_Consensus_Options &Judging, std::size_t A,
              T_Run *Run, std::vector<T_Consensus> *Circles) {
  T_Point2D Candidate{};
  const double Nfa = Best_Through(S, A, &Candidate, &Run->Samples, &Run->Short);
  if (!std::isfinite(Nfa)) return false;
  T_Consensus K;
  std::vector<std::size_t> In;
  const bool Tried = Nfa < Log_False_Alarms;
  std::size_t Looked = 0;
  T_Verdict V = Tried ? Refine(*S, Judging, Candidate, &K, &In, &Looked)
                      : Refused(Consensus_Reason::Chance, Chance_Text);
  if (V.Across && !Known(Run->Set, V.Centre)) {
    // A pair of points on a short noisy arc gives two centres that score
    // alike, and the clutter beside the arc may carry either through the
    // checks: of the two, the circle is the one whose curvature the
    // points follow more closely. A refinement from across that comes
    // back to the same circle leaves it as it was; one refused before was
    // tried from across then.
    const T_Point M = Frame_In(S->Frame, V.Mirror);
    T_Consensus Other;
    std::vector<std::size_t> Other_In;
    const T_Verdict W =
        Refine(*S, Judging, {static_cast<float>(M.X), static_cast<float>(M.Y)},
               &Other, &Other_In, &Looked);
    const bool Same_Circle =
        std::hypot(W.Centre.X - V.Centre.X, W.Centre.Y - V.Centre.Y) <=
        std::max(K.Band, Other.Band);
    if (W.Reason == Consensus_Reason::None &&
        (V.Reason != Consensus_Reason::None ||
         (!Same_Circle && W.Bend < V.Bend))) {
      V = W;
      K = std::move(Other);
      In = std::move(Other_In);
    }
  }
  if (V.Reason != Consensus_Reason::None) {
    if (Nfa < Run->Best.Log_Nfa) Run->Best = Attempt_Of(*S, Nfa, Candidate, K, V);
    if (Tried && Set_Aside(K, V, &Run->Set)) {
      Run->Refusals++;
      Run->Looked += Looked;
      for (std::size_t i : In) S->Explained[i] = 1;
    }
    return false;
  }
  Run->Refusals = 0;
  Run->Looked = 0;
  Run->Free -= In.size();
  K.Samples = Run->Samples;
  Run->Samples = 0;
  Circles->push_back(Taken(S, In, std::move(K)));
  return true;
}

std::string No_Circle(const T_Search &S, const T_Consensus_Options &Options,
                      std::size_t Count, const T_Attempt &Best) {
  std::string Text =
      "no circle of radius " + Text_Shortest(Options.Fit.Radius) +
      " with at least " + std::to_string(S.Least) + " points" +
      (Options.Band > 0.0 ? " within " + Text_Shortest(Options.Band) + " of it"
                          : std::string()) +
      " among the " + std::to_string(Count) + " points";
  if (!std::isfinite(Best.Log_Nfa) || Count < S.Least) return Text;
  const std::size_t Held = Select(S, Best.Centre, Best.Band).size();
  return Text + ": the best candidate, at " + Text_Rounded(Best.Centre.X) +
         ", " + Text_Rounded(Best.Centre.Y) + ", holds " + Points_Text(Held) +
         " within " + Text_Rounded(Best.Band) + " of it, and " + Best.Why;
}

}  // namespace

const char *Consensus_Reason_Name(Consensus_Reason Reason) {
  switch (Reason) {
    case Consensus_Reason::None: return "none";
    case Consensus_Reason::Few: return "few";
    case Consensus_Reason::Unsettled: return "unsettled";
    case Consensus_Reason::Fit_Failed: return "fit";
    case Consensus_Reason::Chance: return "chance";
    case Consensus_Reason::Clutter: return "clutter";
    case Consensus_Reason::Line: return "line";
    case Consensus_Reason::Radius: return "radius";
    case Consensus_Reason::Coverage: return "coverage";
  }
  return "unknown";
}

const char *Consensus_Reason_Words(Consensus_Reason Reason) {
  switch (Reason) {
    case Consensus_Reason::None: return "a circle";
    case Consensus_Reason::Few: return "too few in the band";
    case Consensus_Reason::Unsettled: return "inliers unsettled";
    case Consensus_Reason::Fit_Failed: return "fit failed";
    case Consensus_Reason::Chance: return "no more than chance";
    case Consensus_Reason::Clutter: return "spread like clutter";
    case Consensus_Reason::Line: return "along a line";
    case Consensus_Reason::Radius: return "free radius off";
    case Consensus_Reason::Coverage: return "too short an arc";
  }
  return "unknown";
}

std::string Consensus_Set_Aside_Text(
    const std::vector<T_Consensus_Rejected> &Rejected) {
  if (Rejected.empty()) return "";
  constexpr int Reasons = static_cast<int>(Consensus_Reason::Coverage) + 1;
  std::size_t Of[Reasons] = {};
  for (const T_Consensus_Rejected &R : Rejected)
    Of[static_cast<int>(R.Reason)]++;
  std::string Text = "set aside: " + std::to_string(Rejected.size()) +
                     (Rejected.size() == 1 ? " candidate (" : " candidates (");
  const char *Comma = "";
  for (int k = 0; k < Reasons; k++) {
    if (Of[k] == 0) continue;
    Text += Comma + std::to_string(Of[k]) + " " +
            Consensus_Reason_Words(static_cast<Consensus_Reason>(k));
    Comma = ", ";
  }
  return Text + ")";
}

Consensus_Status Consensus_Fit(const std::vector<T_Point> &Points,
                               const T_Consensus_Options &Options,
                               std::vector<T_Consensus> *Circles,
                               std::string *Error,
                               std::vector<T_Consensus_Rejected> *Rejected) {
  // Each circle is judged by its refinement's statistics and free radius,
  // whatever a caller asks to have reported: without them every circle
  // would be refused as lying along a line.
  T_Consensus_Options Judging = Options;
  Judging.Fit.Statistics = true;
  Judging.Fit.Free_Fit = true;
  Circles->clear();
  T_Search S;
  if (!Points.empty() && !Prepare(Points, Options, &S)) {
    *Error = "the points lie too far apart for a radius of " +
             Text_Shortest(Options.Fit.Radius) +
             " (more than 10^38 radii) to be fitted";
    return Consensus_Status::Too_Far;
  }
  S.Least = static_cast<std::size_t>(std::max(Options.Min_Points, 3));
  T_Run Run;
  Run.Free = Points.size();
  for (std::size_t A : Visit_Order(Points.size(), &S.Random)) {
    Cancel_Poll(Options.Fit.Cancel);
    if (Run.Free < S.Least) break;
    if (S.Taken[A] == 0 && S.Explained[A] == 0 &&
        Try_From(&S, Judging, A, &Run, Circles) &&
        Enough(Circles, Options.Circles, Run.Free))
      break;
    if (Spent(Run, Points.size())) {
      Run.Stopped = true;
      break;
    }
  }
  Keep_Wanted(Options.Circles, Circles);
  Keep_Set_Aside(*Circles, &Run.Set);
  const Consensus_Status Status =
      Circles->empty() ? Consensus_Status::None : Consensus_Status::Found;
  if (Circles->empty())
    *Error = No_Circle(S, Options, Points.size(),
                       std::isfinite(Run.Best.Log_Nfa) ? Run.Best : Run.Short) +
             (Run.Stopped ? "; the search stopped after " +
                                std::to_string(Run.Refusals) +
                                " more candidates came to circles already refused"
                          : "") +
             (Run.Set.empty() ? "" : "; " + Consensus_Set_Aside_Text(Run.Set));
  if (Rejected != nullptr) *Rejected = std::move(Run.Set);
  return Status;
}

