#include "fit/report/Report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fit/Spool.h"
#include "fit/circle/Consensus.h"
#include "fit/circle/Statistics.h"
#include "fit/report/Text.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Free_Text(const arcfit_free_fit &F) {
  if (F.fitted == 0)
    return "free fit: not available (needs 3 points off one line)\n";
  return "free fit: centre " + Text_Precise(F.centre.x) + ", " +
         Text_Precise(F.centre.y) + ", radius " + Text_Precise(F.radius) +
         " (standard uncertainty " +
         (F.has_uncertainty != 0 ? Text_Rounded(F.u_radius)
                            : std::string("not available: needs 4 points")) +
         ")\n";
}

Json Point_Json(arcfit_point P) { return {{"x", P.x}, {"y", P.y}}; }

Json Free_Json(const arcfit_free_fit &F) {
  if (F.fitted == 0) return nullptr;
  return {{"centre", Point_Json(F.centre)},
          {"radius", F.radius},
          {"rms", F.rms},
          {"standard_uncertainty", F.has_uncertainty != 0
                                       ? Json{{"radius", F.u_radius}}
                                       : Json(nullptr)}};
}

// The correlation of the centre's x and y, from its covariance; not
// available where the points lie exactly on the circle (no scatter).
std::string Correlation_Text(const arcfit_fit_result &S) {
  const double Xx = S.covariance[0][0];
  const double Yy = S.covariance[1][1];
  if (!(Xx > 0.0 && Yy > 0.0))
    return "correlation: not available (the points have no scatter)\n";
  // Three decimals, as a correlation is read; a full circle's noise of
  // 1e-17 is 0.000, never -0.000.
  const double R = S.covariance[0][1] / std::sqrt(Xx * Yy);
  char Text[16];
  (void)std::snprintf(Text, sizeof Text, "%.3f", R);
  const std::string Shown = Text;
  return "correlation: " + (Shown == "-0.000" ? Shown.substr(1) : Shown) +
         "\n";
}

Json Covariance_Json(const arcfit_fit_result &S) {
  if (S.has_uncertainty == 0) return nullptr;
  return {{S.covariance[0][0], S.covariance[0][1]},
          {S.covariance[1][0], S.covariance[1][1]}};
}

/* roundness and the minimax centre, when asked for */

std::string Circle_Text(const char *Name, const arcfit_reference_circle &K,
                        bool Zone) {
  std::string Out = std::string("roundness ") + Name + ": ";
  if (K.available == 0)
    return Out + "not available (" + K.reason + ")\n";
  Out += "centre " + Text_Precise(K.centre.x) + ", " +
         Text_Precise(K.centre.y);
  if (Zone)
    Out += ", radii " + Text_Precise(K.inner) + ", " + Text_Precise(K.outer);
  else
    Out += ", radius " + Text_Precise(K.radius);
  return Out + ", RONt " + Text_Rounded(K.ront) + "\n";
}

// A line for each reference circle and the minimax centre the fit holds.
std::string Form_Text(const arcfit_fit_result &Fit) {
  std::string Out;
  if (Fit.has_roundness != 0) {
    const arcfit_roundness &R = Fit.roundness;
    Out += Circle_Text("least squares", R.least_squares, false);
    Out += Circle_Text("minimum zone", R.minimum_zone, true);
    Out += Circle_Text("maximum inscribed", R.maximum_inscribed, false);
    Out += Circle_Text("minimum circumscribed", R.minimum_circumscribed,
                       false);
  }
  if (Fit.has_minimax == 0) return Out;
  const arcfit_minimax &M = Fit.minimax;
  if (M.available == 0)
    return Out + "minimax: not available (" + M.reason + ")\n";
  return Out + "minimax: centre " + Text_Precise(M.centre.x) + ", " +
         Text_Precise(M.centre.y) + ", max deviation " +
         Text_Rounded(M.max_deviation) + "\n";
}

Json Not_Available(const char *Reason) {
  return {{"available", false}, {"reason", Reason}};
}

Json Circle_Json(const arcfit_reference_circle &K, bool Zone) {
  if (K.available == 0) return Not_Available(K.reason);
  Json J{{"centre", Point_Json(K.centre)}};
  if (Zone)
    J["radii"] = {{"inner", K.inner}, {"outer", K.outer}};
  else
    J["radius"] = K.radius;
  J["ront"] = K.ront;
  return J;
}

// The members "roundness" and "minimax", those the fit holds.
void Form_Json(const arcfit_fit_result &Fit, Json *Object) {
  if (Fit.has_roundness != 0) {
    const arcfit_roundness &R = Fit.roundness;
    (*Object)["roundness"] = {
        {"least_squares", Circle_Json(R.least_squares, false)},
        {"minimum_zone", Circle_Json(R.minimum_zone, true)},
        {"maximum_inscribed", Circle_Json(R.maximum_inscribed, false)},
        {"minimum_circumscribed",
         Circle_Json(R.minimum_circumscribed, false)}};
  }
  if (Fit.has_minimax == 0) return;
  const arcfit_minimax &M = Fit.minimax;
  (*Object)["minimax"] =
      M.available != 0 ? Json{{"centre", Point_Json(M.centre)},
                              {"max_deviation", M.max_deviation}}
                       : Not_Available(M.reason);
}

int32_t Iterations(const arcfit_candidate &K) {
  return K.algebraic_steps + K.orthogonal_steps;
}

std::string Pair_Text(arcfit_point P) { return Text_Pair(Report_Point(P)); }

// Said once in a text report whose fits weighed their points.
const char *const Weighted_Line =
    "weighted: yes (each point by its weight, the reciprocal of its "
    "variance)\n";

// The report up to its residuals; Count is the number of points. A report
// of several fits says they are weighted once, before them.
std::string Text_Head(const arcfit_fit_result &S, std::size_t Count,
                      bool Say_Weighted = true) {
  std::string Out = "centre: " + Pair_Text(S.best.centre) + "\n";
  Out += "radius: " + Text_Shortest(S.radius) + "\n";
  Out += "points: " + std::to_string(Count) + "\n";
  if (S.weighted != 0 && Say_Weighted) Out += Weighted_Line;
  Out += "iterations: " + std::to_string(Iterations(S.best)) + "\n";
  Out += "rms deviation: " + Text_Rounded(S.rms) + "\n";
  Out += "min deviation: " + Text_Rounded(S.min) + "\n";
  Out += "max deviation: " + Text_Rounded(S.max) + "\n";
  Out += "peak-to-valley: " + Text_Rounded(S.peak_to_valley) + "\n";
  Out += "angular coverage: " + Text_Rounded(S.coverage_degrees) + " degrees\n";
  if (S.has_uncertainty != 0)
    Out += "standard uncertainty: " + Text_Rounded(S.uncertainty.x) + ", " +
           Text_Rounded(S.uncertainty.y) + "\n" + Correlation_Text(S);
  else
    Out +=
        "standard uncertainty: not available (needs 3 distinct points off "
        "one line)\n";
  Out += Free_Text(S.free_fit);
  if (S.has_other != 0)
    Out += "other centre: " + Pair_Text(S.other.centre) + "\n";
  return Out;
}

std::vector<uint32_t> Lines_Of(const T_Sample &Sample,
                               const std::size_t *Indices, std::size_t Count) {
  std::vector<uint32_t> Lines;
  Lines.reserve(Count);
  for (std::size_t k = 0; k < Count; k++) Lines.push_back(Sample.Lines[Indices[k]]);
  return Lines;
}

Json Warnings_Json(const arcfit_fit_result &Fit) {
  Json Texts = Json::array();
  for (std::size_t k = 0; k < Fit.warning_count; k++)
    Texts.push_back(Fit.warnings[k].text);
  return Texts;
}

// The members of a fit's object, after those already in *Object; the
// suspects are named by their lines in the sample.
void Json_Members(const arcfit_fit_result &S, std::size_t Points,
                  const T_Sample &Sample, Json *Object) {
  Json &J = *Object;
  J["centre"] = Point_Json(S.best.centre);
  J["radius"] = S.radius;
  J["points"] = Points;
  if (S.weighted != 0) J["weighted"] = true;
  J["iterations"] = Iterations(S.best);
  J["steps"] = {{"algebraic", S.best.algebraic_steps},
                {"orthogonal", S.best.orthogonal_steps}};
  J["deviation"] = {{"rms", S.rms},
                    {"min", S.min},
                    {"max", S.max},
                    {"peak_to_valley", S.peak_to_valley}};
  J["angular_coverage_degrees"] = S.coverage_degrees;
  J["standard_uncertainty"] =
      S.has_uncertainty != 0 ? Json{{"x", S.uncertainty.x}, {"y", S.uncertainty.y}}
                             : Json(nullptr);
  J["covariance"] = Covariance_Json(S);
  J["free_fit"] = Free_Json(S.free_fit);
  J["other_centre"] =
      S.has_other != 0 ? Point_Json(S.other.centre) : Json(nullptr);
  J["ambiguous"] = S.ambiguous != 0;
  J["suspect_lines"] = Lines_Of(Sample, S.suspects, S.suspect_count);
  J["warnings"] = Warnings_Json(S);
  Form_Json(S, &J);
}

// The object up to its residuals, which would be its last member.
Json Json_Object(const arcfit_fit_result &Fit, std::size_t Count,
                 const T_Sample &Sample) {
  Json J;
  Json_Members(Fit, Count, Sample, &J);
  return J;
}

using Sink = Report_Writer;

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
void Text_Residuals(Sink *To, const T_Sample &Sample, T_Point Centre,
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
void Json_Streamed(Sink *To, std::string Head, const T_Sample &Sample,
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

// The points of the sample that are in none of the Count circles.
std::vector<std::size_t> Untaken(const arcfit_fit_result *Circles,
                                 std::size_t Count, std::size_t Points) {
  std::vector<bool> Taken(Points, false);
  for (std::size_t k = 0; k < Count; k++)
    for (std::size_t j = 0; j < Circles[k].inlier_count; j++)
      Taken[Circles[k].inliers[j]] = true;
  std::vector<std::size_t> Left;
  for (std::size_t i = 0; i < Points; i++)
    if (!Taken[i]) Left.push_back(i);
  return Left;
}

std::vector<uint32_t> Untaken_Lines(const arcfit_fit_result *Circles,
                                    std::size_t Count,
                                    const T_Sample &Sample) {
  const std::vector<std::size_t> Left =
      Untaken(Circles, Count, Sample.Points.size());
  return Lines_Of(Sample, Left.data(), Left.size());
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

std::string Consensus_Text(const arcfit_fit_result &K) {
  return Report_Consensus_Lines(K.band, K.scale, K.samples, "pairs", K.rounds,
                                K.settled != 0);
}

Json Consensus_Json(const arcfit_fit_result &K) {
  return {{"band", K.band},
          {"scale", K.scale > 0 ? Json(K.scale) : Json(nullptr)},
          {"samples", K.samples},
          {"rounds", K.rounds},
          {"settled", K.settled != 0}};
}

Json Circle_Json(const arcfit_fit_result &K, const T_Sample &Sample,
                 bool Residuals) {
  Json J = Json_Object(K, K.inlier_count, Sample);
  J["lines"] = Lines_Of(Sample, K.inliers, K.inlier_count);
  J["consensus"] = Consensus_Json(K);
  if (!Residuals) return J;
  const T_Point Centre = Report_Point(K.best.centre);
  Json Items = Json::array();
  for (std::size_t j = 0; j < K.inlier_count; j++) {
    const std::size_t i = K.inliers[j];
    Items.push_back(
        {{"line", Sample.Lines[i]},
         {"x", Sample.Points[i].X},
         {"y", Sample.Points[i].Y},
         {"deviation",
          Statistics_Deviation(Sample.Points[i], Centre, K.radius)}});
  }
  J["residuals"] = std::move(Items);
  return J;
}

}  // namespace

std::string Report_Counted_Lines(const std::vector<uint32_t> &Lines) {
  return Counted_Lines(Lines);
}

std::string Report_Consensus_Lines(double Band, double Scale, int32_t Samples,
                                   const char *Drawn, int32_t Rounds,
                                   bool Settled) {
  std::string Out = "band: " + Text_Rounded(Band);
  if (Scale > 0)
    Out += " (" + Text_Rounded(Consensus_Band_Factor) +
           " times the robust scale " + Text_Rounded(Scale) + ")";
  Out += "\nsamples: " + std::to_string(Samples) + " " + Drawn + "\n";
  Out += "refinement rounds: " + std::to_string(Rounds) +
         (Settled ? "" : " (the inliers did not settle)") + "\n";
  return Out;
}

void Report_Writer::Put(std::string_view Text) {
  if (Code_ != 0) return;
  Buffer_->append(Text);
  if (Write_ != nullptr && Buffer_->size() >= Chunk) Flush();
}

void Report_Writer::Flush() {
  if (Write_ == nullptr) return;
  if (Code_ == 0 && !Buffer_->empty())
    Code_ = Write_(Context_, Buffer_->data(), Buffer_->size());
  Buffer_->clear();
}

bool Report_Writer::Finish(int *Code) {
  Flush();
  if (Code_ != 0) *Code = Code_;
  return Code_ == 0;
}

T_Point Report_Point(arcfit_point P) { return T_Point{P.x, P.y}; }

Json Report_Document(const char *Input) {
  Json J;
  J["schema"] = ARCFIT_JSON_SCHEMA;
  // Through its own dump, so that a name's bytes that are not UTF-8 are
  // replaced once here and never make a later dump throw.
  J["input"] = Input == nullptr
                   ? Json(nullptr)
                   : Json::parse(Json(Input).dump(
                         -1, ' ', false, Json::error_handler_t::replace));
  return J;
}

std::string Report_Document_Opening(const char *Input) {
  std::string Head = Report_Document(Input).dump(2);
  Head.resize(Head.size() - 2);  // the closing "\n}"
  return Head + ",\n";
}

bool Report_Text(Report_Writer *To, const arcfit_fit_result &Fit,
                 const T_Sample &Sample, bool Residuals, int *Code) {
  To->Put(Text_Head(Fit, Sample.Points.size()));
  To->Put(Form_Text(Fit));
  if (Residuals)
    Text_Residuals(To, Sample, Report_Point(Fit.best.centre), Fit.radius,
                   nullptr);
  return To->Finish(Code);
}

bool Report_Json(Report_Writer *To, const arcfit_fit_result &Fit,
                 const T_Sample &Sample, bool Residuals, const char *Input,
                 int *Code) {
  Json J = Report_Document(Input);
  Json_Members(Fit, Sample.Points.size(), Sample, &J);
  Json_Streamed(To, J.dump(2), Sample, Report_Point(Fit.best.centre),
                Fit.radius, Residuals);
  return To->Finish(Code);
}

bool Report_Rejecting_Text(Report_Writer *To, const arcfit_fit_result &Circle,
                           const T_Sample &Sample, bool Residuals, int *Code) {
  To->Put(Text_Head(Circle, Sample.Points.size()));
  To->Put("inliers: " + std::to_string(Circle.inlier_count) + "\n");
  To->Put("rejected: " + Counted_Lines(Untaken_Lines(&Circle, 1, Sample)) +
          "\n");
  To->Put(Consensus_Text(Circle));
  To->Put(Form_Text(Circle));
  if (Residuals)
    Text_Residuals(To, Sample, Report_Point(Circle.best.centre), Circle.radius,
                   nullptr);
  return To->Finish(Code);
}

bool Report_Rejecting_Json(Report_Writer *To, const arcfit_fit_result &Circle,
                           const T_Sample &Sample, bool Residuals,
                           const char *Input, int *Code) {
  Json J = Report_Document(Input);
  Json_Members(Circle, Sample.Points.size(), Sample, &J);
  J["inliers"] = Circle.inlier_count;
  J["rejected_lines"] = Untaken_Lines(&Circle, 1, Sample);
  J["consensus"] = Consensus_Json(Circle);
  Json_Streamed(To, J.dump(2), Sample, Report_Point(Circle.best.centre),
                Circle.radius, Residuals);
  return To->Finish(Code);
}

// The candidates set aside, which the first of the circles holds.
std::vector<T_Consensus_Rejected> Set_Aside(const arcfit_fit_result &First) {
  std::vector<T_Consensus_Rejected> Out(First.rejected_count);
  for (std::size_t k = 0; k < First.rejected_count; k++)
    Out[k].Reason = static_cast<Consensus_Reason>(First.rejected[k].reason);
  return Out;
}

Json Rejected_Json(const arcfit_rejected &R) {
  return {{"centre", Point_Json(R.centre)},
          {"points", R.points},
          {"band", R.band},
          {"reason", arcfit_rejection_name(R.reason)},
          {"why", R.text},
          {"tries", R.tries}};
}

bool Report_Circles_Text(Report_Writer *To, const arcfit_fit_result *Circles,
                         std::size_t Count, const T_Sample &Sample,
                         bool Residuals, int *Code) {
  To->Put("circles: " + std::to_string(Count) +
          "\npoints: " + std::to_string(Sample.Points.size()) +
          "\nunassigned: " +
          Counted_Lines(Untaken_Lines(Circles, Count, Sample)) + "\n");
  if (Count > 0 && Circles->weighted != 0) To->Put(Weighted_Line);
  if (Circles->rejected_count > 0)
    To->Put(Consensus_Set_Aside_Text(Set_Aside(*Circles)) + "\n");
  for (std::size_t k = 0; k < Count; k++) {
    const arcfit_fit_result &K = Circles[k];
    To->Put("\ncircle " + std::to_string(k + 1) + ":\n");
    To->Put(Text_Head(K, K.inlier_count, false));
    To->Put("lines: " +
            Counted_Lines(Lines_Of(Sample, K.inliers, K.inlier_count)) + "\n");
    To->Put(Consensus_Text(K));
    To->Put(Form_Text(K));
    if (Residuals) {
      const std::vector<std::size_t> Only(K.inliers, K.inliers + K.inlier_count);
      Text_Residuals(To, Sample, Report_Point(K.best.centre), K.radius, &Only);
    }
  }
  return To->Finish(Code);
}

bool Report_Circles_Json(Report_Writer *To, const arcfit_fit_result *Circles,
                         std::size_t Count, const T_Sample &Sample,
                         bool Residuals, const char *Input, int *Code) {
  Json J = Report_Document(Input);
  J["radius"] = Circles->radius;
  J["points"] = Sample.Points.size();
  J["circles"] = Json::array();
  for (std::size_t k = 0; k < Count; k++)
    J["circles"].push_back(Circle_Json(Circles[k], Sample, Residuals));
  J["unassigned_lines"] = Untaken_Lines(Circles, Count, Sample);
  J["rejected"] = Json::array();
  for (std::size_t k = 0; k < Circles->rejected_count; k++)
    J["rejected"].push_back(Rejected_Json(Circles->rejected[k]));
  To->Put(J.dump(2) + "\n");
  return To->Finish(Code);
}

namespace {

std::string Group_Name(const T_Sample &Sample, std::size_t Group) {
  return "'" + Reader_Quote(Sample.Group_Names[Group], std::string::npos) + "'";
}

std::size_t Group_Size(const T_Group_Index &Index, std::size_t Group) {
  return Index.Start[Group + 1] - Index.Start[Group];
}

bool Fitted(const arcfit_fit_result &G) {
  return G.status == ARCFIT_STATUS_FITTED;
}

// A fitted group's consensus fit (reject) holds its inliers, never none.
bool Rejecting(const arcfit_fit_result &G) { return G.inlier_count > 0; }

// The lines of the group's points that are not its inliers (both in input
// order).
std::vector<uint32_t> Rejected_Lines(const T_Sample &Sample,
                                     const T_Group_Index &Index,
                                     const arcfit_fit_result &G,
                                     std::size_t Group) {
  std::vector<uint32_t> Lines;
  std::size_t j = 0;
  for (uint32_t k = Index.Start[Group]; k < Index.Start[Group + 1]; k++) {
    const uint32_t i = Index.Order[k];
    while (j < G.inlier_count && G.inliers[j] < i) j++;
    if (j < G.inlier_count && G.inliers[j] == i) continue;
    Lines.push_back(Sample.Lines[i]);
  }
  return Lines;
}

constexpr std::size_t Table_Columns = 6;
static_assert(Table_Columns == Report_Groups_Stream::Columns,
              "the stream pads the table's columns");
using T_Row = std::array<std::string, Table_Columns>;

// Longer names are not padded to: they would widen every line.
constexpr std::size_t Widest_Aligned_Name = 40;

T_Row Table_Row(const T_Sample &Sample, const T_Group_Index &Index,
                const arcfit_fit_result &G, std::size_t Group) {
  const bool Done = Fitted(G);
  return {Group_Name(Sample, Group),
          Done ? Pair_Text(G.best.centre) : "-",
          Done ? Text_Rounded(G.rms) : "-",
          Done && Rejecting(G) ? std::to_string(G.inlier_count) + " of " +
                                     std::to_string(Group_Size(Index, Group))
                               : std::to_string(Group_Size(Index, Group)),
          std::to_string(G.warning_count),
          Done ? "" : G.error};
}

T_Row Table_Head() {
  return {"group", "centre", "rms deviation", "points", "warnings", "error"};
}

using T_Fields = std::array<std::string_view, Table_Columns>;

// The row's line, its fields padded to Width, appended to Line.
void Table_Line_Into(const T_Fields &Row,
                     const std::array<std::size_t, Table_Columns> &Width,
                     std::string *Line) {
  const std::size_t Start = Line->size();
  for (std::size_t c = 0; c < Table_Columns; c++) {
    if (c > 0) *Line += "  ";
    *Line += Row[c];
    if (Row[c].size() < Width[c]) Line->append(Width[c] - Row[c].size(), ' ');
  }
  while (Line->size() > Start && Line->back() == ' ') Line->pop_back();
  *Line += '\n';
}

std::string Table_Line(const T_Row &Row,
                       const std::array<std::size_t, Table_Columns> &Width) {
  T_Fields Fields;
  for (std::size_t c = 0; c < Table_Columns; c++) Fields[c] = Row[c];
  std::string Line;
  Table_Line_Into(Fields, Width, &Line);
  return Line;
}

// Group G's object, indented as an element of the top object's array.
std::string Group_Head(const T_Sample &Sample, const T_Group_Index &Index,
                       const arcfit_fit_result &G, std::size_t Group) {
  Json J;
  J["group"] = Sample.Group_Names[Group];
  if (Fitted(G)) {
    Json_Members(G, Group_Size(Index, Group), Sample, &J);
    if (Rejecting(G)) {
      J["inliers"] = G.inlier_count;
      J["rejected_lines"] = Rejected_Lines(Sample, Index, G, Group);
    }
  } else {
    J["points"] = Group_Size(Index, Group);
    J["error"] = G.error;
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

void Widen(const T_Row &Row, std::array<std::size_t, Table_Columns> *Width) {
  for (std::size_t c = 0; c < Table_Columns; c++)
    if (c != 0 || Row[c].size() <= Widest_Aligned_Name)
      (*Width)[c] = std::max((*Width)[c], Row[c].size());
}

// A fitted group's roundness and minimax lines, named as its residuals are.
void Form_Lines(Sink *To, const T_Sample &Sample, const arcfit_fit_result &G,
                std::size_t Group) {
  if (!Fitted(G)) return;
  const std::string Form = Form_Text(G);
  const std::string Name = Group_Name(Sample, Group) + " ";
  for (std::size_t At = 0; At < Form.size();) {
    const std::size_t End = Form.find('\n', At) + 1;
    To->Put(Name + Form.substr(At, End - At));
    At = End;
  }
}

const char *const Residuals_Head =
    "residuals (group, line, x, y, deviation):\n";

// A fitted group's residuals, each with its group; Line is scratch.
void Residual_Lines(Sink *To, const T_Sample &Sample,
                    const T_Group_Index &Index, const arcfit_fit_result &G,
                    std::size_t Group, std::string *Line) {
  if (!Fitted(G)) return;
  const std::string Name = Group_Name(Sample, Group) + " ";
  const T_Point Centre = Report_Point(G.best.centre);
  for (uint32_t k = Index.Start[Group]; k < Index.Start[Group + 1]; k++) {
    const uint32_t i = Index.Order[k];
    *Line = Name;
    Text_Residual(Sample, i,
                  Statistics_Deviation(Sample.Points[i], Centre, G.radius),
                  Line);
    To->Put(*Line);
  }
}

// The document's head and tail around its groups, the one place each is
// written; Any: whether a group came between.
std::string Groups_Json_Head(const char *Input) {
  return Report_Document_Opening(Input) + "  \"groups\": [";
}

std::string Groups_Json_Tail(bool Any) { return Any ? "\n  ]\n}\n" : "]\n}\n"; }

// Group G's element of the array, after the one before it unless First;
// Item is scratch.
void Json_Group(Sink *To, const T_Sample &Sample, const T_Group_Index &Index,
                const arcfit_fit_result &G, std::size_t Group, bool First,
                bool Residuals, std::string *Item) {
  std::string Head = Group_Head(Sample, Index, G, Group);
  const char *Before = First ? "\n" : ",\n";
  if (!(Residuals && Fitted(G) && Group_Size(Index, Group) > 0)) {
    To->Put(Before + Head);
    return;
  }
  // The residuals follow the last member, inside the closing "\n    }".
  Head.resize(Head.size() - 6);
  To->Put(Before + Head + ",\n      \"residuals\": [\n");
  const T_Point Centre = Report_Point(G.best.centre);
  for (uint32_t k = Index.Start[Group]; k < Index.Start[Group + 1]; k++) {
    const uint32_t i = Index.Order[k];
    Item->assign(k == Index.Start[Group] ? "" : ",\n");
    Json_Residual(Sample, i,
                  Statistics_Deviation(Sample.Points[i], Centre, G.radius),
                  "        ", Item);
    To->Put(*Item);
  }
  To->Put("\n      ]\n    }");
}

// Spooled text into the report that Context is.
int Into_Report(void *Context, const char *Bytes, std::size_t Size) {
  static_cast<Report_Writer *>(Context)->Put(std::string_view(Bytes, Size));
  return 0;
}

// A spool, once its own writer has handed on what it holds, into To.
bool Replay(Report_Writer *Spooled, std::FILE *File, Report_Writer *To,
            int *Code) {
  if (!Spooled->Finish(Code)) return false;
  *Code = Spool_Replay(File, Into_Report, To);
  return *Code == 0;
}

// A spool read back from its start a block at a time: reading a table's
// fields one fread each would take the file's lock twice a field.
class T_Spool_Reader {
 public:
  explicit T_Spool_Reader(std::FILE *File) : File_(File), Block_(1 << 16) {}

  // The next Size bytes, valid until the next call; false when the spool
  // ends first or cannot be read.
  bool Next(std::size_t Size, std::string_view *Out) {
    if (Got_ - At_ < Size && !Refill(Size)) return false;
    *Out = std::string_view(Block_.data() + At_, Size);
    At_ += Size;
    return true;
  }

 private:
  // At least Size bytes ahead, the block made larger if they need it.
  bool Refill(std::size_t Size) {
    std::memmove(Block_.data(), Block_.data() + At_, Got_ - At_);
    Got_ -= At_;
    At_ = 0;
    if (Block_.size() < Size) Block_.resize(std::max(Size, 2 * Block_.size()));
    while (Got_ < Size) {
      const std::size_t Read =
          std::fread(Block_.data() + Got_, 1, Block_.size() - Got_, File_);
      if (Read == 0) return false;
      Got_ += Read;
    }
    return true;
  }

  std::FILE *File_;
  std::vector<char> Block_;
  std::size_t At_ = 0;   // the next byte to take
  std::size_t Got_ = 0;  // the bytes read into the block
};

// A size as the table's spool holds it before what it measures.
void Put_Size(Report_Writer *To, std::size_t Size) {
  const auto Bytes = static_cast<uint32_t>(Size);
  char Text[sizeof Bytes];
  std::memcpy(Text, &Bytes, sizeof Bytes);
  To->Put(std::string_view(Text, sizeof Text));
}

std::size_t Get_Size(std::string_view Text) {
  uint32_t Size = 0;
  std::memcpy(&Size, Text.data(), sizeof Size);
  return Size;
}

// A spooled row: its size, then each field's size and bytes.
void Put_Row(Report_Writer *To, const T_Row &Row) {
  std::size_t Size = 0;
  for (const std::string &Field : Row) Size += sizeof(uint32_t) + Field.size();
  Put_Size(To, Size);
  for (const std::string &Field : Row) {
    Put_Size(To, Field.size());
    To->Put(Field);
  }
}

// The fields of a spooled row, without its size; false when they do not
// fill it exactly.
bool Get_Row(std::string_view Row, T_Fields *Fields) {
  for (std::string_view &Field : *Fields) {
    if (Row.size() < sizeof(uint32_t)) return false;
    const std::size_t Size = Get_Size(Row);
    Row.remove_prefix(sizeof(uint32_t));
    if (Row.size() < Size) return false;
    Field = Row.substr(0, Size);
    Row.remove_prefix(Size);
  }
  return Row.empty();
}

// The rows of the table's spool read at once, and the rows of each piece
// of them whose lines a thread makes.
constexpr std::size_t Rows_At_Once = std::size_t{1} << 12;
constexpr std::size_t Rows_A_Piece = 256;

// The spooled rows of a stretch of the table, each without its size.
struct T_Stretch_Rows {
  std::string Bytes;
  std::vector<std::size_t> Ends;  // where each row ends in Bytes
};

// Up to Rows_At_Once of the Left rows still to read into *Rows.
bool Read_Rows(T_Spool_Reader *Reader, std::size_t Left,
               T_Stretch_Rows *Rows) {
  Rows->Bytes.clear();
  Rows->Ends.clear();
  for (; Left > 0 && Rows->Ends.size() < Rows_At_Once; Left--) {
    std::string_view Size;
    std::string_view Row;
    if (!Reader->Next(sizeof(uint32_t), &Size) ||
        !Reader->Next(Get_Size(Size), &Row))
      return false;
    Rows->Bytes.append(Row);
    Rows->Ends.push_back(Rows->Bytes.size());
  }
  return true;
}

// Piece P of the rows as the table's lines, padded to Width, into *Lines;
// false when a row is not as spooled.
bool Piece_Lines(const T_Stretch_Rows &Rows, std::size_t P,
                 const std::array<std::size_t, Table_Columns> &Width,
                 std::string *Lines) {
  Lines->clear();
  const std::string_view Bytes(Rows.Bytes);
  T_Fields Fields;
  const std::size_t Last = std::min(Rows.Ends.size(), (P + 1) * Rows_A_Piece);
  for (std::size_t k = P * Rows_A_Piece; k < Last; k++) {
    const std::size_t From = k == 0 ? 0 : Rows.Ends[k - 1];
    if (!Get_Row(Bytes.substr(From, Rows.Ends[k] - From), &Fields))
      return false;
    Table_Line_Into(Fields, Width, Lines);
  }
  return true;
}

// The table's lines from their spooled rows, padded to Width: a stretch
// of rows read at a time, its lines made on Pool's threads (null: on this
// one) and handed on in order.
bool Table_Lines(Report_Writer *Spooled, std::FILE *File, std::size_t Rows,
                 const std::array<std::size_t, Table_Columns> &Width,
                 Group_Pool *Pool, Report_Writer *To, int *Code) {
  if (!Spooled->Finish(Code)) return false;
  errno = 0;
  if (std::fflush(File) != 0 || std::fseek(File, 0, SEEK_SET) != 0) {
    *Code = errno != 0 ? errno : EIO;
    return false;
  }
  T_Spool_Reader Reader(File);
  T_Stretch_Rows Stretch;
  std::vector<std::string> Lines;
  for (std::size_t Left = Rows; Left > 0; Left -= Stretch.Ends.size()) {
    if (!Read_Rows(&Reader, Left, &Stretch)) {
      *Code = EIO;
      return false;
    }
    const std::size_t Pieces =
        (Stretch.Ends.size() + Rows_A_Piece - 1) / Rows_A_Piece;
    Lines.resize(Pieces);
    std::atomic<bool> Whole{true};
    const auto Make = [&](std::size_t, std::size_t P) {
      if (!Piece_Lines(Stretch, P, Width, &Lines[P])) Whole = false;
    };
    if (Pool != nullptr) {
      Pool->Each(Pieces, Make);
    } else {
      for (std::size_t P = 0; P < Pieces; P++) Make(0, P);
    }
    if (!Whole) {
      *Code = EIO;
      return false;
    }
    for (std::size_t P = 0; P < Pieces; P++) To->Put(Lines[P]);
  }
  return true;
}

}  // namespace

bool Report_Groups_Text(Report_Writer *To, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const arcfit_fit_result *Fits, bool Residuals,
                        int *Code) {
  const std::size_t Groups = Group_Count(Index);
  std::array<std::size_t, Table_Columns> Width{};
  Widen(Table_Head(), &Width);
  for (std::size_t g = 0; g < Groups; g++)
    Widen(Table_Row(Sample, Index, Fits[g], g), &Width);
  if (Groups > 0 && Fits->weighted != 0) To->Put(Weighted_Line);
  To->Put(Table_Line(Table_Head(), Width));
  for (std::size_t g = 0; g < Groups; g++)
    To->Put(Table_Line(Table_Row(Sample, Index, Fits[g], g), Width));
  for (std::size_t g = 0; g < Groups; g++) Form_Lines(To, Sample, Fits[g], g);
  if (!Residuals) return To->Finish(Code);
  To->Put(Residuals_Head);
  std::string Line;
  for (std::size_t g = 0; g < Groups; g++)
    Residual_Lines(To, Sample, Index, Fits[g], g, &Line);
  return To->Finish(Code);
}

bool Report_Groups_Json(Report_Writer *To, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const arcfit_fit_result *Fits, bool Residuals,
                        const char *Input, int *Code) {
  const std::size_t Groups = Group_Count(Index);
  To->Put(Groups_Json_Head(Input));
  std::string Item;
  for (std::size_t g = 0; g < Groups; g++)
    Json_Group(To, Sample, Index, Fits[g], g, g == 0, Residuals, &Item);
  To->Put(Groups_Json_Tail(Groups > 0));
  return To->Finish(Code);
}

/* many groups, handed over as they are fitted */

Report_Groups_Stream::Report_Groups_Stream(bool Json, bool Residuals,
                                           const char *Input)
    : Json_(Json),
      Residuals_(Residuals),
      Named_(Input != nullptr),
      Input_(Input != nullptr ? Input : "") {}

Report_Groups_Stream::~Report_Groups_Stream() = default;

bool Report_Groups_Stream::Open(std::string *Error) {
  Body_ = Spool_Open(Error);
  if (Body_ == nullptr) return false;
  Body_Out_ = std::make_unique<Report_Writer>(Spool_Write, Body_.get());
  if (Json_) return true;
  Forms_ = Spool_Open(Error);
  if (Forms_ == nullptr) return false;
  Forms_Out_ = std::make_unique<Report_Writer>(Spool_Write, Forms_.get());
  if (!Residuals_) return true;
  Residuals_File_ = Spool_Open(Error);
  if (Residuals_File_ == nullptr) return false;
  Residuals_Out_ =
      std::make_unique<Report_Writer>(Spool_Write, Residuals_File_.get());
  return true;
}

void Report_Groups_Stream::Write(const T_Sample &Sample,
                                 const T_Group_Index &Index,
                                 const arcfit_fit_result &Fit,
                                 std::size_t Group, T_Piece *Piece) const {
  Piece->Body.clear();
  Piece->Forms.clear();
  Piece->Residuals.clear();
  Piece->Width = {};
  Piece->Weighted = Fit.weighted != 0;
  Report_Writer Body(&Piece->Body);
  std::string Scratch;
  if (Json_) {
    // Written as the first element; Add puts the comma before the others.
    Json_Group(&Body, Sample, Index, Fit, Group, true, Residuals_, &Scratch);
    return;
  }
  // The table's lines wait, field by field, for the widths of them all.
  const T_Row Row = Table_Row(Sample, Index, Fit, Group);
  Widen(Row, &Piece->Width);
  Put_Row(&Body, Row);
  Report_Writer Forms(&Piece->Forms);
  Form_Lines(&Forms, Sample, Fit, Group);
  if (!Residuals_) return;
  Report_Writer Residuals(&Piece->Residuals);
  Residual_Lines(&Residuals, Sample, Index, Fit, Group, &Scratch);
}

void Report_Groups_Stream::Add(const T_Piece &Piece) {
  if (Count_ == 0) Weighted_ = Piece.Weighted;
  if (Json_ && Count_ > 0) Body_Out_->Put(",");
  Count_++;
  Body_Out_->Put(Piece.Body);
  if (Json_) return;
  for (std::size_t c = 0; c < Columns; c++)
    Width_[c] = std::max(Width_[c], Piece.Width[c]);
  Forms_Out_->Put(Piece.Forms);
  if (Residuals_) Residuals_Out_->Put(Piece.Residuals);
}

bool Report_Groups_Stream::Finish(Report_Writer *To, int *Code,
                                  Group_Pool *Pool) {
  int Failure = 0;
  bool Done = true;
  if (Json_) {
    To->Put(Groups_Json_Head(Named_ ? Input_.c_str() : nullptr));
    Done = Replay(Body_Out_.get(), Body_.get(), To, &Failure);
    if (Done) To->Put(Groups_Json_Tail(Count_ > 0));
  } else {
    std::array<std::size_t, Table_Columns> Width = Width_;
    Widen(Table_Head(), &Width);
    if (Weighted_) To->Put(Weighted_Line);
    To->Put(Table_Line(Table_Head(), Width));
    Done = Table_Lines(Body_Out_.get(), Body_.get(), Count_, Width, Pool, To,
                       &Failure) &&
           Replay(Forms_Out_.get(), Forms_.get(), To, &Failure);
    if (Done && Residuals_) {
      To->Put(Residuals_Head);
      Done = Replay(Residuals_Out_.get(), Residuals_File_.get(), To, &Failure);
    }
  }
  if (!Done) {
    *Code = Failure;
    return false;
  }
  return To->Finish(Code);
}
