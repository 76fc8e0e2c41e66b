#include "fit/circle/Frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/circle/Passes.h"

namespace {

// Tested before the conversion, which is undefined beyond the range.
bool In_Float_Range(double Value) {
  return std::fabs(Value) <= std::numeric_limits<float>::max();
}

void Add_Point(T_Box *B, T_Point P) {
  B->Low = {std::min(B->Low.X, P.X), std::min(B->Low.Y, P.Y)};
  B->High = {std::max(B->High.X, P.X), std::max(B->High.Y, P.Y)};
}

}  // namespace

T_Box Frame_Box(const std::vector<T_Point> &Points, int32_t Threads) {
  return Passes_Sum<T_Box>(
      Points.size(), Passes_Threads(Threads, Points.size()),
      [&](std::size_t Begin, std::size_t End) {
        T_Box B{Points[Begin], Points[Begin]};
        for (std::size_t i = Begin; i < End; i++) Add_Point(&B, Points[i]);
        return B;
      },
      [](T_Box *B, const T_Box &Part) {
        Add_Point(B, Part.Low);
        Add_Point(B, Part.High);
      });
}

T_Frame Frame_Make(const std::vector<T_Point> &Points, double Length,
                   int32_t Threads) {
  return Frame_Of(Frame_Box(Points, Threads), Length);
}

T_Frame Frame_Of(const T_Box &Box, double Length) {
  const T_Point Low = Box.Low;
  const T_Point High = Box.High;
  T_Frame Frame;
  // Halves first: the sum of two coordinates near the largest double
  // would overflow.
  Frame.Origin = {Low.X / 2 + High.X / 2, Low.Y / 2 + High.Y / 2};
  int Exponent = 0;
  (void)std::frexp(Length, &Exponent);  // Length = m 2^Exponent, m in [1/2, 1)
  Frame.Scale = std::ldexp(1.0, Exponent - 1);
  // Reciprocals of powers of two, exact: the scale is at least 2^-1074,
  // the least subnormal, so Down is at most 2^51.
  const bool Within = Frame.Scale >= 0x1p-1023;
  Frame.Up = Within ? 1 / Frame.Scale : 0x1p1023;
  Frame.Down = Within ? 1.0 : 1 / (Frame.Scale * 0x1p1023);
  return Frame;
}

T_Point Frame_Out(const T_Frame &Frame, T_Point Local) {
  return {Frame.Origin.X + Local.X * Frame.Scale,
          Frame.Origin.Y + Local.Y * Frame.Scale};
}

T_Point Frame_Out(const T_Frame &Frame, T_Point2D Local) {
  return Frame_Out(Frame, T_Point{static_cast<double>(Local.X),
                                  static_cast<double>(Local.Y)});
}

double Frame_Length_In(const T_Frame &Frame, double Length) {
  return Length / Frame.Scale;
}

double Frame_Length_Out(const T_Frame &Frame, double Local) {
  return Local * Frame.Scale;
}

bool Frame_Floats(const T_Frame &Frame, const std::vector<T_Point> &Points,
                  std::vector<T_Point2D> *Local, int32_t Threads) {
  Local->assign(Points.size(), T_Point2D{0.0f, 0.0f});
  T_Point2D *Into = Local->data();
  // int, not bool: the chunks' results go into a vector, whose bools share
  // words that two threads would write at once.
  return Passes_Sum<int>(
             Points.size(), Passes_Threads(Threads, Points.size()),
             [&](std::size_t Begin, std::size_t End) {
               for (std::size_t i = Begin; i < End; i++) {
                 const T_Point Q = Frame_In(Frame, Points[i]);
                 if (!In_Float_Range(Q.X) || !In_Float_Range(Q.Y)) return 0;
                 Into[i] = {static_cast<float>(Q.X), static_cast<float>(Q.Y)};
               }
               return 1;
             },
             [](int *All, int Part) { *All = *All & Part; }) != 0;
}
