#include "fit/circle/Outlying.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "fit/circle/Frame.h"
#include "fit/circle/Passes.h"
#include "fit/report/Text.h"

namespace {

// The lines listed in a warning; the count is always given.
constexpr std::size_t Listed = 5;

/* the median without sorting or copying: the digits of the floats' words */

// A float's word in an order that is the floats' own (-0 just below +0;
// deviations are never NaN).
uint32_t Key(float Value) {
  uint32_t Word = 0;
  std::memcpy(&Word, &Value, sizeof Word);
  return (Word & 0x80000000u) != 0 ? ~Word : (Word | 0x80000000u);
}

float Value_Of(uint32_t Key) {
  const uint32_t Word = (Key & 0x80000000u) != 0 ? (Key & 0x7fffffffu) : ~Key;
  float Value = 0.0f;
  std::memcpy(&Value, &Word, sizeof Value);
  return Value;
}

using T_Counts = std::array<uint32_t, 4096>;

// How many of the keys whose bits above Shift + Width are Prefix have each
// value of the Width bits from Shift; on the threads, counts being exact.
template <class Key_Function>
T_Counts Count_Digits(std::size_t Count, Key_Function Key_At, int Shift,
                      int Width, uint32_t Prefix) {
  const int Above = Shift + Width;
  const uint32_t Mask = (1u << Width) - 1;
  return Passes_Sum<T_Counts>(
      Count, Passes_Threads(0, Count),
      [&](std::size_t Begin, std::size_t End) {
        T_Counts C{};
        for (std::size_t i = Begin; i < End; i++) {
          const uint32_t K = Key_At(i);
          if (Above < 32 && (K >> Above) != Prefix) continue;
          C[(K >> Shift) & Mask]++;
        }
        return C;
      },
      [](T_Counts *Total, const T_Counts &Part) {
        for (std::size_t d = 0; d < Total->size(); d++) (*Total)[d] += Part[d];
      });
}

// Below this many keys a copy reordered by nth_element costs less than
// the counting passes' three tables of 4096 counts.
constexpr std::size_t Copied_Below = 2048;

// The Rank-th least (from 0) of Count keys, a digit of 12, 12 and 8 bits
// at a time: three counting passes, where nth_element would reorder a
// copy of them all on one thread; a copy for few keys. The same value as
// sorting gives.
template <class Key_Function>
uint32_t Select(std::size_t Count, std::size_t Rank, Key_Function Key_At) {
  if (Count < Copied_Below) {
    uint32_t Keys[Copied_Below];
    for (std::size_t i = 0; i < Count; i++) Keys[i] = Key_At(i);
    std::nth_element(Keys, Keys + Rank, Keys + Count);
    return Keys[Rank];
  }
  const int Widths[] = {12, 12, 8};
  uint32_t Prefix = 0;
  int Shift = 32;
  for (int Width : Widths) {
    Shift -= Width;
    const T_Counts C = Count_Digits(Count, Key_At, Shift, Width, Prefix);
    uint32_t Digit = 0;
    while (Rank >= C[Digit]) Rank -= C[Digit++];
    Prefix = (Prefix << Width) | Digit;
  }
  return Prefix;
}

// The median of the values, and of their distances from it: the upper one
// of an even count, which is enough for a bound. Each distance rounded to
// single precision, as the values are.
void Medians(const std::vector<float> &Values, double *Median,
             double *Spread) {
  const std::size_t Middle = Values.size() / 2;
  *Median = static_cast<double>(Value_Of(Select(
      Values.size(), Middle, [&](std::size_t i) { return Key(Values[i]); })));
  const double M = *Median;
  *Spread = static_cast<double>(Value_Of(
      Select(Values.size(), Middle, [&](std::size_t i) {
        return Key(static_cast<float>(
            std::fabs(static_cast<double>(Values[i]) - M)));
      })));
}

// The 99th percentile, over sets of Count normal errors, of the largest
// |e - median| in robust standard deviations (1.4826 times the median
// absolute deviation about the upper median), for 5 to 30 points: a
// million simulated sets of each count, rounded up to a tenth. So few
// deviations give a scattered scale (an odd count scatters more, its
// median being one of them), and the normal tail alone would flag one
// clean set in twenty.
constexpr double Few_Factors[] = {18.5, 7.8, 10.7, 6.6, 8.3, 6.0, 7.1, 5.6, 6.4,
                                  5.4,  6.0, 5.2,  5.7, 5.1, 5.5, 4.9, 5.3, 4.9,
                                  5.2,  4.8, 5.1,  4.7, 5.0, 4.7, 4.9, 4.6};

// The number of robust standard deviations beyond which normal noise alone
// puts a point of Count in fewer than one set in a hundred. From 31 points
// on: the normal tail, erfc(z / sqrt 2) = 0.01 / Count by bisection, never
// below Outlying_Factor, widened by 1.2 / sqrt(Count) for the scatter of
// the scale (which the same simulation bounds: 4.43 against 4.76 at 40
// points, 4.25 against 4.48 at 100, 4.90 against 4.95 at 10^4).
double Factor(std::size_t Count) {
  constexpr std::size_t Listed_From = Outlying_Fewest;
  constexpr std::size_t Listed_To =
      Listed_From + sizeof Few_Factors / sizeof Few_Factors[0];
  static_assert(Listed_From == 5, "the table starts at five points");
  if (Count < Listed_To) return Few_Factors[Count - Listed_From];
  const double Tail = 0.01 / static_cast<double>(Count);
  double Low = Outlying_Factor;
  double High = 40.0;
  if (std::erfc(Low / std::sqrt(2.0)) <= Tail) {
    High = Low;
  } else {
    for (int i = 0; i < 60; i++) {
      const double Mid = (Low + High) / 2;
      (std::erfc(Mid / std::sqrt(2.0)) > Tail ? Low : High) = Mid;
    }
  }
  return High * (1.0 + 1.2 / std::sqrt(static_cast<double>(Count)));
}

}  // namespace

T_Suspects Outlying_Find(const std::vector<T_Point> &Points, T_Point Centre,
                         double Radius, double Resolution) {
  if (Points.size() < Outlying_Fewest) return T_Suspects();
  const T_Frame Frame = Frame_Make(Points, Radius);
  const T_Point C = Frame_In(Frame, Centre);
  const double R = Frame_Length_In(Frame, Radius);
  std::vector<float> Deviations;
  Deviations.reserve(Points.size());
  for (T_Point P : Points)
    Deviations.push_back(static_cast<float>(Frame_Deviation(Frame, P, C, R)));
  return Outlying_Find_From(Points, Deviations, Centre, Radius, Resolution);
}

T_Suspects Outlying_Find_From(const std::vector<T_Point> &Points,
                              const std::vector<float> &Deviations,
                              T_Point Centre,
                              double Radius, double Resolution) {
  T_Suspects S;
  if (Points.size() < Outlying_Fewest) return S;
  // In the fit's frame, where a float holds a deviation of any scale of
  // coordinates; the median, scale and bound are mapped out by its power
  // of two.
  const T_Frame Frame = Frame_Make(Points, Radius);
  const T_Point C = Frame_In(Frame, Centre);
  const double R = Frame_Length_In(Frame, Radius);
  // Single precision is plenty for a scale, and a float a point stays
  // below what the fit itself held a moment before (its frame's points).
  double Median_In = 0.0;
  double Spread_In = 0.0;
  Medians(Deviations, &Median_In, &Spread_In);
  const double Scale_In = Statistics_Mad_To_Sigma * Spread_In;
  const double Bound_In =
      std::max(Factor(Points.size()) * Scale_In,
               2 * Frame_Length_In(Frame, Resolution));
  // A float lies within 2^-24 of its deviation's size from the double it
  // rounds: only the points that close to the bound are decided by their
  // deviation in double, the same as every point's would decide.
  for (std::size_t i = 0; i < Points.size(); i++) {
    const double Rounded = static_cast<double>(Deviations[i]);
    const double Off = std::fabs(Rounded - Median_In);
    const double Doubt = 0x1p-23 * std::fabs(Rounded) + 0x1p-60 * Bound_In;
    if (Off > Bound_In + Doubt ||
        (Off >= Bound_In - Doubt &&
         std::fabs(Frame_Deviation(Frame, Points[i], C, R) - Median_In) >
             Bound_In))
      S.Indices.push_back(i);
  }
  S.Median = Frame_Length_Out(Frame, Median_In);
  S.Scale = Frame_Length_Out(Frame, Scale_In);
  S.Bound = Frame_Length_Out(Frame, Bound_In);
  return S;
}

std::vector<uint32_t> Outlying_Lines(const T_Suspects &Suspects,
                                     const std::vector<uint32_t> &Lines) {
  std::vector<uint32_t> Out;
  Out.reserve(Suspects.Indices.size());
  for (std::size_t i : Suspects.Indices) Out.push_back(Lines[i]);
  return Out;
}

T_Suspects Outlying_Check(const std::vector<T_Point> &Points,
                          const std::vector<uint32_t> &Lines, double Radius,
                          T_Fit *Fit) {
  std::vector<float> Deviations;
  Deviations.swap(Fit->Deviations);
  T_Suspects Suspects =
      Deviations.size() == Points.size()
          ? Outlying_Find_From(Points, Deviations, Fit->Best.Centre, Radius,
                               Fit->Resolution)
          : Outlying_Find(Points, Fit->Best.Centre, Radius, Fit->Resolution);
  Outlying_Warn(Suspects, Lines, Fit);
  return Suspects;
}

void Outlying_Warn(const T_Suspects &Suspects,
                   const std::vector<uint32_t> &Lines, T_Fit *Fit) {
  std::string Text = Outlying_Warning(Suspects, Lines);
  if (!Text.empty())
    Fit->Warnings.push_back({Fit_Warning::Suspects, std::move(Text)});
}

std::string Outlying_Warning(const T_Suspects &Suspects,
                             const std::vector<uint32_t> &Lines) {
  const std::size_t Count = Suspects.Indices.size();
  if (Count == 0) return "";
  std::string Text =
      std::to_string(Count) + (Count == 1 ? " point lies" : " points lie") +
      " farther from the circle than the others' spread "
      "explains (more than " +
      Text_Rounded(Suspects.Bound) + " from the median deviation " +
      Text_Rounded(Suspects.Median) + "; robust scale " +
      Text_Rounded(Suspects.Scale) + "): line" + (Count == 1 ? " " : "s ");
  for (std::size_t i = 0; i < std::min(Count, Listed); i++)
    Text += (i == 0 ? "" : ", ") + std::to_string(Lines[Suspects.Indices[i]]);
  if (Count > Listed)
    Text += " and " + std::to_string(Count - Listed) + " more";
  return Text + "; --reject leaves such points out";
}
