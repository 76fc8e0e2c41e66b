#include "fit/circle/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "fit/Cancel.h"
#include "fit/circle/Frame.h"
#include "fit/circle/Passes.h"
#include "fit/circle/Sectors.h"
#include "fit/circle/Weights.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// What one pass over the points gathers.
struct T_Sums {
  double Squares = 0.0;  // of the deviations, in frame units
  double Weighted = 0.0;  // of the deviations times their weights
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
  double A = 0.0;  // the normal matrix [A B; B C] of the deviations (J^T W J)
  double B = 0.0;
  double C = 0.0;
  std::size_t Off = 0;  // points off the centre, which have an angle
  // The least and greatest pseudo-angle (fit/circle/Sectors.h) and the first
  // point that has each; their angles once the pass is done.
  double Low_Pseudo = std::numeric_limits<double>::infinity();
  double High_Pseudo = -std::numeric_limits<double>::infinity();
  std::size_t Low_At = 0;
  std::size_t High_At = 0;
  double Low = 0.0;
  double High = 0.0;
};

// The points about a centre in the fit's frame (Frame_Make of the points
// and the radius), where every sum and square of a deviation stays within
// double range whatever the scale of the coordinates: lengths are in
// frame units until they are mapped out by the frame's power of two.
struct T_About : T_Framed {
  T_Point Centre{0.0, 0.0};  // in the frame
  double Radius = 0.0;       // in the frame
};

T_About About(const std::vector<T_Point> &Points, T_Point Centre,
              double Radius, int32_t Threads, const double *Weights) {
  T_About A;
  A.Points = &Points;
  A.Weights = Weights;
  A.Frame = Frame_Make(Points, Radius, Threads);
  A.Centre = Frame_In(A.Frame, Centre);
  A.Radius = Frame_Length_In(A.Frame, Radius);
  A.Threads = Passes_Threads(Threads, Points.size());
  return A;
}

// P less the centre, in the frame.
PASSES_INLINE T_Point Offset(const T_About &A, T_Point P) {
  const T_Point p = Frame_In(A.Frame, P);
  return {p.X - A.Centre.X, p.Y - A.Centre.Y};
}

// The frame's coordinates are at most about 10^38 (single precision's
// range, which the fit's floats were checked against), so the squares
// cannot overflow and sqrt serves as hypot does, at a seventh of its cost.
double Length(T_Point d) { return std::sqrt(d.X * d.X + d.Y * d.Y); }

// The angle of P about the centre, from -pi to pi; false for the centre
// itself, which has none.
bool Angle_Of(const T_About &A, T_Point P, double *Angle) {
  const T_Point d = Offset(A, P);
  if (d.X == 0 && d.Y == 0) return false;
  *Angle = std::atan2(d.Y, d.X);
  return true;
}

// The sums over the points from Begin to End, in frame units. A weight
// of 1 multiplies each term by 1, which changes no digit.
template <typename Weights>
T_Sums Sum_Chunk(const T_About &A, const Weights &W, std::size_t Begin,
                 std::size_t End) {
  T_Sums S;
  for (std::size_t i = Begin; i < End; i++) {
    const T_Point d = Offset(A, (*A.Points)[i]);
    const double Distance = Length(d);
    const double Deviation = Distance - A.Radius;
    const double w = W[i];
    S.Squares += Deviation * Deviation;
    if (Weights::Given) S.Weighted += w * (Deviation * Deviation);
    S.Min = std::min(S.Min, Deviation);
    S.Max = std::max(S.Max, Deviation);
    if (!(Distance > 0)) continue;  // the centre: no direction, no angle
    const double Inverse = 1 / Distance;
    const double ux = -d.X * Inverse;  // d(distance)/d(centre)
    const double uy = -d.Y * Inverse;
    S.A += w * (ux * ux);
    S.B += w * (ux * uy);
    S.C += w * (uy * uy);
    S.Off++;
    const double Pseudo = Pseudo_Angle(d.X, d.Y);
    if (Pseudo < S.Low_Pseudo) {
      S.Low_Pseudo = Pseudo;
      S.Low_At = i;
    }
    if (Pseudo > S.High_Pseudo) {
      S.High_Pseudo = Pseudo;
      S.High_At = i;
    }
  }
  if (!Weights::Given) S.Weighted = S.Squares;
  return S;
}

// The later chunk's sums added to the earlier's; of equal pseudo-angles
// the earlier point is kept, as one serial pass keeps it.
void Add_Sums(T_Sums *S, const T_Sums &T) {
  S->Squares += T.Squares;
  S->Weighted += T.Weighted;
  S->Min = std::min(S->Min, T.Min);
  S->Max = std::max(S->Max, T.Max);
  S->A += T.A;
  S->B += T.B;
  S->C += T.C;
  S->Off += T.Off;
  if (T.Low_Pseudo < S->Low_Pseudo) {
    S->Low_Pseudo = T.Low_Pseudo;
    S->Low_At = T.Low_At;
  }
  if (T.High_Pseudo > S->High_Pseudo) {
    S->High_Pseudo = T.High_Pseudo;
    S->High_At = T.High_At;
  }
}

// One pass for every sum, on the threads; the extreme angles from the two
// points that hold them.
T_Sums Sum_Up(const T_About &A) {
  T_Sums S = Weights_Sum<T_Sums>(
      A,
      [&](const auto &W, std::size_t Begin, std::size_t End) {
        return Sum_Chunk(A, W, Begin, End);
      },
      Add_Sums);
  if (S.Off > 0) {
    (void)Angle_Of(A, (*A.Points)[S.Low_At], &S.Low);
    (void)Angle_Of(A, (*A.Points)[S.High_At], &S.High);
  }
  return S;
}

/* the widest gap between neighbouring angles, without sorting them */

// The least and greatest value (an angle, a pseudo-angle) that fell
// into a bucket.
struct T_Bucket {
  double Low = std::numeric_limits<double>::infinity();
  double High = -std::numeric_limits<double>::infinity();
};

// Equal buckets over [Low, High].
struct T_Buckets {
  double Low = 0.0;
  double Scale = 0.0;  // buckets a unit of the values
  std::vector<T_Bucket> Of;
};

// Each(i) for i from 0 to N in order, on this thread, which a fit may be
// stopped at between the chunks of (Cancel_Poll_Thread).
template <class Function>
void Each_Chunk(std::size_t N, const Function &Each) {
  for (std::size_t From = 0; From < N; From += Cancel_Many) {
    if (From > 0) Cancel_Poll_Thread();
    const std::size_t To = std::min(N, From + Cancel_Many);
    for (std::size_t i = From; i < To; i++) Each(i);
  }
}

// Every rounding on the way is monotone, so a greater angle never falls
// into an earlier bucket: the greatest angle of a bucket and the least of
// the next one that holds any are neighbours, as sorting would place them.
std::size_t Index(const T_Buckets &B, double Angle) {
  const auto k = static_cast<std::size_t>((Angle - B.Low) * B.Scale);
  return std::min(k, B.Of.size() - 1);
}

void Spread(T_Buckets *B, std::size_t Count, double Low, double High) {
  B->Of.assign(Count, T_Bucket{});
  B->Low = Low;
  B->Scale = static_cast<double>(Count) / (High - Low);
}

void Put(T_Bucket *K, double Angle) {
  K->Low = std::min(K->Low, Angle);
  K->High = std::max(K->High, Angle);
}

bool Empty(const T_Bucket &K) { return !(K.Low <= K.High); }


// Each gap inside a bucket is no wider than the bucket's spread, to the
// rounding too, so only a bucket spread wider than Gap can hide a wider one.
bool Hides(const T_Bucket &K, double Gap) { return K.High - K.Low > Gap; }

// The widest gap from a bucket's greatest angle to the next one's least.
double Between(const std::vector<T_Bucket> &Of) {
  double Gap = 0.0;
  double Before = Of.front().High;  // the first bucket holds the least angle
  for (const T_Bucket &K : Of)
    if (!Empty(K)) {
      Gap = std::max(Gap, K.Low - Before);
      Before = K.High;
    }
  return Gap;
}

// The widest gap between neighbours among Count angles from Low to High
// (Low < High, both among them), by pigeonhole: with Count angles in
// Count + 1 equal buckets one bucket is empty, so the widest gap is at
// least a bucket wide, wider than any gap inside a bucket, and runs from
// one bucket's greatest angle to the next one's least. Two doubles a
// bucket: fewer buckets lose the guarantee for evenly spaced angles, whose
// gaps are all of a width, and a float bound of a bucket does not name the
// angle that sorting would subtract. The index's rounding could spoil the
// guarantee for a bucket spread about as wide as the widest gap; the angles
// of every bucket spread wider than the gap found are sorted, so the gap is
// exact. *B is the buckets' room, kept from one call to the next.
double Gap_Among(const double *Angles, std::size_t Count, double Low,
                 double High, T_Buckets *B) {
  Spread(B, Count + 1, Low, High);
  for (std::size_t i = 0; i < Count; i++)
    Put(&B->Of[Index(*B, Angles[i])], Angles[i]);
  double Gap = Between(B->Of);
  if (std::none_of(B->Of.begin(), B->Of.end(),
                   [Gap](const T_Bucket &K) { return Hides(K, Gap); }))
    return Gap;
  std::vector<double> Hidden;
  for (std::size_t i = 0; i < Count; i++)
    if (Hides(B->Of[Index(*B, Angles[i])], Gap)) Hidden.push_back(Angles[i]);
  std::sort(Hidden.begin(), Hidden.end());
  for (std::size_t i = 1; i < Hidden.size(); i++)
    if (Index(*B, Hidden[i]) == Index(*B, Hidden[i - 1]))
      Gap = std::max(Gap, Hidden[i] - Hidden[i - 1]);
  return Gap;
}

// Values a sector, about: the buckets of one sector's values stay in the
// processor's cache, where buckets for all the values at once, written in
// the points' order, would each miss it (most of the statistics' time on
// a full turn of 10^6 points).
constexpr std::size_t Sector_Values = 64;
constexpr std::size_t Sectors_Most = std::size_t{1} << 14;

// Each point's angle about the centre, NaN for the centre itself, on the
// pass's threads: each chunk writes its own points'.
std::unique_ptr<double[]> Angles_Of(const T_About &A) {
  const std::vector<T_Point> &Points = *A.Points;
  // Written by the chunks, not filled first: each page is touched once.
  std::unique_ptr<double[]> Angles(new double[Points.size()]);
  double *Into = Angles.get();
  (void)Passes_Sum<int>(
      Points.size(), A.Threads,
      [&](std::size_t Begin, std::size_t End) {
        for (std::size_t i = Begin; i < End; i++)
          if (!Angle_Of(A, Points[i], &Into[i]))
            Into[i] = std::numeric_limits<double>::quiet_NaN();
        return 0;
      },
      [](int *, int) {});
  return Angles;
}

// The values of the angles held, each i with its value v in order:
// Visit(i, v) on this thread, which a fit may be stopped at between chunks.
struct T_Held_Values {
  const double *Of;
  std::size_t N;
  template <class Visit>
  void Each(const Visit &Take) const {
    Each_Chunk(N, [&](std::size_t i) { Take(i, Of[i]); });
  }
};

// The points' pseudo-angles from Begin to End into Into[0] on: the frame
// and the centre held apart from *A, which the stores could otherwise
// change for all the compiler knows, so that the loop goes several points
// a vector instruction.
PASSES_CLONED void Pseudo_Chunk(const T_About &A, std::size_t Begin,
                                std::size_t End, double *Into) {
  const T_Point *Points = A.Points->data();
  T_About Local;
  Local.Frame = A.Frame;
  Local.Centre = A.Centre;
  for (std::size_t i = Begin; i < End; i++) {
    const T_Point d = Offset(Local, Points[i]);
    Into[i - Begin] = Pseudo_Angle(d.X, d.Y);
  }
}

// Each point's pseudo-angle about the centre (NaN for the centre itself),
// as T_Held_Values gives values: formed again on each pass that needs
// them, the same bits each time, rather than held for all the points, 8
// bytes each, through the search. A window of them at a time is formed
// on the pass's threads, then visited in order on this one.
struct T_Pseudo_Values {
  const T_About *A;
  template <class Visit>
  void Each(const Visit &Take) const {
    // 512 KiB: a few chunks, one a thread, against the 8 MiB a million
    // points would hold.
    constexpr std::size_t Window = 4 * Passes_Chunk;
    const std::size_t N = A->Points->size();
    std::vector<double> Values(std::min(N, Window));
    double *Into = Values.data();
    for (std::size_t From = 0; From < N; From += Window) {
      if (From > 0) Cancel_Poll_Thread();
      const std::size_t To = std::min(N, From + Window);
      (void)Passes_Sum<int>(
          To - From, A->Threads,
          [&](std::size_t Begin, std::size_t End) {
            Pseudo_Chunk(*A, From + Begin, From + End, Into + Begin);
            return 0;
          },
          [](int *, int) {});
      for (std::size_t i = From; i < To; i++) Take(i, Into[i - From]);
    }
  }
};

// The bucket of V, or the first for one below the buckets.
std::size_t From(const T_Buckets &B, double V) {
  return V > B.Low ? Index(B, V) : 0;
}

// N values, as Values gives them (NaN for none), from Low to High, both
// among them, cut into sectors: buckets of many values each, their least
// and greatest value, and side by side the values of each sector spread
// wider than Part of the widest gap from sector to sector, less Less.
struct T_Sectors {
  T_Buckets B;
  std::vector<std::size_t> Start;  // sector k's: Start[k] to Start[k + 1]
  std::vector<double> Values;
  double Between = 0.0;  // the widest gap from a sector to the next
};

template <class Source>
T_Sectors Sectors_Of(const Source &Values, std::size_t Count, double Low,
                     double High, double Part, double Less) {
  T_Sectors S;
  const std::size_t Sectors =
      std::min(Sectors_Most, std::max<std::size_t>(1, Count / Sector_Values));
  Spread(&S.B, Sectors, Low, High);
  S.Start.assign(Sectors + 1, 0);
  Values.Each([&](std::size_t, double v) {
    if (v == v) {
      const std::size_t k = From(S.B, v);
      Put(&S.B.Of[k], v);
      S.Start[k + 1]++;
    }
  });
  S.Between = Between(S.B.Of);
  const double Wider = Part * S.Between - Less;
  for (std::size_t k = 0; k < Sectors; k++)
    S.Start[k + 1] =
        S.Start[k] + (Hides(S.B.Of[k], Wider) ? S.Start[k + 1] : 0);
  S.Values.resize(S.Start[Sectors]);
  if (S.Values.empty()) return S;
  std::vector<std::size_t> Next(S.Start.begin(), S.Start.end() - 1);
  Values.Each([&](std::size_t, double v) {
    if (v == v) {
      const std::size_t k = From(S.B, v);
      if (Hides(S.B.Of[k], Wider)) S.Values[Next[k]++] = v;
    }
  });
  return S;
}

// The values of sector k, when they were put side by side.
std::size_t Held(const T_Sectors &S, std::size_t k) {
  return S.Start[k + 1] - S.Start[k];
}

// The widest gap between neighbouring values of the sectors: from sector
// to sector, and inside each whose values are held (Gap_Among), since
// every neighbouring pair lies either in one sector or in two neighbouring
// ones that hold any. Only the held sectors need looking into when the
// others' spread is no wider than the gap between sectors.
double Widest_Of(const T_Sectors &S) {
  double Gap = S.Between;
  T_Buckets Within;
  for (std::size_t k = 0; k + 1 < S.Start.size(); k++)
    if (Held(S, k) >= 2 && S.B.Of[k].High > S.B.Of[k].Low)
      Gap = std::max(Gap, Gap_Among(S.Values.data() + S.Start[k], Held(S, k),
                                    S.B.Of[k].Low, S.B.Of[k].High, &Within));
  return Gap;
}

// The widest gap between neighbouring angles, with an atan2 for each.
double Widest_Angle_Gap(const T_About &A, const T_Sums &S) {
  const std::unique_ptr<double[]> Angles = Angles_Of(A);
  return Widest_Of(Sectors_Of(T_Held_Values{Angles.get(), A.Points->size()},
                              S.Off, S.Low, S.High, 1.0, 0.0));
}

// Points so few that an atan2 of each, sorted on the stack, costs less
// than the sectors, cuts and buckets that spare most of them.
constexpr std::size_t Few_Points = 16;

// The widest gap between neighbouring angles of at most Few_Points points,
// sorted: each gap the difference of the same two angles as the sectors
// take it, so the same value.
double Widest_Sorted_Gap(const T_About &A) {
  std::array<double, Few_Points> Angles{};
  std::size_t Count = 0;
  for (const T_Point &P : *A.Points)
    if (Angle_Of(A, P, &Angles[Count])) Count++;
  std::sort(Angles.begin(), Angles.begin() + Count);
  double Gap = 0.0;
  for (std::size_t i = 1; i < Count; i++)
    Gap = std::max(Gap, Angles[i] - Angles[i - 1]);
  return Gap;
}

/* the same gap from the pseudo-angles, with few atan2 */

// The pseudo-angle grows with the angle at a rate from 1/2 (at odd
// multiples of 45 degrees) to 1 (on the axes), so an angle gap g spans a
// pseudo-angle gap from g / 2 to g. A pseudo-angle is within 1e-15 of its
// exact value (three roundings of values below 2), an atan2 within one
// unit in the last place of pi (4.4e-16): Slack bounds several times over
// the distortion of any comparison the search makes.
constexpr double Slack = 1e-14;

// A cut between neighbouring pseudo-angles Low and High (High - Low at
// least the threshold): every point is on one side or the other, the same
// side by its angle, and the angle gap across the cut is that from the
// greatest angle below to the least above (Below, Above). Those lie
// within Slack of the cut's ends.
struct T_Cut {
  double Low = 0.0;
  double High = 0.0;
  double Below = -std::numeric_limits<double>::infinity();
  double Above = std::numeric_limits<double>::infinity();
};

// The cuts between neighbouring values of Count values (from Low to
// High) wider than Threshold: buckets narrower than half of it leave
// every such gap from one bucket's greatest value to the next one's least.
void Cuts_Among(const double *Values, std::size_t Count, double Low,
                double High, double Threshold, T_Buckets *B,
                std::vector<T_Cut> *Cuts) {
  const double Buckets = std::ceil(2 * (High - Low) / Threshold) + 1;
  Spread(B, static_cast<std::size_t>(Buckets), Low, High);
  for (std::size_t i = 0; i < Count; i++)
    Put(&B->Of[Index(*B, Values[i])], Values[i]);
  double Before = B->Of.front().High;
  for (const T_Bucket &K : B->Of)
    if (!Empty(K)) {
      if (K.Low - Before >= Threshold) Cuts->push_back({Before, K.Low});
      Before = K.High;
    }
}

// Every cut between neighbouring pseudo-angles at least Threshold wide,
// in order: from sector to sector, and inside the held sectors spread
// that wide.
std::vector<T_Cut> Cuts_Of(const T_Sectors &S, double Threshold) {
  std::vector<T_Cut> Cuts;
  Cuts.reserve(16);  // one block for the few cuts of a few points
  T_Buckets Within;
  const std::vector<T_Bucket> &Of = S.B.Of;
  double Before = Of.front().High;
  for (std::size_t k = 0; k < Of.size(); k++) {
    if (Empty(Of[k])) continue;
    if (Of[k].Low - Before >= Threshold) Cuts.push_back({Before, Of[k].Low});
    if (Held(S, k) >= 2 && Of[k].High - Of[k].Low >= Threshold)
      Cuts_Among(S.Values.data() + S.Start[k], Held(S, k), Of[k].Low,
                 Of[k].High, Threshold, &Within, &Cuts);
    Before = Of[k].High;
  }
  return Cuts;
}

// Each cut's angles either side (Below, Above), from the points whose
// pseudo-angle lies within Slack of its ends: one pass, an atan2 only for
// the points in sectors that such an end reaches.
void Ends_Of(const T_About &A, const T_Sectors &S, std::vector<T_Cut> *Cuts) {
  std::vector<char> Near(S.B.Of.size(), 0);
  for (const T_Cut &C : *Cuts) {
    const std::size_t Up_To = Index(S.B, C.Low);
    for (std::size_t k = From(S.B, C.Low - Slack); k <= Up_To; k++) Near[k] = 1;
    const std::size_t Last = Index(S.B, C.High + Slack);
    for (std::size_t k = Index(S.B, C.High); k <= Last; k++) Near[k] = 1;
  }
  const auto Low_Of = [](const T_Cut &C, double v) { return C.Low < v; };
  const auto High_Of = [](double v, const T_Cut &C) { return v < C.High; };
  double Angle = 0.0;
  T_Pseudo_Values{&A}.Each([&](std::size_t i, double v) {
    if (!(v == v) || Near[Index(S.B, v)] == 0) return;
    // The first cut whose low end is at or above v, the last whose high
    // end is at or below it.
    const auto Up = std::lower_bound(Cuts->begin(), Cuts->end(), v, Low_Of);
    const auto Down = std::upper_bound(Cuts->begin(), Cuts->end(), v, High_Of);
    const bool Below = Up != Cuts->end() && v >= Up->Low - Slack;
    const bool Above = Down != Cuts->begin() && v <= (Down - 1)->High + Slack;
    if (!Below && !Above) return;
    (void)Angle_Of(A, (*A.Points)[i], &Angle);
    if (Below) Up->Below = std::max(Up->Below, Angle);
    if (Above) (Down - 1)->Above = std::min((Down - 1)->Above, Angle);
  });
}

// The cuts of Cuts at least Threshold wide, in order.
std::vector<T_Cut> At_Least(const std::vector<T_Cut> &Cuts, double Threshold) {
  std::vector<T_Cut> Wide;
  Wide.reserve(Cuts.size());
  for (const T_Cut &C : Cuts)
    if (C.High - C.Low >= Threshold) Wide.push_back(C);
  return Wide;
}

// The widest gap between neighbouring angles, bit for bit, from an atan2
// of only the points next to wide gaps. The widest pseudo-angle gap G
// spans an angle gap of at least G, so the widest angle gap, g >= G, spans
// a pseudo-angle gap of at least g / 2 >= G / 2: it is one of the cuts at
// least G / 2 wide (less the rounding), and the widest of their angle gaps.
// A cut that wide puts every point on the side its angle puts it, and its
// angle gap runs between angles of points within Slack of its ends. G is
// at least the widest gap from sector to sector and at least the mean gap
// (the spread over the gaps), so the cuts half as wide as the wider of the
// two hold it, found with few buckets a sector, no more than four a value.
// Where the threshold would be lost in the rounding (no turn of fewer than
// 10^12 points), every angle is taken.
double Widest_Gap(const T_About &A, const T_Sums &S) {
  if (A.Points->size() <= Few_Points) return Widest_Sorted_Gap(A);
  // Every sector spread as wide as the threshold can be is held.
  const T_Sectors Sectors = Sectors_Of(T_Pseudo_Values{&A}, S.Off,
                                       S.Low_Pseudo, S.High_Pseudo, 0.5,
                                       2 * Slack);
  const double Mean =
      (S.High_Pseudo - S.Low_Pseudo) / static_cast<double>(S.Off - 1);
  const double Below_Widest = std::max(Sectors.Between, Mean) / 2 - Slack;
  if (!(Below_Widest > 100 * Slack)) return Widest_Angle_Gap(A, S);
  const std::vector<T_Cut> Candidates = Cuts_Of(Sectors, Below_Widest);
  double Widest = 0.0;
  for (const T_Cut &C : Candidates) Widest = std::max(Widest, C.High - C.Low);
  std::vector<T_Cut> Cuts = At_Least(Candidates, Widest / 2 - Slack);
  Ends_Of(A, Sectors, &Cuts);
  double Gap = 0.0;
  for (const T_Cut &C : Cuts) Gap = std::max(Gap, C.Above - C.Below);
  return Gap;
}

// The full turn less the widest gap between neighbouring angles, the same
// value that sorting the angles gives. When the angles spread over no more
// than the rest of the turn, no gap between them is wider than that rest
// (a difference rounds no higher than the spread it lies within), so the
// gap across -pi is the widest, as it is for every arc off that line.
double Coverage_Degrees(const T_About &A, const T_Sums &S) {
  if (S.Off < 2) return 0.0;
  double Gap = S.Low + 2 * Pi - S.High;
  if (!(Gap >= S.High - S.Low))
    Gap = std::max(Gap, Widest_Gap(A, S));
  return (2 * Pi - Gap) * 180.0 / Pi;
}

// Each point's deviation |P - C| - R in the frame, as Sum_Chunk forms it,
// rounded to single precision, on the pass's threads. A pass of its own,
// after the coverage: the search for the widest gap around a full turn
// holds a value for most points, and the deviations, 4 bytes a point, are
// not held beside them.
void Deviations_Of(const T_About &A, std::vector<float> *Deviations) {
  const std::vector<T_Point> &Points = *A.Points;
  Deviations->resize(Points.size());
  float *Into = Deviations->data();
  (void)Passes_Sum<int>(
      Points.size(), A.Threads,
      [&](std::size_t Begin, std::size_t End) {
        for (std::size_t i = Begin; i < End; i++)
          Into[i] =
              static_cast<float>(Length(Offset(A, Points[i])) - A.Radius);
        return 0;
      },
      [](int *, int) {});
}

// Standard uncertainty: residual variance with N - 2 degrees of freedom
// times the inverse of the normal matrix, at the orthogonal optimum; with
// weights, (J^T W J)^-1 s^2 with s^2 = sum w f^2 / (N - 2), so that only
// the weights' ratios count and the residuals give the scale. Two
// distinct points, however often measured, leave the centre's position
// along their chord to the radius alone. The variance is in frame units
// squared: the uncertainties are its roots mapped out, so they are finite
// wherever the coordinates are; the covariance, in the input's units
// squared, lies beyond double range where the lengths are beyond about
// 10^+-154.
void Uncertainty(const T_Sums &Sums, std::size_t Count, const T_Frame &Frame,
                 T_Statistics *S) {
  const double a = Sums.A;
  const double b = Sums.B;
  const double c = Sums.C;
  const double Det = a * c - b * b;
  if (Count < 3 || S->Distinct < 3 || !(Det > 1e-12 * (a + c) * (a + c)))
    return;
  const double Variance = Sums.Weighted / (static_cast<double>(Count) - 2);
  const double Local[2][2] = {{Variance * c / Det, -Variance * b / Det},
                              {-Variance * b / Det, Variance * a / Det}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      S->Covariance[i][j] =
          Frame_Length_Out(Frame, Frame_Length_Out(Frame, Local[i][j]));
  S->U_X = Frame_Length_Out(Frame, std::sqrt(Local[0][0]));
  S->U_Y = Frame_Length_Out(Frame, std::sqrt(Local[1][1]));
  S->Has_Uncertainty = std::isfinite(S->U_X) && std::isfinite(S->U_Y);
}

}  // namespace

double Statistics_Deviation(T_Point P, T_Point Centre, double Radius) {
  return std::hypot(P.X - Centre.X, P.Y - Centre.Y) - Radius;
}

double Statistics_Rms(const std::vector<T_Point> &Points, T_Point Centre,
                      double Radius, int32_t Threads, const double *Weights) {
  const T_About A = About(Points, Centre, Radius, Threads, Weights);
  struct T_Part {
    double Squares = 0.0;
    double Weight = 0.0;
  };
  const T_Part Sum = Passes_Sum<T_Part>(
      Points.size(), A.Threads,
      [&](std::size_t Begin, std::size_t End) {
        return Weights_Apply(Weights, [&](const auto &W) {
          T_Part Part;
          for (std::size_t i = Begin; i < End; i++) {
            const double Deviation = Length(Offset(A, Points[i])) - A.Radius;
            Part.Squares += W[i] * (Deviation * Deviation);
            Part.Weight += W[i];
          }
          return Part;
        });
      },
      [](T_Part *Total, const T_Part &Part) {
        Total->Squares += Part.Squares;
        Total->Weight += Part.Weight;
      });
  return Frame_Length_Out(A.Frame, std::sqrt(Sum.Squares / Sum.Weight));
}

T_Statistics Statistics_About(const std::vector<T_Point> &Points,
                              T_Point Centre, double Radius, int32_t Threads,
                              std::vector<float> *Deviations, bool Free,
                              const double *Weights) {
  T_Statistics S;
  if (Points.empty()) return S;
  const T_About A = About(Points, Centre, Radius, Threads, Weights);
  const T_Sums Sums = Sum_Up(A);
  S.Rms = Frame_Length_Out(
      A.Frame, std::sqrt(Sums.Squares / static_cast<double>(Points.size())));
  S.Min = Frame_Length_Out(A.Frame, Sums.Min);
  S.Max = Frame_Length_Out(A.Frame, Sums.Max);
  S.Peak_To_Valley = Frame_Length_Out(A.Frame, Sums.Max - Sums.Min);
  S.Coverage_Degrees = Coverage_Degrees(A, Sums);
  if (Deviations != nullptr) Deviations_Of(A, Deviations);
  S.Distinct = Point_Distinct(Points, 3);
  Uncertainty(Sums, Points.size(), A.Frame, &S);
  if (Free) S.Free = Free_Fit(Points, Threads, Weights);
  return S;
}

T_Statistics Statistics_Asked(const std::vector<T_Point> &Points,
                              T_Point Centre, double Radius, bool Statistics,
                              bool Free, int32_t Threads,
                              std::vector<float> *Deviations,
                              const double *Weights) {
  if (Statistics)
    return Statistics_About(Points, Centre, Radius, Threads, Deviations, Free,
                            Weights);
  T_Statistics S;
  if (Free) S.Free = Free_Fit(Points, Threads, Weights);
  return S;
}
