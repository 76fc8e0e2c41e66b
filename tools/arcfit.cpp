// arcfit: the centre of a circle of known radius from the user's own
// measured points.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fit/Fit.h"
#include "fit/Reader.h"
#include "fit/Svg.h"

#ifndef ARCFIT_VERSION
#define ARCFIT_VERSION "unknown"
#endif

namespace {

enum Exit { Fitted = 0, Cannot_Fit = 1, Usage = 2 };

int Fail(int Status, const std::string &Message) {
  (void)std::fprintf(stderr, "arcfit: %s\n", Message.c_str());
  return Status;
}

// A finite number, as the data are read, but in double precision.
bool Finite_Number(const std::string &Text, double *Value) {
  std::string_view View(Text);
  if (View.size() > 1 && View[0] == '+') View.remove_prefix(1);
  const char *End = View.data() + View.size();
  const auto Parsed = std::from_chars(View.data(), End, *Value);
  return Parsed.ec == std::errc() && Parsed.ptr == End && std::isfinite(*Value);
}

std::string Pair(T_Point2D P) {
  return Fit_Shortest(P.X) + ", " + Fit_Shortest(P.Y);
}

void Print_Text(const T_Fit &Fit, float Radius, std::size_t Count,
                std::string *Out) {
  const T_Statistics &S = Fit.Statistics;
  *Out += "centre: " + Pair(Fit.Best.Centre) + "\n";
  *Out += "radius: " + Fit_Shortest(Radius) + "\n";
  *Out += "points: " + std::to_string(Count) + "\n";
  *Out += "iterations: " + std::to_string(Fit.Best.Iterations) + "\n";
  *Out += "rms deviation: " + Fit_Rounded(S.Rms) + "\n";
  *Out += "min deviation: " + Fit_Rounded(S.Min) + "\n";
  *Out += "max deviation: " + Fit_Rounded(S.Max) + "\n";
  *Out += "peak-to-valley: " + Fit_Rounded(S.Peak_To_Valley) + "\n";
  *Out += "angular coverage: " + Fit_Rounded(S.Coverage_Degrees) + " degrees\n";
  if (S.Has_Uncertainty)
    *Out += "standard uncertainty: " + Fit_Rounded(S.U_X) + ", " +
            Fit_Rounded(S.U_Y) + "\n";
  else
    *Out +=
        "standard uncertainty: not available (needs 3 points off one "
        "line)\n";
  if (Fit.Has_Other) *Out += "other centre: " + Pair(Fit.Other.Centre) + "\n";
}

nlohmann::ordered_json Point_Json(T_Point2D P) {
  return {{"x", static_cast<double>(P.X)}, {"y", static_cast<double>(P.Y)}};
}

nlohmann::ordered_json Fit_Json(const T_Fit &Fit, float Radius,
                                std::size_t Count) {
  const T_Statistics &S = Fit.Statistics;
  nlohmann::ordered_json J;
  J["centre"] = Point_Json(Fit.Best.Centre);
  J["radius"] = static_cast<double>(Radius);
  J["points"] = Count;
  J["iterations"] = Fit.Best.Iterations;
  J["deviation"] = {{"rms", S.Rms},
                    {"min", S.Min},
                    {"max", S.Max},
                    {"peak_to_valley", S.Peak_To_Valley}};
  J["angular_coverage_degrees"] = S.Coverage_Degrees;
  J["standard_uncertainty"] =
      S.Has_Uncertainty ? nlohmann::ordered_json{{"x", S.U_X}, {"y", S.U_Y}}
                        : nlohmann::ordered_json(nullptr);
  J["other_centre"] = Fit.Has_Other ? Point_Json(Fit.Other.Centre)
                                    : nlohmann::ordered_json(nullptr);
  J["warnings"] = Fit.Warnings;
  return J;
}

bool Write_File(const std::string &Path, const std::string &Content,
                std::string *Error) {
  FILE *File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) {
    *Error =
        "cannot write '" + Reader_Quote(Path) + "': " + std::strerror(errno);
    return false;
  }
  const bool Written =
      std::fwrite(Content.data(), 1, Content.size(), File) == Content.size();
  const int Code = errno;
  if (std::fclose(File) != 0 || !Written) {
    *Error = "cannot write '" + Reader_Quote(Path) +
             "': " + std::strerror(Written ? errno : Code);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App App{
      "Finds the centre of a circle of known radius from points measured on "
      "it.\nReads one point a line (x and y, separated by commas, semicolons, "
      "tabs or spaces)\nfrom FILE, or from standard input when FILE is absent "
      "or '-'.",
      "arcfit"};
  std::string Radius_Text;
  std::string File = "-";
  std::string Columns;
  int Max_Iterations = 100;
  std::string Tolerance_Text = "1e-9";
  bool Json = false;
  bool Residuals = false;
  bool Trace = false;
  std::string Svg_File;
  App.add_option("--radius", Radius_Text, "the circle's radius (required)")
      ->required();
  App.add_option("--columns", Columns,
                 "x and y columns, by 1-based number or header name (default: "
                 "the first two)");
  App.add_option("--max-iterations", Max_Iterations,
                 "most refinement steps from each seed (default 100)")
      ->check(CLI::Range(1, 1000000));
  App.add_option("--tolerance", Tolerance_Text,
                 "stop when a step is no longer than this (default 1e-9)");
  App.add_flag("--json", Json, "write the result as one JSON object");
  App.add_flag("--residuals", Residuals,
               "add every point and its radial deviation");
  App.add_flag("--trace", Trace, "write each step to standard error");
  App.add_option("--svg", Svg_File, "draw the fit into this SVG file");
  App.add_option("FILE", File, "the points (default: standard input)");
  App.set_version_flag("--version", "arcfit " ARCFIT_VERSION);
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    (void)std::fputs(App.help().c_str(), stdout);
    return Fitted;
  } catch (const CLI::CallForVersion &) {
    (void)std::puts("arcfit " ARCFIT_VERSION);
    return Fitted;
  } catch (const CLI::ParseError &Error) {
    return Fail(Usage, std::string(Error.what()) + " (see arcfit --help)");
  }

  float Radius = 0.0f;
  if (Reader_Number(Radius_Text, &Radius) != Number_Status::Ok ||
      !(Radius > 0.0f))
    return Fail(Usage, "--radius: '" + Reader_Quote(Radius_Text) +
                           "' is not a positive finite number");
  double Tolerance = 0.0;
  if (!Finite_Number(Tolerance_Text, &Tolerance) || Tolerance < 0)
    return Fail(Usage, "--tolerance: '" + Reader_Quote(Tolerance_Text) +
                           "' is not a finite number of at least 0");

  // The input's name in messages (quoted) and in the picture (as given).
  const std::string Shown = File == "-" ? "<stdin>" : File;
  const std::string Name = File == "-" ? Shown : Reader_Quote(File);
  T_Sample Sample;
  {
    std::string Text;
    std::string Error;
    if (!Reader_Load(File, &Text, &Error)) return Fail(Usage, Error);
    if (!Reader_Parse(Text, Name, Columns, &Sample, &Error))
      return Fail(Usage, Error);
  }  // the text is released before the fit
  if (Sample.Points.empty()) return Fail(Usage, "no points in " + Name);

  T_Fit_Options Options;
  Options.Radius = Radius;
  Options.Max_Iterations = Max_Iterations;
  Options.Tolerance = Tolerance;
  Options.Trace = Trace ? stderr : nullptr;
  T_Fit Fit;
  const Fit_Status Status = Fit_Circle(Sample.Points, Options, &Fit);
  for (const std::string &Warning : Fit.Warnings)
    (void)std::fprintf(stderr, "arcfit: warning: %s\n", Warning.c_str());
  if (Status != Fit_Status::Fitted) return Fail(Cannot_Fit, Fit.Error);

  std::string Out;
  if (Json) {
    nlohmann::ordered_json J =
        Fit_Json(Fit, Options.Radius, Sample.Points.size());
    if (Residuals) {
      nlohmann::ordered_json Table = nlohmann::ordered_json::array();
      for (std::size_t i = 0; i < Sample.Points.size(); i++) {
        const T_Point2D P = Sample.Points[i];
        Table.push_back(
            {{"line", Sample.Lines[i]},
             {"x", static_cast<double>(P.X)},
             {"y", static_cast<double>(P.Y)},
             {"deviation", Fit_Deviation(P, Fit.Best.Centre, Options.Radius)}});
      }
      J["residuals"] = std::move(Table);
    }
    Out = J.dump(2) + "\n";
  } else {
    Print_Text(Fit, Options.Radius, Sample.Points.size(), &Out);
    if (Residuals) {
      Out += "residuals (line, x, y, deviation):\n";
      for (std::size_t i = 0; i < Sample.Points.size(); i++) {
        const T_Point2D P = Sample.Points[i];
        Out += std::to_string(Sample.Lines[i]) + " " + Fit_Shortest(P.X) + " " +
               Fit_Shortest(P.Y) + " " +
               Fit_Rounded(Fit_Deviation(P, Fit.Best.Centre, Options.Radius)) +
               "\n";
      }
    }
  }
  if (!Svg_File.empty()) {
    std::string Error;
    const std::string Title =
        "arcfit: " + Shown + ", radius " + Fit_Shortest(Options.Radius);
    if (!Write_File(Svg_File,
                    Svg_Picture(Sample.Points, Fit, Options.Radius, Title),
                    &Error))
      return Fail(Usage, Error);
  }
  errno = 0;
  if (std::fwrite(Out.data(), 1, Out.size(), stdout) != Out.size() ||
      std::fflush(stdout) != 0) {
    const int Code = errno;
    return Fail(Usage, std::string("cannot write the result: ") +
                           (Code != 0 ? std::strerror(Code) : "write error"));
  }
  return Fitted;
}
