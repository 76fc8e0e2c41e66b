#include "fit/circle/Frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Tested before the conversion, which is undefined beyond the range.
bool In_Float_Range(double Value) {
  return std::fabs(Value) <= std::numeric_limits<float>::max();
}

}  // namespace

T_Frame Frame_Make(const std::vector<T_Point> &Points, double Length) {
  T_Point Low = Points.front();
  T_Point High = Low;
  for (T_Point P : Points) {
    Low = {std::min(Low.X, P.X), std::min(Low.Y, P.Y)};
    High = {std::max(High.X, P.X), std::max(High.Y, P.Y)};
  }
  T_Frame Frame;
  // Halves first: the sum of two coordinates near the largest double
  // would overflow.
  Frame.Origin = {Low.X / 2 + High.X / 2, Low.Y / 2 + High.Y / 2};
  int Exponent = 0;
  (void)std::frexp(Length, &Exponent);  // Length = m 2^Exponent, m in [1/2, 1)
  Frame.Scale = std::ldexp(1.0, Exponent - 1);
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
                  std::vector<T_Point2D> *Local) {
  Local->clear();
  Local->reserve(Points.size());
  for (T_Point P : Points) {
    const T_Point Q = Frame_In(Frame, P);
    if (!In_Float_Range(Q.X) || !In_Float_Range(Q.Y)) return false;
    Local->push_back({static_cast<float>(Q.X), static_cast<float>(Q.Y)});
  }
  return true;
}
