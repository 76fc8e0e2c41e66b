// The local frame of a fit: the points less an origin among them, divided
// by a power of two near a length of the problem (the radius), so that
// single precision resolves them to a part in ten million of that length
// however large the coordinates and whatever their unit.
#ifndef ARCFIT_FIT_FRAME_H
#define ARCFIT_FIT_FRAME_H

#include <cmath>
#include <cstdint>
#include <vector>

#include <arcfit/Point2D.h>

#include "fit/Point.h"

struct T_Frame {
  T_Point Origin{0.0, 0.0};  // the middle of the points' bounding box
  double Scale = 1.0;        // a power of two: input units a frame unit
  // 1 / Scale as a product of two powers of two, Up then Down (Down 1
  // unless 1 / Scale is beyond double range, for a scale below 2^-1023):
  // multiplying by them rounds as dividing by Scale does, and costs a
  // fraction of a division on every point of every pass.
  double Up = 1.0;
  double Down = 1.0;
};

// The least and greatest coordinates of points.
struct T_Box {
  T_Point Low;
  T_Point High;
};

// The box of the points (not empty), on Passes_Threads(Threads, points)
// threads: the same on any number.
T_Box Frame_Box(const std::vector<T_Point> &Points, int32_t Threads = 0);

// The frame of the points (not empty, finite) in which Length (positive,
// finite) measures from 1 to 2 units. Scaling points and length by a power
// of two scales origin and scale exactly, so the frame coordinates stay the
// same bit for bit.
T_Frame Frame_Make(const std::vector<T_Point> &Points, double Length,
                   int32_t Threads = 0);

// The same frame from the points' box (Frame_Box), for a caller that has
// it already: at a few points each pass over them costs as much as the
// arithmetic it serves.
T_Frame Frame_Of(const T_Box &Box, double Length);

// What a pass over the points in a frame reads: the points as read, taken
// into the frame as each pass reads them (not copied: the same doubles
// every time, and nothing held a point), their weights, and the threads.
struct T_Framed {
  const std::vector<T_Point> *Points = nullptr;  // as read
  const double *Weights = nullptr;               // relative; NULL: none
  T_Frame Frame;
  int32_t Threads = 1;  // of each pass
};

/* between the input's units and the frame's, in double precision */

// Inline: the free fit takes every point into its frame on every pass.
// One of the two products rounds, as the division by Scale would: where
// Down is 1 the first does; elsewhere Up is 2^1023 and the first is exact
// short of an overflow, which the division meets too.
inline T_Point Frame_In(const T_Frame &Frame, T_Point P) {
  return {(P.X - Frame.Origin.X) * Frame.Up * Frame.Down,
          (P.Y - Frame.Origin.Y) * Frame.Up * Frame.Down};
}
// The deviation |P - C| - R of P (as read) about C with R (in the frame).
// The frame's coordinates are at most about 10^38 (single precision's
// range, which the fit's floats were checked against), so the squares
// cannot overflow and sqrt serves as hypot does, at a seventh of its cost.
inline double Frame_Deviation(const T_Frame &Frame, T_Point P, T_Point C,
                              double R) {
  const T_Point p = Frame_In(Frame, P);
  const double dx = p.X - C.X;
  const double dy = p.Y - C.Y;
  return std::sqrt(dx * dx + dy * dy) - R;
}
T_Point Frame_Out(const T_Frame &Frame, T_Point Local);
T_Point Frame_Out(const T_Frame &Frame, T_Point2D Local);
double Frame_Length_In(const T_Frame &Frame, double Length);
double Frame_Length_Out(const T_Frame &Frame, double Local);

/* single precision, for the library */

// A float of the library's, widened where double arithmetic is meant.
inline double D(float Value) { return static_cast<double>(Value); }

// Each point's frame coordinates rounded once to single precision, in
// order; false when one of them lies beyond single precision's range
// (points more than about 10^38 lengths apart).
bool Frame_Floats(const T_Frame &Frame, const std::vector<T_Point> &Points,
                  std::vector<T_Point2D> *Local, int32_t Threads = 0);

#endif
