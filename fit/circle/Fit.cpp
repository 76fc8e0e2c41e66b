#include "fit/circle/Fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <arcfit/Arcfit.h>

#include "fit/circle/Finish.h"
#include "fit/circle/Frame.h"
#include "fit/circle/Passes.h"

namespace {

// The given radius and the free fit's may differ by this part of the
// given one without a warning, however small the free fit's uncertainty.
constexpr double Radius_Tolerance = 0.001;


// What the refinement of every candidate shares.
struct T_Problem {
  const std::vector<T_Point> *Points = nullptr;  // as read
  const double *Weights = nullptr;  // relative; NULL: none
  double Weight = 0.0;              // their sum; the points' count without
  T_Frame Frame;
  std::vector<T_Point2D> Local;  // the points in the frame
  double Radius = 0.0;           // as given
  float Local_Radius = 0.0f;     // in the frame, from 1 to 2
  double Tolerance = 0.0;        // in the frame
  double Resolution = 0.0;       // in the frame, see Resolution_Of
  int32_t Max_Iterations = 0;
  void (*Trace)(void *Context, const char *Text) = nullptr;
  void *Trace_Context = nullptr;
  int32_t Threads = 0;  // as asked, see Passes_Threads
  T_Cancel Cancel;
  bool Path = true;  // each candidate's estimates are kept
};

// One unit in the last place of the frame's single precision at a centre:
// of the larger of its coordinates and the radius, the size of the points'
// own coordinates, whose rounding bounds how close a step gets.
double Unit(T_Point2D C, float Radius) {
  const float Larger = std::max({std::fabs(C.X), std::fabs(C.Y), Radius});
  const double Up =
      D(std::nextafter(Larger, std::numeric_limits<float>::infinity()));
  if (std::isfinite(Up)) return Up - D(Larger);
  return D(Larger) - D(std::nextafter(Larger, 0.0f));
}

// The single-precision stages hand over to the double finish once their
// steps are this part of the frame's radius: a few units in the last
// place of single precision, where their steps no longer gain.
constexpr double Hand_Over = 1e-6;

// One unit in the last place of the largest coordinate as read, in the
// frame: the input's own rounding, which no fit resolves below.
double Input_Unit(const T_Box &Box, const T_Frame &Frame) {
  const double Largest = std::max({std::fabs(Box.Low.X), std::fabs(Box.Low.Y),
                                   std::fabs(Box.High.X),
                                   std::fabs(Box.High.Y)});
  int Exponent = 0;
  (void)std::frexp(Largest, &Exponent);
  return Frame_Length_In(Frame, std::ldexp(1.0, Exponent - 53));
}

// What the fit resolves, in frame units: centres closer than this are one
// centre, RMS deviations that differ by less are the same (the RMS moves
// no more than the centre does), and the suspects' bound is at least
// twice it. The double finish stops where the rounding of the deviations,
// about 2^-52 of the frame, sets its steps; the conditioning of the
// centre, about 1 / theta^2 for an arc of theta radians, magnifies that
// to about 10^-13 for an arc of 5 degrees. 2^-32 (2.3 10^-10 of the
// frame, whose unit is R/2 to R) leaves a thousand times that room, so
// two seeds that reach one optimum are never two centres, and is still
// far below any measurement's noise. Coordinates beyond about 2^32 radii
// are themselves rounded more coarsely: eight units in the last place of
// the largest keep exact points, whose deviations are that rounding, free
// of suspects.
double Resolution_Of(const T_Box &Box, const T_Frame &Frame) {
  return std::max(0x1p-32, 8 * Input_Unit(Box, Frame));
}

void Trace_Centre(const T_Problem &P, int32_t Number, T_Point C) {
  if (P.Trace == nullptr) return;
  const T_Point In = Frame_Out(P.Frame, C);
  // "%f" of a centre beyond 1e300 is some 300 digits.
  char Text[768];
  (void)std::snprintf(Text, sizeof Text, "%d ::: C=[ %f , %f ] ",
                      static_cast<int>(Number), In.X, In.Y);
  P.Trace(P.Trace_Context, Text);
}

void Trace_Step(const T_Problem &P, double Step) {
  if (P.Trace == nullptr) return;
  char Text[384];
  (void)std::snprintf(Text, sizeof Text, "%2.4f \n",
                      Frame_Length_Out(P.Frame, Step));
  P.Trace(P.Trace_Context, Text);
}

int32_t Steps(const T_Candidate &K) {
  return K.Algebraic_Steps + K.Orthogonal_Steps + K.Double_Steps;
}

T_Point Wide(T_Point2D C) { return {D(C.X), D(C.Y)}; }

using Step_Function = float (*)(const T_Point2D *, int32_t, float, T_Point2D *);

enum class Stop { Converged, Undetermined, Exhausted };

// Steps from *C until one is no longer than the tolerance, or than
// Hand_Over of the radius or two units in the last place, where single
// precision stops gaining. Each estimate goes on the candidate's path;
// *Count counts the stage's steps, *Last is the last one's length in the
// frame.
Stop Stage(const T_Problem &P, const std::vector<T_Point2D> &Local,
           Step_Function Step, T_Point2D *C, T_Candidate *K, int32_t *Count,
           float *Last) {
  const auto N = static_cast<int32_t>(Local.size());
  const double Enough = Hand_Over * D(P.Local_Radius);
  for (int32_t i = 0; i < P.Max_Iterations; i++) {
    Cancel_Poll_Pass(P.Cancel, Local.size());
    Trace_Centre(P, Steps(*K), Wide(*C));
    *Last = Step(Local.data(), N, P.Local_Radius, C);
    (*Count)++;
    Trace_Step(P, D(*Last));
    if (std::isnan(*Last)) return Stop::Undetermined;
    if (P.Path) K->Path.push_back(Frame_Out(P.Frame, *C));
    if (D(*Last) <= P.Tolerance || D(*Last) <= Enough ||
        D(*Last) <= 2 * Unit(*C, P.Local_Radius))
      return Stop::Converged;
  }
  return Stop::Exhausted;
}

// The RMS deviation of a sum of squared deviations in frame units, each
// weighted when the points are (sum w f^2 / sum w).
double Rms_Of(const T_Problem &P, double Cost) {
  return Frame_Length_Out(P.Frame, std::sqrt(Cost / P.Weight));
}

// The double finish from C (in the frame), each step traced and on the
// path; where it ended, with the (weighted) RMS deviation there (*Rms),
// from the finish's own last pass.
T_Point Finish(const T_Problem &P, T_Point C, T_Candidate *K, double *Rms) {
  const T_Finish Done =
      Finish_Steps(*P.Points, P.Weights, P.Frame,
                   Frame_Length_In(P.Frame, P.Radius), C, P.Threads);
  *Rms = Rms_Of(P, Done.Cost);
  for (T_Point Next : Done.Steps) {
    Trace_Centre(P, Steps(*K), C);
    // The step's length only for a trace: a hypot a step is no small
    // part of a fit of a few points.
    if (P.Trace != nullptr)
      Trace_Step(P, std::hypot(Next.X - C.X, Next.Y - C.Y));
    K->Double_Steps++;
    if (P.Path) K->Path.push_back(Frame_Out(P.Frame, Next));
    C = Next;
  }
  return C;
}

// Where no step can be formed, all the points lie on one line through the
// centre; it is still the optimum when no centre one resolution away, along
// either axis, fits better: two points a diameter apart, or farther apart
// than the radius reaches.
bool Optimal(const T_Problem &P, T_Point Centre, double Rms) {
  const double Step = Frame_Length_Out(P.Frame, P.Resolution);
  const T_Point Around[4] = {{Centre.X + Step, Centre.Y},
                             {Centre.X - Step, Centre.Y},
                             {Centre.X, Centre.Y + Step},
                             {Centre.X, Centre.Y - Step}};
  return std::none_of(std::begin(Around), std::end(Around), [&](T_Point C) {
    return Statistics_Rms(*P.Points, C, P.Radius, P.Threads, P.Weights) < Rms;
  });
}

void Start(const T_Problem &P, T_Point2D Seed, T_Candidate *K) {
  K->Seed = Frame_Out(P.Frame, Seed);
  if (P.Path) K->Path.assign(1, K->Seed);
}

// Where the stages ended: the double finish when they converged, and what
// the candidate says of it.
void Conclude(const T_Problem &P, Stop End, T_Point2D C, float Last,
              T_Candidate *K) {
  // A stage cut short by --max-iterations is not finished: the fit says
  // it did not converge, with the last step the stage took.
  Cancel_Poll_Pass(P.Cancel, P.Points->size());
  const T_Point Centre =
      End == Stop::Exhausted ? Wide(C) : Finish(P, Wide(C), K, &K->Rms);
  K->Centre = Frame_Out(P.Frame, Centre);
  K->Last_Step = Frame_Length_Out(P.Frame, D(Last));
  if (End == Stop::Exhausted)
    K->Rms = Statistics_Rms(*P.Points, K->Centre, P.Radius, P.Threads,
                            P.Weights);
  K->Determined = End != Stop::Undetermined;
  K->Converged = End == Stop::Converged ||
                 (End == Stop::Undetermined && Optimal(P, K->Centre, K->Rms));
}

void Refine(const T_Problem &P, T_Point2D Seed, T_Candidate *K) {
  Start(P, Seed, K);
  T_Point2D C = Seed;
  float Last = 0.0f;
  // The algebraic steps only bring the centre near; wherever they stop,
  // the orthogonal steps take over, and the double finish decides.
  // The fused steps give the steps' bits without heap storage: a step
  // holds nothing a point.
  (void)Stage(P, P.Local, Arcfit_N_Points_Fused, &C, K, &K->Algebraic_Steps,
              &Last);
  const Stop End = Stage(P, P.Local, Arcfit_N_Points_Geometric_Fused, &C, K,
                         &K->Orthogonal_Steps, &Last);
  Conclude(P, End, C, Last, K);
}

/* the other seed, told apart on a sample */

// The most points of the sample on which the other seed is followed first.
constexpr std::size_t Sample_Size = std::size_t{1} << 14;

// A sample's centre this part of the radius from the first candidate's is
// the first candidate's: the two centres of the radius through the
// farthest points, and the optima they lead to when they are two, lie
// about a chord apart, while a sample of 2^14 points puts an optimum off
// by its standard uncertainty times sqrt(N / 2^14), hundreds of times
// less for any arc that determines a centre at all.
constexpr double Sample_Same = 0.01;

// Every k-th point of the frame's, k the least that leaves at most
// Sample_Size: the same sample on any number of threads.
std::vector<T_Point2D> Sample_Of(const std::vector<T_Point2D> &Local) {
  const std::size_t Every = (Local.size() + Sample_Size - 1) / Sample_Size;
  std::vector<T_Point2D> Sample;
  Sample.reserve(Local.size() / Every + 1);
  for (std::size_t i = 0; i < Local.size(); i += Every)
    Sample.push_back(Local[i]);
  return Sample;
}

// Whether the other seed is followed on a sample first: with many points,
// and not when each step is traced (the trace shows the steps on all).
bool Sampled(const T_Problem &P) {
  return P.Trace == nullptr && P.Local.size() >= 2 * Sample_Size;
}

bool Same_As(const T_Problem &P, T_Point2D C, const T_Candidate &First) {
  if (!First.Converged) return false;
  const T_Point F = Frame_In(P.Frame, First.Centre);
  return std::hypot(D(C.X) - F.X, D(C.Y) - F.Y) <=
         Sample_Same * D(P.Local_Radius);
}

// The other seed's stages on the sample. False when they lead to First's
// centre: the seed adds nothing, and no step is taken on all the points.
// Otherwise the double finish takes the sample's centre to the optimum of
// all the points that the seed leads to: Newton's steps, where the
// orthogonal steps on all of them would shrink by a constant factor each,
// slowly about a centre that fits as badly as another one does (seven
// steps on 10^7 points of a 120-degree arc). A sample's stage that did
// not converge gives way to the whole refinement.
bool Refine_Other(const T_Problem &P, const std::vector<T_Point2D> &Sample,
                  T_Point2D Seed, const T_Candidate &First, T_Candidate *K) {
  Start(P, Seed, K);
  T_Point2D C = Seed;
  float Last = 0.0f;
  (void)Stage(P, Sample, Arcfit_N_Points_Fused, &C, K, &K->Algebraic_Steps,
              &Last);
  Stop End = Stage(P, Sample, Arcfit_N_Points_Geometric_Fused, &C, K,
                   &K->Orthogonal_Steps, &Last);
  if (End != Stop::Converged) {
    *K = T_Candidate();
    Refine(P, Seed, K);
    return true;
  }
  if (Same_As(P, C, First)) return false;
  Conclude(P, End, C, Last, K);
  return true;
}

// The farthest point from one, the first of equals.
struct T_Far {
  double Square = -1.0;
  std::size_t At = 0;
};

// The two points farthest apart that two sweeps find, by index.
void Farthest(const std::vector<T_Point2D> &Points, int32_t Threads,
              std::size_t *A, std::size_t *B) {
  const int32_t On = Passes_Threads(Threads, Points.size());
  auto Sweep = [&](std::size_t From) {
    const T_Point2D F = Points[From];
    const T_Far Far = Passes_Sum<T_Far>(
        Points.size(), On,
        [&](std::size_t Begin, std::size_t End) {
          T_Far Part{-1.0, From};
          for (std::size_t i = Begin; i < End; i++) {
            const double dx = D(Points[i].X) - D(F.X);
            const double dy = D(Points[i].Y) - D(F.Y);
            const double Square = dx * dx + dy * dy;
            if (Square > Part.Square) Part = {Square, i};
          }
          return Part;
        },
        [](T_Far *Total, const T_Far &Part) {
          if (Part.Square > Total->Square) *Total = Part;
        });
    return Far.At;
  };
  *A = Sweep(0);
  *B = Sweep(*A);
}

// The seeds: both centres of the radius through the two points farthest
// apart (A and B), or their midpoint when the radius is too short to reach
// both (*Midpoint). False when the two are one point in the frame.
bool Seed(const T_Problem &P, std::vector<T_Point2D> *Seeds, bool *Midpoint,
          std::size_t *A, std::size_t *B) {
  Farthest(P.Local, P.Threads, A, B);
  const T_Point2D PA = P.Local[*A];
  const T_Point2D PB = P.Local[*B];
  if (PA.X == PB.X && PA.Y == PB.Y) return false;
  Seeds->assign(2, T_Point2D{});
  *Midpoint = Arcfit_2_Points(PA, PB, P.Local_Radius, Seeds->data(),
                              Seeds->data() + 1) != ARCFIT_OK;
  if (*Midpoint)
    Seeds->assign(1, {static_cast<float>((D(PA.X) + D(PB.X)) / 2),
                      static_cast<float>((D(PA.Y) + D(PB.Y)) / 2)});
  return true;
}

// Why no candidate converged: a step without a value, or too few steps.
Fit_Status No_Centre(const std::vector<T_Candidate> &Candidates,
                     const T_Fit_Options &Options, std::string *Error) {
  for (const T_Candidate &Candidate : Candidates)
    if (!Candidate.Determined) {
      *Error =
          "the points do not determine a centre (for example, they lie on "
          "one line through it)";
      return Fit_Status::Undetermined;
    }
  *Error = "did not converge in " + std::to_string(Options.Max_Iterations) +
           " iterations (last step " +
           Text_Rounded(Candidates.front().Last_Step) + ")";
  return Fit_Status::Not_Converged;
}

// The converged candidate with the lower RMS is the fit; the other one is
// kept when it is a different centre, and is as good when its RMS is the
// same to the resolution (a centre that far off changes the RMS by at most
// that much). Both compared in the frame, where no difference overflows.
void Choose(std::vector<const T_Candidate *> Good, const T_Problem &P,
            T_Fit *Fit) {
  if (Good.size() == 2 && Good[1]->Rms < Good[0]->Rms)
    std::swap(Good[0], Good[1]);
  Fit->Best = *Good[0];
  Fit->Resolution = Frame_Length_Out(P.Frame, P.Resolution);
  if (Good.size() < 2) return;
  const T_Point C = Frame_In(P.Frame, Good[0]->Centre);
  const T_Point Q = Frame_In(P.Frame, Good[1]->Centre);
  if (std::hypot(C.X - Q.X, C.Y - Q.Y) <= P.Resolution) return;
  Fit->Has_Other = true;
  Fit->Other = *Good[1];
  Fit->Ambiguous = Frame_Length_In(P.Frame, Good[1]->Rms) -
                       Frame_Length_In(P.Frame, Good[0]->Rms) <=
                   P.Resolution;
}

std::string Percent(double Ratio) {
  char Text[64];
  (void)std::snprintf(Text, sizeof Text, "%.3g %%",
                      std::fabs(Ratio - 1.0) * 100.0);
  return Text;
}

std::string Uncertainties(double Count) {
  char Text[64];
  (void)std::snprintf(Text, sizeof Text, "%.3g standard uncertainties", Count);
  return Text;
}

// When the free fit's radius differs from the given one by more than its
// uncertainty explains (three standard uncertainties) and by more than
// Radius_Tolerance of it.
void Radius_Warning(const T_Free_Fit &F, double Radius,
                    std::vector<T_Warning> *Warnings) {
  if (!F.Fitted) return;
  const double Off = std::fabs(F.Radius - Radius);
  if (!(Off > Radius_Tolerance * Radius)) return;
  if (F.Has_Uncertainty && !(Off > 3 * F.U_Radius)) return;
  const double Ratio = F.Radius / Radius;
  std::string Text = "the points fit a circle of radius " +
                     Text_Rounded(F.Radius) + " when the radius is left free, " +
                     Percent(Ratio) + (Ratio > 1 ? " more" : " less") +
                     " than the given radius " + Text_Shortest(Radius);
  if (F.Has_Uncertainty && F.U_Radius > 0)
    Text += " (" + Uncertainties(Off / F.U_Radius) + ")";
  if (Ratio > 1.8 && Ratio < 2.2)
    Text +=
        "; about twice the given radius: was half the radius given, as if it "
        "were a diameter?";
  else if (Ratio > 0.45 && Ratio < 0.55)
    Text +=
        "; about half the given radius: was the diameter given for the "
        "radius?";
  Warnings->push_back({Fit_Warning::Radius, Text});
}

// Points that cover a short arc leave the centre free to slide along it.
void Coverage_Warning(const T_Statistics &S,
                      std::vector<T_Warning> *Warnings) {
  if (S.Coverage_Degrees >= 30.0) return;
  std::string Text = "the points cover only " +
                     Text_Rounded(S.Coverage_Degrees) +
                     " degrees of the circle, so the centre is poorly "
                     "determined";
  if (S.Has_Uncertainty)
    Text += " (standard uncertainty " + Text_Rounded(S.U_X) + " in x, " +
            Text_Rounded(S.U_Y) + " in y)";
  Warnings->push_back({Fit_Warning::Coverage, Text});
}

// Seeded from the midpoint of A and B: said when the radius falls short of
// half their distance by more than the points' noise about their free
// circle (three times its RMS deviation, or its largest deviation when that
// is more) and more than the resolution. Noise alone puts the farthest
// points of a full circle farther apart than its diameter about half of
// the time.
bool Shortfall_Warning(const T_Problem &P, std::size_t A, std::size_t B,
                       const T_Fit &Fit, std::vector<T_Warning> *Warnings) {
  const T_Point PA = Frame_In(P.Frame, (*P.Points)[A]);
  const T_Point PB = Frame_In(P.Frame, (*P.Points)[B]);
  const double Half =
      Frame_Length_Out(P.Frame, std::hypot(PA.X - PB.X, PA.Y - PB.Y) / 2);
  const T_Free_Fit &F = Fit.Statistics.Free;
  const double Noise = F.Fitted ? std::max(3 * F.Rms, F.Peak) : 0.0;
  if (!(Half - P.Radius > std::max(Noise, Fit.Resolution))) return false;
  Warnings->push_back(
      {Fit_Warning::Shortfall,
       "the radius " + Text_Shortest(P.Radius) +
           " is less than half the distance between the farthest points (" +
           Text_Rounded(Half) + "); seeding from their midpoint"});
  return true;
}

// Two centres that fit as well; or two points a diameter apart, whose
// midpoint the least error in their distance splits into two centres.
void Ambiguity_Warning(const T_Fit &Fit, bool Short,
                       std::vector<T_Warning> *Warnings) {
  if (Fit.Ambiguous)
    Warnings->push_back({Fit_Warning::Ambiguous,
                         "the centre is ambiguous: the other centre " +
                             Text_Pair(Fit.Other.Centre) +
                             " fits the points as well (rms deviation " +
                             Text_Rounded(Fit.Other.Rms) + ")"});
  else if (Fit.Statistics.Distinct == 2 && !Short)
    Warnings->push_back(
        {Fit_Warning::Ambiguous,
         "the centre is ambiguous: two points a diameter apart put it at "
         "their midpoint, but the least error in their distance gives two "
         "centres, one either side"});
}

// The problem in the frame of the points and radius; false when the points
// do not fit in single precision there.
bool Set_Up(const std::vector<T_Point> &Points, const T_Fit_Options &Options,
            T_Problem *P) {
  P->Points = &Points;
  P->Weights = Options.Weights;
  P->Weight = static_cast<double>(Points.size());
  if (Options.Weights != nullptr) {
    P->Weight = 0.0;
    for (std::size_t i = 0; i < Points.size(); i++)
      P->Weight += Options.Weights[i];
  }
  const T_Box Box = Frame_Box(Points, Options.Threads);
  P->Frame = Frame_Of(Box, Options.Radius);
  P->Radius = Options.Radius;
  P->Local_Radius =
      static_cast<float>(Frame_Length_In(P->Frame, Options.Radius));
  P->Tolerance = Frame_Length_In(P->Frame, Options.Tolerance);
  P->Resolution = Resolution_Of(Box, P->Frame);
  P->Max_Iterations = Options.Max_Iterations;
  P->Trace = Options.Trace;
  P->Trace_Context = Options.Trace_Context;
  P->Threads = Options.Threads;
  P->Cancel = Options.Cancel;
  P->Path = Options.Path;
  return Frame_Floats(P->Frame, Points, &P->Local, Options.Threads);
}

// The candidates are refined and chosen by their weighted RMS; each gives
// out the RMS of its deviations themselves.
void Plain_Rms(const T_Problem &P, T_Fit *Fit) {
  if (P.Weights == nullptr) return;
  Fit->Best.Rms = Statistics_Rms(*P.Points, Fit->Best.Centre, P.Radius,
                                 P.Threads);
  if (Fit->Has_Other)
    Fit->Other.Rms = Statistics_Rms(*P.Points, Fit->Other.Centre, P.Radius,
                                    P.Threads);
}

// The candidates from the seeds, refined; false, with the reason, when
// none converged.
Fit_Status Refine_All(const T_Problem &P, const T_Fit_Options &Options,
                      T_Fit *Fit, bool *Midpoint, std::size_t *A,
                      std::size_t *B) {
  std::vector<T_Point2D> Seeds;
  if (!Seed(P, &Seeds, Midpoint, A, B)) {
    Fit->Error = "the points lie too close together for a radius of " +
                 Text_Shortest(Options.Radius) +
                 " to determine a centre (less than 10^-45 radii apart)";
    return Fit_Status::Coincident;
  }
  std::vector<T_Candidate> Candidates(Seeds.size());
  std::vector<const T_Candidate *> Good;
  Good.reserve(Seeds.size());
  for (std::size_t i = 0; i < Seeds.size(); i++) {
    if (i == 1 && Sampled(P)) {
      if (!Refine_Other(P, Sample_Of(P.Local), Seeds[1], Candidates[0],
                        &Candidates[1]))
        continue;
    } else {
      Refine(P, Seeds[i], &Candidates[i]);
    }
    if (Candidates[i].Converged) Good.push_back(&Candidates[i]);
  }
  if (Good.empty()) {
    Fit->Best = Candidates.front();  // where it stopped, for callers to show
    Plain_Rms(P, Fit);
    return No_Centre(Candidates, Options, &Fit->Error);
  }
  Choose(Good, P, Fit);
  Plain_Rms(P, Fit);
  return Fit_Status::Fitted;
}

}  // namespace

Fit_Status Fit_Circle(const std::vector<T_Point> &Points,
                      const T_Fit_Options &Options, T_Fit *Fit) {
  *Fit = T_Fit();
  if (Points.size() < 2) {
    Fit->Error = "one point cannot determine a centre; at least two are needed";
    return Fit_Status::Too_Few;
  }
  if (Point_Distinct(Points, 2) < 2) {
    Fit->Error = "all " + std::to_string(Points.size()) +
                 " points coincide; they cannot determine a centre";
    return Fit_Status::Coincident;
  }
  T_Problem P;
  if (!Set_Up(Points, Options, &P)) {
    Fit->Error = "the points lie too far apart for a radius of " +
                 Text_Shortest(Options.Radius) +
                 " (more than 10^38 radii) to be fitted";
    return Fit_Status::Beyond_Range;
  }
  bool Midpoint = false;
  std::size_t A = 0;
  std::size_t B = 0;
  const Fit_Status Status = Refine_All(P, Options, Fit, &Midpoint, &A, &B);
  if (Status != Fit_Status::Fitted) return Status;
  // The frame's copy of the points is done with; the statistics' buckets
  // may need its room.
  std::vector<T_Point2D>().swap(P.Local);
  const T_Point C = Fit->Best.Centre;
  if (!std::isfinite(C.X) || !std::isfinite(C.Y)) {
    Fit->Error = "the centre lies beyond double-precision range";
    return Fit_Status::Beyond_Range;
  }
  Cancel_Poll_Pass(Options.Cancel, Points.size());
  Fit->Statistics =
      Statistics_Asked(Points, C, Options.Radius, Options.Statistics,
                       Options.Free_Fit, Options.Threads, &Fit->Deviations,
                       Options.Weights);
  if (!Options.Statistics) return Fit_Status::Fitted;
  // The best candidate's RMS is the statistics' own, at the centre as
  // given out, not the finish's in the frame, which can differ in the
  // last place.
  Fit->Best.Rms = Fit->Statistics.Rms;
  const bool Short =
      Midpoint && Shortfall_Warning(P, A, B, *Fit, &Fit->Warnings);
  Ambiguity_Warning(*Fit, Short, &Fit->Warnings);
  Radius_Warning(Fit->Statistics.Free, Options.Radius, &Fit->Warnings);
  Coverage_Warning(Fit->Statistics, &Fit->Warnings);
  return Fit_Status::Fitted;
}
