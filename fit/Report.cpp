#include "fit/Report.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

std::string Pair(T_Point P) {
  return Fit_Shortest(P.X) + ", " + Fit_Shortest(P.Y);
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

int32_t Iterations(const T_Candidate &K) {
  return K.Algebraic_Steps + K.Orthogonal_Steps;
}

// The report up to its residuals.
std::string Text_Head(const T_Fit &Fit, double Radius, const T_Sample &Sample) {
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
  return Out;
}

// The object up to its residuals, which would be its last member.
std::string Json_Head(const T_Fit &Fit, double Radius, const T_Sample &Sample) {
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
  return J.dump(2);
}

// A stream written in pieces: the first write that fails ends the writing,
// and its errno is kept for the message.
class Sink {
 public:
  explicit Sink(std::FILE *File) : File_(File) {}
  void Put(std::string_view Text) {
    if (Failed_ || Text.empty()) return;
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), File_) != Text.size()) Fail();
  }
  bool Finish(int *Code) {
    if (!Failed_) {
      errno = 0;
      if (std::fflush(File_) != 0) Fail();
    }
    if (Failed_) *Code = Code_;
    return !Failed_;
  }

 private:
  void Fail() {
    Failed_ = true;
    Code_ = errno;
  }
  std::FILE *File_;
  bool Failed_ = false;
  int Code_ = 0;
};

void Append_Line_Number(uint32_t Line, std::string *Out) {
  char Text[16];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Line);
  Out->append(Text, Result.ptr);
}

// A number as nlohmann::json writes a double: its own shortest digits,
// which are not always those of std::to_chars, and its own notation.
std::string Json_Number(double Value) { return Json(Value).dump(); }

// Point I's residual as a member of the JSON array at depth 2.
void Json_Residual(const T_Sample &Sample, std::size_t I, double Deviation,
                   std::string *Out) {
  *Out += "    {\n      \"line\": ";
  Append_Line_Number(Sample.Lines[I], Out);
  *Out += ",\n      \"x\": " + Json_Number(Sample.Points[I].X) +
          ",\n      \"y\": " + Json_Number(Sample.Points[I].Y) +
          ",\n      \"deviation\": " + Json_Number(Deviation) + "\n    }";
}

void Text_Residual(const T_Sample &Sample, std::size_t I, double Deviation,
                   std::string *Out) {
  Append_Line_Number(Sample.Lines[I], Out);
  *Out += " " + Fit_Shortest(Sample.Points[I].X) + " " +
          Fit_Shortest(Sample.Points[I].Y) + " " + Fit_Rounded(Deviation) +
          "\n";
}

}  // namespace

bool Report_Text(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals, int *Code) {
  Sink To(Out);
  To.Put(Text_Head(Fit, Radius, Sample));
  if (Residuals && !Sample.Points.empty()) {
    To.Put("residuals (line, x, y, deviation):\n");
    std::string Line;
    for (std::size_t i = 0; i < Sample.Points.size(); i++) {
      Line.clear();
      Text_Residual(Sample, i,
                    Fit_Deviation(Sample.Points[i], Fit.Best.Centre, Radius),
                    &Line);
      To.Put(Line);
    }
  }
  return To.Finish(Code);
}

bool Report_Json(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals, int *Code) {
  Sink To(Out);
  std::string Head = Json_Head(Fit, Radius, Sample);
  if (!Residuals || Sample.Points.empty()) {
    To.Put(Head + "\n");
    return To.Finish(Code);
  }
  // The residuals follow the last member, inside the object's closing "\n}".
  Head.resize(Head.size() - 2);
  To.Put(Head + ",\n  \"residuals\": [\n");
  std::string Item;
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    Item.assign(i == 0 ? "" : ",\n");
    Json_Residual(Sample, i,
                  Fit_Deviation(Sample.Points[i], Fit.Best.Centre, Radius),
                  &Item);
    To.Put(Item);
  }
  To.Put("\n  ]\n}\n");
  return To.Finish(Code);
}
