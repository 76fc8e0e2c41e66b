// The picture of a fit: a golden document byte for byte, read back as XML,
// and its geometry; and the tool drawing a file whose name needs escaping.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fit/report/Svg.h"
#include "fit/report/Text.h"
#include "programs.h"
#include "support.h"

namespace {

// The document is well-formed XML (libxml2's own parser says so), and its
// title reads back as Expected once the entities are resolved.
::testing::AssertionResult Well_Formed_With_Title(const std::string &Path,
                                                  const std::string &Expected) {
  const Ran Parsed = Shell("xmllint --noout " + Quoted(Path) + " 2>&1");
  if (Parsed.Status != 0)
    return ::testing::AssertionFailure()
           << "xmllint: status " << Parsed.Status << ": " << Parsed.Out;
  // The document's title, and the last text drawn, which shows it.
  for (const char *Where :
       {"/*[local-name()='svg']/*[local-name()='title']",
        "(/*[local-name()='svg']/*[local-name()='text'])[last()]"}) {
    const Ran Read = Shell("xmllint --xpath " +
                           Quoted("string(" + std::string(Where) + ")") + " " +
                           Quoted(Path));
    std::string Text = Read.Out;
    if (!Text.empty() && Text.back() == '\n') Text.pop_back();  // xmllint's
    if (Read.Status != 0 || Text != Expected)
      return ::testing::AssertionFailure()
             << Where << " reads back as '" << Text << "', expected '"
             << Expected << "'";
  }
  return ::testing::AssertionSuccess();
}

// Five points of the circle of radius 2 about (3, 1), all but one above its
// centre and more of them right of it, so that a mirrored axis shows; both
// candidates with the paths of their estimates.
const std::vector<T_Point> Points = {
    {5, 1}, {4.6, 2.2}, {3, 3}, {1.4, 2.2}, {4.2, -0.6}};

const arcfit_point Best_Path[] = {{1.5, -1.25}, {2.75, 0.5}, {2.98, 0.97}, {3, 1}};
const arcfit_point Other_Path[] = {{5.5, 3.25}, {5.2, 3.0}, {5.1, 2.9}};

arcfit_fit_result Drawn_Fit() {
  arcfit_fit_result Fit{};
  Fit.error = "";
  Fit.radius = 2.0;
  Fit.points = Points.size();
  Fit.best.seed = {1.5, -1.25};
  Fit.best.path = Best_Path;
  Fit.best.path_count = 4;
  Fit.best.centre = {3, 1};
  Fit.best.algebraic_steps = 2;
  Fit.best.orthogonal_steps = 1;
  Fit.best.converged = 1;
  Fit.has_other = 1;
  Fit.other.seed = {5.5, 3.25};
  Fit.other.path = Other_Path;
  Fit.other.path_count = 3;
  Fit.other.centre = {5.1, 2.9};
  Fit.other.algebraic_steps = 1;
  Fit.other.orthogonal_steps = 1;
  Fit.other.converged = 1;
  return Fit;
}

// Every markup character, and a control byte that XML 1.0 cannot hold,
// shown as the tool's messages show it.
const std::string Title = "R&D <bore 3> \"left\" 'a'\x01 & more";
const std::string Title_Read = "R&D <bore 3> \"left\" 'a'\\x01 & more";

TEST(SvgPicture, MatchesTheGoldenDocumentByteForByte) {
  const std::string Svg = Svg_Picture(Points, Drawn_Fit(), Title);
  const std::string Golden = Slurp(ARCFIT_TEST_DATA "/svg-five-points.svg");
  if (Svg != Golden) {
    const std::string Drawn = ARCFIT_TEST_OUTPUT "/svg-five-points.svg";
    Spill(Drawn, Svg);
    FAIL() << "the picture differs from tests/data/svg-five-points.svg; what "
              "was drawn is in "
           << Drawn << ": look at it, and copy it over the golden file only "
           << "if the change is meant";
  }
}

TEST(SvgPicture, IsWellFormedXmlAndTheTitleReadsBack) {
  Scratch Dir;
  Spill(Dir.File("fit.svg"), Svg_Picture(Points, Drawn_Fit(), Title));
  EXPECT_TRUE(Well_Formed_With_Title(Dir.File("fit.svg"), Title_Read));
}

struct Dot {
  double X, Y;
};

// The centres of the drawn elements <circle ... r="Radius"/>, in order.
std::vector<Dot> Dots(const std::string &Svg, const std::string &Radius) {
  const std::regex Circle("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"" +
                          Radius + "\"");
  std::vector<Dot> Found;
  for (std::sregex_iterator It(Svg.begin(), Svg.end(), Circle), End; It != End;
       ++It)
    Found.push_back({std::stod((*It)[1]), std::stod((*It)[2])});
  return Found;
}

TEST(SvgPicture, PointsLieOnTheDrawnCircleWithUpDrawnUp) {
  const std::string Svg = Svg_Picture(Points, Drawn_Fit(), Title);
  const std::regex Fitted(
      "<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([0-9.]+)\" "
      "fill=\"none\"");
  std::smatch Match;
  ASSERT_TRUE(std::regex_search(Svg, Match, Fitted));
  const Dot Centre{std::stod(Match[1]), std::stod(Match[2])};
  const double R = std::stod(Match[3]);
  const std::vector<Dot> Drawn = Dots(Svg, "2.5");
  ASSERT_EQ(Drawn.size(), Points.size());
  for (std::size_t i = 0; i < Points.size(); i++) {
    SCOPED_TRACE(i);
    // The same scale across and up: each point is on the circle, to the
    // two decimals written.
    EXPECT_NEAR(std::hypot(Drawn[i].X - Centre.X, Drawn[i].Y - Centre.Y), R,
                0.02);
    // Right is right and up is up: the screen's y grows downwards.
    const double Dx = Points[i].X - 3;
    const double Dy = Points[i].Y - 1;
    EXPECT_NEAR((Drawn[i].X - Centre.X) / R, Dx / 2, 1e-3);
    EXPECT_NEAR((Drawn[i].Y - Centre.Y) / R, -Dy / 2, 1e-3);
  }
}

// The file's name in the picture's title: XML's characters escaped, and
// bytes that are not UTF-8 shown as \xNN.
TEST(SvgPicture, TheToolDrawsTheFileNameAsXml) {
  const struct {
    std::string Name;
    std::string Title;
  } Cases[] = {
      {"R&D <bore 3>.csv", "arcfit: R&D <bore 3>.csv, radius 1"},
      {"bore\xff\xc3(\x1b.csv", "arcfit: bore\\xff\\xc3(\\x1b.csv, radius 1"},
  };
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.Title);
    Scratch Dir;
    Spill(Dir.File(K.Name), "0,1\n1,0\n2,1\n1,2\n");
    const Ran Tool = Shell("cd " + Quoted(Dir.File("")) + " && " +
                           Quoted(ARCFIT_TOOL_PATH) + " --radius 1 --svg fit.svg " +
                           Quoted(K.Name));
    ASSERT_EQ(Tool.Status, 0);
    EXPECT_EQ(Tool.Out.rfind("centre: 1, 1\n", 0), 0u) << Tool.Out;
    EXPECT_TRUE(Well_Formed_With_Title(Dir.File("fit.svg"), K.Title));
  }
}

// The title element's content, as written.
std::string Title_Of(const std::string &Svg) {
  const std::size_t Start = Svg.find("<title>") + 7;
  return Svg.substr(Start, Svg.find("</title>") - Start);
}

TEST(SvgPicture, ANameIsValidUtf8WhateverItsBytes) {
  struct Case {
    const char *Name;
    std::string Title;
    std::string Written;
  } const Cases[] = {
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"Latin-1", "caf\xe9.csv", "caf\\xe9.csv"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a\\x80b"},
      {"a lead byte cut short", "\xe2\x82", "\\xe2\\x82"},
      {"a lead byte at the end", "x\xc3", "x\\xc3"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"U+FFFE, not a character", "\xef\xbf\xbe", "\\xef\\xbf\\xbe"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"escape and bell", "\x1b]0;x\x07", "\\x1b]0;x\\x07"},
      {"tab kept, newline shown", "a\tb\nc", "a\tb\\x0ac"},
      {"a markup character after a bad byte", "\xff&", "\\xff&amp;"},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    EXPECT_EQ(Title_Of(Svg_Picture(Points, Drawn_Fit(), K.Title)),
              K.Written);
  }
}

/* what a metrologist reads from the picture */

// Each <text> drawn: where, and what (entities left as written).
struct Drawn_Text {
  double X, Y;
  std::string Rest, Content;
};

std::vector<Drawn_Text> Texts(const std::string &Svg) {
  const std::regex Element("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"([^>]*)>([^<]*)</text>");
  std::vector<Drawn_Text> Found;
  for (std::sregex_iterator It(Svg.begin(), Svg.end(), Element), End; It != End;
       ++It)
    Found.push_back({std::stod((*It)[1]), std::stod((*It)[2]), (*It)[3],
                     (*It)[4]});
  return Found;
}

double Attribute(const std::string &Svg, const std::string &Name) {
  std::smatch Match;
  EXPECT_TRUE(std::regex_search(Svg, Match, std::regex(" " + Name + "=\"([0-9.]+)\"")));
  return Match.empty() ? 0 : std::stod(Match[1]);
}

// The picture the tool draws of a file, with the tool's other arguments.
std::string Drawn(const Scratch &Dir, const std::string &Arguments,
                  const std::string &File) {
  const Ran Tool = Shell(Quoted(ARCFIT_TOOL_PATH) + " " + Arguments + " --svg " +
                         Quoted(Dir.File("fit.svg")) + " " + Quoted(File) +
                         " >/dev/null");
  EXPECT_EQ(Tool.Status, 0) << Arguments;
  return Slurp(Dir.File("fit.svg"));
}

// Tick labels of survey coordinates: short offsets in fixed notation from
// one round origin, written once; every text inside the page, the legend
// and the results beside the plot, never on it.
TEST(SvgMetrology, SurveyLabelsAreOffsetsFromOneRoundOrigin) {
  Scratch Dir;
  const std::string Svg = Drawn(Dir, "--radius 250 --columns Easting,Northing",
                                ARCFIT_EXAMPLES "/survey-curve.csv");
  const double Width = Attribute(Svg, "width");
  std::smatch Axis;
  ASSERT_TRUE(std::regex_search(
      Svg, Axis, std::regex("<line x1=\"([0-9.]+)\" y1=\"([0-9.]+)\" x2=\"([0-9.]+)\"")));
  const double Plot_Left = std::stod(Axis[1]);
  const double Plot_Right = std::stod(Axis[3]);
  int Origins = 0, Labels = 0;
  for (const Drawn_Text &T : Texts(Svg)) {
    SCOPED_TRACE(T.Content);
    const double Wide = 7.0 * static_cast<double>(T.Content.size());
    const bool End = T.Rest.find("text-anchor=\"end\"") != std::string::npos;
    const bool Middle = T.Rest.find("middle") != std::string::npos;
    const double From = End ? T.X - Wide : Middle ? T.X - Wide / 2 : T.X;
    EXPECT_GE(From, 0.0);
    EXPECT_LE(From + Wide, Width + 1);
    if (T.Content.find("x \u2212 ") == 0) {
      Origins++;
      EXPECT_TRUE(std::regex_match(T.Content, std::regex("x \u2212 [0-9]+, y \u2212 [0-9]+")));
      continue;
    }
    if (std::regex_match(T.Content, std::regex("-?[0-9.]+")) &&
        (End || Middle)) {
      Labels++;
      EXPECT_LE(T.Content.size(), 5u);  // offsets, not 589634.2898
      if (End) {
        EXPECT_LE(T.X, Plot_Left);  // y labels left of the axis
      }
    }
    EXPECT_EQ(T.Content.find("e+"), std::string::npos);
    EXPECT_EQ(T.Content.find("e-0"), std::string::npos);
    if (T.Content.find("points") != std::string::npos ||
        T.Content.find("centre, and") != std::string::npos) {
      EXPECT_GT(T.X, Plot_Right);  // the legend beside the plot
    }
  }
  EXPECT_EQ(Origins, 1);
  EXPECT_GE(Labels, 6);
}

// A 3-lobed form of 4 um on R = 25: each point of the deviation plot lies
// at its angle about the plot's centre at radius 90 + factor * (90 / R) *
// deviation, the deviation computed here in long double about the centre
// the tool prints, and the largest fills half the band to the band.
TEST(SvgMetrology, TheDeviationPlotMagnifiesByTheFactorWritten) {
  Scratch Dir;
  const double R = 25;
  std::vector<T_Point> P;
  std::string Csv;
  for (int i = 0; i < 36; i++) {
    const double T = 2 * 3.14159265358979323846 * i / 36;
    const double Rho = R + 0.004 * std::cos(3 * T + 0.3);
    P.push_back({3.5 + Rho * std::cos(T), -1.25 + Rho * std::sin(T)});
    Csv += Text_Shortest(P.back().X) + "," + Text_Shortest(P.back().Y) + "\n";
  }
  Spill(Dir.File("lobed.csv"), Csv);
  const Ran Json = Shell(Quoted(ARCFIT_TOOL_PATH) + " --radius 25 --json " +
                         Quoted(Dir.File("lobed.csv")));
  const auto J = nlohmann::json::parse(Json.Out);
  const long double Cx = J["centre"]["x"].get<double>();
  const long double Cy = J["centre"]["y"].get<double>();
  const std::string Svg =
      Drawn(Dir, "--radius 25 --units '\xc2\xb5m<&>'", Dir.File("lobed.csv"));
  std::smatch M;
  ASSERT_TRUE(std::regex_search(Svg, M, std::regex("deviations \u00d7 ([0-9]+)<")));
  const double Factor = std::stod(M[1]);
  ASSERT_TRUE(std::regex_search(
      Svg, M, std::regex("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"90.00\"")));
  const double X0 = std::stod(M[1]), Y0 = std::stod(M[2]);
  ASSERT_TRUE(std::regex_search(
      Svg, M, std::regex("<polygon class=\"deviations\"[^>]* points=\"([^\"]*)\"")));
  std::istringstream Vertices(M[1].str());
  double Vx = 0, Vy = 0, Largest = 0;
  char Comma = 0;
  int Count = 0;
  while (Vertices >> Vx >> Comma >> Vy) {
    const double Angle = std::atan2(Y0 - Vy, Vx - X0);
    // The point at that angle about the centre.
    std::size_t Best = 0;
    long double Off = 10;
    for (std::size_t i = 0; i < P.size(); i++) {
      const long double A = std::atan2(P[i].Y - Cy, P[i].X - Cx);
      const long double D = std::fabs(std::remainder(A - Angle, 2 * 3.14159265358979323846L));
      if (D < Off) Off = D, Best = i;
    }
    const long double E =
        std::hypot(P[Best].X - Cx, P[Best].Y - Cy) - static_cast<long double>(R);
    const double Expected = 90 + Factor * (90 / R) * static_cast<double>(E);
    EXPECT_NEAR(std::hypot(Vx - X0, Vy - Y0), Expected, 0.01) << Best;
    Largest = std::max(Largest, std::fabs(std::hypot(Vx - X0, Vy - Y0) - 90));
    Count++;
  }
  EXPECT_EQ(Count, 36);
  EXPECT_GE(Largest, 20.0);
  EXPECT_LE(Largest, 40.01);
  // The units are a label, escaped; the document stays well-formed.
  EXPECT_NE(Svg.find("radius</text>"), std::string::npos);
  EXPECT_NE(Svg.find(">25 \xc2\xb5m&lt;&amp;&gt;</text>"), std::string::npos);
  Spill(Dir.File("units.svg"), Svg);
  EXPECT_EQ(Shell("xmllint --noout " + Quoted(Dir.File("units.svg"))).Status, 0);
}

// Ten circles: the colours repeat, so each carries its number; the seed's
// path is drawn over the centre it ends at.
TEST(SvgMetrology, ManyCirclesAreNumberedAndThePathShowsOverTheCentre) {
  Scratch Dir;
  std::string Csv;
  for (int k = 0; k < 10; k++)
    for (int i = 0; i < 12; i++) {
      const double T = 2 * 3.14159265358979323846 * i / 12 + 0.1 * k;
      Csv += Text_Shortest((k % 5) * 30 + 10 * std::cos(T)) + "," +
             Text_Shortest((k / 5) * 30 + 10 * std::sin(T)) + "\n";
    }
  Spill(Dir.File("ten.csv"), Csv);
  const std::string Svg = Drawn(Dir, "--radius 10 --circles all", Dir.File("ten.csv"));
  std::vector<std::string> Numbers;
  for (const Drawn_Text &T : Texts(Svg))
    if (T.Rest.find("font-weight=\"bold\"") != std::string::npos)
      Numbers.push_back(T.Content);
  std::sort(Numbers.begin(), Numbers.end());
  EXPECT_EQ(Numbers, (std::vector<std::string>{"1", "10", "2", "3", "4", "5",
                                                "6", "7", "8", "9"}));

  const std::string One = Svg_Picture(Points, Drawn_Fit(), Title);
  const std::size_t Centre = One.find("<path stroke=\"#1f77b4\"");
  const std::size_t Path = One.find("<polyline fill=\"none\" stroke=\"#2ca02c\"");
  ASSERT_NE(Centre, std::string::npos);
  ASSERT_NE(Path, std::string::npos);
  EXPECT_GT(Path, Centre);
}

/* shapes in space */

constexpr double Pi = 3.14159265358979323846;

struct Space_Fixture {
  std::vector<double> Xyz;
  arcfit_space_result Fit{};
};

arcfit_space_result Space_Fit(int Shape, arcfit_point3 Centre,
                              arcfit_point3 Direction, double R,
                              const std::vector<double> &E) {
  arcfit_space_result Fit{};
  Fit.error = "";
  Fit.shape = Shape;
  Fit.radius = R;
  Fit.points = E.size();
  Fit.best.centre = Centre;
  Fit.best.direction = Direction;
  Fit.best.converged = 1;
  Fit.has_statistics = 1;
  double Sum = 0;
  Fit.min = Fit.max = E[0];
  for (double e : E) {
    Sum += e * e;
    Fit.min = std::min(Fit.min, e);
    Fit.max = std::max(Fit.max, e);
  }
  Fit.rms = std::sqrt(Sum / static_cast<double>(E.size()));
  Fit.peak_to_valley = Fit.max - Fit.min;
  return Fit;
}

// Six points on a sphere of radius 2 about (1, -2, 3) at the azimuths
// and elevations (degrees) given, each off it by its deviation.
struct Sphere_Point {
  double Azimuth, Elevation, Deviation;
};
const Sphere_Point On_Sphere[] = {{-50, 10, 0.01}, {-20, -30, -0.02},
                                  {0, 0, 0},       {15, 45, 0.005},
                                  {40, 20, 0.03},  {55, -10, -0.01}};

Space_Fixture Sphere_Fixture() {
  Space_Fixture F;
  std::vector<double> E;
  for (const Sphere_Point &P : On_Sphere) {
    const double A = P.Azimuth * Pi / 180;
    const double B = P.Elevation * Pi / 180;
    const double Rho = 2 + P.Deviation;
    F.Xyz.insert(F.Xyz.end(),
                 {1 + Rho * std::cos(B) * std::cos(A),
                  -2 + Rho * std::cos(B) * std::sin(A), 3 + Rho * std::sin(B)});
    E.push_back(P.Deviation);
  }
  F.Fit = Space_Fit(ARCFIT_SHAPE_SPHERE, {1, -2, 3}, {0, 0, 0}, 2, E);
  return F;
}

// A circle of radius 2 about (1, 2, 3) in the plane across (0, 0.6, 0.8):
// points at angles from (1, 0, 0), off the circle by A in the plane and by
// H along the normal.
struct Circle_Point {
  double Angle, A, H;
};
const Circle_Point On_Circle[] = {{0, 0.01, 0},       {60, -0.01, 0.005},
                                  {120, 0.02, -0.01}, {200, 0.002, 0.01},
                                  {250, -0.015, 0},   {300, 0.005, 0.005}};

Space_Fixture Circle_Fixture() {
  Space_Fixture F;
  std::vector<double> E;
  for (const Circle_Point &P : On_Circle) {
    const double T = P.Angle * Pi / 180;
    const double Rho = 2 + P.A;
    // u (1, 0, 0), v = n x u = (0, 0.8, -0.6), n (0, 0.6, 0.8).
    F.Xyz.insert(F.Xyz.end(), {1 + Rho * std::cos(T),
                               2 + Rho * std::sin(T) * 0.8 + P.H * 0.6,
                               3 - Rho * std::sin(T) * 0.6 + P.H * 0.8});
    E.push_back(std::copysign(std::hypot(P.A, P.H), P.A));
  }
  F.Fit = Space_Fit(ARCFIT_SHAPE_CIRCLE3, {1, 2, 3}, {0, 0.6, 0.8}, 2, E);
  return F;
}

// A cylinder of radius 1, its axis through (1, 1, 0) along (0.6, 0, 0.8):
// points over a quarter turn from (0, 1, 0), along the axis by S, off it
// by E.
struct Cylinder_Point {
  double Angle, S, E;
};
const Cylinder_Point On_Cylinder[] = {{0, -1, 0.01},    {20, 0.5, -0.01},
                                      {45, 1.2, 0.02},  {70, -0.4, 0},
                                      {90, 0.8, -0.02}, {30, 0, 0.005}};

Space_Fixture Cylinder_Fixture() {
  Space_Fixture F;
  std::vector<double> E;
  for (const Cylinder_Point &P : On_Cylinder) {
    const double T = P.Angle * Pi / 180;
    const double Rho = 1 + P.E;
    // u (0, 1, 0), v = d x u = (-0.8, 0, 0.6).
    F.Xyz.insert(F.Xyz.end(),
                 {1 + 0.6 * P.S - 0.8 * Rho * std::sin(T),
                  1 + Rho * std::cos(T), 0.8 * P.S + 0.6 * Rho * std::sin(T)});
    E.push_back(P.E);
  }
  F.Fit = Space_Fit(ARCFIT_SHAPE_CYLINDER, {1, 1, 0}, {0.6, 0, 0.8}, 1, E);
  return F;
}

std::string Space_Svg(const Space_Fixture &F, const std::string &Title,
                      const std::string &Units = "") {
  return Svg_Space(F.Xyz.data(), F.Xyz.size() / 3, F.Fit, Title, Units);
}

struct Golden_Case {
  const char *File;
  Space_Fixture (*Make)();
};
const Golden_Case Space_Goldens[] = {{"svg-sphere.svg", Sphere_Fixture},
                                     {"svg-circle3d.svg", Circle_Fixture},
                                     {"svg-cylinder.svg", Cylinder_Fixture}};

TEST(SvgSpace, EachShapeMatchesItsGoldenDocumentByteForByte) {
  for (const Golden_Case &K : Space_Goldens) {
    SCOPED_TRACE(K.File);
    const std::string Svg = Space_Svg(K.Make(), Title, "mm");
    const std::string Golden =
        Slurp(ARCFIT_TEST_DATA "/" + std::string(K.File));
    if (Svg != Golden) {
      const std::string Drawn = ARCFIT_TEST_OUTPUT "/" + std::string(K.File);
      Spill(Drawn, Svg);
      ADD_FAILURE() << "the picture differs from tests/data/" << K.File
                    << "; what was drawn is in " << Drawn
                    << ": look at it, and copy it over the golden file only "
                       "if the change is meant";
    }
  }
}

TEST(SvgSpace, IsWellFormedXmlWithTheTitleAndUnitsEscaped) {
  for (const Golden_Case &K : Space_Goldens) {
    SCOPED_TRACE(K.File);
    Scratch Dir;
    const std::string Svg = Space_Svg(K.Make(), Title, "\xc2\xb5m<&>");
    Spill(Dir.File("shape.svg"), Svg);
    EXPECT_TRUE(Well_Formed_With_Title(Dir.File("shape.svg"), Title_Read));
    EXPECT_NE(Svg.find(" \xc2\xb5m&lt;&amp;&gt;</text>"), std::string::npos);
    EXPECT_EQ(Svg.find("\xc2\xb5m<"), std::string::npos);
    EXPECT_EQ(Title_Of(Space_Svg(K.Make(), "caf\xe9\x1b")), "caf\\xe9\\x1b");
  }
}

// No point, every point well off the shape, or every point on it (nothing
// to magnify or colour): never a number that is not one.
TEST(SvgSpace, NoPointsOrNoDeviationsDrawWithoutNaN) {
  for (const Golden_Case &K : Space_Goldens) {
    SCOPED_TRACE(K.File);
    Space_Fixture F = K.Make();
    const std::string Empty = Svg_Space(nullptr, 0, F.Fit, "no points");
    F.Fit.radius += 1;  // every point now well off: the same picture shape
    for (const std::string &Svg : {Empty, Space_Svg(F, "moved")}) {
      EXPECT_EQ(Svg.find("nan"), std::string::npos);
      EXPECT_EQ(Svg.find("inf"), std::string::npos);
      EXPECT_EQ(Svg.rfind("</svg>\n"), Svg.size() - 7);
    }
  }
  Space_Fixture Exact = Sphere_Fixture();
  Exact.Xyz = {3, -2, 3, -1, -2, 3, 1, 0, 3, 1, -4, 3, 1, -2, 5};
  const std::string Svg = Space_Svg(Exact, "exact");
  EXPECT_NE(Svg.find("deviations: within rounding"), std::string::npos);
  EXPECT_EQ(Svg.find("nan"), std::string::npos);
}

// The fitted circle's centre and radius as drawn, and the dots of radius
// Dot.
struct Drawn_Circle {
  Dot Centre;
  double R;
};
Drawn_Circle Fitted_Circle(const std::string &Svg) {
  const std::regex Fitted(
      "<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([0-9.]+)\" "
      "fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\"");
  std::smatch Match;
  EXPECT_TRUE(std::regex_search(Svg, Match, Fitted));
  if (Match.empty()) return {{0, 0}, 1};
  return {{std::stod(Match[1]), std::stod(Match[2])}, std::stod(Match[3])};
}

// Each point of a circle in space at its distance from the centre in the
// plane, on the plot's scale; and in the polar plot at 90 + factor * (90 /
// R) * its deviation in space, both computed here in long double.
TEST(SvgSpace, ACircleInSpaceShowsItsPointsInItsPlaneAndTheirDeviations) {
  const Space_Fixture F = Circle_Fixture();
  const std::string Svg = Space_Svg(F, "circle");
  const Drawn_Circle C = Fitted_Circle(Svg);
  const long double Scale = C.R / 2.0L;
  const std::vector<Dot> Drawn = Dots(Svg, "2.5");
  ASSERT_EQ(Drawn.size(), 6u);
  // The in-plane axes as the legend names them: u across the normal, v =
  // normal x u, right and up on the page.
  std::smatch M;
  const std::string Number_ = "(-?[0-9.]+)";
  const std::string Triple =
      "\\(" + Number_ + ", " + Number_ + ", " + Number_ + "\\)";
  ASSERT_TRUE(std::regex_search(
      Svg, M, std::regex(">u " + Triple + ", across the normal<")));
  const long double U[3] = {std::stold(M[1]), std::stold(M[2]),
                            std::stold(M[3])};
  ASSERT_TRUE(
      std::regex_search(Svg, M, std::regex(">v " + Triple + ", normal")));
  const long double V[3] = {std::stold(M[1]), std::stold(M[2]),
                            std::stold(M[3])};
  EXPECT_NEAR(static_cast<double>(0.6L * U[1] + 0.8L * U[2]), 0, 1e-4);
  EXPECT_NEAR(static_cast<double>(V[0] - (0.6L * U[2] - 0.8L * U[1])), 0, 1e-4);
  std::vector<long double> E;
  for (std::size_t i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    const long double Dx = F.Xyz[3 * i] - 1.0L, Dy = F.Xyz[3 * i + 1] - 2.0L,
                      Dz = F.Xyz[3 * i + 2] - 3.0L;
    const long double H = 0.6L * Dy + 0.8L * Dz;
    const long double Rho = std::sqrt(Dx * Dx + Dy * Dy + Dz * Dz - H * H);
    EXPECT_NEAR(std::hypot(Drawn[i].X - C.Centre.X, Drawn[i].Y - C.Centre.Y),
                static_cast<double>(Rho * Scale), 0.01);
    // Four decimals of u and v: within 1e-4 of the radius of 300 units.
    EXPECT_NEAR(
        Drawn[i].X - C.Centre.X,
        static_cast<double>((Dx * U[0] + Dy * U[1] + Dz * U[2]) * Scale), 0.1);
    EXPECT_NEAR(
        C.Centre.Y - Drawn[i].Y,
        static_cast<double>((Dx * V[0] + Dy * V[1] + Dz * V[2]) * Scale), 0.1);
    E.push_back(std::copysign(std::hypot(Rho - 2, H), Rho - 2));
  }
  ASSERT_TRUE(
      std::regex_search(Svg, M, std::regex("deviations \u00d7 ([0-9]+)<")));
  const double Factor = std::stod(M[1]);
  ASSERT_TRUE(std::regex_search(
      Svg, M,
      std::regex("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"90.00\"")));
  const double X0 = std::stod(M[1]), Y0 = std::stod(M[2]);
  ASSERT_TRUE(std::regex_search(
      Svg, M,
      std::regex("<poly[a-z]+ class=\"deviations\"[^>]* points=\"([^\"]*)\"")));
  std::istringstream Vertices(M[1].str());
  std::vector<double> Radii;
  double Vx = 0, Vy = 0;
  char Comma = 0;
  while (Vertices >> Vx >> Comma >> Vy)
    Radii.push_back(std::hypot(Vx - X0, Vy - Y0));
  std::vector<double> Expected;
  for (const long double e : E)
    Expected.push_back(90 + Factor * (90 / 2.0) * static_cast<double>(e));
  std::sort(Radii.begin(), Radii.end());
  std::sort(Expected.begin(), Expected.end());
  ASSERT_EQ(Radii.size(), Expected.size());
  for (std::size_t i = 0; i < Radii.size(); i++)
    EXPECT_NEAR(Radii[i], Expected[i], 0.01) << i;
  // A gap of 60 degrees: the profile is not joined across it.
  EXPECT_NE(Svg.find("<polyline class=\"deviations\""), std::string::npos);
}

// The map's linear scale of one axis, from its first and last tick: page
// position = A + B * value.
struct Axis_Scale {
  double A = 0, B = 1;
};

// The ticks of the map's x axis (labels anchored in the middle) and of its
// y axis (anchored at the end), each a page position and its label.
std::vector<std::pair<double, double>> Map_Ticks(const std::string &Svg,
                                                 bool Across) {
  std::vector<std::pair<double, double>> Found;
  for (const Drawn_Text &T : Texts(Svg)) {
    // Under the plot, or left of it: not the colour scale's labels beside.
    const bool Middle = T.Rest == " text-anchor=\"middle\"" && T.Y > 360;
    const bool End = T.Rest == " text-anchor=\"end\"" && T.X < 200;
    if (!(Across ? Middle : End)) continue;
    if (!std::regex_match(T.Content, std::regex("-?[0-9.]+"))) continue;
    Found.emplace_back(Across ? T.X : T.Y - 4, std::stod(T.Content));
  }
  return Found;
}

Axis_Scale Scale_Of(const std::vector<std::pair<double, double>> &Ticks) {
  Axis_Scale S;
  EXPECT_GE(Ticks.size(), 2u);
  if (Ticks.size() < 2) return S;
  const auto &First = Ticks.front();
  const auto &Last = Ticks.back();
  S.B = (Last.first - First.first) / (Last.second - First.second);
  S.A = First.first - S.B * First.second;
  return S;
}

// The dots of a map (r="3"), with their colours.
struct Coloured {
  double X, Y;
  std::string Fill;
};
std::vector<Coloured> Map_Dots(const std::string &Svg) {
  const std::regex Dot_(
      "<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"3\" "
      "fill=\"(#[0-9a-f]{6})\"");
  std::vector<Coloured> Found;
  for (std::sregex_iterator It(Svg.begin(), Svg.end(), Dot_), End; It != End;
       ++It)
    Found.push_back({std::stod((*It)[1]), std::stod((*It)[2]), (*It)[3]});
  return Found;
}

// Each of Expected (angle, y, deviation) is a dot where the axes' ticks
// put it, the largest deviation in the scale's end colour, one of none
// grey, outside red and inside blue.
void Expect_On_Map(const std::string &Svg,
                   const std::vector<std::array<double, 3>> &Expected) {
  const Axis_Scale X = Scale_Of(Map_Ticks(Svg, true));
  const Axis_Scale Y = Scale_Of(Map_Ticks(Svg, false));
  const std::vector<Coloured> Drawn = Map_Dots(Svg);
  ASSERT_EQ(Drawn.size(), Expected.size());
  double Largest = 0;
  for (const auto &P : Expected) Largest = std::max(Largest, std::fabs(P[2]));
  for (std::size_t i = 0; i < Expected.size(); i++) {
    SCOPED_TRACE(i);
    const double Px = X.A + X.B * Expected[i][0];
    const double Py = Y.A + Y.B * Expected[i][1];
    const auto Nearest = std::min_element(
        Drawn.begin(), Drawn.end(), [&](const Coloured &a, const Coloured &b) {
          return std::hypot(a.X - Px, a.Y - Py) <
                 std::hypot(b.X - Px, b.Y - Py);
        });
    EXPECT_LT(std::hypot(Nearest->X - Px, Nearest->Y - Py), 0.05);
    const int Red = std::stoi(Nearest->Fill.substr(1, 2), nullptr, 16);
    const int Blue = std::stoi(Nearest->Fill.substr(5, 2), nullptr, 16);
    const double E = Expected[i][2];
    if (std::fabs(E) == Largest) {
      EXPECT_EQ(Nearest->Fill, E > 0 ? "#b2182b" : "#2166ac");
    }
    if (E == 0) {
      EXPECT_EQ(Nearest->Fill, "#ebebeb");
    } else {
      EXPECT_EQ(Red > Blue, E > 0);
    }
  }
}

TEST(SvgSpace, ASphereShowsEachPointAtItsAzimuthAndElevation) {
  const std::string Svg = Space_Svg(Sphere_Fixture(), "sphere");
  std::vector<std::array<double, 3>> Expected;
  for (const Sphere_Point &P : On_Sphere)
    Expected.push_back({P.Azimuth, P.Elevation, P.Deviation});
  Expect_On_Map(Svg, Expected);
  EXPECT_NE(Svg.find(">azimuth, degrees<"), std::string::npos);
  EXPECT_NE(Svg.find(">elevation, degrees<"), std::string::npos);
}

// The angle about the axis from the u the legend names (unit, across the
// axis), computed here with v = d x u, and the position along the axis
// from the axis point.
TEST(SvgSpace, ACylinderShowsEachPointAtItsAngleAndPositionAlongTheAxis) {
  const Space_Fixture F = Cylinder_Fixture();
  const std::string Svg = Space_Svg(F, "cylinder", "m");
  std::smatch M;
  ASSERT_TRUE(std::regex_search(
      Svg, M,
      std::regex("from u \\((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\\)<")));
  const double U[3] = {std::stod(M[1]), std::stod(M[2]), std::stod(M[3])};
  const double D[3] = {0.6, 0, 0.8};
  EXPECT_NEAR(std::sqrt(U[0] * U[0] + U[1] * U[1] + U[2] * U[2]), 1, 1e-4);
  EXPECT_NEAR(U[0] * D[0] + U[1] * D[1] + U[2] * D[2], 0, 1e-4);
  const double V[3] = {D[1] * U[2] - D[2] * U[1], D[2] * U[0] - D[0] * U[2],
                       D[0] * U[1] - D[1] * U[0]};
  std::vector<std::array<double, 3>> Expected;
  for (std::size_t i = 0; i < 6; i++) {
    const double W[3] = {F.Xyz[3 * i] - 1, F.Xyz[3 * i + 1] - 1,
                         F.Xyz[3 * i + 2]};
    const double Wu = W[0] * U[0] + W[1] * U[1] + W[2] * U[2];
    const double Wv = W[0] * V[0] + W[1] * V[1] + W[2] * V[2];
    const double Along = W[0] * D[0] + W[1] * D[1] + W[2] * D[2];
    EXPECT_NEAR(Along, On_Cylinder[i].S, 1e-12);
    Expected.push_back(
        {std::atan2(Wv, Wu) * 180 / Pi, Along, On_Cylinder[i].E});
  }
  // The quarter turn does not cross the labels' wrap, for this u.
  Expect_On_Map(Svg, Expected);
  EXPECT_NE(Svg.find(">along the axis, m<"), std::string::npos);
}

// The tool draws a shape into the file it is given, titled with the
// input's name escaped.
TEST(SvgSpace, TheToolDrawsAShapeWhoseFileNameNeedsEscaping) {
  Scratch Dir;
  const std::string Name = "R&D <sphere 3>.txt";
  std::string Text;
  const Space_Fixture F = Sphere_Fixture();
  for (std::size_t i = 0; i < F.Xyz.size(); i++)
    Text += Text_Shortest(F.Xyz[i]) + (i % 3 == 2 ? "\n" : " ");
  Spill(Dir.File(Name), Text);
  const Ran Tool = Shell(
      "cd " + Quoted(Dir.File("")) + " && " + Quoted(ARCFIT_TOOL_PATH) +
      " --shape sphere --radius 2 --units mm --svg fit.svg " + Quoted(Name));
  ASSERT_EQ(Tool.Status, 0);
  EXPECT_EQ(Tool.Out.rfind("shape: sphere\n", 0), 0u) << Tool.Out;
  EXPECT_TRUE(Well_Formed_With_Title(Dir.File("fit.svg"),
                                     "arcfit: " + Name + ", radius 2"));
  EXPECT_NE(Slurp(Dir.File("fit.svg")).find(" mm</text>"), std::string::npos);
}

}  // namespace
