/*
 * Picks the result from refined seeds and supplies the measures and messages around it.
 * Space_Choose ranks the converged candidates by RMS and records the best, a rival shape and
 * whether the two tie. It judges by Fit->Resolution, which Space_Fit_Seeds must set first from
 * Space_Resolution. The warnings read what the choice and the statistics left in the fit, so they
 * come last. The seeding, spread and deviation functions keep no state and work from their
 * arguments alone.
 */
#include "fit/space/Space.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/report/Text.h"

namespace {

// The given radius and the free fit's may differ by this part of the
// given one without a warning, however small the free fit's uncertainty.
constexpr double Radius_Tolerance = 0.001;

// Candidates must not be empty. Only the first is described, the same one Space_Choose leaves in
// Fit->Best on failure.
std::string No_Convergence(const std::vector<T_Space_Candidate> &Candidates,
                           const T_Space_Options &Options) {
  const T_Space_Candidate &First = Candidates.front();
  const std::string Last = " (last step " + Text_Rounded(First.Last_Step) + ")";
  if (First.Stalled_Rate > 0)
    return "did not converge: after " + std::to_string(First.Steps) + " of " +
           std::to_string(Options.Max_Iterations) +
           " iterations each step is " + Text_Rounded(First.Stalled_Rate) +
           " of the one before, too slowly to end" + Last;
  return "did not converge in " + std::to_string(Options.Max_Iterations) +
         " iterations" + Last;
}

}  // namespace

double Space_Apart(const T_Space_Shape &A, const T_Space_Shape &B) {
  // The cross product of unit directions has the sine as its length, so opposite directions count
  // as equal, and a sphere's zero directions add nothing. With radius 10, a tilt of 0.001 adds
  // about 0.01.
  const double Sine =
      Point3_Norm(Point3_Cross(A.Direction, B.Direction));
  return Point3_Norm(Point3_Sub(A.Centre, B.Centre)) + A.Radius * Sine;
}

double Space_Resolution(const T_Point3 &Origin, double Scale) {
  const double Largest =
      std::max({std::fabs(Origin.X), std::fabs(Origin.Y), std::fabs(Origin.Z)});
  // The first term is about 9.3e-10 of Scale. For Scale 1 and an origin coordinate of 1e6 the
  // second, about 3.6e-9, takes over, since rounding alone could part equal centres by that much.
  return std::max(std::ldexp(Scale, -30),
                  16 * std::numeric_limits<double>::epsilon() * Largest);
}

Space_Status Space_Choose(const std::vector<T_Space_Candidate> &Candidates,
                          const T_Space_Options &Options, T_Space_Fit *Fit,
                          std::size_t *Chosen) {
  std::vector<const T_Space_Candidate *> Good;
  for (const T_Space_Candidate &K : Candidates)
    if (K.Converged) Good.push_back(&K);
  *Chosen = 0;
  // One singular candidate is enough to report Undetermined, even if others merely ran out of
  // iterations.
  if (Good.empty()) {
    Fit->Best = Candidates.front();
    const bool Singular =
        std::any_of(Candidates.begin(), Candidates.end(),
                    [](const T_Space_Candidate &K) { return !K.Determined; });
    Fit->Error = Singular ? "the points do not determine the shape (for "
                            "example, they lie on one line)"
                          : No_Convergence(Candidates, Options);
    return Singular ? Space_Status::Undetermined : Space_Status::Not_Converged;
  }
  // Stable, so that of equal fits the first seed's is kept.
  std::stable_sort(Good.begin(), Good.end(),
                   [](const T_Space_Candidate *A, const T_Space_Candidate *B) {
                     return A->Rms < B->Rms;
                   });
  Fit->Best = *Good.front();
  *Chosen = static_cast<std::size_t>(Good.front() - Candidates.data());
  // Good is in RMS order, so the first shape beyond the resolution is the best rival. Nearer ones
  // are the same shape reached from another seed.
  for (std::size_t i = 1; i < Good.size(); i++) {
    if (Space_Apart(Good[i]->Shape, Fit->Best.Shape) <= Fit->Resolution)
      continue;
    Fit->Has_Other = true;
    Fit->Other = *Good[i];
    // A shape that far off changes the RMS by at most that much.
    Fit->Ambiguous = Good[i]->Rms - Fit->Best.Rms <= Fit->Resolution;
    break;
  }
  return Space_Status::Fitted;
}

void Space_Tally_Statistics(const T_Space_Tally &T, double Scale,
                            T_Space_Statistics *S) {
  // The tally needs at least one deviation: with Count 0 this is 0/0.
  S->Rms = std::sqrt(T.Sum / T.Count) * Scale;
  S->Min = T.Min * Scale;
  S->Max = T.Max * Scale;
  S->Peak_To_Valley = S->Max - S->Min;
}

void Space_Radius_Warning(const T_Space_Free &Free, double Radius,
                          const char *Noun, std::vector<std::string> *Warnings) {
  if (!Free.Fitted) return;
  const double Off = std::fabs(Free.Shape.Radius - Radius);
  if (!(Off > Radius_Tolerance * Radius)) return;
  // Both limits must be passed: for radius 10 and U_Radius 0.02, Off must exceed 0.06, not just
  // 0.01. Without an uncertainty the tolerance alone decides.
  if (Free.Has_Uncertainty && !(Off > 3 * Free.U_Radius)) return;
  std::string Text = std::string("the points fit a ") + Noun + " of radius " +
                     Text_Rounded(Free.Shape.Radius) +
                     " when the radius is left free, not the given radius " +
                     Text_Shortest(Radius);
  const double Ratio = Free.Shape.Radius / Radius;
  if (Ratio > 1.8 && Ratio < 2.2)
    Text += "; about twice it: was half the radius given, as if a diameter?";
  else if (Ratio > 0.45 && Ratio < 0.55)
    Text += "; about half it: was the diameter given for the radius?";
  Warnings->push_back(Text);
}

void Space_Ambiguity_Warning(const T_Space_Fit &Fit, const char *What,
                             std::vector<std::string> *Warnings) {
  if (!Fit.Ambiguous) return;
  Warnings->push_back(std::string("the ") + What + " is ambiguous: the other " +
                      What + " " + Space_Triple(Fit.Other.Shape.Centre) +
                      " fits the points as well (rms deviation " +
                      Text_Rounded(Fit.Other.Rms) + ")");
}

std::string Space_Triple(const T_Point3 &P) {
  return Text_Shortest(P.X) + ", " + Text_Shortest(P.Y) + ", " +
         Text_Shortest(P.Z);
}

std::vector<T_Point3> Space_Plane_Seeds(const T_Space_Plane &Plane, double R) {
  const auto At = [&Plane](std::size_t i) { return Plane.At(i); };
  const T_Point3 A = Plane.At(Point3_Farthest_Of(Plane.Size(), At, Plane.At(0)));
  const T_Point3 B = Plane.At(Point3_Farthest_Of(Plane.Size(), At, A));
  const T_Point3 Middle = Point3_Scale(Point3_Add(A, B), 0.5);
  const T_Point3 Half = Point3_Sub(B, Middle);
  // Squared distance from the midpoint to either centre, by Pythagoras: R 5 and a half chord of 3
  // give 16, so the centres lie 4 to each side.
  const double h2 = R * R - Point3_Dot(Half, Half);
  const double Length = Point3_Norm(Half);
  // Also keeps the division below from a zero Length, when all points coincide.
  if (!(h2 > 0) || !(Length > 0)) return {Middle};
  const double Across = std::sqrt(h2) / Length;
  // Half turned a quarter turn in the plane and rescaled, in the example by 4/3, from length 3 to
  // 4.
  const T_Point3 Side{-Half.Y * Across, Half.X * Across, 0.0};
  return {Point3_Add(Middle, Side), Point3_Sub(Middle, Side)};
}

bool Space_Spread(const T_Space_Plane &Plane) {
  double Wide = 0.0;
  double Long = 0.0;
  for (std::size_t i = 0; i < Plane.Size(); i++) {
    const T_Point3 p = Plane.At(i);
    Wide = std::max(Wide, std::fabs(p.Y));
    Long = std::max(Long, std::fabs(p.X));
  }
  // Strict, so points all at the origin, or none, count as not spread.
  return Wide > 1e-12 * Long;
}

double Space_Deviation(Space_Kind Kind, const T_Space_Shape &Shape,
                       const T_Point3 &P) {
  if (Kind == Space_Kind::Sphere)
    return Point3_Norm(Point3_Sub(P, Shape.Centre)) - Shape.Radius;
  const T_Point3_Split Q = Point3_Split(P, Shape.Centre, Shape.Direction);
  const double Off = Q.Distance - Shape.Radius;
  if (Kind == Space_Kind::Cylinder) return Off;
  // Distance to the nearest point of the circle, combining the radial and axial parts: radius 5
  // and a point 8 from the axis and 4 along it give hypot(3, 4) = 5. At 2 from the axis Off is -3
  // and the result -5.
  const double Distance = std::hypot(Off, Q.Along);
  return Off < 0 ? -Distance : Distance;
}
