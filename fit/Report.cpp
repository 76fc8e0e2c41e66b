#include "fit/Report.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string Pair(T_Point P) {
  return Fit_Shortest(P.X) + ", " + Fit_Shortest(P.Y);
}

std::string Residuals_Text(const T_Sample &Sample,
                           const std::vector<double> &Deviations) {
  std::string Out = "residuals (line, x, y, deviation):\n";
  for (std::size_t i = 0; i < Deviations.size(); i++)
    Out += std::to_string(Sample.Lines[i]) + " " +
           Fit_Shortest(Sample.Points[i].X) + " " +
           Fit_Shortest(Sample.Points[i].Y) + " " + Fit_Rounded(Deviations[i]) +
           "\n";
  return Out;
}

std::string Free_Text(const T_Free_Fit &F) {
  if (!F.Fitted)
    return "free fit: not available (needs 3 points off one line)\n";
  return "free fit: centre " + Fit_Precise(F.Centre.X) + ", " +
         Fit_Precise(F.Centre.Y) + ", radius " + Fit_Precise(F.Radius) +
         " (standard uncertainty " +
         (F.Has_Uncertainty ? Fit_Rounded(F.U_Radius)
                            : std::string("not available: needs 4 points")) +
         ")\n";
}

Json Point_Json(T_Point P) { return {{"x", P.X}, {"y", P.Y}}; }

Json Free_Json(const T_Free_Fit &F) {
  if (!F.Fitted) return nullptr;
  return {{"centre", Point_Json(F.Centre)},
          {"radius", F.Radius},
          {"rms", F.Rms},
          {"standard_uncertainty",
           F.Has_Uncertainty ? Json{{"radius", F.U_Radius}} : Json(nullptr)}};
}

Json Residuals_Json(const T_Sample &Sample,
                    const std::vector<double> &Deviations) {
  Json Table = Json::array();
  for (std::size_t i = 0; i < Deviations.size(); i++)
    Table.push_back({{"line", Sample.Lines[i]},
                     {"x", Sample.Points[i].X},
                     {"y", Sample.Points[i].Y},
                     {"deviation", Deviations[i]}});
  return Table;
}

int32_t Iterations(const T_Candidate &K) {
  return K.Algebraic_Steps + K.Orthogonal_Steps;
}

}  // namespace

std::string Report_Text(const T_Fit &Fit, double Radius, const T_Sample &Sample,
                        const std::vector<double> &Deviations) {
  const T_Statistics &S = Fit.Statistics;
  std::string Out = "centre: " + Pair(Fit.Best.Centre) + "\n";
  Out += "radius: " + Fit_Shortest(Radius) + "\n";
  Out += "points: " + std::to_string(Sample.Points.size()) + "\n";
  Out += "iterations: " + std::to_string(Iterations(Fit.Best)) + "\n";
  Out += "rms deviation: " + Fit_Rounded(S.Rms) + "\n";
  Out += "min deviation: " + Fit_Rounded(S.Min) + "\n";
  Out += "max deviation: " + Fit_Rounded(S.Max) + "\n";
  Out += "peak-to-valley: " + Fit_Rounded(S.Peak_To_Valley) + "\n";
  Out += "angular coverage: " + Fit_Rounded(S.Coverage_Degrees) + " degrees\n";
  if (S.Has_Uncertainty)
    Out += "standard uncertainty: " + Fit_Rounded(S.U_X) + ", " +
           Fit_Rounded(S.U_Y) + "\n";
  else
    Out +=
        "standard uncertainty: not available (needs 3 distinct points off "
        "one line)\n";
  Out += Free_Text(S.Free);
  if (Fit.Has_Other) Out += "other centre: " + Pair(Fit.Other.Centre) + "\n";
  if (!Deviations.empty()) Out += Residuals_Text(Sample, Deviations);
  return Out;
}

std::string Report_Json(const T_Fit &Fit, double Radius, const T_Sample &Sample,
                        const std::vector<double> &Deviations) {
  const T_Statistics &S = Fit.Statistics;
  Json J;
  J["centre"] = Point_Json(Fit.Best.Centre);
  J["radius"] = Radius;
  J["points"] = Sample.Points.size();
  J["iterations"] = Iterations(Fit.Best);
  J["steps"] = {{"algebraic", Fit.Best.Algebraic_Steps},
                {"orthogonal", Fit.Best.Orthogonal_Steps}};
  J["deviation"] = {{"rms", S.Rms},
                    {"min", S.Min},
                    {"max", S.Max},
                    {"peak_to_valley", S.Peak_To_Valley}};
  J["angular_coverage_degrees"] = S.Coverage_Degrees;
  J["standard_uncertainty"] =
      S.Has_Uncertainty ? Json{{"x", S.U_X}, {"y", S.U_Y}} : Json(nullptr);
  J["free_fit"] = Free_Json(S.Free);
  J["other_centre"] =
      Fit.Has_Other ? Point_Json(Fit.Other.Centre) : Json(nullptr);
  J["ambiguous"] = Fit.Ambiguous;
  J["warnings"] = Fit.Warnings;
  if (!Deviations.empty()) J["residuals"] = Residuals_Json(Sample, Deviations);
  return J.dump(2) + "\n";
}
