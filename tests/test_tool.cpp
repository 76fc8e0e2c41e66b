// The arcfit tool, run as a user runs it, on small inputs.
#include <arcfit/version.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "circles.h"
#include "fit/read/Reader.h"
#include "fit/report/Text.h"
#include "programs.h"
#include "reading.h"
#include "support.h"

namespace {

struct Outcome {
  std::string Out, Err;
  int Status = -1;
};

// Runs the tool with Arguments (already quoted for the shell), Input on its
// standard input, and collects both outputs and the exit status. Standard
// output goes to Output (then Out is empty unless it is "out"); Before is
// shell text run first, in the tool's own shell.
Outcome Arcfit(const std::string &Arguments, const std::string &Input = "",
               const std::string &Output = "out",
               const std::string &Before = "") {
  Scratch Dir;
  Spill(Dir.File("in"), Input);
  const std::string Command = "cd '" + Dir.File("") + "' && " + Before + "'" +
                              ARCFIT_TOOL_PATH "' " + Arguments + " < in > " +
                              Output + " 2> err";
  const int Status = std::system(Command.c_str());
  Outcome Result;
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Out = Slurp(Dir.File("out"));
  Result.Err = Slurp(Dir.File("err"));
  return Result;
}

const std::string Square = "0,1\n1,0\n2,1\n1,2\n";

struct Readme_Example {
  std::string Arguments, Shown;
};

// The examples of the README and of the tool's manual: an indented
// `./build/arcfit ...` line, then, after blank lines, the block of what it
// prints.
std::vector<Readme_Example> Readme_Examples() {
  std::istringstream Readme(Slurp(ARCFIT_SOURCE_DIR "/README.md") + "\n" +
                            Slurp(ARCFIT_SOURCE_DIR "/doc/tool.md"));
  const std::string Command = "    ./build/arcfit ";
  std::vector<Readme_Example> Examples;
  std::string Line;
  std::string Arguments;
  while (std::getline(Readme, Line)) {
    if (Line.rfind(Command, 0) == 0) {
      Arguments = Line.substr(Command.size());
    } else if (Line == "```" && !Arguments.empty()) {
      std::string Shown;
      while (std::getline(Readme, Line) && Line != "```") Shown += Line + "\n";
      Examples.push_back({Arguments, Shown});
      Arguments.clear();
    } else if (!Line.empty()) {
      Arguments.clear();
    }
  }
  return Examples;
}

// Run from the top of the tree, as the README runs them. One that draws a
// picture is left out: it would write into the tree.
TEST(Tool, TheReadmesExamplesPrintWhatItShows) {
  int Run = 0;
  for (const Readme_Example &E : Readme_Examples()) {
    if (E.Arguments.find("--svg") != std::string::npos) continue;
    SCOPED_TRACE(E.Arguments);
    const Ran R =
        Shell("cd " + Quoted(ARCFIT_SOURCE_DIR) + " && " +
              Quoted(ARCFIT_TOOL_PATH) + " " + E.Arguments + " 2>/dev/null");
    // An example that shows only the end of its output begins with "...".
    const std::string Elided = "...\n";
    if (E.Shown.rfind(Elided, 0) == 0) {
      const std::string Tail = E.Shown.substr(Elided.size());
      ASSERT_GE(R.Out.size(), Tail.size());
      EXPECT_EQ(R.Out.substr(R.Out.size() - Tail.size()), Tail);
    } else {
      EXPECT_EQ(R.Out, E.Shown);
    }
    Run++;
  }
  EXPECT_GE(Run, 2) << "the README's examples were not found";
}

TEST(Tool, FitsTheDemonstrationsPoints) {
  const Outcome R = Arcfit("--radius 1", Square);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Err, "");
  // The free fit's uncertainty is the rounding of double precision.
  const std::string Free =
      "free fit: centre 1, 1, radius 1 (standard uncertainty ";
  const std::size_t At = R.Out.find(Free);
  ASSERT_NE(At, std::string::npos) << R.Out;
  EXPECT_EQ(R.Out.substr(0, At),
            "centre: 1, 1\n"
            "radius: 1\n"
            "points: 4\n"
            "iterations: 2\n"
            "rms deviation: 0\n"
            "min deviation: 0\n"
            "max deviation: 0\n"
            "peak-to-valley: 0\n"
            "angular coverage: 270 degrees\n"
            "standard uncertainty: 0, 0\n"
            "correlation: not available (the points have no scatter)\n");
  const std::string Rest = R.Out.substr(At + Free.size());
  EXPECT_LT(std::stod(Rest), 1e-15);
  EXPECT_EQ(Rest.substr(Rest.find(')')), ")\n");
}

std::vector<T_Point> Example(const std::string &Name,
                             const std::string &Columns = "") {
  std::string Text;
  std::string Error;
  T_Sample Sample;
  EXPECT_TRUE(Reader_Load(ARCFIT_EXAMPLES "/" + Name, &Text, &Error));
  EXPECT_TRUE(Reader_Parse(Text, Name, Columns, &Sample, &Error)) << Error;
  return Sample.Points;
}

TEST(Tool, FindsAKnownCentreFromANoisyArc) {
  // 25 points over 120 degrees of a bore of radius 12.5 about (40.2, -17.3)
  // with 0.004 of noise; the file has a header and comments.
  const Outcome R =
      Arcfit("--radius 12.5 --json '" ARCFIT_EXAMPLES "/bore-arc.csv'");
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  const auto J = nlohmann::json::parse(R.Out);
  EXPECT_NEAR(J["centre"]["x"].get<double>(), 40.2, 0.005);
  EXPECT_NEAR(J["centre"]["y"].get<double>(), -17.3, 0.005);
  EXPECT_EQ(J["radius"].get<double>(), 12.5);
  EXPECT_EQ(J["points"].get<int>(), 25);
  EXPECT_LT(J["deviation"]["rms"].get<double>(), 0.006);
  EXPECT_NEAR(J["angular_coverage_degrees"].get<double>(), 120.0, 0.5);
  EXPECT_LT(J["standard_uncertainty"]["x"].get<double>(), 0.005);
  // The mirror seed converges to the other side of the arc, and fits
  // worse.
  EXPECT_FALSE(J["other_centre"].is_null());
  EXPECT_FALSE(J["ambiguous"].get<bool>());
  EXPECT_TRUE(J["warnings"].empty());
  EXPECT_EQ(
      J["iterations"].get<int>(),
      J["steps"]["algebraic"].get<int>() + J["steps"]["orthogonal"].get<int>());

  // The same as an independent orthogonal fit, fixed and free.
  const std::vector<T_Point> Points = Example("bore-arc.csv");
  const reference::Circle Fixed = Reference_Fixed(Points, 12.5);
  EXPECT_NEAR(J["centre"]["x"].get<double>(), Fixed.X, 1e-5 * 12.5);
  EXPECT_NEAR(J["centre"]["y"].get<double>(), Fixed.Y, 1e-5 * 12.5);
  EXPECT_NEAR(J["deviation"]["rms"].get<double>(),
              std::sqrt(Fixed.Cost / Points.size()), 1e-9);
  const reference::Circle Free = Reference_Free(Points, {40, -17}, 12.5);
  const auto &F = J["free_fit"];
  EXPECT_NEAR(F["centre"]["x"].get<double>(), Free.X, 1e-5 * 12.5);
  EXPECT_NEAR(F["centre"]["y"].get<double>(), Free.Y, 1e-5 * 12.5);
  EXPECT_NEAR(F["radius"].get<double>(), Free.R, 1e-5 * 12.5);
  EXPECT_NEAR(F["standard_uncertainty"]["radius"].get<double>(),
              Reference_Radius_Uncertainty(Points, Free), 1e-9);
}

// Exact points of a road curve of 250 m about (589634.2898, 6102345.7711),
// exported to 0.1 mm with a point number before them: the centre to a
// tenth of a millimetre, with the columns named or numbered.
TEST(Tool, SurveyCoordinatesKeepTheirDigits) {
  const Outcome R =
      Arcfit("--radius 250 --json --columns Easting,Northing '" ARCFIT_EXAMPLES
             "/survey-curve.csv'");
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  const auto J = nlohmann::json::parse(R.Out);
  EXPECT_NEAR(J["centre"]["x"].get<double>(), 589634.2898, 1e-4);
  EXPECT_NEAR(J["centre"]["y"].get<double>(), 6102345.7711, 1e-4);
  EXPECT_LT(J["deviation"]["rms"].get<double>(), 1e-4);
  EXPECT_NEAR(J["free_fit"]["radius"].get<double>(), 250, 1e-3);
  const std::vector<T_Point> Points =
      Example("survey-curve.csv", "Easting,Northing");
  const reference::Circle Fixed = Reference_Fixed(Points, 250);
  EXPECT_NEAR(J["centre"]["x"].get<double>(), Fixed.X, 1e-5 * 250);
  EXPECT_NEAR(J["centre"]["y"].get<double>(), Fixed.Y, 1e-5 * 250);

  const Outcome T =
      Arcfit("--radius 250 --columns 2,3 --residuals '" ARCFIT_EXAMPLES
             "/survey-curve.csv'");
  ASSERT_EQ(T.Status, 0) << T.Err;
  const std::string Centre = T.Out.substr(0, T.Out.find('\n'));
  EXPECT_NEAR(std::stod(Centre.substr(8)), 589634.2898, 1e-4) << Centre;
  EXPECT_NEAR(std::stod(Centre.substr(Centre.find(", ") + 2)), 6102345.7711,
              1e-4)
      << Centre;
  // Each point as it was read, to its last digit.
  EXPECT_NE(T.Out.find("\n2 589393.9744 6102276.8618 "), std::string::npos)
      << T.Out;
  // Without a choice of columns the point numbers are read as x.
  const Outcome U =
      Arcfit("--radius 250 '" ARCFIT_EXAMPLES "/survey-curve.csv'");
  EXPECT_EQ(U.Status, 2);
  EXPECT_EQ(U.Err, "arcfit: " ARCFIT_EXAMPLES
                   "/survey-curve.csv:2: column 1: 'C101' is not a number\n");
}

// Both centres of two points, and a warning; two points a diameter apart
// are fitted at their midpoint, not refused.
TEST(Tool, AmbiguousCentresAreBothReported) {
  const Outcome R = Arcfit("--radius 5 --json", "0,0\n6,0\n");
  ASSERT_EQ(R.Status, 0) << R.Err;
  const auto J = nlohmann::json::parse(R.Out);
  EXPECT_TRUE(J["ambiguous"].get<bool>());
  EXPECT_NEAR(J["centre"]["x"].get<double>(), 3, 1e-6);
  EXPECT_NEAR(std::fabs(J["centre"]["y"].get<double>()), 4, 1e-6);
  EXPECT_NEAR(J["other_centre"]["x"].get<double>(), 3, 1e-6);
  EXPECT_NEAR(J["other_centre"]["y"].get<double>(),
              -J["centre"]["y"].get<double>(), 1e-6);
  EXPECT_TRUE(J["free_fit"].is_null());
  EXPECT_TRUE(J["standard_uncertainty"].is_null());
  EXPECT_NE(R.Err.find("arcfit: warning: the centre is ambiguous: the other "
                       "centre 3, 4 fits the points as well"),
            std::string::npos)
      << R.Err;

  const Outcome D = Arcfit("--radius 5", "0,0\n10,0\n");
  EXPECT_EQ(D.Status, 0) << D.Err;
  EXPECT_EQ(D.Out.substr(0, D.Out.find('\n')), "centre: 5, 0");
  EXPECT_EQ(D.Out.find("other centre"), std::string::npos);
  EXPECT_NE(D.Out.find("\nfree fit: not available (needs 3 points off one "
                       "line)\n"),
            std::string::npos);
  EXPECT_NE(D.Err.find("two points a diameter apart"), std::string::npos)
      << D.Err;
}

TEST(Tool, HeaderCommentsCrlfAndColumns) {
  const std::string Text =
      "\xEF\xBB\xBF# probe run 3\r\nname;x;y\r\nA;0;1\r\nB;1;0\r\n\r\nC;2;1 # "
      "last but one\r\nD;1;2\r\n";
  for (const char *Columns : {"x,y", "2,3"}) {
    const Outcome R =
        Arcfit(std::string("--radius 1 --columns ") + Columns, Text);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out.substr(0, R.Out.find('\n')), "centre: 1, 1");
  }
}

struct BadCase {
  const char *Name;
  const char *Arguments;  // the file "in" holds Input too
  std::string Input;
  int Status;
  const char *Message;  // the whole of standard error
};

// The case's status and message on standard error, nothing on standard
// output; with no message given, one line that names the program.
void Expect_Refused(const BadCase &K) {
  SCOPED_TRACE(K.Name);
  const Outcome R = Arcfit(K.Arguments, K.Input);
  EXPECT_EQ(R.Status, K.Status);
  EXPECT_EQ(R.Out, "");
  if (K.Message != nullptr) {
    EXPECT_EQ(R.Err, K.Message);
  } else {
    EXPECT_EQ(R.Err.rfind("arcfit: ", 0), 0u) << R.Err;
    EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1) << R.Err;
  }
}

TEST(Tool, BadInputsGiveOneClearLineAndAStatus) {
  const BadCase Cases[] = {
      {"not a number", "--radius 1", "0,1\n1,0\n2,l.25\n", 2,
       "arcfit: <stdin>:3: column 2: 'l.25' is not a number\n"},
      {"not a number in a file", "--radius 1 in", "0,1\n1,0\n2,l.25\n", 2,
       "arcfit: in:3: column 2: 'l.25' is not a number\n"},
      {"one point", "--radius 1", "0,1\n", 1,
       "arcfit: one point cannot determine a centre; at least two are "
       "needed\n"},
      {"coincident points", "--radius 1", "1,1\n1,1\n1,1\n", 1,
       "arcfit: all 3 points coincide; they cannot determine a centre\n"},
      {"points on a line through the centre", "--radius 2", "0,0\n2,0\n4,0\n",
       1,
       "arcfit: the points do not determine a centre (for example, they lie "
       "on one line through it)\n"},
      {"missing radius", "", Square, 2,
       "arcfit: --radius is required (see arcfit --help)\n"},
      {"negative radius", "--radius -1", Square, 2,
       "arcfit: --radius: '-1' is not a positive finite number\n"},
      {"zero radius", "--radius 0", Square, 2,
       "arcfit: --radius: '0' is not a positive finite number\n"},
      {"infinite radius", "--radius inf", Square, 2,
       "arcfit: --radius: 'inf' is not a positive finite number\n"},
      {"missing file", "--radius 1 no-such-file.csv", "", 2,
       "arcfit: cannot open 'no-such-file.csv': No such file or directory\n"},
      {"NaN in the data", "--radius 1", "0,1\nNaN,0\n", 2,
       "arcfit: <stdin>:2: column 1: 'NaN' is not a finite number\n"},
      {"infinity in the data", "--radius 1", "0,1\n1,inf\n", 2,
       "arcfit: <stdin>:2: column 2: 'inf' is not a finite number\n"},
      {"unknown column name", "--radius 1 --columns x,z", "x,y\n0,1\n", 2,
       "arcfit: --columns: no column named 'z'; the header names: x, y\n"},
      {"no points", "--radius 1", "# nothing measured\n", 2,
       "arcfit: no points in <stdin>\n"},
      // 30 degrees of 10 with 0.2 of noise: one step of each stage leaves
      // both seeds 0.07 away, far from where they hand over.
      {"no convergence", "--radius 10 --max-iterations 1",
       "10.4082,0\n9.4781,0.4515\n10.0380,0.9585\n9.7858,1.4070\n"
       "9.7304,1.8754\n9.6762,2.3474\n9.2073,2.7035\n9.4062,3.2555\n"
       "9.1230,3.6523\n9.7009,4.4302\n8.9285,4.6030\n8.5992,4.9647\n",
       1,
       "arcfit: did not converge in 1 iterations (last step 0.0731291)\n"},
      {"unknown option", "--radius 1 --bogus", Square, 2, nullptr},
      {"negative tolerance", "--radius 1 --tolerance -1", Square, 2,
       "arcfit: --tolerance: '-1' is not a finite number of at least 0\n"},
      {"radius beyond double precision", "--radius 1e309", Square, 2,
       "arcfit: --radius: '1e309' is not a positive finite number\n"},
      {"out of double-precision range", "--radius 1", "0,1\n1e309,0\n", 2,
       "arcfit: <stdin>:2: column 1: '1e309' is out of double-precision "
       "range\n"},
      {"points too far apart for the radius", "--radius 1e-300",
       "0,0\n1e10,0\n0,1e10\n", 1,
       "arcfit: the points lie too far apart for a radius of 1e-300 (more "
       "than 10^38 radii) to be fitted\n"},
      {"no sphere among the points", "--shape sphere --radius 1 --reject",
       "0 0 0\n1 0 0\n0 1 0\n0 0 1\n", 1,
       "arcfit: no sphere of radius 1 with at least 5 points among the 4 "
       "points\n"},
      {"several shapes in space", "--shape cylinder --radius 1 --circles 2",
       "0 0 0\n1 0 0\n0 1 0\n0 0 1\n", 2,
       "arcfit: --circles: not for a cylinder\n"},
      {"weights for a shape in space",
       "--shape circle3d --radius 1 --weights 4", "0 0 0 1\n1 0 0 1\n", 2,
       "arcfit: --weights: not for a circle in space\n"},
  };
  for (const BadCase &K : Cases) Expect_Refused(K);
}

TEST(Tool, WarningsDoNotChangeTheStatus) {
  struct Case {
    const char *Name;
    const char *Arguments;
    std::string Input;
    const char *Warning;
  } const Cases[] = {
      // The square's corners lie on the free circle exactly: no
      // deviation, no uncertainty to count the difference in.
      {"diameter for radius", "--radius 2", Square,
       "50 % less than the given radius 2; about half"},
      {"diameter for radius: the hint", "--radius 2",
       Square + "1.7071,1.7072\n",
       "50 % less than the given radius 2 (6.61e+04 standard uncertainties); "
       "about half the given radius: was the diameter given for the radius?"},
      // 40 degrees of a circle of radius 2, fitted with radius 1.
      {"radius halved", "--radius 1",
       "2.0000000,0.0000000\n1.9696155,0.3472964\n1.8793852,0.6840403\n1."
       "7320508,1.0000000\n1.5320889,1.2855752\n",
       "100 % more than the given radius 1 (3.55e+06 standard uncertainties); "
       "about twice the given radius: was half the radius given, as if it "
       "were a diameter?"},
      {"radius too small for the farthest points", "--radius 0.9", Square,
       "the radius 0.9 is less than half the distance between the farthest "
       "points (1); seeding from their midpoint"},
      // A ratio of about 10^30.
      {"radius far too small", "--radius 1e-30", Square,
       "1e+32 % more than the given radius 1e-30"},
      {"short arc", "--radius 10",
       "10,0\n9.9619469,0.8715574\n9.8480775,1.7364818\n",
       "the points cover only 10 degrees"},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    const Outcome R = Arcfit(K.Arguments, K.Input);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_NE(R.Err.find(std::string("arcfit: warning: ")), std::string::npos)
        << R.Err;
    EXPECT_NE(R.Err.find(K.Warning), std::string::npos) << R.Err;
    EXPECT_EQ(R.Out.rfind("centre: ", 0), 0u);
  }
}

struct FarCase {
  const char *Name, *Input, *Radius, *Centre, *Rms;
};

// Three corners of a square of side L with radius L: the optimum is
// (0.82712054354842906 L, same), RMS 0.16006250675920719 L (a long-double
// Gauss-Newton in numpy). At 10^160 the squared deviations overflowed and
// the tool printed the other centre as the fit, with an RMS of inf; at
// 10^-170 they underflowed to an RMS and uncertainty of 0.
TEST(Tool, LengthsFarFromOneFitAsOneDoes) {
  const FarCase Cases[] = {
      {"10^160", "0 0\n1e160 0\n0 1e160\n", "1e160", "centre: 8.2712054354",
       "rms deviation: 1.60063e+159\n"},
      {"10^-170", "0 0\n1e-170 0\n0 1e-170\n", "1e-170",
       "centre: 8.2712054354", "rms deviation: 1.60063e-171\n"},
  };
  for (const FarCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const Outcome R = Arcfit(std::string("--radius ") + K.Radius, K.Input);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out.rfind(K.Centre, 0), 0u) << R.Out;
    EXPECT_NE(R.Out.find(K.Rms), std::string::npos) << R.Out;
    EXPECT_EQ(R.Out.find("inf"), std::string::npos) << R.Out;
    EXPECT_EQ(R.Out.find("other centre"), std::string::npos) << R.Out;
    EXPECT_EQ(R.Out.find("uncertainty: 0,"), std::string::npos) << R.Out;
  }
}

TEST(Tool, ResidualsTraceAndJson) {
  const Outcome R =
      Arcfit("--radius 1 --residuals --trace", "# four\n" + Square);
  EXPECT_EQ(R.Status, 0);
  EXPECT_NE(R.Out.find("residuals (line, x, y, deviation):\n"
                       "2 0 1 0\n3 1 0 0\n4 2 1 0\n5 1 2 0\n"),
            std::string::npos)
      << R.Out;
  // Each seed's steps in the demonstration's log format: an algebraic step,
  // then an orthogonal one, numbered on; the double finish has nothing to
  // take from an exact centre, so it adds no step.
  EXPECT_EQ(R.Err,
            "0 ::: C=[ 1.000000 , 1.000000 ] 0.0000 \n"
            "1 ::: C=[ 1.000000 , 1.000000 ] 0.0000 \n"
            "0 ::: C=[ 1.000000 , 1.000000 ] 0.0000 \n"
            "1 ::: C=[ 1.000000 , 1.000000 ] 0.0000 \n");

  const Outcome J = Arcfit("--radius 1 --json --residuals", Square);
  EXPECT_EQ(J.Status, 0);
  const auto Doc = nlohmann::json::parse(J.Out);
  EXPECT_EQ(Doc["centre"]["x"].get<double>(), 1.0);
  EXPECT_EQ(Doc["centre"]["y"].get<double>(), 1.0);
  EXPECT_EQ(Doc["radius"].get<double>(), 1.0);
  EXPECT_EQ(Doc["residuals"].size(), 4u);
  EXPECT_EQ(Doc["residuals"][3]["line"].get<int>(), 4);
  EXPECT_TRUE(Doc["other_centre"].is_null());
}

TEST(Tool, DrawsAStandalonePicture) {
  Scratch Dir;
  // An input that cannot be read draws nothing.
  const Outcome R =
      Arcfit("--radius 1 --svg '" + Dir.File("fit.svg") + "' missing.csv", "");
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(Slurp(Dir.File("fit.svg")), "");

  const Outcome S =
      Arcfit("--radius 1 --svg '" + Dir.File("fit.svg") + "'", Square);
  EXPECT_EQ(S.Status, 0) << S.Err;
  const std::string Svg = Slurp(Dir.File("fit.svg"));
  EXPECT_EQ(Svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0),
            0u);
  EXPECT_NE(Svg.find("xmlns=\"http://www.w3.org/2000/svg\""),
            std::string::npos);
  EXPECT_EQ(Svg.substr(Svg.size() - 7), "</svg>\n");
  EXPECT_NE(Svg.find("<title>arcfit: &lt;stdin&gt;, radius 1</title>"),
            std::string::npos);
}

TEST(Tool, HelpAndVersion) {
  const Outcome H = Arcfit("--help");
  EXPECT_EQ(H.Status, 0);
  EXPECT_NE(H.Out.find("--radius"), std::string::npos);
  EXPECT_NE(H.Out.find("\nExit status:\n  0  "), std::string::npos);
  // The help is the manual's, not the option parser's: no TEXT for a
  // number, and -h gives the same.
  EXPECT_EQ(H.Out.find("TEXT"), std::string::npos);
  EXPECT_NE(H.Out.find("  --max-iterations COUNT\n"), std::string::npos);
  EXPECT_EQ(Arcfit("-h").Out, H.Out);
  const Outcome V = Arcfit("--version");
  EXPECT_EQ(V.Status, 0);
  EXPECT_EQ(V.Out, "arcfit " ARCFIT_VERSION_STRING "\n");
}

// -r, -c and -j are --radius, --columns and --json, alone, joined to their
// value or bundled.
TEST(Tool, ShortOptionsAreTheLongOnes) {
  const std::string Input = "n,x,y\np,0,1\nq,1,0\nr,2,1\ns,1,2\n";
  const Outcome Long = Arcfit("--radius 1 --columns 2,3 --json", Input);
  ASSERT_EQ(Long.Status, 0) << Long.Err;
  for (const char *Short : {"-r 1 -c 2,3 -j", "-r1 -c2,3 -j", "-jr 1 -c x,y"}) {
    const Outcome S = Arcfit(Short, Input);
    EXPECT_EQ(S.Status, 0) << Short << ": " << S.Err;
    EXPECT_EQ(S.Out, Long.Out) << Short;
  }
}

TEST(Tool, OutputThatCannotBeWrittenGivesStatus3) {
  // Longer than a stream's buffer, so that the write itself fails, not
  // only the flush at the end.
  std::string Many;
  for (int i = 0; i < 1000; i++) Many += Square;
  const char *const Full = "No space left on device\n";
  struct Case {
    const char *Name;
    const char *Arguments;
    const std::string &Input;
    const char *Output;
    std::string Message;  // the whole of standard error
  } const Cases[] = {
      {"result to a full device", "--radius 1", Square, "/dev/full",
       std::string("arcfit: cannot write the result: ") + Full},
      {"long result to a full device", "--radius 1 --json --residuals", Many,
       "/dev/full", std::string("arcfit: cannot write the result: ") + Full},
      {"help to a full device", "--help", Square, "/dev/full",
       std::string("arcfit: cannot write the help: ") + Full},
      {"version to a full device", "--version", Square, "/dev/full",
       std::string("arcfit: cannot write the version: ") + Full},
      // The picture comes first: when it fails, no result is written.
      {"picture into a missing directory", "--radius 1 --svg /no/such/fit.svg",
       Square, "out",
       "arcfit: cannot write '/no/such/fit.svg': No such file or directory\n"},
      {"picture to a full device", "--radius 1 --svg /dev/full", Square, "out",
       std::string("arcfit: cannot write '/dev/full': ") + Full},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    const Outcome R = Arcfit(K.Arguments, K.Input, K.Output);
    EXPECT_EQ(R.Status, 3);
    EXPECT_EQ(R.Err, K.Message);
    EXPECT_EQ(R.Out, "");
  }
}

TEST(Tool, RunningOutOfMemoryIsOneLineAndStatus2) {
  // 64 MiB of address space: room for the program, not for 48 MB of text
  // and the points in it.
  const std::string Limit = "ulimit -v 65536 && ";
  if (Arcfit("--version", "", "out", Limit).Status != 0)
    GTEST_SKIP() << "the tool cannot start in 64 MiB (a sanitizer's shadow "
                    "memory does not fit)";
  std::string Big;
  Big.reserve(48000000);
  while (Big.size() < 48000000) Big += "0,1\n1,0\n2,1\n1,2\n";
  const Outcome R = Arcfit("--radius 1", Big, "out", Limit);
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "arcfit: out of memory\n");
  EXPECT_EQ(R.Out, "");
}

// In a coverage build the tool writes its counts as it exits. Under a file
// size limit those writes are cut short, leaving counts that spoil every
// later run's, and gcov's runtime says so on standard error: such a run
// writes its counts into its scratch directory, and those lines, the
// instrument's words and not the tool's, are dropped.
#ifdef ARCFIT_TEST_COVERAGE
std::string Counts_Aside(const Scratch &Dir, const std::string &Before) {
  if (Before.find("ulimit -f") == std::string::npos) return "";
  return "GCOV_PREFIX='" + Dir.File("counts") + "' ";
}

std::string Without_Coverage_Lines(const std::string &Err) {
  std::istringstream Lines(Err);
  std::string Line;
  std::string Kept;
  while (std::getline(Lines, Line))
    // The limit may cut gcov's line short too ("l", "libgcov pr"): the
    // tool's own lines end before it.
    if (Line.rfind("libgcov", 0) != 0 &&
        std::string("libgcov").rfind(Line, 0) != 0)
      Kept += Line + "\n";
  return Kept;
}
#else
std::string Counts_Aside(const Scratch & /*Dir*/,
                         const std::string & /*Before*/) {
  return "";
}
std::string Without_Coverage_Lines(const std::string &Err) { return Err; }
#endif

// Runs the tool in Dir, which holds "in", as Arcfit does; Before is shell
// text run first, in Dir.
Outcome Arcfit_In(const Scratch &Dir, const std::string &Arguments,
                  const std::string &Before = "") {
  const std::string Command =
      "cd '" + Dir.File("") + "' && " + Before + Counts_Aside(Dir, Before) +
      "'" + ARCFIT_TOOL_PATH "' " + Arguments + " < in > out 2> err";
  const int Status = std::system(Command.c_str());
  Outcome Result;
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Out = Slurp(Dir.File("out"));
  Result.Err = Without_Coverage_Lines(Slurp(Dir.File("err")));
  return Result;
}

// The names in a directory, sorted, one a line.
std::string Listing(const Scratch &Dir) {
  return Shell("ls -A " + Quoted(Dir.File(""))).Out;
}

TEST(Tool, ThePictureNeverReplacesItsInput) {
  struct Case {
    const char *Name;
    const char *Before;     // makes the other names
    const char *Arguments;  // the input is "in", or a name for it
    const char *Svg;        // as the message names it
  } const Cases[] = {
      {"the same name", "", "--svg in in", "in"},
      {"another path to it", "mkdir d && ", "--svg d/../in in", "d/../in"},
      {"a symbolic link to the input", "ln -s in link && ", "--svg link in",
       "link"},
      {"the input read through a link", "ln -s in link && ", "--svg in link",
       "in"},
      {"a hard link", "ln in hard && ", "--svg hard in", "hard"},
      {"standard input redirected from it", "", "--svg in", "in"},
      {"standard input named", "", "--svg in -", "in"},
  };
  const std::string Points = Square + "# the measured points\n";
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    Scratch Dir;
    Spill(Dir.File("in"), Points);
    const Outcome R =
        Arcfit_In(Dir, std::string("--radius 1 ") + K.Arguments, K.Before);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, std::string("arcfit: --svg: '") + K.Svg +
                         "' is the input file; the picture would replace it\n");
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(Slurp(Dir.File("in")), Points);
  }
}

TEST(Tool, APictureThatFailsLeavesTheOldOneAndNoPartOfTheNew) {
  struct Case {
    const char *Name;
    const char *Before;
    const char *Svg;
    const char *Message;  // the whole of standard error
  } const Cases[] = {
      // Written in part: the file size limit stops the write, not the tool.
      {"a write cut short", "trap '' XFSZ && ulimit -f 1 && ", "fit.svg",
       "arcfit: cannot write 'fit.svg': File too large\n"},
      {"through a link, cut short",
       "ln -s fit.svg link && trap '' XFSZ && ulimit -f 1 && ", "link",
       "arcfit: cannot write 'link': File too large\n"},
      {"a directory of that name", "mkdir pictures && ", "pictures",
       "arcfit: cannot write 'pictures': Is a directory\n"},
      {"into a missing directory", "", "missing/fit.svg",
       "arcfit: cannot write 'missing/fit.svg': No such file or directory\n"},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    Scratch Dir;
    Spill(Dir.File("in"), Square);
    Spill(Dir.File("fit.svg"), "the old picture\n");
    const Outcome R =
        Arcfit_In(Dir, std::string("--radius 1 --svg ") + K.Svg, K.Before);
    EXPECT_EQ(R.Status, 3);
    EXPECT_EQ(R.Err, K.Message);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(Slurp(Dir.File("fit.svg")), "the old picture\n");
    const std::string Names = Listing(Dir);
    EXPECT_EQ(Names.find(".arcfit-"), std::string::npos) << Names;
  }
}

TEST(Tool, APictureIntoADirectoryItCannotWriteLeavesNothing) {
  if (geteuid() == 0)
    GTEST_SKIP() << "the superuser writes into a read-only directory";
  Scratch Dir;
  Spill(Dir.File("in"), Square);
  const Outcome R = Arcfit_In(
      Dir, "--radius 1 --svg locked/fit.svg",
      "mkdir locked && echo old > locked/fit.svg && chmod a-w locked && ");
  EXPECT_EQ(R.Status, 3);
  EXPECT_EQ(R.Err,
            "arcfit: cannot write 'locked/fit.svg': Permission denied\n");
  EXPECT_EQ(Slurp(Dir.File("locked/fit.svg")), "old\n");
  EXPECT_EQ(Shell("ls -A " + Quoted(Dir.File("locked"))).Out, "fit.svg\n");
  (void)Shell("chmod u+w " + Quoted(Dir.File("locked")));
}

TEST(Tool, APictureReplacesTheOldOneKeepingItsMode) {
  Scratch Dir;
  Spill(Dir.File("in"), Square);
  Spill(Dir.File("fit.svg"), "the old picture\n");
  const Outcome R = Arcfit_In(Dir, "--radius 1 --svg link",
                              "chmod 600 fit.svg && ln -s fit.svg link && "
                              "umask 027 && ");
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out.rfind("centre: 1, 1\n", 0), 0u);
  // The link stays, and the file it names holds the new picture.
  struct stat Link {};
  ASSERT_EQ(lstat(Dir.File("link").c_str(), &Link), 0);
  EXPECT_TRUE(S_ISLNK(Link.st_mode));
  const std::string Svg = Slurp(Dir.File("fit.svg"));
  EXPECT_EQ(Svg.rfind("<?xml ", 0), 0u);
  EXPECT_EQ(Svg.substr(Svg.size() - 7), "</svg>\n");
  struct stat Picture {};
  ASSERT_EQ(stat(Dir.File("fit.svg").c_str(), &Picture), 0);
  EXPECT_EQ(Picture.st_mode & 07777, 0600u);
  EXPECT_EQ(Listing(Dir), "err\nfit.svg\nin\nlink\nout\n");
}

TEST(Tool, APictureThroughADanglingLinkIsTheFileItNames) {
  Scratch Dir;
  Spill(Dir.File("in"), Square);
  const Outcome R = Arcfit_In(Dir, "--radius 1 --svg link",
                              "ln -s pictures/fit.svg link && mkdir pictures "
                              "&& umask 027 && ");
  ASSERT_EQ(R.Status, 0) << R.Err;
  struct stat Link {};
  ASSERT_EQ(lstat(Dir.File("link").c_str(), &Link), 0);
  EXPECT_TRUE(S_ISLNK(Link.st_mode));
  const std::string Svg = Slurp(Dir.File("pictures/fit.svg"));
  EXPECT_EQ(Svg.rfind("<?xml ", 0), 0u);
  struct stat Picture {};
  ASSERT_EQ(stat(Dir.File("pictures/fit.svg").c_str(), &Picture), 0);
  EXPECT_EQ(Picture.st_mode & 07777, 0640u);
}

TEST(Tool, AReadOnlyPictureIsNotReplacedBehindItsOwnersBack) {
  Scratch Dir;
  Spill(Dir.File("in"), Square);
  Spill(Dir.File("fit.svg"), "the old picture\n");
  const Outcome R =
      Arcfit_In(Dir, "--radius 1 --svg fit.svg", "chmod 444 fit.svg && ");
  struct stat Picture {};
  ASSERT_EQ(stat(Dir.File("fit.svg").c_str(), &Picture), 0);
  EXPECT_EQ(Picture.st_mode & 07777, 0444u);
  if (geteuid() == 0) {
    // Whoever may write every file gets the picture, read-only as before.
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(Slurp(Dir.File("fit.svg")).rfind("<?xml ", 0), 0u);
  } else {
    EXPECT_EQ(R.Status, 3);
    EXPECT_EQ(R.Err, "arcfit: cannot write 'fit.svg': Permission denied\n");
    EXPECT_EQ(Slurp(Dir.File("fit.svg")), "the old picture\n");
  }
}

TEST(Tool, ALoopOfLinksIsNoPicture) {
  Scratch Dir;
  Spill(Dir.File("in"), Square);
  const Outcome R = Arcfit_In(Dir, "--radius 1 --svg a",
                              "ln -s b a && ln -s a b && ");
  EXPECT_EQ(R.Status, 3);
  EXPECT_EQ(R.Err,
            "arcfit: cannot write 'a': Too many levels of symbolic links\n");
}

TEST(Tool, AnEmptyPictureNameIsAUsageError) {
  const Outcome R = Arcfit("--radius 1 --svg ''", Square);
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "arcfit: --svg: the file name is empty\n");
  EXPECT_EQ(R.Out, "");
}

// The residuals' file is written as the picture is: never the input,
// replaced only once complete, its mode and its links kept.
TEST(Tool, TheResidualsFileIsWrittenAsSafelyAsThePicture) {
  std::string Many;  // some 4 KiB of residuals, beyond a 1 KiB file limit
  for (int k = 0; k < 100; k++)
    Many += std::to_string(std::cos(k * 0.0628)) + " " +
            std::to_string(std::sin(k * 0.0628)) + "\n";
  struct Case {
    const char *Name;
    const char *Before;
    const char *Arguments;
    const char *Message;  // the whole of standard error
    const char *Written;  // the file that holds the residuals after; "": none
    int Status;
    unsigned Mode;  // the written file's
  } const Cases[] = {
      {"the input", "", "--residuals-csv in in",
       "arcfit: --residuals-csv: 'in' is the input file; the residuals would "
       "replace it\n",
       "", 2, 0},
      {"the input through a link", "ln -s in link && ",
       "--residuals-csv link in",
       "arcfit: --residuals-csv: 'link' is the input file; the residuals "
       "would replace it\n",
       "", 2, 0},
      {"standard output", "", "--residuals-csv - in",
       "arcfit: --residuals-csv: '-' would mix the residuals into the report "
       "on standard output; name a file\n",
       "", 2, 0},
      {"the picture's file", "", "--svg r.csv --residuals-csv r.csv in",
       "arcfit: --residuals-csv: 'r.csv' is also the picture's file (--svg)\n",
       "", 2, 0},
      {"an empty name", "", "--residuals-csv '' in",
       "arcfit: --residuals-csv: the file name is empty\n", "", 2, 0},
      {"a shape in space", "", "--shape sphere --residuals-csv r.csv in",
       "arcfit: --residuals-csv: not with --shape sphere (circles only, for "
       "now)\n",
       "", 2, 0},
      {"a write cut short", "trap '' XFSZ && ulimit -f 1 && ",
       "--residuals-csv r.csv in",
       "arcfit: cannot write 'r.csv': File too large\n", "", 3, 0},
      {"the old file's mode, through a link",
       "chmod 600 r.csv && ln -s r.csv link && umask 027 && ",
       "--residuals-csv link in", "", "r.csv", 0, 0600},
      {"a dangling link",
       "ln -s tables/r.csv link && mkdir tables && umask 027 && ",
       "--residuals-csv link in", "", "tables/r.csv", 0, 0640},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    Scratch Dir;
    Spill(Dir.File("in"), Many);
    Spill(Dir.File("r.csv"), "the old residuals\n");
    const Outcome R = Arcfit_In(
        Dir, std::string("--radius 1 ") + K.Arguments, K.Before);
    EXPECT_EQ(R.Status, K.Status);
    EXPECT_EQ(R.Err, K.Message);
    EXPECT_EQ(Slurp(Dir.File("in")), Many);
    const std::string Names = Listing(Dir);
    EXPECT_EQ(Names.find(".arcfit-"), std::string::npos) << Names;
    if (*K.Written == '\0') {
      EXPECT_EQ(R.Out, "");
      EXPECT_EQ(Slurp(Dir.File("r.csv")), "the old residuals\n");
      continue;
    }
    EXPECT_EQ(R.Out.rfind("centre: ", 0), 0u);
    const std::string Csv = Slurp(Dir.File(K.Written));
    EXPECT_EQ(Csv.rfind("line,x,y,deviation\n1,1.0,0.0,", 0), 0u) << Csv;
    EXPECT_EQ(std::count(Csv.begin(), Csv.end(), '\n'), 101);
    struct stat File {};
    ASSERT_EQ(stat(Dir.File(K.Written).c_str(), &File), 0);
    EXPECT_EQ(File.st_mode & 07777, K.Mode);
  }
}

TEST(Tool, TheOptionParsersMessagesAreEscaped) {
  struct Case {
    const char *Name;
    const char *Arguments;
    const char *Message;  // the whole of standard error
  } const Cases[] = {
      {"a title sequence as an argument", "--radius 1 - '\x1b]0;owned\x07'",
       "arcfit: The following argument was not expected: \\x1b]0;owned\\x07 "
       "(see arcfit --help)\n"},
      {"a colour as a count", "--radius 1 --max-iterations '\x1b[31m'",
       "arcfit: --max-iterations: Value \\x1b[31m not in range 1 to 1000000 "
       "(see arcfit --help)\n"},
      {"a C1 control in UTF-8 as an option",
       "--radius 1 '--a\xc2\x9b"
       "2J'",
       "arcfit: The following argument was not expected: --a\\xc2\\x9b2J "
       "(see arcfit --help)\n"},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    const Outcome R = Arcfit(K.Arguments, Square);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, K.Message);
    EXPECT_EQ(R.Out, "");
  }
}

// Points on a circle of radius 25 far from the origin, as a scanner
// writes them, with a header.
std::string Arc_Text(int N) {
  std::string Text = "x,y\n";
  char Line[64];
  for (int i = 0; i < N; i++) {
    const double a = 0.001 * i;
    (void)std::snprintf(Line, sizeof Line, "%.5f,%.5f\n",
                        589634.25 + 25.003 * std::cos(a),
                        4123456.5 + 24.998 * std::sin(a));
    Text += Line;
  }
  return Text;
}

TEST(Tool, StreamedJsonIsTheLayoutOfTheJsonLibrary) {
  // Read back and written again by nlohmann::json, the report is the same
  // bytes: the members in order, the indentation and every number.
  struct Case {
    const char *Name;
    const char *Arguments;
    std::string Input;
  } const Cases[] = {
      {"the square", "--radius 1 --json --residuals", Square},
      {"the bore",
       "--radius 12.5 --json --residuals '" ARCFIT_EXAMPLES "/bore-arc.csv'",
       ""},
      {"far from the origin", "--radius 25 --json --residuals", Arc_Text(300)},
      {"without residuals",
       "--radius 12.5 --json '" ARCFIT_EXAMPLES "/bore-arc.csv'", ""},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    const Outcome R = Arcfit(K.Arguments, K.Input);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(nlohmann::ordered_json::parse(R.Out).dump(2) + "\n", R.Out);
  }
}

// The least limit of address space, in MiB from 8 up to Most, under which
// the tool fits the points in "in" (after Before); 0 when none. Every
// limit is tried: a failure above a pass is a test failure.
int Least_Limit(const Scratch &Dir, const std::string &Before, int Most) {
  int Least = 0;
  for (int MiB = 8; MiB <= Most; MiB += 2) {
    SCOPED_TRACE(std::to_string(MiB) + " MiB " + Before);
    const Outcome R = Arcfit_In(
        Dir, "--radius 25",
        Before + "prlimit --pid $$ --as=" +
            std::to_string(static_cast<long long>(MiB) << 20) + " && ");
    if (R.Status == 0) {
      if (Least == 0) Least = MiB;
      continue;
    }
    // Below what a shared build's libraries take, the loader itself
    // refuses to start the program (127); above it the tool says why (2).
    const bool Unloaded =
        R.Status == 127 &&
        R.Err.find("error while loading shared libraries") != std::string::npos;
    if (!Unloaded) {
      EXPECT_EQ(R.Status, 2) << R.Err;
    }
    EXPECT_EQ(Least, 0) << "failed at " << MiB << " MiB, passed at " << Least
                        << ": " << R.Err;
  }
  return Least;
}

// A larger limit never fails where a smaller one passed, and the threads
// a fit may start cost it no more than a little room each: their
// reservations (a stack each and, with glibc, a heap of 64 MiB) would make
// it fail where the room let more of them start.
TEST(Tool, AMemoryLimitIsPassedFromOneSizeUp) {
  if (Arcfit("--version", "", "out", "ulimit -v 65536 && ").Status != 0)
    GTEST_SKIP() << "the tool cannot start in 64 MiB";
  Scratch Dir;
  Spill(Dir.File("in"), Arc_Text(200000));
  cpu_set_t Cores;
  CPU_ZERO(&Cores);
  ASSERT_EQ(sched_getaffinity(0, sizeof Cores, &Cores), 0);
  int First = 0;
  while (!CPU_ISSET(First, &Cores)) First++;
  const int All = Least_Limit(Dir, "", 100);
  const int One = Least_Limit(
      Dir, "taskset -c " + std::to_string(First) + " ", 100);
  ASSERT_GT(All, 0);
  ASSERT_GT(One, 0);
  EXPECT_LE(All, One + 2 * CPU_COUNT(&Cores) + 4)
      << CPU_COUNT(&Cores) << " cores";
}

TEST(Tool, ResidualsOfManyPointsNeedNoMoreMemoryThanTheFit) {
  // 200000 points in 64 MiB of address space: the points, their text and
  // the fit fit in it; a document of every residual would not. The
  // threads' reservations of address space (a stack each and, with glibc,
  // a heap of 64 MiB each) are bounded by the tool itself under a limit,
  // so that the limit is on what the read and the report hold.
  const std::string Limit = "ulimit -v 65536 && ";
  if (Arcfit("--version", "", "out", Limit).Status != 0)
    GTEST_SKIP() << "the tool cannot start in 64 MiB";
  const int N = 200000;
  const Outcome R =
      Arcfit("--radius 25 --json --residuals", Arc_Text(N), "out", Limit);
  ASSERT_EQ(R.Status, 0) << R.Err;
  const auto Doc = nlohmann::json::parse(R.Out);
  ASSERT_EQ(Doc["residuals"].size(), static_cast<std::size_t>(N));
  EXPECT_EQ(Doc["residuals"][N - 1]["line"].get<int>(), N + 1);
}

/* --group */

// The demonstration's square about (1, 1), and about (11, 11), interleaved
// with a feature of one point.
const std::string Square_Features =
    "feature;x;y\n"
    "A;0;1\n"
    "bore 2;10;11\n"
    "A;1;0\n"
    "C;5;5\n"
    "bore 2;11;10\n"
    "A;2;1\n"
    "bore 2;12;11\n"
    "A;1;2\n"
    "bore 2;11;12\n";

TEST(ToolGroup, ATableOfOneLineAGroupAndTheBadGroupAlone) {
  const Outcome R =
      Arcfit("--radius 1 --columns x,y --group feature", Square_Features);
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Out,
            "group     centre  rms deviation  points  warnings  error\n"
            "'A'       1, 1    0              4       0\n"
            "'bore 2'  11, 11  0              4       0\n"
            "'C'       -       -              1       0         one point "
            "cannot determine a centre; at least two are needed\n");
  // The groups are interleaved: the tool says so, and holds every point.
  EXPECT_EQ(R.Err,
            "arcfit: warning: group 'A' appears again on line 4, after other "
            "groups: every point is held to fit the groups\n"
            "arcfit: group 'C': one point cannot determine a centre; at least "
            "two are needed\n");
  // By number, and with each point's deviation, group by group.
  const Outcome N =
      Arcfit("--radius 1 --columns 2,3 --group 1 --residuals", Square_Features);
  EXPECT_EQ(N.Status, 1);
  EXPECT_EQ(N.Out.substr(0, R.Out.size()), R.Out);
  EXPECT_EQ(N.Out.substr(R.Out.size()),
            "residuals (group, line, x, y, deviation):\n"
            "'A' 2 0 1 0\n"
            "'A' 4 1 0 0\n"
            "'A' 7 2 1 0\n"
            "'A' 9 1 2 0\n"
            "'bore 2' 3 10 11 0\n"
            "'bore 2' 6 11 10 0\n"
            "'bore 2' 8 12 11 0\n"
            "'bore 2' 10 11 12 0\n");
}

// Feature g: an arc of its own; every tenth covers too little of its
// circle for the fit to be sure of it, and a few have one point.
std::vector<T_Point> Feature(int g) {
  if (g % 97 == 5) return {{1.0 * g, 2.0}};
  return Arc({100.0 + 7.25 * g, -50.0 + 3.5 * g}, 2.5, 30.0 * g,
             g % 10 == 3 ? 20.0 : 140.0, 4 + g % 6, 0.002,
             static_cast<uint32_t>(g + 1));
}

// The features' points, interleaved, as "name,x,y" under a header; only
// feature Only, when it is not -1, and comment lines for the others'.
std::string Features_Text(int Groups, int Only = -1) {
  std::vector<std::vector<T_Point>> Points;
  for (int g = 0; g < Groups; g++) Points.push_back(Feature(g));
  std::string Text = "feature,x,y\n";
  char Line[128];
  for (std::size_t k = 0; k < 10; k++)
    for (int g = 0; g < Groups; g++) {
      if (k >= Points[g].size()) continue;
      if (Only != -1 && g != Only) {
        Text += "# another feature\n";
        continue;
      }
      (void)std::snprintf(Line, sizeof Line, "F-%d,%.6f,%.6f\n", g,
                          Points[g][k].X, Points[g][k].Y);
      Text += Line;
    }
  return Text;
}

TEST(ToolGroup, EachGroupIsThePlainFitOfItsPointsAlone) {
  const int Groups = 12;
  const Outcome R = Arcfit(
      "--radius 2.5 --columns x,y --group feature --json "
      "--residuals",
      Features_Text(Groups));
  ASSERT_EQ(R.Status, 1) << R.Err;  // F-5 has one point
  const auto All = nlohmann::ordered_json::parse(R.Out);
  EXPECT_EQ(All.dump(2) + "\n", R.Out);  // the JSON library's own layout
  ASSERT_EQ(All.size(), 3u);  // "schema", "input" and "groups"
  ASSERT_EQ(All["groups"].size(), static_cast<std::size_t>(Groups));
  const Outcome Text =
      Arcfit("--radius 2.5 --columns x,y --group feature --residuals",
             Features_Text(Groups));
  for (int g = 0; g < Groups; g++) {
    SCOPED_TRACE(g);
    auto Object = All["groups"][g];
    EXPECT_EQ(Object["group"], "F-" + std::to_string(g));
    Object.erase("group");
    // The same lines, the others' commented out: the same line numbers.
    const std::string Alone = Features_Text(Groups, g);
    const Outcome Plain =
        Arcfit("--radius 2.5 --columns x,y --json --residuals", Alone);
    if (g == 5) {
      EXPECT_EQ(Plain.Status, 1);
      EXPECT_EQ(Object.dump(),
                nlohmann::ordered_json({
                                           {"points", 1},
                                           {"error",
                                            "one point cannot determine a "
                                            "centre; at least two are needed"},
                                       })
                    .dump());
      continue;
    }
    ASSERT_EQ(Plain.Status, 0) << Plain.Err;
    auto Expected_Object = nlohmann::ordered_json::parse(Plain.Out);
    Expected_Object.erase("schema");
    Expected_Object.erase("input");
    EXPECT_EQ(Object, Expected_Object);
    // The text residuals are the plain ones, with the group before each.
    const Outcome Lines =
        Arcfit("--radius 2.5 --columns x,y --residuals", Alone);
    const std::string Head = "residuals (line, x, y, deviation):\n";
    std::string Expected;
    std::istringstream Rest(
        Lines.Out.substr(Lines.Out.find(Head) + Head.size()));
    for (std::string Line; std::getline(Rest, Line);)
      Expected += "'F-" + std::to_string(g) + "' " + Line + "\n";
    EXPECT_NE(Text.Out.find(Expected), std::string::npos) << Expected;
  }
}

TEST(ToolGroup, NamesAreShownEscapedAndWrittenToJsonAsRead) {
  struct Case {
    const char *What;
    std::string Field;  // as in the file
    std::string Shown;  // in the table
    std::string Json;   // "group", as parsed back
  } const Cases[] = {
      {"spaces", "\"flange  bore\"", "'flange  bore'", "flange  bore"},
      {"quotes", "\"say \"\"A\"\"\"", "'say \"A\"'", "say \"A\""},
      {"an apostrophe and a backslash", "it's\\", "'it\\x27s\\x5c'", "it's\\"},
      {"a numeric id", "0042", "'0042'", "0042"},
      {"UTF-8", "\xc3\x98 12 \xe2\x80\x93 A",
       "'\\xc3\\x98 12 \\xe2\\x80\\x93 A'", "\xc3\x98 12 \xe2\x80\x93 A"},
      {"control bytes", "\"a\x1b[2J\tb\r\nc\"", "'a\\x1b[2J\\x09b\\x0d\\x0ac'",
       "a\x1b[2J\tb\r\nc"},
      {"bytes that are not UTF-8", "x\xff\xc3", "'x\\xff\\xc3'",
       "x\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.What);
    std::string Input = "name;x;y\n";
    for (const char *Point : {";0;1\n", ";1;0\n", ";2;1\n"})
      Input += K.Field + Point;
    const Outcome T = Arcfit("--radius 1 --columns x,y --group name", Input);
    ASSERT_EQ(T.Status, 0) << T.Err;
    const std::string Row = T.Out.substr(T.Out.find('\n') + 1);
    EXPECT_EQ(Row.substr(0, K.Shown.size() + 2), K.Shown + "  ") << T.Out;
    const Outcome J =
        Arcfit("--radius 1 --columns x,y --group name --json", Input);
    ASSERT_EQ(J.Status, 0) << J.Err;
    const auto Doc = nlohmann::json::parse(J.Out);
    EXPECT_EQ(Doc["groups"][0]["group"].get<std::string>(), K.Json);
    EXPECT_EQ(Doc["groups"][0]["points"].get<int>(), 3);
  }
}

TEST(ToolGroup, UsageAndInputErrors) {
  const std::string Input = "f,x,y\nA,0,1\nA,1,0\n";
  const BadCase Cases[] = {
      {"no such column", "--radius 1 --columns x,y --group g", Input, 2,
       "arcfit: --group: no column named 'g'; the header names: f, x, y\n"},
      {"no such column number", "--radius 1 --columns x,y --group 4", Input, 2,
       "arcfit: --group: no column 4; the header on line 1 names 3\n"},
      {"a coordinate column", "--radius 1 --group f", Input, 2,
       "arcfit: --group: column 1 is the x column\n"},
      {"an empty group field", "--radius 1 --columns x,y --group f",
       Input + " ,2,1\n", 2, "arcfit: <stdin>:4: column 1: no group name\n"},
      {"an empty column", "--radius 1 --columns x,y --group ''", Input, 2,
       "arcfit: --group: the column is empty\n"},
      {"with --trace", "--radius 1 --columns x,y --group f --trace", Input, 2,
       "arcfit: --trace excludes --group (see arcfit --help)\n"},
      {"with --svg", "--radius 1 --columns x,y --group f --svg p.svg", Input, 2,
       "arcfit: --svg excludes --group (see arcfit --help)\n"},
      {"no threads", "--radius 1 --columns x,y --group f --threads 0", Input, 2,
       "arcfit: --threads: Value 0 not in range 1 to 1024 (see arcfit "
       "--help)\n"},
  };
  for (const BadCase &C : Cases) Expect_Refused(C);
  const Outcome Full = Arcfit("--radius 1 --columns x,y --group f --json",
                              Input + "A,2,1\n", "/dev/full");
  EXPECT_EQ(Full.Status, 3);
  EXPECT_EQ(Full.Err,
            "arcfit: cannot write the result: No space left on "
            "device\n");
}

TEST(ToolGroup, OneThreadAndManyWriteTheSameBytes) {
  const std::string Input = Features_Text(1000);
  for (const char *Form : {"--residuals", "--json --residuals"}) {
    SCOPED_TRACE(Form);
    const std::string Arguments =
        std::string("--radius 2.5 --columns x,y --group feature ") + Form;
    const Outcome One = Arcfit(Arguments + " --threads 1", Input);
    EXPECT_EQ(One.Status, 1);
    // Failures and warnings among them, in the order of the groups.
    EXPECT_NE(One.Err.find("arcfit: group 'F-102': one point"),
              std::string::npos);
    EXPECT_NE(One.Err.find("arcfit: warning: group 'F-993': the points cover "),
              std::string::npos)
        << One.Err;
    for (const char *Threads : {"", " --threads 3", " --threads 15"}) {
      SCOPED_TRACE(Threads);
      const Outcome Many = Arcfit(Arguments + Threads, Input);
      EXPECT_EQ(Many.Status, One.Status);
      EXPECT_TRUE(Many.Out == One.Out);  // megabytes: not printed
      EXPECT_TRUE(Many.Err == One.Err);
    }
  }
}

// A single circle of many points, read in many blocks and fitted by passes
// large enough to run on threads: at most one thread, three or the cores,
// the same bytes; 0 is no count of threads here either.
TEST(Tool, OneCircleOnOneThreadAndManyWritesTheSameBytes) {
  std::string Input = "x,y\n";
  for (T_Point P : Arc({589634.25, 4123456.5}, 25, 0, 360, 100000, 0.01, 5))
    Input += Text_Shortest(P.X) + "," + Text_Shortest(P.Y) + "\n";
  for (const char *Form : {"", "--json", "--reject --json"}) {
    SCOPED_TRACE(Form);
    const std::string Arguments = std::string("--radius 25 ") + Form;
    const Outcome One = Arcfit(Arguments + " --threads 1", Input);
    EXPECT_EQ(One.Status, 0) << One.Err;
    EXPECT_NE(One.Out.find("25"), std::string::npos);
    for (const char *Threads : {"", " --threads 3", " --threads 15"}) {
      SCOPED_TRACE(Threads);
      const Outcome Many = Arcfit(Arguments + Threads, Input);
      EXPECT_EQ(Many.Status, One.Status);
      EXPECT_EQ(Many.Out, One.Out);
      EXPECT_EQ(Many.Err, One.Err);
    }
  }
  const Outcome None = Arcfit("--radius 25 --threads 0", Input);
  EXPECT_EQ(None.Status, 2);
  EXPECT_EQ(None.Err,
            "arcfit: --threads: Value 0 not in range 1 to 1024 (see arcfit "
            "--help)\n");
}

/* consensus fits and suspect points */

// 20 points over 120 degrees of a bore of radius 12.5, line 8 a spurious
// hit 1.5 off, the rest within 0.004.
std::string Probed_With_A_Hit() {
  std::vector<T_Point> Points = Arc({40.2, -17.3}, 12.5, 10, 120, 20, 0.004, 3);
  Points[6].X += 1.5 * std::cos(0.8);
  Points[6].Y += 1.5 * std::sin(0.8);
  std::string Text = "x,y\n";
  for (T_Point P : Points)
    Text += Text_Shortest(P.X) + "," + Text_Shortest(P.Y) + "\n";
  return Text;
}

TEST(Tool, ASpuriousHitIsNamedAndRejectLeavesItOut) {
  const std::string Text = Probed_With_A_Hit();
  const Outcome Plain = Arcfit("--radius 12.5 --json", Text);
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_NE(Plain.Err.find("arcfit: warning: 1 point lies farther from the "
                           "circle than the others' spread explains"),
            std::string::npos)
      << Plain.Err;
  EXPECT_NE(Plain.Err.find("): line 8; --reject"), std::string::npos);
  const auto P = nlohmann::json::parse(Plain.Out);
  EXPECT_EQ(P["suspect_lines"], nlohmann::json::array({8}));

  const Outcome R = Arcfit("--radius 12.5 --reject --json", Text);
  ASSERT_EQ(R.Status, 0) << R.Err;
  const auto J = nlohmann::json::parse(R.Out);
  EXPECT_EQ(J["points"], 20);
  EXPECT_EQ(J["inliers"], 19);
  EXPECT_EQ(J["rejected_lines"], nlohmann::json::array({8}));
  EXPECT_TRUE(J["suspect_lines"].empty());
  // The fit of the 19 others, and its statistics.
  T_Sample Sample;
  std::string Error;
  ASSERT_TRUE(Reader_Parse(Text, "in", "", &Sample, &Error));
  Sample.Points.erase(Sample.Points.begin() + 6);
  const reference::Circle Clean = Reference_Fixed(Sample.Points, 12.5);
  EXPECT_NEAR(J["centre"]["x"].get<double>(), Clean.X, 1e-5);
  EXPECT_NEAR(J["centre"]["y"].get<double>(), Clean.Y, 1e-5);
  EXPECT_NEAR(J["deviation"]["rms"].get<double>(), std::sqrt(Clean.Cost / 19),
              1e-9);
  EXPECT_GT(J["consensus"]["band"].get<double>(), 0.004);
  EXPECT_LT(J["consensus"]["band"].get<double>(), 0.05);

  // Another seed draws other pairs to the same inliers.
  const Outcome S = Arcfit("--radius 12.5 --reject --json --seed 77", Text);
  ASSERT_EQ(S.Status, 0) << S.Err;
  EXPECT_EQ(nlohmann::json::parse(S.Out)["rejected_lines"],
            nlohmann::json::array({8}));

  const Outcome T = Arcfit("--radius 12.5 --reject", Text);
  ASSERT_EQ(T.Status, 0) << T.Err;
  EXPECT_NE(T.Out.find("\npoints: 20\n"), std::string::npos) << T.Out;
  EXPECT_NE(T.Out.find("\ninliers: 19\nrejected: 1 (line 8)\nband: "),
            std::string::npos)
      << T.Out;
}

// A band wide enough to take in a hit 0.08 off: the inliers' spread
// names it in every report of a consensus fit, by its input line.
TEST(Tool, SuspectsAmongTheInliersReachEveryReport) {
  std::vector<T_Point> Points = Arc({40.2, -17.3}, 12.5, 10, 120, 20, 0.004, 3);
  const double a = (10 + 6 * 120.0 / 19) * 3.14159265358979323846 / 180;
  Points[6].X += 0.08 * std::cos(a);
  Points[6].Y += 0.08 * std::sin(a);
  std::string Text = "g,x,y\n";
  for (T_Point P : Points)
    Text += "bore," + Text_Shortest(P.X) + "," + Text_Shortest(P.Y) + "\n";
  const std::string Options = "--radius 12.5 --columns x,y --band 0.5 ";
  const Outcome R = Arcfit(Options + "--reject --json", Text);
  ASSERT_EQ(R.Status, 0) << R.Err;
  const auto J = nlohmann::json::parse(R.Out);
  EXPECT_EQ(J["inliers"], 20);
  EXPECT_EQ(J["suspect_lines"], nlohmann::json::array({8}));
  EXPECT_TRUE(J["consensus"]["scale"].is_null());  // the band was given
  EXPECT_EQ(J["consensus"]["band"], 0.5);
  const Outcome C = Arcfit(Options + "--circles 1 --json", Text);
  ASSERT_EQ(C.Status, 0) << C.Err;
  const auto K = nlohmann::json::parse(C.Out);
  EXPECT_EQ(K["circles"][0]["suspect_lines"], nlohmann::json::array({8}));
  EXPECT_TRUE(K["circles"][0]["consensus"]["scale"].is_null());
  const Outcome G = Arcfit(Options + "--group g --reject", Text);
  ASSERT_EQ(G.Status, 0) << G.Err;
  EXPECT_NE(G.Err.find("1 point lies farther from the circle than the "
                       "others' spread explains"),
            std::string::npos)
      << G.Err;
  EXPECT_NE(G.Err.find("line 8"), std::string::npos) << G.Err;
  // Estimated, the scale is a number.
  const Outcome E = Arcfit("--radius 12.5 --columns x,y --reject --json", Text);
  ASSERT_EQ(E.Status, 0) << E.Err;
  EXPECT_GT(nlohmann::json::parse(E.Out)["consensus"]["scale"].get<double>(),
            0.0);
}

TEST(Tool, RejectOnExactPointsKeepsThemAll) {
  std::string Text;
  for (T_Point P : Arc({1.5, -2}, 4, 0, 200, 12, 0.0))
    Text += Text_Shortest(P.X) + " " + Text_Shortest(P.Y) + "\n";
  const Outcome R = Arcfit("--radius 4 --reject --json", Text);
  ASSERT_EQ(R.Status, 0) << R.Err;
  const auto J = nlohmann::json::parse(R.Out);
  EXPECT_EQ(J["inliers"], 12);
  EXPECT_NEAR(J["centre"]["x"].get<double>(), 1.5, 1e-6);
  EXPECT_NEAR(J["centre"]["y"].get<double>(), -2, 1e-6);
}

TEST(Tool, PlainJsonAlwaysHasSuspectLines) {
  const Outcome R = Arcfit("--radius 1 --json", Square);
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(nlohmann::json::parse(R.Out)["suspect_lines"],
            nlohmann::json::array());
}

// Easy data: 60 points about a full circle and three hits far off.
std::string Circle_With_Hits() {
  std::string Text;
  for (T_Point P : Arc({5, 5}, 10, 0, 360, 60, 0.004, 8))
    Text += Text_Shortest(P.X) + "," + Text_Shortest(P.Y) + "\n";
  return Text + "5,5\n20,3\n-3,-7\n";
}

TEST(Tool, TheSameSeedGivesTheSameOutput) {
  const std::string Text = Circle_With_Hits();
  const Outcome A = Arcfit("--radius 10 --reject --json", Text);
  const Outcome B = Arcfit("--radius 10 --reject --json --seed 1", Text);
  const Outcome C = Arcfit("--radius 10 --reject --json --seed 77", Text);
  ASSERT_EQ(A.Status, 0) << A.Err;
  EXPECT_EQ(A.Out, B.Out);
  ASSERT_EQ(C.Status, 0) << C.Err;
  const auto J = nlohmann::json::parse(A.Out);
  const auto K = nlohmann::json::parse(C.Out);
  EXPECT_EQ(J["centre"], K["centre"]);
  EXPECT_EQ(J["rejected_lines"], nlohmann::json::array({61, 62, 63}));
  EXPECT_EQ(J["rejected_lines"], K["rejected_lines"]);
}

TEST(Tool, CirclesAreNumberedBlocks) {
  // Exact points, so that no band of any scale leaves one of them out.
  std::string Text;
  for (T_Point C : {T_Point{0, 0}, T_Point{30, 0}})
    for (T_Point P : Arc(C, 10, 0, 360, 30, 0.0))
      Text += Text_Shortest(P.X) + " " + Text_Shortest(P.Y) + "\n";
  Text += "15 40\n";
  const Outcome R = Arcfit("--radius 10 --circles all --json", Text);
  ASSERT_EQ(R.Status, 0) << R.Err;
  const auto J = nlohmann::json::parse(R.Out);
  ASSERT_EQ(J["circles"].size(), 2u);
  EXPECT_EQ(J["points"], 61);
  EXPECT_EQ(J["unassigned_lines"], nlohmann::json::array({61}));
  for (const auto &C : J["circles"]) {
    EXPECT_EQ(C["points"], 30);
    EXPECT_EQ(C["lines"].size(), 30u);
    EXPECT_TRUE(C.contains("free_fit"));
    EXPECT_NEAR(std::fabs(C["centre"]["x"].get<double>() - 15), 15, 0.01);
    EXPECT_NEAR(C["centre"]["y"].get<double>(), 0, 0.01);
  }
  const Outcome T = Arcfit("--radius 10 --circles 1", Text);
  ASSERT_EQ(T.Status, 0) << T.Err;
  EXPECT_EQ(T.Out.substr(0, T.Out.find(" (lines")),
            "circles: 1\npoints: 61\nunassigned: 31");
  EXPECT_NE(T.Out.find("\n\ncircle 1:\ncentre: "), std::string::npos);
  // No circle of 31 points: nothing found is status 1.
  const Outcome N = Arcfit("--radius 10 --circles all --min-points 31", Text);
  EXPECT_EQ(N.Status, 1);
  EXPECT_EQ(N.Err.rfind("arcfit: no circle of radius 10 with at least 31 "
                        "points among the 61 points: the best candidate, at ",
                        0),
            0u)
      << N.Err;
  EXPECT_NE(N.Err.find(", holds 30 points within "), std::string::npos)
      << N.Err;
}

TEST(Tool, CirclesSetAsideAreCountedAndListed) {
  // A hole of radius 2 beside one of 2.2: one circle, the other set aside
  // for its free radius, in one line of the text and in the JSON; with no
  // hole of the radius, status 1 and the message counts them.
  std::string Text;
  for (T_Point P : Arc({0, 0}, 2, 0, 360, 40, 0.001, 1))
    Text += Text_Shortest(P.X) + " " + Text_Shortest(P.Y) + "\n";
  std::string Other;
  for (T_Point P : Arc({10, 0}, 2.2, 0, 360, 60, 0.001, 2))
    Other += Text_Shortest(P.X) + " " + Text_Shortest(P.Y) + "\n";
  const Outcome T = Arcfit("--radius 2 --circles all", Text + Other);
  ASSERT_EQ(T.Status, 0) << T.Err;
  EXPECT_NE(T.Out.find("\nset aside: 1 candidate (1 free radius off)\n\n"
                       "circle 1:\n"),
            std::string::npos)
      << T.Out;
  const Outcome J = Arcfit("--radius 2 --circles all --json", Text + Other);
  ASSERT_EQ(J.Status, 0) << J.Err;
  const auto D = nlohmann::json::parse(J.Out);
  ASSERT_EQ(D["circles"].size(), 1u);
  ASSERT_EQ(D["rejected"].size(), 1u);
  const auto &R = D["rejected"][0];
  EXPECT_EQ(R["reason"], "radius");
  EXPECT_EQ(R["points"], 60);
  EXPECT_NEAR(R["centre"]["x"].get<double>(), 10, 0.1);
  EXPECT_EQ(R["why"].get<std::string>().rfind("their free radius 2.2", 0), 0u);
  // The hole alone sets nothing aside: the list is there, empty.
  const Outcome E = Arcfit("--radius 2 --circles all --json", Text);
  ASSERT_EQ(E.Status, 0) << E.Err;
  EXPECT_EQ(nlohmann::json::parse(E.Out)["rejected"], nlohmann::json::array());
  EXPECT_EQ(Arcfit("--radius 2 --circles all", Text).Out.find("set aside"),
            std::string::npos);
  const Outcome N = Arcfit("--radius 2 --circles all", Other);
  EXPECT_EQ(N.Status, 1);
  EXPECT_EQ(N.Out, "");
  EXPECT_NE(N.Err.find("; set aside: 1 candidate (1 free radius off)\n"),
            std::string::npos)
      << N.Err;
}

TEST(Tool, RejectedPointsAreDrawnAsGreyCrosses) {
  Scratch Dir;
  const Outcome R =
      Arcfit("--radius 12.5 --reject --svg '" + Dir.File("fit.svg") + "'",
             Probed_With_A_Hit());
  ASSERT_EQ(R.Status, 0) << R.Err;
  const std::string Svg = Slurp(Dir.File("fit.svg"));
  EXPECT_NE(Svg.find("\u00d7 1 rejected points"), std::string::npos);
  EXPECT_NE(Svg.find("its 19 points"), std::string::npos);
  const std::size_t Group = Svg.find("<g fill=\"none\" stroke=\"#888888\"");
  ASSERT_NE(Group, std::string::npos);
  EXPECT_EQ(Svg.find("<path d=\"M", Group), Svg.find("<path", Group));
  EXPECT_EQ(Shell("xmllint --noout '" + Dir.File("fit.svg") + "' 2>&1").Out,
            "");
}

TEST(Tool, ConsensusOptionsOutOfPlaceAreUsageErrors) {
  const struct {
    const char *Arguments;
    const char *Message;
  } Cases[] = {
      {"--band 0.1", "arcfit: --band needs --reject or --circles\n"},
      {"--seed 3", "arcfit: --seed needs --reject or --circles\n"},
      {"--min-points 4", "arcfit: --min-points needs --reject or --circles\n"},
      {"--circles 0",
       "arcfit: --circles: '0' is neither a whole number of at least 1 nor "
       "'all'\n"},
      {"--circles 2.5",
       "arcfit: --circles: '2.5' is neither a whole number of at least 1 nor "
       "'all'\n"},
      {"--reject --band -0.1",
       "arcfit: --band: '-0.1' is not a positive finite number\n"},
      {"--reject --band 0",
       "arcfit: --band: '0' is not a positive finite number\n"},
      {"--reject --min-points 2", nullptr},
      // A seed is a whole number of 64 bits, never one wrapped into it.
      {"--reject --seed -1",
       "arcfit: --seed: '-1' is not a whole number from 0 to "
       "18446744073709551615\n"},
      {"--reject --seed 18446744073709551616",
       "arcfit: --seed: '18446744073709551616' is not a whole number from 0 "
       "to 18446744073709551615\n"},
      {"--reject --seed 1e3",
       "arcfit: --seed: '1e3' is not a whole number from 0 to "
       "18446744073709551615\n"},
      {"--reject --seed ''",
       "arcfit: --seed: '' is not a whole number from 0 to "
       "18446744073709551615\n"},
  };
  for (const auto &K : Cases) {
    const Outcome R = Arcfit(std::string("--radius 1 ") + K.Arguments, Square);
    EXPECT_EQ(R.Status, 2) << K.Arguments;
    EXPECT_EQ(R.Out, "") << K.Arguments;
    if (K.Message != nullptr) {
      EXPECT_EQ(R.Err, K.Message) << K.Arguments;
    }
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
  }
}

// --group with --reject: each feature's own consensus fit, and the lines it
// left out; a group is one circle, so --circles does not go with it.
TEST(Tool, GroupsWithRejectLeaveOutEachGroupsOwnHits) {
  const std::string Hit = Probed_With_A_Hit();
  std::string Text = "g,x,y\n";
  std::size_t From = Hit.find('\n') + 1;
  for (std::size_t To; (To = Hit.find('\n', From)) != std::string::npos;
       From = To + 1)
    Text += "bore," + Hit.substr(From, To + 1 - From);
  const Outcome J =
      Arcfit("--radius 12.5 --columns x,y --group g --reject --json", Text);
  ASSERT_EQ(J.Status, 0) << J.Err;
  const auto Doc = nlohmann::json::parse(J.Out);
  const auto &Bore = Doc["groups"][0];
  EXPECT_EQ(Bore["group"], "bore");
  EXPECT_EQ(Bore["points"], 20);
  EXPECT_EQ(Bore["inliers"], 19);
  EXPECT_EQ(Bore["rejected_lines"], nlohmann::json::array({8}));
  // The same centre as the plain --reject fit of the same points.
  const auto Alone =
      nlohmann::json::parse(Arcfit("--radius 12.5 --reject --json", Hit).Out);
  EXPECT_EQ(Bore["centre"], Alone["centre"]);
  const Outcome T =
      Arcfit("--radius 12.5 --columns x,y --group g --reject", Text);
  ASSERT_EQ(T.Status, 0) << T.Err;
  EXPECT_NE(T.Out.find("19 of 20"), std::string::npos) << T.Out;
  const Outcome U =
      Arcfit("--radius 12.5 --columns x,y --group g --circles 2", Text);
  EXPECT_EQ(U.Status, 2);
  EXPECT_NE(U.Err.find("--group excludes --circles"), std::string::npos)
      << U.Err;
}

}  // namespace
