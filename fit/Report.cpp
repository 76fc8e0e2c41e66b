#include "fit/Report.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

double D(float Value) { return static_cast<double>(Value); }

std::string Pair(T_Point2D P) {
  return Fit_Shortest(P.X) + ", " + Fit_Shortest(P.Y);
}

std::string Residuals_Text(const std::vector<T_Residual> &Residuals) {
  std::string Out = "residuals (line, x, y, deviation):\n";
  for (const T_Residual &R : Residuals)
    Out += std::to_string(R.Line) + " " + Fit_Shortest(R.Point.X) + " " +
           Fit_Shortest(R.Point.Y) + " " + Fit_Rounded(R.Deviation) + "\n";
  return Out;
}

Json Point_Json(T_Point2D P) { return {{"x", D(P.X)}, {"y", D(P.Y)}}; }

Json Residuals_Json(const std::vector<T_Residual> &Residuals) {
  Json Table = Json::array();
  for (const T_Residual &R : Residuals)
    Table.push_back({{"line", R.Line},
                     {"x", D(R.Point.X)},
                     {"y", D(R.Point.Y)},
                     {"deviation", R.Deviation}});
  return Table;
}

}  // namespace

std::vector<T_Residual> Report_Residuals(const T_Sample &Sample,
                                         const T_Fit &Fit, float Radius) {
  std::vector<T_Residual> Residuals(Sample.Points.size());
  for (std::size_t i = 0; i < Residuals.size(); i++) {
    const T_Point2D P = Sample.Points[i];
    Residuals[i] = {Sample.Lines[i], P,
                    Fit_Deviation(P, Fit.Best.Centre, Radius)};
  }
  return Residuals;
}

std::string Report_Text(const T_Fit &Fit, float Radius, std::size_t Count,
                        const std::vector<T_Residual> &Residuals) {
  const T_Statistics &S = Fit.Statistics;
  std::string Out = "centre: " + Pair(Fit.Best.Centre) + "\n";
  Out += "radius: " + Fit_Shortest(Radius) + "\n";
  Out += "points: " + std::to_string(Count) + "\n";
  Out += "iterations: " + std::to_string(Fit.Best.Iterations) + "\n";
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
        "standard uncertainty: not available (needs 3 points off one line)\n";
  if (Fit.Has_Other) Out += "other centre: " + Pair(Fit.Other.Centre) + "\n";
  if (!Residuals.empty()) Out += Residuals_Text(Residuals);
  return Out;
}

std::string Report_Json(const T_Fit &Fit, float Radius, std::size_t Count,
                        const std::vector<T_Residual> &Residuals) {
  const T_Statistics &S = Fit.Statistics;
  Json J;
  J["centre"] = Point_Json(Fit.Best.Centre);
  J["radius"] = D(Radius);
  J["points"] = Count;
  J["iterations"] = Fit.Best.Iterations;
  J["deviation"] = {{"rms", S.Rms},
                    {"min", S.Min},
                    {"max", S.Max},
                    {"peak_to_valley", S.Peak_To_Valley}};
  J["angular_coverage_degrees"] = S.Coverage_Degrees;
  J["standard_uncertainty"] =
      S.Has_Uncertainty ? Json{{"x", S.U_X}, {"y", S.U_Y}} : Json(nullptr);
  J["other_centre"] =
      Fit.Has_Other ? Point_Json(Fit.Other.Centre) : Json(nullptr);
  J["warnings"] = Fit.Warnings;
  if (!Residuals.empty()) J["residuals"] = Residuals_Json(Residuals);
  return J.dump(2) + "\n";
}
