// The picture of a fit: a golden document byte for byte, read back as XML,
// and its geometry; and the tool drawing a file whose name needs escaping.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fit/report/Svg.h"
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

}  // namespace
