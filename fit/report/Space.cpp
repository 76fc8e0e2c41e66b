#include "fit/report/Space.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "fit/report/Text.h"

namespace {

using Json = nlohmann::ordered_json;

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
    case Space_Kind::Cylinder: break;
  }
  return Before + "axis point: " + Write(S.Centre) + "\n" + Before +
         "axis direction: " + Write(S.Direction) + "\n";
}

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
  if (Fit.Has_Other)
    Out += Shape_Lines(Fit.Other.Shape, Kind, "other ", Space_Triple);
  return Out;
}

Json Point_Json(const T_Point3 &P) {
  return {{"x", P.X}, {"y", P.Y}, {"z", P.Z}};
}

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
    return;
  }
  (*J)["centre"] = Point_Json(S.Centre);
  if (Kind == Space_Kind::Circle) (*J)["normal"] = Point_Json(S.Direction);
}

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
  J["standard_uncertainty"] =
      S.Has_Uncertainty ? Json{{"x", S.U[0]}, {"y", S.U[1]}, {"z", S.U[2]}}
                        : Json(nullptr);
  // The centre's (the axis point's), as a circle's; and the direction's.
  J["covariance"] = S.Has_Uncertainty ? Matrix_Json(S.Covariance) : nullptr;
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


T_Point3 Point_At(const T_Space_Points &P, std::size_t i) {
  return {P.Xyz[3 * i], P.Xyz[3 * i + 1], P.Xyz[3 * i + 2]};
}

uint32_t Line_At(const T_Space_Points &P, std::size_t i) {
  return P.Lines != nullptr ? P.Lines[i] : static_cast<uint32_t>(i + 1);
}

std::string Json_Number(double Value) { return Json(Value).dump(); }

// Point I's residual about Shape: "line x y z deviation" as text, or as an
// element of the JSON array of residuals.
void Residual(const T_Space_Points &Points, std::size_t I, Space_Kind Kind,
              const T_Space_Shape &Shape, bool Json, std::string *Out) {
  const T_Point3 P = Point_At(Points, I);
  const double Deviation = Space_Deviation(Kind, Shape, P);
  Out->clear();
  if (!Json) {
    *Out += std::to_string(Line_At(Points, I));
    for (const double Value : {P.X, P.Y, P.Z}) *Out += " " + Text_Shortest(Value);
    *Out += " " + Text_Rounded(Deviation) + "\n";
    return;
  }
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
  if (Json) {
    // The residuals follow the last member, inside the closing "\n}".
    Head.resize(Head.size() - 2);
    To->Put(Head + ",\n  \"residuals\": [\n");
  } else {
    To->Put("residuals (line, x, y, z, deviation):\n");
  }
  T_Space_Shape Shape = Fit.Best.Shape;
  Shape.Radius = Radius;
  std::string Item;
  for (std::size_t i = 0; i < Points.N; i++) {
    Residual(Points, i, Kind, Shape, Json, &Item);
    To->Put(Item);
  }
  if (Json) To->Put("\n  ]\n}\n");
}

}  // namespace

bool Report_Space(Report_Writer *To, const T_Space_Fit &Fit, Space_Kind Kind,
                  double Radius, const T_Space_Points &Points, bool Json,
                  bool Residuals_Too, const char *Input, int *Code) {
  const bool Listed = Residuals_Too && Points.N > 0;
  if (!Json) {
    To->Put(Text_Head(Fit, Kind, Radius, Points.N));
    if (Listed) Residuals(To, Fit, Kind, Radius, Points, false, "");
    return To->Finish(Code);
  }
  nlohmann::ordered_json Document = Report_Document(Input);
  Document.update(Json_Object(Fit, Kind, Radius, Points.N));
  std::string Head = Document.dump(2);
  if (Listed)
    Residuals(To, Fit, Kind, Radius, Points, true, std::move(Head));
  else
    To->Put(Head + "\n");
  return To->Finish(Code);
}
