#include "fit/space/Consensus3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "fit/Cancel.h"
#include "fit/Grid.h"
#include "fit/Robust.h"
#include "fit/circle/Random.h"
#include "fit/report/Text.h"
#include "fit/space/Circle3.h"
#include "fit/space/Cylinder.h"
#include "fit/space/Frame3.h"
#include "fit/space/Sphere.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Pi = 3.14159265358979323846;

// (fit/Robust.h)
constexpr std::size_t Scored = Robust_Scored;
constexpr int32_t Samples_A_Point = Robust_Samples_A_Point;
constexpr int32_t Partner_Draws = Robust_Partner_Draws;
constexpr double Outer = Robust_Outer;
constexpr double Widest_Band = Robust_Widest_Band;
constexpr double Fewest_Freedoms = Robust_Fewest_Freedoms;
constexpr double Least_Rise = Robust_Least_Rise;

// Rounds of selection and refinement about the fit of the inliers.
constexpr int32_t Most_Rounds = 25;

// Two normals of a cylinder's sample are this far from parallel (the sine
// of their angle), or their cross product says little of the axis.
constexpr double Least_Turn = 0.1;

// A neighbourhood for a cylinder's normal: the points within this part of
// the radius, at most Normal_Points of them.
constexpr double Normal_Reach = 0.5;
constexpr std::size_t Normal_Points = 64;
constexpr std::size_t Normal_Fewest = 5;

/* the grid that finds a point's neighbours */

// Cell numbers are clamped far beyond any grid that has points in many of
// its cells; each takes 21 bits of a key.
constexpr int64_t Cell_Limit = (int64_t{1} << 20) - 1;

struct T_Grid3 {
  double Side = 1.0;
  std::vector<std::size_t> Order;  // the points cell by cell
  T_Grid_Cells Cells;
};

int64_t Cell_Of(double Coordinate, double Side) {
  return Grid_Cell_Of(Coordinate, Side, Cell_Limit);
}

uint64_t Cell_Key(int64_t X, int64_t Y, int64_t Z) {
  return (static_cast<uint64_t>(X + Cell_Limit) << 42) |
         (static_cast<uint64_t>(Y + Cell_Limit) << 21) |
         static_cast<uint64_t>(Z + Cell_Limit);
}

uint64_t Key_Of(const T_Point3 &P, double Side) {
  return Cell_Key(Cell_Of(P.X, Side), Cell_Of(P.Y, Side), Cell_Of(P.Z, Side));
}

T_Grid3 Grid_Make(const std::vector<T_Point3> &Local, double Side) {
  T_Grid3 G;
  G.Side = Side;
  std::vector<uint64_t> Keys(Local.size());
  for (std::size_t i = 0; i < Local.size(); i++) Keys[i] = Key_Of(Local[i], Side);
  G.Order.resize(Local.size());
  std::iota(G.Order.begin(), G.Order.end(), std::size_t{0});
  std::stable_sort(G.Order.begin(), G.Order.end(),
                   [&Keys](std::size_t A, std::size_t B) {
                     return Keys[A] < Keys[B];
                   });
  for (std::size_t k = 0; k < G.Order.size(); k++) {
    auto &Range = G.Cells[Keys[G.Order[k]]];
    if (Range.second == 0) Range.first = k;
    Range.second = k + 1;
  }
  return G;
}

// The points of the cells that meet the cube of half side Reach about C,
// as ranges of the grid's order, in that order.
using T_Ranges = T_Grid_Ranges;

// The cube's cells from Low to High, as a key's numbers.
struct T_Cube {
  int64_t Low[3];
  int64_t High[3];
};

bool Inside(const T_Cube &Cube, uint64_t Key) {
  const int64_t At[3] = {
      static_cast<int64_t>(Key >> 42) - Cell_Limit,
      static_cast<int64_t>((Key >> 21) & 0x1fffff) - Cell_Limit,
      static_cast<int64_t>(Key & 0x1fffff) - Cell_Limit};
  for (int a = 0; a < 3; a++)
    if (At[a] < Cube.Low[a] || At[a] > Cube.High[a]) return false;
  return true;
}

// The cube's cells that hold points, looked up one by one.
void Walk_Cube(const T_Grid3 &G, const T_Cube &Cube, T_Ranges *R) {
  for (int64_t X = Cube.Low[0]; X <= Cube.High[0]; X++)
    for (int64_t Y = Cube.Low[1]; Y <= Cube.High[1]; Y++)
      for (int64_t Z = Cube.Low[2]; Z <= Cube.High[2]; Z++) {
        const auto Found = G.Cells.find(Cell_Key(X, Y, Z));
        if (Found != G.Cells.end()) R->Of.push_back(Found->second);
      }
}

T_Ranges Ranges_About(const T_Grid3 &G, const T_Point3 &C, double Reach) {
  T_Ranges R;
  const T_Cube Cube{{Cell_Of(C.X - Reach, G.Side), Cell_Of(C.Y - Reach, G.Side),
                     Cell_Of(C.Z - Reach, G.Side)},
                    {Cell_Of(C.X + Reach, G.Side), Cell_Of(C.Y + Reach, G.Side),
                     Cell_Of(C.Z + Reach, G.Side)}};
  double Cells = 1.0;
  for (int a = 0; a < 3; a++)
    Cells *= static_cast<double>(Cube.High[a] - Cube.Low[a]) + 1;
  if (Cells > static_cast<double>(G.Cells.size())) {
    // A cube of more cells than hold points: the cells that hold them.
    for (const auto &Cell : G.Cells)
      if (Inside(Cube, Cell.first)) R.Of.push_back(Cell.second);
  } else {
    Walk_Cube(G, Cube, &R);
  }
  // In the grid's order, whatever the table's.
  std::sort(R.Of.begin(), R.Of.end());
  for (const auto &Range : R.Of) R.Total += Range.second - Range.first;
  return R;
}

// The point at Position of the ranges' points, counted in order.
std::size_t Point_At(const T_Grid3 &G, const T_Ranges &R,
                     std::size_t Position) {
  return G.Order[Grid_Position(R, Position)];
}

/* the search */

// A candidate in the frame, and the point its density is measured about
// (a cylinder's axis point nearest its sample).
struct T_Candidate {
  T_Space_Shape Shape;
  T_Point3 Anchor{0, 0, 0};
};

// What the search shares: the points in a canonical order (by
// coordinates, so that their order in the input plays no part) in one
// local frame, and the grids over them.
struct T_Search {
  Space_Kind Kind = Space_Kind::Sphere;
  const std::vector<T_Point3> *Points = nullptr;
  std::vector<std::size_t> Input;  // the input index of each point
  T_Frame3 Frame;
  std::vector<T_Point3> Local;
  double Input_Radius = 0.0;
  double Radius = 0.0;  // in the frame, from 1 to 2
  double Floor = 0.0;   // the least scale, in the frame
  double Width = 0.0;   // of the density's shell, |e| <= Width
  double Given = 0.0;   // the band given, in the frame; 0: estimated
  std::size_t Least = 3;  // inliers a shape needs
  double Fixed = 3;       // sample points on a candidate whatever the points
  double Log_Tests = 0.0;  // log of the candidates a run may score
  std::vector<char> Taken;  // by an earlier shape
  T_Grid3 Grid;             // cells of a diameter
  T_Grid3 Fine;             // cells for the normals (cylinders)
  std::vector<T_Point3> Normals;  // (cylinders) 0 until estimated
  T_Random Random;
};

const char *Noun(Space_Kind Kind) {
  switch (Kind) {
    case Space_Kind::Sphere: return "sphere";
    case Space_Kind::Circle: return "circle";
    case Space_Kind::Cylinder: return "cylinder";
  }
  return "sphere";
}

double Deviation(const T_Search &S, const T_Space_Shape &Shape, std::size_t i) {
  return Space_Deviation(S.Kind, Shape, S.Local[i]);
}

// The part of the shell |e| <= Width about the shape that the band
// |e| <= Band fills: of a spherical shell, of a tube about a circle, of a
// cylindrical shell.
double Covered(Space_Kind Kind, double Band, double Width, double R) {
  auto Volume = [Kind, R](double W) {
    switch (Kind) {
      case Space_Kind::Sphere:  // (R + W)^3 - (R - W)^3
        return W <= R ? 2 * W * (3 * R * R + W * W) : (R + W) * (R + W) * (R + W);
      case Space_Kind::Circle: return W * W;
      case Space_Kind::Cylinder: break;
    }
    return W <= R ? 4 * R * W : (R + W) * (R + W);
  };
  return std::min(Volume(std::min(Band, Width)) / Volume(Width), 1.0);
}

double Reach_Of(const T_Search &S) {
  return S.Kind == Space_Kind::Cylinder ? 2 * S.Radius : S.Radius + S.Width;
}

// How a candidate stands: the band of fewest false alarms and the
// |deviations| of the free points scored within the widest band.
struct T_Score {
  T_Robust_Band Band;
  std::vector<double> E;
};

T_Score Score(const T_Search &S, const T_Candidate &C, double Given) {
  T_Score K;
  const double Reach = Reach_Of(S);
  const T_Ranges R = Ranges_About(S.Grid, C.Anchor, Reach);
  if (R.Total == 0) return K;
  const std::size_t Count = std::min(R.Total, Scored);
  const double Widest = Given > 0 ? Given : Widest_Band * S.Radius;
  double Around = 0;
  for (std::size_t j = 0; j < Count; j++) {
    const std::size_t i = Point_At(S.Grid, R, j * R.Total / Count);
    if (S.Kind == Space_Kind::Cylinder &&
        Point3_Norm(Point3_Sub(S.Local[i], C.Anchor)) > Reach)
      continue;
    const double E = std::fabs(Deviation(S, C.Shape, i));
    if (!(E <= S.Width)) continue;
    Around++;
    if (E <= Widest && S.Taken[i] == 0) K.E.push_back(E);
  }
  std::sort(K.E.begin(), K.E.end());
  // A shape of Least points among many more shows as fewer of those
  // scored.
  const auto Least = static_cast<std::size_t>(
      std::ceil(static_cast<double>(S.Least) * static_cast<double>(Count) /
                static_cast<double>(R.Total)));
  K.Band = Robust_Best_Band(K.E, Given, Least, S.Floor,
                            [&](double In, double Band) {
                              return S.Log_Tests + std::log(std::max(Around, 1.0)) +
                                     Robust_Log_Tail(
                                         Around - S.Fixed, In - S.Fixed,
                                         Covered(S.Kind, Band, S.Width, S.Radius));
                            });
  return K;
}

// What a shape of the radius spends of its points' deviations, in points:
// a sphere's centre 3; a cylinder's axis 4; a circle's centre and normal
// 5 of the two components of each point's deviation, 3 points' worth.
std::size_t Spent(Space_Kind Kind) {
  return Kind == Space_Kind::Cylinder ? 4 : 3;
}

// The band about C: the one given, or three scales settled from the band
// of fewest false alarms; 0 when no band holds enough points. *Scale is
// the scale, 0 for a band given (in the frame).
double Band_About(const T_Search &S, const T_Candidate &C, double *Scale) {
  *Scale = 0.0;
  if (S.Given > 0) return S.Given;
  const T_Score K = Score(S, C, 0.0);
  if (!std::isfinite(K.Band.Log_Nfa)) return 0.0;
  *Scale = Robust_Settled_Scale(K.E, K.Band.Band, S.Floor, Spent(S.Kind));
  return Robust_Band_Factor * *Scale;
}

/* candidates from minimal samples */

// Up to Normal_Points of the points of Grid within Reach of P, drawn
// evenly through the cells about it.
std::vector<T_Point3> Points_Near(const T_Search &S, const T_Grid3 &Grid,
                                  const T_Point3 &P, double Reach) {
  const T_Ranges R = Ranges_About(Grid, P, Reach);
  std::vector<T_Point3> Near;
  const std::size_t Step = std::max<std::size_t>(1, R.Total / (4 * Normal_Points));
  for (std::size_t j = 0; j < R.Total && Near.size() < Normal_Points; j += Step) {
    const T_Point3 Q = S.Local[Point_At(Grid, R, j)];
    if (Point3_Norm(Point3_Sub(Q, P)) <= Reach) Near.push_back(Q);
  }
  return Near;
}

// The normal of the surface at point i: the least principal direction of
// the points about it, within half the radius, or within the radius where
// the points lie sparser. 0 with too few of them.
T_Point3 Normal_At(T_Search *S, std::size_t i) {
  T_Point3 &Known = S->Normals[i];
  if (Known.X != 0 || Known.Y != 0 || Known.Z != 0) return Known;
  const T_Point3 P = S->Local[i];
  std::vector<T_Point3> Near =
      Points_Near(*S, S->Fine, P, Normal_Reach * S->Radius);
  if (Near.size() < Normal_Fewest) Near = Points_Near(*S, S->Grid, P, S->Radius);
  if (Near.size() < Normal_Fewest) return Known;
  T_Point3 Mean;
  T_Point3 Axes[3];
  Point3_Principal(Near, &Mean, Axes);
  if (Point3_Finite(Axes[2])) Known = Axes[2];
  return Known;
}

// The centres in the plane of the unit normal N, through A and B, of
// the circles of radius R: both, their midpoint when R is short of half
// their distance, none when they coincide.
std::vector<T_Point3> Centres_In_Plane(const T_Point3 &A, const T_Point3 &B,
                                       const T_Point3 &N, double R) {
  const T_Point3 Half = Point3_Scale(Point3_Sub(B, A), 0.5);
  const double Length = Point3_Norm(Half);
  if (!(Length > 0)) return {};
  const T_Point3 Middle = Point3_Add(A, Half);
  const double h2 = R * R - Length * Length;
  if (!(h2 > 0)) return {Middle};
  const T_Point3 Side =
      Point3_Scale(Point3_Cross(N, Half), std::sqrt(h2) / Length);
  return {Point3_Add(Middle, Side), Point3_Sub(Middle, Side)};
}

// The candidates through the sample: a sphere's two centres through
// three points; a circle's plane through three and its two centres
// through the first two; a cylinder's axis across the normals at two
// points, through the two centres of the radius across it.
std::vector<T_Candidate> Candidates(T_Search *S, const std::size_t (&Sample)[3]) {
  const T_Point3 &A = S->Local[Sample[0]];
  const T_Point3 &B = S->Local[Sample[1]];
  const T_Point3 &C = S->Local[Sample[2]];
  const double R = S->Radius;
  std::vector<T_Candidate> Out;
  if (S->Kind == Space_Kind::Sphere) {
    for (const T_Point3 &c : Sphere_Centres(A, B, C, R))
      Out.push_back({{c, {0, 0, 0}, R}, c});
    return Out;
  }
  if (S->Kind == Space_Kind::Circle) {
    const T_Point3 n = Point3_Cross(Point3_Sub(B, A), Point3_Sub(C, A));
    const double Size = Point3_Norm(Point3_Sub(B, A)) * Point3_Norm(Point3_Sub(C, A));
    if (!(Point3_Norm(n) > 1e-6 * Size)) return Out;
    const T_Point3 N = Point3_Unit(n);
    for (const T_Point3 &c : Centres_In_Plane(A, B, N, R))
      Out.push_back({{c, N, R}, c});
    return Out;
  }
  const T_Point3 nA = Normal_At(S, Sample[0]);
  const T_Point3 nB = Normal_At(S, Sample[1]);
  const T_Point3 d = Point3_Cross(nA, nB);
  if (!(Point3_Norm(d) > Least_Turn)) return Out;
  const T_Point3 Axis = Point3_Unit(d);
  const T_Point3 a = Point3_Across(A, Axis);
  const T_Point3 b = Point3_Across(B, Axis);
  for (const T_Point3 &c : Centres_In_Plane(a, b, Axis, R)) {
    const T_Point3 Foot = Point3_Add(c, Point3_Scale(Axis, Point3_Dot(A, Axis)));
    Out.push_back({{Foot, Axis, R}, Foot});
  }
  return Out;
}

// A partner for a sample with A: a free point within a diameter of it and
// distinct from the others, drawn through the grid; false when a few
// draws found none.
bool Partner(T_Search *S, std::size_t A, const std::size_t *Others,
             std::size_t Count, std::size_t *B) {
  const T_Point3 P = S->Local[A];
  const T_Ranges R = Ranges_About(S->Grid, P, 2 * S->Radius);
  for (int32_t t = 0; t < Partner_Draws; t++) {
    const std::size_t i =
        Point_At(S->Grid, R, Random_Below(&S->Random, R.Total));
    if (S->Taken[i] != 0) continue;
    bool Same = false;
    for (std::size_t k = 0; k < Count; k++) {
      const T_Point3 Q = S->Local[Others[k]];
      const T_Point3 Q2 = S->Local[i];
      Same = Same || (Q.X == Q2.X && Q.Y == Q2.Y && Q.Z == Q2.Z);
    }
    if (Same || Point3_Norm(Point3_Sub(S->Local[i], P)) > 2 * S->Radius)
      continue;
    *B = i;
    return true;
  }
  return false;
}

// The best that did not make a shape, for the message.
struct T_Attempt {
  double Log_Nfa = Infinity;
  std::string Why;
};

// The candidate of fewest false alarms from samples about A; infinity
// when none had enough points.
double Best_Through(T_Search *S, std::size_t A, T_Candidate *Best,
                    int32_t *Samples) {
  double Least = Infinity;
  const std::size_t Size = S->Kind == Space_Kind::Cylinder ? 2 : 3;
  for (int32_t p = 0; p < Samples_A_Point; p++) {
    std::size_t Sample[3] = {A, A, A};
    bool Drawn = true;
    for (std::size_t k = 1; k < Size && Drawn; k++)
      Drawn = Partner(S, A, Sample, k, &Sample[k]);
    if (!Drawn) continue;
    (*Samples)++;
    for (const T_Candidate &C : Candidates(S, Sample)) {
      const T_Score K = Score(*S, C, S->Given);
      if (K.Band.Log_Nfa < Least) {
        Least = K.Band.Log_Nfa;
        *Best = C;
      }
    }
  }
  return Least;
}

/* refinement */

T_Space_Shape Shape_In(const T_Frame3 &F, const T_Space_Shape &Shape) {
  return {Frame3_In(F, Shape.Centre), Shape.Direction, Shape.Radius * F.Inverse};
}

T_Space_Shape Shape_Out(const T_Frame3 &F, const T_Space_Shape &Shape) {
  return {Frame3_Out(F, Shape.Centre), Shape.Direction, Shape.Radius * F.Scale};
}

// The free points within Band of Shape (in the frame), in the canonical
// order.
std::vector<std::size_t> Select(const T_Search &S, const T_Space_Shape &Shape,
                                double Band) {
  std::vector<std::size_t> In;
  for (std::size_t i = 0; i < S.Local.size(); i++)
    if (S.Taken[i] == 0 && std::fabs(Deviation(S, Shape, i)) <= Band)
      In.push_back(i);
  return In;
}

std::vector<T_Point3> Gather(const T_Search &S, const std::vector<std::size_t> &In) {
  std::vector<T_Point3> Out;
  Out.reserve(In.size());
  for (std::size_t i : In) Out.push_back((*S.Points)[S.Input[i]]);
  return Out;
}

std::string Points_Text(std::size_t Count) {
  return std::to_string(Count) + (Count == 1 ? " point" : " points");
}

// The candidate of a shape (in the frame) fitted to the inliers In: its
// density measured about the axis point nearest their mean.
T_Candidate Candidate_Of(const T_Search &S, const T_Space_Shape &Shape,
                         const std::vector<std::size_t> &In) {
  if (S.Kind != Space_Kind::Cylinder || In.empty()) return {Shape, Shape.Centre};
  T_Point3 Mean{0, 0, 0};
  for (std::size_t i : In) Mean = Point3_Add(Mean, S.Local[i]);
  Mean = Point3_Scale(Mean, 1.0 / static_cast<double>(In.size()));
  const double Along = Point3_Dot(Point3_Sub(Mean, Shape.Centre), Shape.Direction);
  return {Shape, Point3_Add(Shape.Centre, Point3_Scale(Shape.Direction, Along))};
}

// The half angle the inliers span about the centre (across the axis, in
// the circle's plane), seen from their mean direction.
double Half_Angle(const T_Search &S, const T_Space_Shape &Shape,
                  const std::vector<std::size_t> &In) {
  std::vector<T_Point3> Ways;
  Ways.reserve(In.size());
  T_Point3 Mean{0, 0, 0};
  for (std::size_t i : In) {
    T_Point3 v = Point3_Sub(S.Local[i], Shape.Centre);
    if (S.Kind != Space_Kind::Sphere) v = Point3_Across(v, Shape.Direction);
    const double Length = Point3_Norm(v);
    if (!(Length > 0)) continue;
    Ways.push_back(Point3_Scale(v, 1 / Length));
    Mean = Point3_Add(Mean, Ways.back());
  }
  if (!(Point3_Norm(Mean) > 0)) return Pi;
  Mean = Point3_Unit(Mean);
  double Least = 1.0;
  for (const T_Point3 &w : Ways) Least = std::min(Least, Point3_Dot(w, Mean));
  return std::acos(std::max(-1.0, Least));
}

// Why the points In about Shape (in the frame) are no shape of the
// radius: they rise off a plane (a line) less than Least_Rise bands,
// which a plane's points would within the band. "" when they rise more.
std::string Flat(const T_Search &S, const T_Space_Shape &Shape,
                 const std::vector<std::size_t> &In, double Band) {
  const double Half = std::min(Half_Angle(S, Shape, In), Pi / 2);
  if (S.Input_Radius * (1 - std::cos(Half)) >= Least_Rise * Band) return "";
  return "they span only " + Text_Rounded(2 * Half * 180 / Pi) +
         " degrees of it, no more than a " +
         (S.Kind == Space_Kind::Sphere ? "plane" : "line") + " would";
}

// Why the shape K (in the frame, Shape), fitted to its inliers In, is no
// shape of the points; "" when it is one.
std::string Refusal(const T_Search &S, const T_Space_Shape &Shape,
                    const T_Consensus3 &K, const std::vector<std::size_t> &In) {
  const double Band = K.Band * S.Frame.Inverse;
  const T_Score Final = Score(S, Candidate_Of(S, Shape, In), Band);
  if (!(Final.Band.Log_Nfa < std::log(Robust_False_Alarms)))
    return std::string("no more than chance puts so near a ") + Noun(S.Kind) +
           " where the points lie as densely";
  const auto Count = static_cast<double>(In.size());
  if (K.Scale > 0) {
    double Close = 0;
    for (std::size_t i : In)
      if (std::fabs(Deviation(S, Shape, i)) <= K.Scale * S.Frame.Inverse) Close++;
    // A circle's deviation is the length of noise in its plane and across
    // it; a surface's, of noise across it alone.
    if (Robust_Evenly_Spread(Close, Count,
                             S.Kind == Space_Kind::Circle ? 2 : 1))
      return "its points spread across its band as evenly as clutter does, "
             "not gathered towards the shape as noise is";
  }
  const T_Space_Free &F = K.Fit.Statistics.Free;
  if (!F.Fitted) return "they lie flat";
  const double Freedoms = S.Kind == Space_Kind::Sphere   ? Count - 4
                          : S.Kind == Space_Kind::Circle ? 2 * Count - 6
                                                         : Count - 5;
  const double Times = Robust_Agreement(Freedoms);
  const double Allowed = Times * F.U_Radius + 2 * K.Fit.Resolution;
  if (F.Has_Uncertainty && Freedoms >= Fewest_Freedoms &&
      std::fabs(F.Shape.Radius - S.Input_Radius) > Allowed)
    return "their free radius " + Text_Rounded(F.Shape.Radius) +
           " differs from the radius by more than " + Text_Rounded(Allowed) +
           ", " + Text_Rounded(Times) + " of its standard uncertainties";
  return Flat(S, Shape, In, K.Band);
}

// From the candidate C: its inliers selected about the shape fitted to
// them (with a new band when it is estimated, which only narrows) until
// they no longer change; then the shape's checks. "" when it stands, else
// why not; *In its inliers, in the canonical order.
std::string Refine(const T_Search &S, const T_Consensus3_Options &Options,
                   const T_Candidate &C, T_Consensus3 *K,
                   std::vector<std::size_t> *In) {
  double Scale = 0.0;
  double Band = Band_About(S, C, &Scale);
  if (!(Band > 0)) return "fewer than " + Points_Text(S.Least) + " lie near it";
  K->Band = Band * S.Frame.Scale;
  K->Scale = Scale * S.Frame.Scale;
  const Space_Fitter Fitter = Consensus3_Fitter(S.Kind);
  T_Space_Shape Shape = C.Shape;
  std::vector<std::size_t> Before;
  K->Settled = false;
  for (K->Rounds = 0; K->Rounds < Most_Rounds; K->Rounds++) {
    Cancel_Poll_Pass(Options.Fit.Cancel, S.Local.size());
    std::vector<std::size_t> Now = Select(S, Shape, Band);
    if (Now.size() < S.Least)
      return "only " + Points_Text(Now.size()) + " lie within its band";
    if (Now == Before) {
      K->Settled = true;
      break;
    }
    // Points that lie flat make no shape however they are fitted, and a
    // fit of its radius left free runs off along them: refused first.
    std::string Flat_Now = Flat(S, Shape, Now, K->Band);
    if (!Flat_Now.empty()) return Flat_Now;
    T_Space_Options Fit = Options.Fit;
    const T_Space_Shape Start = Shape_Out(S.Frame, Shape);
    Fit.Start = &Start;
    if (Fitter(Gather(S, Now), Fit, &K->Fit) != Space_Status::Fitted)
      return "the fit of its points failed: " + K->Fit.Error;
    Shape = Shape_In(S.Frame, K->Fit.Best.Shape);
    if (S.Given == 0) {
      const double Next = Band_About(S, Candidate_Of(S, Shape, Now), &Scale);
      if (Next > 0 && Next < Band) {
        Band = Next;
        K->Band = Band * S.Frame.Scale;
        K->Scale = Scale * S.Frame.Scale;
      }
    }
    Before = std::move(Now);
  }
  *In = std::move(Before);
  return Refusal(S, Shape, *K, *In);
}

// The points in the canonical order, their frame and grids.
void Prepare(Space_Kind Kind, const std::vector<T_Point3> &Points,
             const T_Consensus3_Options &Options, T_Search *S) {
  S->Kind = Kind;
  S->Points = &Points;
  S->Random.State = Options.Seed;
  S->Input_Radius = Options.Fit.Radius;
  S->Input.resize(Points.size());
  std::iota(S->Input.begin(), S->Input.end(), std::size_t{0});
  std::sort(S->Input.begin(), S->Input.end(),
            [&Points](std::size_t A, std::size_t B) {
              const T_Point3 &P = Points[A];
              const T_Point3 &Q = Points[B];
              if (P.X != Q.X) return P.X < Q.X;
              if (P.Y != Q.Y) return P.Y < Q.Y;
              if (P.Z != Q.Z) return P.Z < Q.Z;
              return A < B;
            });
  // Each of the two sorts of many points takes a while: a fit may stop
  // between them.
  Cancel_Poll(Options.Fit.Cancel);
  const T_Point3 Origin = Points[S->Input.front()];
  S->Frame = Frame3_Make(Origin, S->Input_Radius);
  S->Local.resize(Points.size());
  for (std::size_t i = 0; i < Points.size(); i++)
    S->Local[i] = Frame3_In(S->Frame, Points[S->Input[i]]);
  S->Radius = S->Input_Radius * S->Frame.Inverse;
  const double Largest =
      std::max({std::fabs(Origin.X), std::fabs(Origin.Y), std::fabs(Origin.Z)});
  S->Floor = std::max(1e-12 * S->Radius,
                      16 * std::numeric_limits<double>::epsilon() * Largest *
                          S->Frame.Inverse);
  S->Given = Options.Band * S->Frame.Inverse;
  S->Width = std::min(std::max(Outer * S->Radius, 2 * S->Given), 4 * S->Radius);
  // The fewest points each fit takes, and those a sample puts on its
  // candidate whatever the points: a sphere's three, a circle's two (the
  // third only sets its plane), a cylinder's two.
  const int32_t Fewest = Kind == Space_Kind::Cylinder ? 5 : 3;
  S->Least = static_cast<std::size_t>(std::max(Options.Min_Points, Fewest));
  S->Fixed = Kind == Space_Kind::Sphere ? 3 : 2;
  S->Log_Tests =
      std::log(2.0 * Samples_A_Point * static_cast<double>(Points.size()) + 1);
  S->Taken.assign(Points.size(), 0);
  Cancel_Poll(Options.Fit.Cancel);
  S->Grid = Grid_Make(S->Local, 2 * S->Radius);
  if (Kind == Space_Kind::Cylinder) {
    S->Fine = Grid_Make(S->Local, Normal_Reach * S->Radius);
    S->Normals.assign(Points.size(), T_Point3{0, 0, 0});
  }
}

// The shape found last may lie among points an earlier, smaller one took
// (a circle tilted through part of its arc): refined again from where it
// is, among all the points, it takes them back. Kept as it was when that
// refinement fails.
void Regather(T_Search *S, const T_Consensus3_Options &Options,
              T_Consensus3 *Found) {
  std::fill(S->Taken.begin(), S->Taken.end(), 0);
  const T_Space_Shape Shape = Shape_In(S->Frame, Found->Fit.Best.Shape);
  std::vector<std::size_t> Was;
  for (std::size_t i = 0; i < S->Input.size(); i++)
    if (std::binary_search(Found->Inliers.begin(), Found->Inliers.end(),
                           S->Input[i]))
      Was.push_back(i);
  T_Consensus3 K;
  std::vector<std::size_t> In;
  if (!Refine(*S, Options, Candidate_Of(*S, Shape, Was), &K, &In).empty())
    return;
  for (std::size_t i : In) K.Inliers.push_back(S->Input[i]);
  std::sort(K.Inliers.begin(), K.Inliers.end());
  *Found = std::move(K);
}

// Whether Visits points since the last shape found would have met a
// shape of more inliers than Largest among the Free points, but for odds
// below Robust_False_Alarms: a visit meets one of its points with odds q,
// its share of the free points, and one of its samples is all of its
// points with odds 1 - (1 - q^(m - 1))^4 for samples of m points (were
// its points as common about each of them as among all).
bool Surely_Largest(const T_Search &S, const T_Consensus3 &Largest,
                    std::size_t Free, std::size_t Visits) {
  const double q = std::min(1.0, static_cast<double>(Largest.Inliers.size()) /
                                     static_cast<double>(Free));
  const double Others = S.Kind == Space_Kind::Cylinder ? 1 : 2;
  const double Hit =
      q * (1 - std::pow(1 - std::pow(q, Others), Samples_A_Point));
  if (!(Hit < 1)) return true;
  return static_cast<double>(Visits) * std::log1p(-Hit) <
         std::log(Robust_False_Alarms);
}

// Of two shapes found, the one of more inliers; of as many, the one whose
// centre comes first by coordinates: an order the input's has no part in.
bool Before_In_Order(const T_Consensus3 &A, const T_Consensus3 &B) {
  if (A.Inliers.size() != B.Inliers.size())
    return A.Inliers.size() > B.Inliers.size();
  const T_Point3 &P = A.Fit.Best.Shape.Centre;
  const T_Point3 &Q = B.Fit.Best.Shape.Centre;
  if (P.X != Q.X) return P.X < Q.X;
  if (P.Y != Q.Y) return P.Y < Q.Y;
  return P.Z < Q.Z;
}

std::string No_Shape(const T_Search &S, const T_Consensus3_Options &Options,
                     std::size_t Count, const T_Attempt &Best) {
  std::string Text =
      std::string("no ") + Noun(S.Kind) + " of radius " +
      Text_Shortest(Options.Fit.Radius) + " with at least " +
      std::to_string(S.Least) + " points" +
      (Options.Band > 0.0 ? " within " + Text_Shortest(Options.Band) + " of it"
                          : std::string()) +
      " among the " + std::to_string(Count) + " points";
  if (!std::isfinite(Best.Log_Nfa)) return Text;
  return Text + ": of the best candidate, " + Best.Why;
}

}  // namespace

Space_Fitter Consensus3_Fitter(Space_Kind Kind) {
  switch (Kind) {
    case Space_Kind::Sphere: return Sphere_Fit;
    case Space_Kind::Circle: return Circle3_Fit;
    case Space_Kind::Cylinder: break;
  }
  return Cylinder_Fit;
}

Space_Status Consensus3_Fit(Space_Kind Kind, const std::vector<T_Point3> &Points,
                            const T_Consensus3_Options &Options,
                            T_Consensus3 *Found, std::string *Error) {
  // Each shape is judged by its free radius, which the fits always give.
  *Found = T_Consensus3();
  T_Search S;
  S.Kind = Kind;
  if (Points.empty()) {
    S.Least = static_cast<std::size_t>(Options.Min_Points);
    *Error = No_Shape(S, Options, 0, T_Attempt());
    return Space_Status::None;
  }
  Prepare(Kind, Points, Options, &S);
  // Each point is tried once, in an order drawn from the seed.
  std::vector<std::size_t> Visit(Points.size());
  std::iota(Visit.begin(), Visit.end(), std::size_t{0});
  for (std::size_t i = Visit.size(); i > 1; i--)
    std::swap(Visit[i - 1], Visit[Random_Below(&S.Random, i)]);
  std::vector<T_Consensus3> Shapes;
  std::size_t Free = Points.size();
  int32_t Samples = 0;
  T_Attempt Best;
  std::size_t Since = 0;  // points visited since the last shape found
  for (std::size_t A : Visit) {
    Cancel_Poll(Options.Fit.Cancel);
    if (Free < S.Least) break;
    if (S.Taken[A] != 0) continue;
    if (!Shapes.empty() && Surely_Largest(S, Shapes.front(), Free, Since++))
      break;
    T_Candidate Candidate;
    const double Nfa = Best_Through(&S, A, &Candidate, &Samples);
    if (!std::isfinite(Nfa)) continue;
    T_Consensus3 K;
    std::vector<std::size_t> In;
    const std::string Why =
        Nfa < std::log(Robust_False_Alarms)
            ? Refine(S, Options, Candidate, &K, &In)
            : std::string("no more than chance puts so near a ") + Noun(Kind) +
                  " where the points lie as densely";
    if (!Why.empty()) {
      if (Nfa < Best.Log_Nfa) Best = {Nfa, Why};
      continue;
    }
    Free -= In.size();
    for (std::size_t i : In) {
      S.Taken[i] = 1;
      K.Inliers.push_back(S.Input[i]);
    }
    std::sort(K.Inliers.begin(), K.Inliers.end());
    Shapes.push_back(std::move(K));
    Since = 0;
    // Done when no shape of more inliers is left to be found.
    std::stable_sort(Shapes.begin(), Shapes.end(), Before_In_Order);
    if (Shapes.front().Inliers.size() > Free) break;
  }
  if (Shapes.empty()) {
    *Error = No_Shape(S, Options, Points.size(), Best);
    return Space_Status::None;
  }
  *Found = std::move(Shapes.front());
  if (Shapes.size() > 1) Regather(&S, Options, Found);
  Found->Samples = Samples;
  return Space_Status::Fitted;
}
