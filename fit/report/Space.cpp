/*
 * Turns the fit of a sphere, a circle in space or a cylinder, or of many groups of points, into a
 * text or JSON report put through a Report_Writer. Report_Space and Report_Space_Groups are the
 * two ways in: they pick the form, gather the pieces the helpers make, and hand back what the
 * writer's Finish says. Text and JSON take their numbers from the same fit structures, and
 * deviations are computed here, about the best shape with the caller's radius put in. A single
 * fit's residuals are put one at a time, while the JSON of groups is built whole before it is
 * written. The lists of rejected points rest on indices that ascend, both those of the inliers and
 * those of the points looked through.
 */
#include "fit/report/Space.h"

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fit/read/Reader.h"
#include "fit/report/Text.h"

namespace {

using Json = nlohmann::ordered_json;

// The word both forms use for the shape. The return after the switch serves a value that is none
// of the enumerators, which then reads as a sphere.
const char *Shape_Name(Space_Kind Kind) {
  switch (Kind) {
    case Space_Kind::Sphere: return "sphere";
    case Space_Kind::Circle: return "circle3d";
    case Space_Kind::Cylinder: return "cylinder";
  }
  return "sphere";
}

std::string Triple_Precise(const T_Point3 &P) {
  return Text_Precise(P.X) + ", " + Text_Precise(P.Y) + ", " +
         Text_Precise(P.Z);
}

std::string Triple_Rounded(const double (&U)[3]) {
  return Text_Rounded(U[0]) + ", " + Text_Rounded(U[1]) + ", " +
         Text_Rounded(U[2]);
}

// "centre: ..." and "normal: ...", or "axis point: ..." and "axis
// direction: ...", each line begun with Before; Write gives a point's text.
template <class Writer>
std::string Shape_Lines(const T_Space_Shape &S, Space_Kind Kind,
                        const std::string &Before, Writer &&Write) {
  switch (Kind) {
    case Space_Kind::Sphere: return Before + "centre: " + Write(S.Centre) + "\n";
    case Space_Kind::Circle:
      return Before + "centre: " + Write(S.Centre) + "\n" + Before +
             "normal: " + Write(S.Direction) + "\n";
    // A cylinder leaves the switch for the return below it, which also gives the function a result
    // on every path. Before is put in front of both lines, so "other " gives "other axis point:
    // ..." and "other axis direction: ...".
    case Space_Kind::Cylinder: break;
  }
  return Before + "axis point: " + Write(S.Centre) + "\n" + Before +
         "axis direction: " + Write(S.Direction) + "\n";
}

// One line for the fit whose radius was left free. The radius here is the fitted shape's own, not
// the radius the caller gave. The uncertainty can be lacking even when the fit itself is there, so
// the two are tested apart.
std::string Free_Text(const T_Space_Free &F, Space_Kind Kind) {
  if (!F.Fitted)
    return "free fit: not available (it does not converge, or the points "
           "lie flat)\n";
  const T_Space_Shape &S = F.Shape;
  std::string Out = "free fit: ";
  if (Kind == Space_Kind::Cylinder)
    Out += "axis point " + Triple_Precise(S.Centre) + ", axis direction " +
           Triple_Precise(S.Direction);
  else
    Out += "centre " + Triple_Precise(S.Centre);
  if (Kind == Space_Kind::Circle)
    Out += ", normal " + Triple_Precise(S.Direction);
  return Out + ", radius " + Text_Precise(S.Radius) +
         " (standard uncertainty " +
         (F.Has_Uncertainty ? Text_Rounded(F.U_Radius)
                            : std::string("not available: too few points")) +
         ")\n";
}

// The lines shared by plain and consensus reports; Report_Space puts the consensus lines and the
// residuals after them. Count is the number of all points, also when the fit rests on the inliers
// alone.
std::string Text_Head(const T_Space_Fit &Fit, Space_Kind Kind, double Radius,
                      std::size_t Count) {
  const T_Space_Statistics &S = Fit.Statistics;
  std::string Out = "shape: " + std::string(Shape_Name(Kind)) + "\n";
  Out += Shape_Lines(Fit.Best.Shape, Kind, "", Space_Triple);
  Out += "radius: " + Text_Shortest(Radius) + "\n";
  Out += "points: " + std::to_string(Count) + "\n";
  Out += "iterations: " + std::to_string(Fit.Best.Steps) + "\n";
  Out += "rms deviation: " + Text_Rounded(S.Rms) + "\n";
  Out += "min deviation: " + Text_Rounded(S.Min) + "\n";
  Out += "max deviation: " + Text_Rounded(S.Max) + "\n";
  Out += "peak-to-valley: " + Text_Rounded(S.Peak_To_Valley) + "\n";
  Out += S.Has_Uncertainty
             ? "standard uncertainty: " + Triple_Rounded(S.U) + "\n"
             : "standard uncertainty: not available (too few points)\n";
  Out += Free_Text(S.Free, Kind);
  // The second shape, when there is one, repeats the shape's lines with "other " before each; its
  // rms appears in the JSON form only.
  if (Fit.Has_Other)
    Out += Shape_Lines(Fit.Other.Shape, Kind, "other ", Space_Triple);
  return Out;
}

Json Point_Json(const T_Point3 &P) {
  return {{"x", P.X}, {"y", P.Y}, {"z", P.Z}};
}

// Three arrays of three numbers, row by row. The inner braces become an array, not an object,
// since their first element is a number and not a string.
Json Matrix_Json(const double (&M)[3][3]) {
  Json Rows = Json::array();
  for (const auto &Row : M) Rows.push_back({Row[0], Row[1], Row[2]});
  return Rows;
}

// The shape's members: "centre", with "normal" for a circle; "axis" for a
// cylinder.
void Shape_Json(const T_Space_Shape &S, Space_Kind Kind, Json *J) {
  if (Kind == Space_Kind::Cylinder) {
    (*J)["axis"] = {{"point", Point_Json(S.Centre)},
                    {"direction", Point_Json(S.Direction)}};
    // A cylinder has no "centre" member: its point and direction sit together under "axis", so the
    // lines below are for the other shapes.
    return;
  }
  (*J)["centre"] = Point_Json(S.Centre);
  if (Kind == Space_Kind::Circle) (*J)["normal"] = Point_Json(S.Direction);
}

// Null when there is no free fit, so that the member "free_fit" is there either way. J starts as
// null and becomes an object at the first member set through it.
Json Free_Json(const T_Space_Free &F, Space_Kind Kind) {
  if (!F.Fitted) return nullptr;
  Json J;
  Shape_Json(F.Shape, Kind, &J);
  J["radius"] = F.Shape.Radius;
  J["rms"] = F.Rms;
  J["standard_uncertainty"] =
      F.Has_Uncertainty ? Json{{"radius", F.U_Radius}} : Json(nullptr);
  return J;
}

// The members of one fit, without "schema" and "input". Callers merge them with update into an
// object that already holds its first members; as ordered_json keeps the order of insertion, those
// stay in front.
Json Json_Object(const T_Space_Fit &Fit, Space_Kind Kind, double Radius,
                 std::size_t Count) {
  const T_Space_Statistics &S = Fit.Statistics;
  Json J;
  J["shape"] = Shape_Name(Kind);
  Shape_Json(Fit.Best.Shape, Kind, &J);
  J["radius"] = Radius;
  J["points"] = Count;
  J["iterations"] = Fit.Best.Steps;
  J["deviation"] = {{"rms", S.Rms},
                    {"min", S.Min},
                    {"max", S.Max},
                    {"peak_to_valley", S.Peak_To_Valley}};
  // Both arms are made Json so that the conditional has one type. Without an uncertainty the
  // member is written as null and not left out.
  J["standard_uncertainty"] =
      S.Has_Uncertainty ? Json{{"x", S.U[0]}, {"y", S.U[1]}, {"z", S.U[2]}}
                        : Json(nullptr);
  // The centre's (the axis point's), as a circle's; and the direction's.
  J["covariance"] = S.Has_Uncertainty ? Matrix_Json(S.Covariance) : nullptr;
  // For a sphere this member is absent, while for the other shapes it is null when no uncertainty
  // could be had.
  if (Kind != Space_Kind::Sphere)
    J["direction_covariance"] =
        S.Has_Uncertainty ? Matrix_Json(S.Direction_Covariance) : nullptr;
  J["free_fit"] = Free_Json(S.Free, Kind);
  Json Other = nullptr;
  if (Fit.Has_Other) {
    Other = Json::object();
    Shape_Json(Fit.Other.Shape, Kind, &Other);
    Other["rms"] = Fit.Other.Rms;
  }
  J["other"] = std::move(Other);
  J["ambiguous"] = Fit.Ambiguous;
  J["warnings"] = Fit.Warnings;
  return J;
}


const char *Drawn(Space_Kind Kind) {
  return Kind == Space_Kind::Cylinder ? "pairs" : "triples";
}

// The lines of the points a consensus fit left out, in input order: of
// all the points, or of Count of them, point At(k) the k-th (ascending).
template <class Index_At>
std::vector<uint32_t> Rejected_Among(const T_Space_Points &P,
                                     const T_Space_Consensus &K,
                                     std::size_t Count, Index_At At);

// Looks through all the points, so position k is the point's index itself and the order is
// ascending of its own accord.
std::vector<uint32_t> Rejected_Lines(const T_Space_Points &P,
                                     const T_Space_Consensus &K) {
  return Rejected_Among(P, K, P.N, [](std::size_t k) { return k; });
}

std::string Consensus_Text(const T_Space_Points &P, const T_Space_Consensus &K,
                           Space_Kind Kind) {
  return "inliers: " + std::to_string(K.Count) + "\nrejected: " +
         Report_Counted_Lines(Rejected_Lines(P, K)) + "\n" +
         Report_Consensus_Lines(K.Band, K.Scale, K.Samples, Drawn(Kind),
                                K.Rounds, K.Settled);
}

// Rejected comes from the caller, since a single fit looks for it among all points and a group
// only among its own. A scale that is not above zero is written as null.
void Consensus_Json(const std::vector<uint32_t> &Rejected,
                    const T_Space_Consensus &K, Json *J) {
  (*J)["inliers"] = K.Count;
  (*J)["rejected_lines"] = Rejected;
  (*J)["consensus"] = {{"band", K.Band},
                       {"scale", K.Scale > 0 ? Json(K.Scale) : Json(nullptr)},
                       {"samples", K.Samples},
                       {"rounds", K.Rounds},
                       {"settled", K.Settled}};
}

// Coordinates lie packed three to a point: point 2 is at places 6, 7 and 8 of Xyz.
T_Point3 Point_At(const T_Space_Points &P, std::size_t i) {
  return {P.Xyz[3 * i], P.Xyz[3 * i + 1], P.Xyz[3 * i + 2]};
}

uint32_t Line_At(const T_Space_Points &P, std::size_t i) {
  return P.Lines != nullptr ? P.Lines[i] : static_cast<uint32_t>(i + 1);
}

template <class Index_At>
std::vector<uint32_t> Rejected_Among(const T_Space_Points &P,
                                     const T_Space_Consensus &K,
                                     std::size_t Count, Index_At At) {
  std::vector<uint32_t> Lines;
  // The next inlier not yet passed. It only moves forward, so both lists are walked once; this
  // needs Inliers and the indices from At to ascend, or points would be listed wrongly.
  std::size_t j = 0;
  for (std::size_t k = 0; k < Count; k++) {
    // Inliers hold indices into all the points, not places within a group. With points 2, 5, 9, 12
    // and inliers 5, 12: 2 is below 5 and is listed, 5 matches, 9 moves j on to 12 and is listed,
    // 12 matches. Without a table of lines the result is 3 and 10.
    const std::size_t i = At(k);
    while (j < K.Count && K.Inliers[j] < i) j++;
    if (j < K.Count && K.Inliers[j] == i) continue;
    Lines.push_back(Line_At(P, i));
  }
  return Lines;
}

// The library's own dump, so that numbers in the residuals written by hand have the same form as
// those in the rest of the document; a value that is not finite becomes null.
std::string Json_Number(double Value) { return Json(Value).dump(); }

// Point I's residual about Shape: "line x y z deviation" as text, or as an
// element of the JSON array of residuals.
void Residual(const T_Space_Points &Points, std::size_t I, Space_Kind Kind,
              const T_Space_Shape &Shape, bool Json, std::string *Out) {
  const T_Point3 P = Point_At(Points, I);
  const double Deviation = Space_Deviation(Kind, Shape, P);
  // Emptied first, so a caller can pass the same string for each point and reuse its memory.
  Out->clear();
  if (!Json) {
    *Out += std::to_string(Line_At(Points, I));
    for (const double Value : {P.X, P.Y, P.Z}) *Out += " " + Text_Shortest(Value);
    *Out += " " + Text_Rounded(Deviation) + "\n";
    return;
  }
  // The spaces are those dump(2) gives an array that is a member of the outermost object: four
  // before an element, six before its members. Point 0 opens the list without a comma, so the JSON
  // form must be asked for from point 0 upwards.
  const char *const Member = ",\n      \"";
  *Out += I == 0 ? "    {\n      \"line\": " : ",\n    {\n      \"line\": ";
  *Out += std::to_string(Line_At(Points, I));
  const char *const Names[] = {"x", "y", "z", "deviation"};
  const double Values[] = {P.X, P.Y, P.Z, Deviation};
  for (std::size_t k = 0; k < 4; k++) {
    *Out += Member;
    *Out += Names[k];
    *Out += "\": ";
    *Out += Json_Number(Values[k]);
  }
  *Out += "\n    }";
}

// Every point's residual, each written as it is computed; in JSON the last
// member of the object Head (a dump(2)).
void Residuals(Report_Writer *To, const T_Space_Fit &Fit, Space_Kind Kind,
               double Radius, const T_Space_Points &Points, bool Json,
               std::string Head) {
  // Only JSON uses Head; the text's opening lines have been put before the call. Cutting two
  // characters relies on Head being an object with members, dumped with indentation and with no
  // newline after its brace.
  if (Json) {
    // The residuals follow the last member, inside the closing "\n}".
    Head.resize(Head.size() - 2);
    To->Put(Head + ",\n  \"residuals\": [\n");
  } else {
    To->Put("residuals (line, x, y, z, deviation):\n");
  }
  // Deviations are taken about the best shape with the radius the caller gave, so the copy's own
  // radius is overwritten.
  T_Space_Shape Shape = Fit.Best.Shape;
  Shape.Radius = Radius;
  std::string Item;
  for (std::size_t i = 0; i < Points.N; i++) {
    Residual(Points, i, Kind, Shape, Json, &Item);
    To->Put(Item);
  }
  // Closes the array, then the object whose ending was cut from Head.
  if (Json) To->Put("\n  ]\n}\n");
}

/* groups */

std::string Group_Name(const std::string &Name) {
  // The quotes count towards the length that the table's alignment measures. The limit npos keeps
  // the name from being shortened.
  return "'" + Reader_Quote(Name, std::string::npos) + "'";
}

// Start holds one entry more than there are groups: with Start 0, 3, 7, group 1 has 4 points, at
// places 3 to 6 of Order.
std::size_t Group_Size(const T_Group_Index &Index, std::size_t G) {
  return Index.Start[G + 1] - Index.Start[G];
}

// The group's points are reached through Order, and must ascend there within the group for
// Rejected_Among to match them with the inliers.
std::vector<uint32_t> Group_Rejected(const T_Space_Points &P,
                                     const T_Group_Index &Index, std::size_t G,
                                     const T_Space_Consensus &K) {
  return Rejected_Among(P, K, Group_Size(Index, G), [&](std::size_t k) {
    return static_cast<std::size_t>(Index.Order[Index.Start[G] + k]);
  });
}

// Longer names are not padded to: they would widen every line.
constexpr std::size_t Widest_Aligned_Name = 40;

using T_Row = std::vector<std::string>;

// The columns must agree in number and order with Table_Row: six for a sphere, seven for the
// others, which add a direction. Groups_Text sizes its widths by this row.
T_Row Table_Head(Space_Kind Kind) {
  switch (Kind) {
    case Space_Kind::Sphere: break;
    case Space_Kind::Circle:
      return {"group", "centre", "normal", "rms deviation", "points",
              "warnings", "error"};
    case Space_Kind::Cylinder:
      return {"group", "axis point", "axis direction", "rms deviation",
              "points", "warnings", "error"};
  }
  return {"group", "centre", "rms deviation", "points", "warnings", "error"};
}

T_Row Table_Row(const T_Space_Group &G, const std::string &Name,
                std::size_t Size, Space_Kind Kind) {
  // Null when the group could not be fitted: its fields then show "-", its size and warning count
  // stay, and the last column gives the error.
  const T_Space_Fit *F = G.Fit;
  T_Row Row{Group_Name(Name), F != nullptr ? Space_Triple(F->Best.Shape.Centre)
                                           : "-"};
  if (Kind != Space_Kind::Sphere)
    Row.push_back(F != nullptr ? Space_Triple(F->Best.Shape.Direction) : "-");
  Row.push_back(F != nullptr ? Text_Rounded(F->Statistics.Rms) : "-");
  // With a consensus fit the inliers are shown against the group's size, as in "12 of 15".
  Row.push_back(F != nullptr && G.Consensus.Inliers != nullptr
                    ? std::to_string(G.Consensus.Count) + " of " +
                          std::to_string(Size)
                    : std::to_string(Size));
  Row.push_back(std::to_string(F != nullptr ? F->Warnings.size() : 0));
  Row.push_back(F != nullptr ? "" : G.Error);
  return Row;
}

std::string Table_Line(const T_Row &Row, const std::vector<std::size_t> &Width) {
  std::string Line;
  for (std::size_t c = 0; c < Row.size(); c++) {
    if (c > 0) Line += "  ";
    Line += Row[c];
    // The test also guards the subtraction: a name longer than its column would make the unsigned
    // difference wrap round to a huge count.
    if (Row[c].size() < Width[c]) Line.append(Width[c] - Row[c].size(), ' ');
  }
  while (!Line.empty() && Line.back() == ' ') Line.pop_back();
  return Line + "\n";
}

bool Groups_Text(Report_Writer *To, const T_Space_Groups &Groups,
                 const T_Space_Points &Points, bool Residuals_Too, int *Code) {
  std::vector<T_Row> Rows{Table_Head(Groups.Kind)};
  for (std::size_t g = 0; g < Groups.Fits.size(); g++)
    Rows.push_back(Table_Row(Groups.Fits[g], (*Groups.Names)[g],
                             Group_Size(*Groups.Index, g), Groups.Kind));
  // Widths need every row, the head included, so all rows are built before the first is put.
  // Quoted names of 6, 12 and 55 characters give a first column of 12; the line with the longest
  // name just runs on and shifts its own later fields.
  std::vector<std::size_t> Width(Rows.front().size(), 0);
  for (const T_Row &Row : Rows)
    for (std::size_t c = 0; c < Row.size(); c++)
      if (c != 0 || Row[c].size() <= Widest_Aligned_Name)
        Width[c] = std::max(Width[c], Row[c].size());
  for (const T_Row &Row : Rows) To->Put(Table_Line(Row, Width));
  if (!Residuals_Too) return To->Finish(Code);
  To->Put("residuals (group, line, x, y, z, deviation):\n");
  std::string Item;
  for (std::size_t g = 0; g < Groups.Fits.size(); g++) {
    const T_Space_Fit *F = Groups.Fits[g].Fit;
    // A group without a fit has no shape to measure from, so its points are not listed.
    if (F == nullptr) continue;
    const std::string Name = Group_Name((*Groups.Names)[g]) + " ";
    T_Space_Shape Shape = F->Best.Shape;
    Shape.Radius = Groups.Radius;
    const T_Group_Index &Index = *Groups.Index;
    for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
      Residual(Points, Index.Order[k], Groups.Kind, Shape, false, &Item);
      To->Put(Name + Item);
    }
  }
  return To->Finish(Code);
}

// One element of "groups". K is the group here, and its consensus is K.Consensus. A group without
// a fit ends after its size and error.
Json Group_Json(const T_Space_Groups &Groups, std::size_t G,
                const T_Space_Points &Points, bool Residuals_Too) {
  const T_Space_Group &K = Groups.Fits[G];
  const std::size_t Size = Group_Size(*Groups.Index, G);
  Json J;
  J["group"] = (*Groups.Names)[G];
  if (K.Fit == nullptr) {
    J["points"] = Size;
    J["error"] = K.Error;
    return J;
  }
  // Adds the fit's members after "group", which keeps its place at the front.
  J.update(Json_Object(*K.Fit, Groups.Kind, Groups.Radius, Size));
  if (K.Consensus.Inliers != nullptr)
    Consensus_Json(Group_Rejected(Points, *Groups.Index, G, K.Consensus),
                   K.Consensus, &J);
  if (!Residuals_Too) return J;
  T_Space_Shape Shape = K.Fit->Best.Shape;
  Shape.Radius = Groups.Radius;
  // Built as Json values, not by Residual, whose fixed indentation suits only an array directly in
  // the outermost object.
  Json Items = Json::array();
  const T_Group_Index &Index = *Groups.Index;
  for (uint32_t k = Index.Start[G]; k < Index.Start[G + 1]; k++) {
    const uint32_t i = Index.Order[k];
    const T_Point3 P = Point_At(Points, i);
    Items.push_back({{"line", Line_At(Points, i)},
                     {"x", P.X},
                     {"y", P.Y},
                     {"z", P.Z},
                     {"deviation", Space_Deviation(Groups.Kind, Shape, P)}});
  }
  J["residuals"] = std::move(Items);
  return J;
}

}  // namespace

bool Report_Space_Groups(Report_Writer *To, const T_Space_Groups &Groups,
                         const T_Space_Points &Points, bool Json_Too,
                         bool Residuals_Too, const char *Input, int *Code) {
  if (!Json_Too) return Groups_Text(To, Groups, Points, Residuals_Too, Code);
  Json J = Report_Document(Input);
  J["shape"] = Shape_Name(Groups.Kind);
  J["radius"] = Groups.Radius;
  J["groups"] = Json::array();
  for (std::size_t g = 0; g < Groups.Fits.size(); g++)
    J["groups"].push_back(Group_Json(Groups, g, Points, Residuals_Too));
  // Group names go into the object as raw bytes, and dump's default handler throws on bytes that
  // are not UTF-8; replace writes U+FFFD for them instead.
  To->Put(J.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  return To->Finish(Code);
}

bool Report_Space(Report_Writer *To, const T_Space_Fit &Fit, Space_Kind Kind,
                  double Radius, const T_Space_Points &Points,
                  const T_Space_Consensus &Consensus, bool Json,
                  bool Residuals_Too, const char *Input, int *Code) {
  // With no points the JSON has no "residuals" member and the text no heading for them.
  const bool Listed = Residuals_Too && Points.N > 0;
  const bool Rejecting = Consensus.Inliers != nullptr;
  if (!Json) {
    To->Put(Text_Head(Fit, Kind, Radius, Points.N));
    if (Rejecting) To->Put(Consensus_Text(Points, Consensus, Kind));
    if (Listed) Residuals(To, Fit, Kind, Radius, Points, false, "");
    return To->Finish(Code);
  }
  // The type is spelled out because the parameter Json hides the alias of that name in this
  // function.
  nlohmann::ordered_json Object = Report_Document(Input);
  Object.update(Json_Object(Fit, Kind, Radius, Points.N));
  if (Rejecting) Consensus_Json(Rejected_Lines(Points, Consensus), Consensus, &Object);
  std::string Head = Object.dump(2);
  if (Listed)
    Residuals(To, Fit, Kind, Radius, Points, true, std::move(Head));
  else
    To->Put(Head + "\n");
  // Put reports nothing back, so a failed write shows only here, where Finish also hands on what
  // is still in the buffer.
  return To->Finish(Code);
}
