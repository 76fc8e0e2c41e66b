// The picture of a fit: a golden document byte for byte, read back as XML,
// and its geometry; and the tool drawing a file whose name needs escaping.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <fstream>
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

T_Fit Drawn_Fit() {
  T_Fit Fit;
  Fit.Best.Seed = {1.5, -1.25};
  Fit.Best.Path = {{1.5, -1.25}, {2.75, 0.5}, {2.98, 0.97}, {3, 1}};
  Fit.Best.Centre = {3, 1};
  Fit.Best.Algebraic_Steps = 2;
  Fit.Best.Orthogonal_Steps = 1;
  Fit.Best.Converged = true;
  Fit.Has_Other = true;
  Fit.Other.Seed = {5.5, 3.25};
  Fit.Other.Path = {{5.5, 3.25}, {5.2, 3.0}, {5.1, 2.9}};
  Fit.Other.Centre = {5.1, 2.9};
  Fit.Other.Algebraic_Steps = 1;
  Fit.Other.Orthogonal_Steps = 1;
  Fit.Other.Converged = true;
  return Fit;
}

// Every markup character, and a control byte that XML 1.0 cannot hold,
// shown as the tool's messages show it.
const std::string Title = "R&D <bore 3> \"left\" 'a'\x01 & more";
const std::string Title_Read = "R&D <bore 3> \"left\" 'a'\\x01 & more";

TEST(SvgPicture, MatchesTheGoldenDocumentByteForByte) {
  const std::string Svg = Svg_Picture(Points, Drawn_Fit(), 2.0, Title);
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
  Spill(Dir.File("fit.svg"), Svg_Picture(Points, Drawn_Fit(), 2.0, Title));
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
  const std::string Svg = Svg_Picture(Points, Drawn_Fit(), 2.0, Title);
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

TEST(SvgPicture, TheToolEscapesAFileNameItDraws) {
  Scratch Dir;
  const std::string Name = "R&D <bore 3>.csv";
  Spill(Dir.File(Name), "0,1\n1,0\n2,1\n1,2\n");
  const Ran Tool =
      Shell("cd " + Quoted(Dir.File("")) + " && " + Quoted(ARCFIT_TOOL_PATH) +
            " --radius 1 --svg fit.svg " + Quoted(Name));
  ASSERT_EQ(Tool.Status, 0);
  EXPECT_EQ(Tool.Out.rfind("centre: 1, 1\n", 0), 0u) << Tool.Out;
  EXPECT_TRUE(Well_Formed_With_Title(Dir.File("fit.svg"),
                                     "arcfit: " + Name + ", radius 1"));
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
    EXPECT_EQ(Title_Of(Svg_Picture(Points, Drawn_Fit(), 2.0, K.Title)),
              K.Written);
  }
}

TEST(SvgPicture, TheToolDrawsANameThatIsNotUtf8AsXml) {
  Scratch Dir;
  const std::string Name = "bore\xff\xc3(\x1b.csv";
  Spill(Dir.File(Name), "0,1\n1,0\n2,1\n1,2\n");
  const Ran Tool =
      Shell("cd " + Quoted(Dir.File("")) + " && " + Quoted(ARCFIT_TOOL_PATH) +
            " --radius 1 --svg fit.svg " + Quoted(Name));
  ASSERT_EQ(Tool.Status, 0);
  EXPECT_TRUE(Well_Formed_With_Title(
      Dir.File("fit.svg"), "arcfit: bore\\xff\\xc3(\\x1b.csv, radius 1"));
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

  const std::string One = Svg_Picture(Points, Drawn_Fit(), 2.0, Title);
  const std::size_t Centre = One.find("<path stroke=\"#1f77b4\"");
  const std::size_t Path = One.find("<polyline fill=\"none\" stroke=\"#2ca02c\"");
  ASSERT_NE(Centre, std::string::npos);
  ASSERT_NE(Path, std::string::npos);
  EXPECT_GT(Path, Centre);
}

}  // namespace
