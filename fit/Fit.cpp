#include "fit/Fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <arcfit/Arcfit.h>

namespace {

double D(float Value) { return static_cast<double>(Value); }

// One unit in the last place of the larger coordinate.
double Ulp(T_Point2D C) {
  const float Larger = std::max(std::fabs(C.X), std::fabs(C.Y));
  return D(std::nextafter(Larger, std::numeric_limits<float>::infinity())) -
         D(Larger);
}

void Refine(const std::vector<T_Point2D> &Points, const T_Fit_Options &Options,
            T_Candidate *Candidate) {
  T_Point2D C = Candidate->Seed;
  Candidate->Path.assign(1, C);
  const auto N = static_cast<int32_t>(Points.size());
  for (int32_t i = 0; i < Options.Max_Iterations; i++) {
    if (Options.Trace != nullptr)
      (void)std::fprintf(Options.Trace, "%d ::: C=[ %f , %f ] ", i, D(C.X),
                         D(C.Y));
    const float Step = Arcfit_N_Points(Points.data(), N, Options.Radius, &C);
    if (Options.Trace != nullptr)
      (void)std::fprintf(Options.Trace, "%2.4f \n", D(Step));
    Candidate->Iterations = i + 1;
    Candidate->Last_Step = Step;
    if (std::isnan(Step)) {
      Candidate->Determined = false;
      break;
    }
    Candidate->Path.push_back(C);
    // Single precision gets no closer than a unit or two of the centre.
    if (D(Step) <= Options.Tolerance || D(Step) <= 2 * Ulp(C)) {
      Candidate->Converged = true;
      break;
    }
  }
  Candidate->Centre = C;
  Candidate->Rms = Fit_Rms(Points, C, Options.Radius);
}

// The two points farthest apart that two sweeps find.
void Farthest(const std::vector<T_Point2D> &Points, T_Point2D *A,
              T_Point2D *B) {
  auto Sweep = [&](T_Point2D From) {
    T_Point2D Best = From;
    double Longest = -1.0;
    for (T_Point2D P : Points) {
      const double dx = D(P.X) - D(From.X);
      const double dy = D(P.Y) - D(From.Y);
      const double Square = dx * dx + dy * dy;
      if (Square > Longest) {
        Longest = Square;
        Best = P;
      }
    }
    return Best;
  };
  *A = Sweep(Points.front());
  *B = Sweep(*A);
}

std::string Percent(double Ratio) {
  // Room for any double: a radius far too small for the points gives a
  // ratio of 10^30 and more.
  char Text[330];
  (void)std::snprintf(Text, sizeof Text, "%.1f %%",
                      std::fabs(Ratio - 1.0) * 100.0);
  return Text;
}

void Radius_Warning(const T_Statistics &S, float Radius,
                    std::vector<std::string> *Warnings) {
  if (!S.Has_Free_Radius) return;
  const double Ratio = S.Free_Radius / D(Radius);
  if (std::fabs(Ratio - 1.0) <= 0.05) return;
  std::string Text = "the points fit a circle of radius " +
                     Fit_Rounded(S.Free_Radius) +
                     " when the radius is left free, ";
  if (Ratio > 1.8 && Ratio < 2.2)
    Text += "about twice the given radius " + Fit_Shortest(Radius) +
            ": was half the radius given, as if it were a diameter?";
  else if (Ratio > 0.45 && Ratio < 0.55)
    Text += "about half the given radius " + Fit_Shortest(Radius) +
            ": was the diameter given for the radius?";
  else
    Text += Percent(Ratio) + (Ratio > 1 ? " more" : " less") +
            " than the given radius " + Fit_Shortest(Radius);
  Warnings->push_back(Text);
}

// Points that cover a short arc leave the centre free to slide along it.
void Coverage_Warning(const T_Statistics &S,
                      std::vector<std::string> *Warnings) {
  if (S.Coverage_Degrees >= 30.0) return;
  std::string Text = "the points cover only " +
                     Fit_Rounded(S.Coverage_Degrees) +
                     " degrees of the circle, so the centre is poorly "
                     "determined";
  if (S.Has_Uncertainty)
    Text += " (standard uncertainty " + Fit_Rounded(S.U_X) + " in x, " +
            Fit_Rounded(S.U_Y) + " in y)";
  Warnings->push_back(Text);
}

// The seeds: both centres of the radius through the two points farthest
// apart, or their midpoint when the radius is too short to reach both.
// False when every point is the same.
bool Seed(const std::vector<T_Point2D> &Points, float Radius,
          std::vector<T_Candidate> *Candidates, T_Fit *Fit) {
  T_Point2D A;
  T_Point2D B;
  Farthest(Points, &A, &B);
  if (A.X == B.X && A.Y == B.Y) {
    Fit->Error = "all " + std::to_string(Points.size()) +
                 " points coincide; they cannot determine a centre";
    return false;
  }
  Candidates->assign(2, T_Candidate());
  if (Arcfit_2_Points(A, B, Radius, &(*Candidates)[0].Seed,
                      &(*Candidates)[1].Seed) == 0)
    return true;
  const float Half =
      static_cast<float>(std::hypot(D(A.X) - D(B.X), D(A.Y) - D(B.Y)) / 2);
  Fit->Warnings.push_back(
      "the radius " + Fit_Shortest(Radius) +
      " is less than half the distance between the farthest points (" +
      Fit_Shortest(Half) + "); seeding from their midpoint");
  Candidates->resize(1);
  (*Candidates)[0].Seed = {static_cast<float>((D(A.X) + D(B.X)) / 2),
                           static_cast<float>((D(A.Y) + D(B.Y)) / 2)};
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
           Fit_Shortest(Candidates.front().Last_Step) + ")";
  return Fit_Status::Not_Converged;
}

// The converged candidate with the lower RMS is the fit; the other one is
// kept when it is a different centre.
void Choose(std::vector<const T_Candidate *> Good, double Tolerance,
            T_Fit *Fit) {
  if (Good.size() == 2 && Good[1]->Rms < Good[0]->Rms)
    std::swap(Good[0], Good[1]);
  Fit->Best = *Good[0];
  if (Good.size() < 2) return;
  const T_Point2D P = Good[0]->Centre;
  const T_Point2D Q = Good[1]->Centre;
  const double Apart = std::hypot(D(P.X) - D(Q.X), D(P.Y) - D(Q.Y));
  // Further apart than the refinement can resolve: a different centre.
  if (Apart > std::max(Tolerance, 4 * std::max(Ulp(P), Ulp(Q)))) {
    Fit->Has_Other = true;
    Fit->Other = *Good[1];
  }
}

}  // namespace

Fit_Status Fit_Circle(const std::vector<T_Point2D> &Points,
                      const T_Fit_Options &Options, T_Fit *Fit) {
  *Fit = T_Fit();
  if (Points.size() < 2) {
    Fit->Error = "one point cannot determine a centre; at least two are needed";
    return Fit_Status::Too_Few;
  }
  std::vector<T_Candidate> Candidates;
  if (!Seed(Points, Options.Radius, &Candidates, Fit))
    return Fit_Status::Coincident;
  std::vector<const T_Candidate *> Good;
  for (T_Candidate &Candidate : Candidates) {
    Refine(Points, Options, &Candidate);
    if (Candidate.Converged) Good.push_back(&Candidate);
  }
  if (Good.empty()) return No_Centre(Candidates, Options, &Fit->Error);
  Choose(Good, Options.Tolerance, Fit);
  Fit->Statistics = Fit_Statistics(Points, Fit->Best.Centre, Options.Radius);
  Radius_Warning(Fit->Statistics, Options.Radius, &Fit->Warnings);
  Coverage_Warning(Fit->Statistics, &Fit->Warnings);
  return Fit_Status::Fitted;
}
