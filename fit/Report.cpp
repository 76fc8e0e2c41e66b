/*
 * Writes fit results to a stream as "name: value" lines or as indented JSON, for one fit or for a
 * set of groups. The head of a report, up to its residuals, is built whole as a string; residual
 * lines or objects are then computed and written one point at a time, as deviations from the best
 * centre and the given radius. The four public functions share the same helpers and send their
 * output through a Sink, which remembers the first failure. Finish must be the last call on it,
 * since it flushes the stream and gives the function its result.
 */
#include "fit/Report.h"

#include <algorithm>
#include <array>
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

// With nlohmann's brace rules, a list whose elements are all pairs starting with a string becomes
// an object, not an array. The ordered_json type keeps x before y, in order of insertion.
Json Point_Json(T_Point P) { return {{"x", P.X}, {"y", P.Y}}; }

Json Free_Json(const T_Free_Fit &F) {
  // The null keeps the "free_fit" member present when there is no free fit, so a consumer finds
  // the same keys for either outcome.
  if (!F.Fitted) return nullptr;
  return {{"centre", Point_Json(F.Centre)},
          {"radius", F.Radius},
          {"rms", F.Rms},
          {"standard_uncertainty",
           F.Has_Uncertainty ? Json{{"radius", F.U_Radius}} : Json(nullptr)}};
}

// Both outputs show this sum as "iterations"; the JSON also gives the two parts under "steps". For
// instance, 3 algebraic and 4 orthogonal steps are reported as 7.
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
  // The text leaves this line out when there is no other centre, whereas the JSON writes
  // "other_centre" as null.
  if (Fit.Has_Other) Out += "other centre: " + Pair(Fit.Other.Centre) + "\n";
  return Out;
}

// The members of a fit's object, after those already in *J.
void Json_Members(const T_Fit &Fit, double Radius, std::size_t Points,
                  Json *Object) {
  const T_Statistics &S = Fit.Statistics;
  Json &J = *Object;
  // The order of these assignments is the order of the output, because ordered_json appends new
  // keys at the end. Whatever the caller put in the object earlier, such as a group's name,
  // therefore comes first.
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
  J["free_fit"] = Free_Json(S.Free);
  J["other_centre"] =
      Fit.Has_Other ? Point_Json(Fit.Other.Centre) : Json(nullptr);
  J["ambiguous"] = Fit.Ambiguous;
  J["warnings"] = Fit.Warnings;
}

// The object up to its residuals, which would be its last member.
std::string Json_Head(const T_Fit &Fit, double Radius, const T_Sample &Sample) {
  Json J;
  Json_Members(Fit, Radius, Sample.Points.size(), &J);
  // The dump ends in "\n}" with no final newline. Report_Json cuts exactly those two characters to
  // add the residuals, so a change of layout here has to be matched there.
  return J.dump(2);
}

// A stream written in pieces: the first write that fails ends the writing,
// and its errno is kept for the message.
class Sink {
 public:
  explicit Sink(std::FILE *File) : File_(File) {}
  void Put(std::string_view Text) {
    // After a failure later pieces are dropped, so callers can go on calling Put without checking.
    // An empty piece is skipped before fwrite is reached.
    if (Failed_ || Text.empty()) return;
    // Cleared first so that a code kept by Fail comes from this write and not from an earlier
    // call; it stays 0 if the stream sets none.
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), File_) != Text.size()) Fail();
  }
  bool Finish(int *Code) {
    if (!Failed_) {
      // fwrite may only have filled the stream's buffer, so an error such as a full disk can first
      // show at the flush. Without this step such a report would count as written.
      errno = 0;
      if (std::fflush(File_) != 0) Fail();
    }
    // The caller's code is written only on failure and is left as it was on success.
    if (Failed_) *Code = Code_;
    return !Failed_;
  }

 private:
  // Must run straight after the failing call, before anything else can change errno.
  void Fail() {
    Failed_ = true;
    Code_ = errno;
  }
  std::FILE *File_;
  bool Failed_ = false;
  int Code_ = 0;
};

void Append_Line_Number(uint32_t Line, std::string *Out) {
  // The largest uint32_t, 4294967295, has ten digits, so to_chars cannot run out of room. It
  // writes no terminating null, which is why the append takes the end pointer.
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
      // Text_Residual appends to its output, so the line is emptied for each point; reusing one
      // string also saves allocating it anew.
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
  // With no points the "residuals" member is left out altogether, even when residuals were asked
  // for, rather than written as an empty array.
  if (!Residuals || Sample.Points.empty()) {
    To.Put(Head + "\n");
    return To.Finish(Code);
  }
  // The residuals follow the last member, inside the object's closing "\n}".
  Head.resize(Head.size() - 2);
  // The cut head ends right after its last member, so the comma goes here. The text written after
  // the loop puts back the closing brace that was cut.
  To.Put(Head + ",\n  \"residuals\": [\n");
  std::string Item;
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    // The separator goes before each element but the first, so the last one carries no trailing
    // comma, which JSON forbids. Json_Residual then appends to what is assigned here.
    Item.assign(i == 0 ? "" : ",\n");
    Json_Residual(Sample, i,
                  Fit_Deviation(Sample.Points[i], Fit.Best.Centre, Radius),
                  "    ", &Item);
    To.Put(Item);
  }
  To.Put("\n  ]\n}\n");
  return To.Finish(Code);
}

namespace {

std::string Group_Name(const T_Sample &Sample, std::size_t Group) {
  return "'" + Reader_Quote(Sample.Group_Names[Group], std::string::npos) + "'";
}

// Start holds one more entry than there are groups, and a group's points are the half-open range
// between neighbouring entries. With Start {0, 3, 5}, group 1 has 5 - 3 = 2 points, at Order[3]
// and Order[4].
std::size_t Group_Size(const T_Group_Index &Index, std::size_t Group) {
  return Index.Start[Group + 1] - Index.Start[Group];
}

// Table_Head and Table_Row must list their cells in the same order and number. An initializer with
// too few would still compile and leave the last cells empty.
constexpr std::size_t Table_Columns = 6;
using T_Row = std::array<std::string, Table_Columns>;

// Longer names are not padded to: they would widen every line.
constexpr std::size_t Widest_Aligned_Name = 40;

T_Row Table_Row(const T_Sample &Sample, const T_Group_Index &Index,
                const T_Group_Fit &G, std::size_t Group) {
  const bool Fitted = G.Status == Fit_Status::Fitted;
  return {Group_Name(Sample, Group),
          Fitted ? Pair(G.Fit.Best.Centre) : "-",
          Fitted ? Fit_Rounded(G.Fit.Statistics.Rms) : "-",
          std::to_string(Group_Size(Index, Group)),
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
    // A cell wider than its column is written whole, and the test keeps the unsigned subtraction
    // from wrapping round. The padding after the last filled cell, as when a fitted group has no
    // error, is trimmed below.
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
    Json_Members(G.Fit, Radius, Group_Size(Index, Group), &J);
  } else {
    J["points"] = Group_Size(Index, Group);
    J["error"] = G.Fit.Error;
  }
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character; the
  // default handler would throw on them. The other arguments give the same two-space layout as the
  // single report.
  const std::string Flat =
      J.dump(2, ' ', false, Json::error_handler_t::replace);
  // The indent goes before the first line and after each line break, so the result ends in "\n
  // }". Report_Groups_Json relies on those six characters when it reopens the object.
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
                        const std::vector<T_Group_Fit> &Fits, double Radius,
                        bool Residuals, int *Code) {
  std::array<std::size_t, Table_Columns> Width{};
  // A first pass only measures: step 0 is the heading and step g is group g - 1. Rows are built
  // again for writing instead of being kept. Given quoted names of 6 and 50 characters, the first
  // column is 6 wide, and the long row alone has its second column start at 52 instead of 8.
  for (std::size_t g = 0; g <= Fits.size(); g++) {
    const T_Row Row =
        g == 0 ? Table_Head() : Table_Row(Sample, Index, Fits[g - 1], g - 1);
    for (std::size_t c = 0; c < Table_Columns; c++)
      if (c != 0 || Row[c].size() <= Widest_Aligned_Name)
        Width[c] = std::max(Width[c], Row[c].size());
  }
  Sink To(Out);
  To.Put(Table_Line(Table_Head(), Width));
  for (std::size_t g = 0; g < Fits.size(); g++)
    To.Put(Table_Line(Table_Row(Sample, Index, Fits[g], g), Width));
  if (!Residuals) return To.Finish(Code);
  To.Put("residuals (group, line, x, y, deviation):\n");
  std::string Line;
  for (std::size_t g = 0; g < Fits.size(); g++) {
    if (Fits[g].Status != Fit_Status::Fitted) continue;
    const std::string Name = Group_Name(Sample, g) + " ";
    const T_Point Centre = Fits[g].Fit.Best.Centre;
    for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
      // Order maps a place in the group to a point's index in the sample, so points come out group
      // by group while each keeps its own input line number.
      const uint32_t i = Index.Order[k];
      Line = Name;
      Text_Residual(Sample, i, Fit_Deviation(Sample.Points[i], Centre, Radius),
                    &Line);
      To.Put(Line);
    }
  }
  return To.Finish(Code);
}

bool Report_Groups_Json(std::FILE *Out, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const std::vector<T_Group_Fit> &Fits, double Radius,
                        bool Residuals, int *Code) {
  Sink To(Out);
  if (Fits.empty()) {
    To.Put("{\n  \"groups\": []\n}\n");
    return To.Finish(Code);
  }
  To.Put("{\n  \"groups\": [\n");
  std::string Item;
  for (std::size_t g = 0; g < Fits.size(); g++) {
    std::string Head = Group_Head(Sample, Index, Fits[g], g, Radius);
    // A group that has no fit, or no points, keeps its closing brace and gets no "residuals"
    // member.
    const bool Listed = Residuals && Fits[g].Status == Fit_Status::Fitted &&
                        Group_Size(Index, g) > 0;
    if (!Listed) {
      To.Put((g == 0 ? "" : ",\n") + Head);
      continue;
    }
    // The residuals follow the last member, inside the closing "\n    }".
    Head.resize(Head.size() - 6);
    // The cut removed the line break, four spaces and brace that end the group's object. They are
    // written again after its last residual, at the same indent.
    To.Put((g == 0 ? "" : ",\n") + Head + ",\n      \"residuals\": [\n");
    const T_Point Centre = Fits[g].Fit.Best.Centre;
    for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
      const uint32_t i = Index.Order[k];
      // The first element is told by the group's own start, not by zero, since k runs on through
      // Order from one group to the next.
      Item.assign(k == Index.Start[g] ? "" : ",\n");
      Json_Residual(Sample, i, Fit_Deviation(Sample.Points[i], Centre, Radius),
                    "        ", &Item);
      To.Put(Item);
    }
    To.Put("\n      ]\n    }");
  }
  To.Put("\n  ]\n}\n");
  return To.Finish(Code);
}
