#include "fit/report/Report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fit/report/Sink.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Free_Text(const T_Free_Fit &F) {
  if (!F.Fitted)
    return "free fit: not available (needs 3 points off one line)\n";
  return "free fit: centre " + Text_Precise(F.Centre.X) + ", " +
         Text_Precise(F.Centre.Y) + ", radius " + Text_Precise(F.Radius) +
         " (standard uncertainty " +
         (F.Has_Uncertainty ? Text_Rounded(F.U_Radius)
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

// The correlation of the centre's x and y, from its covariance; not
// available where the points lie exactly on the circle (no scatter).
std::string Correlation_Text(const T_Statistics &S) {
  const double Xx = S.Covariance[0][0];
  const double Yy = S.Covariance[1][1];
  if (!(Xx > 0.0 && Yy > 0.0))
    return "correlation: not available (the points have no scatter)\n";
  // Three decimals, as a correlation is read; a full circle's noise of
  // 1e-17 is 0.000, never -0.000.
  const double R = S.Covariance[0][1] / std::sqrt(Xx * Yy);
  char Text[16];
  (void)std::snprintf(Text, sizeof Text, "%.3f", R);
  const std::string Shown = Text;
  return "correlation: " + (Shown == "-0.000" ? Shown.substr(1) : Shown) +
         "\n";
}

Json Covariance_Json(const T_Statistics &S) {
  if (!S.Has_Uncertainty) return nullptr;
  return {{S.Covariance[0][0], S.Covariance[0][1]},
          {S.Covariance[1][0], S.Covariance[1][1]}};
}

/* roundness and the minimax centre, when asked for */

std::string Circle_Text(const char *Name, const T_Reference_Circle &K,
                        bool Zone) {
  std::string Out = std::string("roundness ") + Name + ": ";
  if (!K.Available) return Out + "not available (" + K.Reason + ")\n";
  Out += "centre " + Text_Precise(K.Centre.X) + ", " +
         Text_Precise(K.Centre.Y);
  if (Zone)
    Out += ", radii " + Text_Precise(K.Inner) + ", " + Text_Precise(K.Outer);
  else
    Out += ", radius " + Text_Precise(K.Radius);
  return Out + ", RONt " + Text_Rounded(K.Ront) + "\n";
}

// A line for each reference circle and the minimax centre the fit holds.
std::string Form_Text(const T_Fit &Fit) {
  std::string Out;
  if (Fit.Has_Roundness) {
    const T_Roundness &R = Fit.Roundness;
    Out += Circle_Text("least squares", R.Least_Squares, false);
    Out += Circle_Text("minimum zone", R.Minimum_Zone, true);
    Out += Circle_Text("maximum inscribed", R.Maximum_Inscribed, false);
    Out += Circle_Text("minimum circumscribed", R.Minimum_Circumscribed,
                       false);
  }
  if (!Fit.Has_Minimax) return Out;
  const T_Minimax &M = Fit.Minimax;
  if (!M.Available) return Out + "minimax: not available (" + M.Reason + ")\n";
  return Out + "minimax: centre " + Text_Precise(M.Centre.X) + ", " +
         Text_Precise(M.Centre.Y) + ", max deviation " +
         Text_Rounded(M.Max_Deviation) + "\n";
}

Json Not_Available(const std::string &Reason) {
  return {{"available", false}, {"reason", Reason}};
}

Json Circle_Json(const T_Reference_Circle &K, bool Zone) {
  if (!K.Available) return Not_Available(K.Reason);
  Json J{{"centre", Point_Json(K.Centre)}};
  if (Zone)
    J["radii"] = {{"inner", K.Inner}, {"outer", K.Outer}};
  else
    J["radius"] = K.Radius;
  J["ront"] = K.Ront;
  return J;
}

// The members "roundness" and "minimax", those the fit holds.
void Form_Json(const T_Fit &Fit, Json *Object) {
  if (Fit.Has_Roundness) {
    const T_Roundness &R = Fit.Roundness;
    (*Object)["roundness"] = {
        {"least_squares", Circle_Json(R.Least_Squares, false)},
        {"minimum_zone", Circle_Json(R.Minimum_Zone, true)},
        {"maximum_inscribed", Circle_Json(R.Maximum_Inscribed, false)},
        {"minimum_circumscribed",
         Circle_Json(R.Minimum_Circumscribed, false)}};
  }
  if (!Fit.Has_Minimax) return;
  const T_Minimax &M = Fit.Minimax;
  (*Object)["minimax"] =
      M.Available ? Json{{"centre", Point_Json(M.Centre)},
                         {"max_deviation", M.Max_Deviation}}
                  : Not_Available(M.Reason);
}

int32_t Iterations(const T_Candidate &K) {
  return K.Algebraic_Steps + K.Orthogonal_Steps;
}

// The report up to its residuals; Count is the number of points.
std::string Text_Head(const T_Fit &Fit, double Radius, std::size_t Count) {
  const T_Statistics &S = Fit.Statistics;
  std::string Out = "centre: " + Text_Pair(Fit.Best.Centre) + "\n";
  Out += "radius: " + Text_Shortest(Radius) + "\n";
  Out += "points: " + std::to_string(Count) + "\n";
  Out += "iterations: " + std::to_string(Iterations(Fit.Best)) + "\n";
  Out += "rms deviation: " + Text_Rounded(S.Rms) + "\n";
  Out += "min deviation: " + Text_Rounded(S.Min) + "\n";
  Out += "max deviation: " + Text_Rounded(S.Max) + "\n";
  Out += "peak-to-valley: " + Text_Rounded(S.Peak_To_Valley) + "\n";
  Out += "angular coverage: " + Text_Rounded(S.Coverage_Degrees) + " degrees\n";
  if (S.Has_Uncertainty)
    Out += "standard uncertainty: " + Text_Rounded(S.U_X) + ", " +
           Text_Rounded(S.U_Y) + "\n" + Correlation_Text(S);
  else
    Out +=
        "standard uncertainty: not available (needs 3 distinct points off "
        "one line)\n";
  Out += Free_Text(S.Free);
  if (Fit.Has_Other) Out += "other centre: " + Text_Pair(Fit.Other.Centre) + "\n";
  return Out;
}

// The members of a fit's object, after those already in *Object.
void Json_Members(const T_Fit &Fit, double Radius, std::size_t Points,
                  const std::vector<uint32_t> &Suspect_Lines, Json *Object) {
  const T_Statistics &S = Fit.Statistics;
  Json &J = *Object;
  J["centre"] = Point_Json(Fit.Best.Centre);
  J["radius"] = Radius;
  J["points"] = Points;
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
  J["covariance"] = Covariance_Json(S);
  J["free_fit"] = Free_Json(S.Free);
  J["other_centre"] =
      Fit.Has_Other ? Point_Json(Fit.Other.Centre) : Json(nullptr);
  J["ambiguous"] = Fit.Ambiguous;
  J["suspect_lines"] = Suspect_Lines;
  J["warnings"] = Fit.Warnings;
  Form_Json(Fit, &J);
}

// The object up to its residuals, which would be its last member.
Json Json_Object(const T_Fit &Fit, double Radius, std::size_t Count,
                 const std::vector<uint32_t> &Suspect_Lines) {
  Json J;
  Json_Members(Fit, Radius, Count, Suspect_Lines, &J);
  return J;
}


void Append_Line_Number(uint32_t Line, std::string *Out) {
  char Text[16];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Line);
  Out->append(Text, Result.ptr);
}

// A number as nlohmann::json writes a double: its own shortest digits,
// which are not always those of std::to_chars, and its own notation.
std::string Json_Number(double Value) { return Json(Value).dump(); }

// Point I's residual as an element of a JSON array whose elements are
// indented by Indent.
void Json_Residual(const T_Sample &Sample, std::size_t I, double Deviation,
                   std::string_view Indent, std::string *Out) {
  const std::string Member = ",\n" + std::string(Indent) + "  \"";
  *Out += Indent;
  *Out += "{\n";
  *Out += Indent;
  *Out += "  \"line\": ";
  Append_Line_Number(Sample.Lines[I], Out);
  *Out += Member + "x\": " + Json_Number(Sample.Points[I].X) + Member +
          "y\": " + Json_Number(Sample.Points[I].Y) + Member +
          "deviation\": " + Json_Number(Deviation) + "\n";
  *Out += Indent;
  *Out += "}";
}

void Text_Residual(const T_Sample &Sample, std::size_t I, double Deviation,
                   std::string *Out) {
  Append_Line_Number(Sample.Lines[I], Out);
  *Out += " " + Text_Shortest(Sample.Points[I].X) + " " +
          Text_Shortest(Sample.Points[I].Y) + " " + Text_Rounded(Deviation) +
          "\n";
}

// Each point's residual about Centre, as a line of text: every point, or
// those of Only.
void Text_Residuals(Report_Sink *To, const T_Sample &Sample, T_Point Centre,
                    double Radius, const std::vector<std::size_t> *Only) {
  const std::size_t Count = Only ? Only->size() : Sample.Points.size();
  if (Count == 0) return;
  To->Put("residuals (line, x, y, deviation):\n");
  std::string Line;
  for (std::size_t k = 0; k < Count; k++) {
    const std::size_t i = Only ? (*Only)[k] : k;
    Line.clear();
    Text_Residual(Sample, i, Statistics_Deviation(Sample.Points[i], Centre, Radius),
                  &Line);
    To->Put(Line);
  }
}

// The object Head (a dump(2)) with every point's residual about Centre as
// its last member, each written as it is computed.
void Json_Streamed(Report_Sink *To, std::string Head, const T_Sample &Sample,
                   T_Point Centre, double Radius, bool Residuals) {
  if (!Residuals || Sample.Points.empty()) {
    To->Put(Head + "\n");
    return;
  }
  // The residuals follow the last member, inside the object's closing "\n}".
  Head.resize(Head.size() - 2);
  To->Put(Head + ",\n  \"residuals\": [\n");
  std::string Item;
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    Item.assign(i == 0 ? "" : ",\n");
    Json_Residual(Sample, i, Statistics_Deviation(Sample.Points[i], Centre, Radius),
                  "    ", &Item);
    To->Put(Item);
  }
  To->Put("\n  ]\n}\n");
}

// A text report lists this many lines of a kind; the JSON lists them all.
constexpr std::size_t Listed_Lines = 20;

std::vector<uint32_t> Lines_Of(const T_Sample &Sample,
                               const std::vector<std::size_t> &Indices) {
  std::vector<uint32_t> Lines;
  Lines.reserve(Indices.size());
  for (std::size_t i : Indices) Lines.push_back(Sample.Lines[i]);
  return Lines;
}

// The points of the sample that are in none of the circles.
std::vector<std::size_t> Untaken(const std::vector<T_Consensus> &Circles,
                                 std::size_t Count) {
  std::vector<bool> Taken(Count, false);
  for (const T_Consensus &K : Circles)
    for (std::size_t i : K.Inliers) Taken[i] = true;
  std::vector<std::size_t> Left;
  for (std::size_t i = 0; i < Count; i++)
    if (!Taken[i]) Left.push_back(i);
  return Left;
}

// "N" or "N (lines a, b, ... and M more)".
std::string Counted_Lines(const std::vector<uint32_t> &Lines) {
  std::string Out = std::to_string(Lines.size());
  if (Lines.empty()) return Out;
  Out += Lines.size() == 1 ? " (line " : " (lines ";
  for (std::size_t i = 0; i < std::min(Lines.size(), Listed_Lines); i++)
    Out += (i == 0 ? "" : ", ") + std::to_string(Lines[i]);
  if (Lines.size() > Listed_Lines)
    Out += " and " + std::to_string(Lines.size() - Listed_Lines) + " more";
  return Out + ")";
}

std::string Consensus_Text(const T_Consensus &K) {
  std::string Out = "band: " + Text_Rounded(K.Band);
  if (K.Scale > 0)
    Out += " (" + Text_Rounded(Consensus_Band_Factor) +
           " times the robust scale " + Text_Rounded(K.Scale) + ")";
  Out += "\nsamples: " + std::to_string(K.Samples) + " pairs\n";
  Out += "refinement rounds: " + std::to_string(K.Rounds) +
         (K.Settled ? "" : " (the inliers did not settle)") + "\n";
  return Out;
}

Json Consensus_Json(const T_Consensus &K) {
  return {{"band", K.Band},
          {"scale", K.Scale > 0 ? Json(K.Scale) : Json(nullptr)},
          {"samples", K.Samples},
          {"rounds", K.Rounds},
          {"settled", K.Settled}};
}

Json Circle_Json(const T_Consensus &K, double Radius, const T_Sample &Sample,
                 bool Residuals) {
  Json J = Json_Object(K.Fit, Radius, K.Inliers.size(),
                       Lines_Of(Sample, K.Suspects.Indices));
  J["lines"] = Lines_Of(Sample, K.Inliers);
  J["consensus"] = Consensus_Json(K);
  if (!Residuals) return J;
  Json Items = Json::array();
  for (std::size_t i : K.Inliers)
    Items.push_back({{"line", Sample.Lines[i]},
                     {"x", Sample.Points[i].X},
                     {"y", Sample.Points[i].Y},
                     {"deviation", Statistics_Deviation(Sample.Points[i],
                                                 K.Fit.Best.Centre, Radius)}});
  J["residuals"] = std::move(Items);
  return J;
}

}  // namespace

bool Report_Text(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals, int *Code) {
  Report_Sink To(Out);
  To.Put(Text_Head(Fit, Radius, Sample.Points.size()));
  To.Put(Form_Text(Fit));
  if (Residuals) Text_Residuals(&To, Sample, Fit.Best.Centre, Radius, nullptr);
  return To.Finish(Code);
}

bool Report_Json(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals,
                 const std::vector<uint32_t> &Suspect_Lines, int *Code) {
  Report_Sink To(Out);
  Json_Streamed(
      &To,
      Json_Object(Fit, Radius, Sample.Points.size(), Suspect_Lines).dump(2),
      Sample, Fit.Best.Centre, Radius, Residuals);
  return To.Finish(Code);
}

bool Report_Rejecting_Text(std::FILE *Out, const T_Consensus &Circle,
                           double Radius, const T_Sample &Sample,
                           bool Residuals, int *Code) {
  Report_Sink To(Out);
  To.Put(Text_Head(Circle.Fit, Radius, Sample.Points.size()));
  To.Put("inliers: " + std::to_string(Circle.Inliers.size()) + "\n");
  To.Put(
      "rejected: " +
      Counted_Lines(Lines_Of(Sample, Untaken({Circle}, Sample.Points.size()))) +
      "\n");
  To.Put(Consensus_Text(Circle));
  To.Put(Form_Text(Circle.Fit));
  if (Residuals)
    Text_Residuals(&To, Sample, Circle.Fit.Best.Centre, Radius, nullptr);
  return To.Finish(Code);
}

bool Report_Rejecting_Json(std::FILE *Out, const T_Consensus &Circle,
                           double Radius, const T_Sample &Sample,
                           bool Residuals, int *Code) {
  Report_Sink To(Out);
  Json J = Json_Object(Circle.Fit, Radius, Sample.Points.size(),
                       Lines_Of(Sample, Circle.Suspects.Indices));
  J["inliers"] = Circle.Inliers.size();
  J["rejected_lines"] =
      Lines_Of(Sample, Untaken({Circle}, Sample.Points.size()));
  J["consensus"] = Consensus_Json(Circle);
  Json_Streamed(&To, J.dump(2), Sample, Circle.Fit.Best.Centre, Radius,
                Residuals);
  return To.Finish(Code);
}

bool Report_Circles_Text(std::FILE *Out,
                         const std::vector<T_Consensus> &Circles, double Radius,
                         const T_Sample &Sample, bool Residuals, int *Code) {
  Report_Sink To(Out);
  To.Put(
      "circles: " + std::to_string(Circles.size()) +
      "\npoints: " + std::to_string(Sample.Points.size()) + "\nunassigned: " +
      Counted_Lines(Lines_Of(Sample, Untaken(Circles, Sample.Points.size()))) +
      "\n");
  for (std::size_t k = 0; k < Circles.size(); k++) {
    const T_Consensus &K = Circles[k];
    To.Put("\ncircle " + std::to_string(k + 1) + ":\n");
    To.Put(Text_Head(K.Fit, Radius, K.Inliers.size()));
    To.Put("lines: " + Counted_Lines(Lines_Of(Sample, K.Inliers)) + "\n");
    To.Put(Consensus_Text(K));
    To.Put(Form_Text(K.Fit));
    if (Residuals)
      Text_Residuals(&To, Sample, K.Fit.Best.Centre, Radius, &K.Inliers);
  }
  return To.Finish(Code);
}

bool Report_Circles_Json(std::FILE *Out,
                         const std::vector<T_Consensus> &Circles, double Radius,
                         const T_Sample &Sample, bool Residuals, int *Code) {
  Report_Sink To(Out);
  Json J;
  J["radius"] = Radius;
  J["points"] = Sample.Points.size();
  J["circles"] = Json::array();
  for (const T_Consensus &K : Circles)
    J["circles"].push_back(Circle_Json(K, Radius, Sample, Residuals));
  J["unassigned_lines"] =
      Lines_Of(Sample, Untaken(Circles, Sample.Points.size()));
  To.Put(J.dump(2) + "\n");
  return To.Finish(Code);
}

namespace {

std::string Group_Name(const T_Sample &Sample, std::size_t Group) {
  return "'" + Reader_Quote(Sample.Group_Names[Group], std::string::npos) + "'";
}

std::size_t Group_Size(const T_Group_Index &Index, std::size_t Group) {
  return Index.Start[Group + 1] - Index.Start[Group];
}

constexpr std::size_t Table_Columns = 6;
using T_Row = std::array<std::string, Table_Columns>;

// Longer names are not padded to: they would widen every line.
constexpr std::size_t Widest_Aligned_Name = 40;

T_Row Table_Row(const T_Sample &Sample, const T_Group_Index &Index,
                const T_Group_Fit &G, std::size_t Group) {
  const bool Fitted = G.Status == Fit_Status::Fitted;
  return {Group_Name(Sample, Group),
          Fitted ? Text_Pair(G.Fit.Best.Centre) : "-",
          Fitted ? Text_Rounded(G.Fit.Statistics.Rms) : "-",
          Fitted && G.Rejecting ? std::to_string(G.Inliers) + " of " +
                                      std::to_string(Group_Size(Index, Group))
                                : std::to_string(Group_Size(Index, Group)),
          std::to_string(G.Fit.Warnings.size()),
          Fitted ? "" : G.Fit.Error};
}

T_Row Table_Head() {
  return {"group", "centre", "rms deviation", "points", "warnings", "error"};
}

std::string Table_Line(const T_Row &Row,
                       const std::array<std::size_t, Table_Columns> &Width) {
  std::string Line;
  for (std::size_t c = 0; c < Table_Columns; c++) {
    if (c > 0) Line += "  ";
    Line += Row[c];
    if (Row[c].size() < Width[c]) Line.append(Width[c] - Row[c].size(), ' ');
  }
  while (!Line.empty() && Line.back() == ' ') Line.pop_back();
  return Line + "\n";
}

// Group G's object, indented as an element of the top object's array.
std::string Group_Head(const T_Sample &Sample, const T_Group_Index &Index,
                       const T_Group_Fit &G, std::size_t Group, double Radius) {
  Json J;
  J["group"] = Sample.Group_Names[Group];
  if (G.Status == Fit_Status::Fitted) {
    Json_Members(G.Fit, Radius, Group_Size(Index, Group), G.Suspect_Lines, &J);
    if (G.Rejecting) {
      J["inliers"] = G.Inliers;
      J["rejected_lines"] = G.Rejected_Lines;
    }
  } else {
    J["points"] = Group_Size(Index, Group);
    J["error"] = G.Fit.Error;
  }
  const std::string Flat =
      J.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string Out = "    ";
  for (const char c : Flat) {
    Out += c;
    if (c == '\n') Out += "    ";  // a string's own line breaks are escaped
  }
  return Out;
}

}  // namespace

bool Report_Groups_Text(std::FILE *Out, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const std::vector<const T_Group_Fit *> &Fits, double Radius,
                        bool Residuals, int *Code) {
  std::array<std::size_t, Table_Columns> Width{};
  for (std::size_t g = 0; g <= Fits.size(); g++) {
    const T_Row Row =
        g == 0 ? Table_Head() : Table_Row(Sample, Index, *Fits[g - 1], g - 1);
    for (std::size_t c = 0; c < Table_Columns; c++)
      if (c != 0 || Row[c].size() <= Widest_Aligned_Name)
        Width[c] = std::max(Width[c], Row[c].size());
  }
  Report_Sink To(Out);
  To.Put(Table_Line(Table_Head(), Width));
  for (std::size_t g = 0; g < Fits.size(); g++)
    To.Put(Table_Line(Table_Row(Sample, Index, *Fits[g], g), Width));
  // Each fitted group's roundness and minimax lines, named as its
  // residuals are.
  for (std::size_t g = 0; g < Fits.size(); g++) {
    if (Fits[g]->Status != Fit_Status::Fitted) continue;
    const std::string Form = Form_Text(Fits[g]->Fit);
    const std::string Name = Group_Name(Sample, g) + " ";
    for (std::size_t At = 0; At < Form.size();) {
      const std::size_t End = Form.find('\n', At) + 1;
      To.Put(Name + Form.substr(At, End - At));
      At = End;
    }
  }
  if (!Residuals) return To.Finish(Code);
  To.Put("residuals (group, line, x, y, deviation):\n");
  std::string Line;
  for (std::size_t g = 0; g < Fits.size(); g++) {
    if (Fits[g]->Status != Fit_Status::Fitted) continue;
    const std::string Name = Group_Name(Sample, g) + " ";
    const T_Point Centre = Fits[g]->Fit.Best.Centre;
    for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
      const uint32_t i = Index.Order[k];
      Line = Name;
      Text_Residual(Sample, i, Statistics_Deviation(Sample.Points[i], Centre, Radius),
                    &Line);
      To.Put(Line);
    }
  }
  return To.Finish(Code);
}

bool Report_Groups_Json(std::FILE *Out, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const std::vector<const T_Group_Fit *> &Fits, double Radius,
                        bool Residuals, int *Code) {
  Report_Sink To(Out);
  if (Fits.empty()) {
    To.Put("{\n  \"groups\": []\n}\n");
    return To.Finish(Code);
  }
  To.Put("{\n  \"groups\": [\n");
  std::string Item;
  for (std::size_t g = 0; g < Fits.size(); g++) {
    std::string Head = Group_Head(Sample, Index, *Fits[g], g, Radius);
    const bool Listed = Residuals && Fits[g]->Status == Fit_Status::Fitted &&
                        Group_Size(Index, g) > 0;
    if (!Listed) {
      To.Put((g == 0 ? "" : ",\n") + Head);
      continue;
    }
    // The residuals follow the last member, inside the closing "\n    }".
    Head.resize(Head.size() - 6);
    To.Put((g == 0 ? "" : ",\n") + Head + ",\n      \"residuals\": [\n");
    const T_Point Centre = Fits[g]->Fit.Best.Centre;
    for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
      const uint32_t i = Index.Order[k];
      Item.assign(k == Index.Start[g] ? "" : ",\n");
      Json_Residual(Sample, i, Statistics_Deviation(Sample.Points[i], Centre, Radius),
                    "        ", &Item);
      To.Put(Item);
    }
    To.Put("\n      ]\n    }");
  }
  To.Put("\n  ]\n}\n");
  return To.Finish(Code);
}
