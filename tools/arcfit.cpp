// arcfit: the centre of a circle of known radius from the user's own
// measured points.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "fit/Fit.h"
#include "fit/Reader.h"
#include "fit/Report.h"
#include "fit/Svg.h"

#ifndef ARCFIT_VERSION
#define ARCFIT_VERSION "unknown"
#endif

namespace {

enum Exit {
  Fitted = 0,      // a centre, written out
  Cannot_Fit = 1,  // the points do not give a centre
  Usage = 2,       // a bad command line, unreadable input, or no memory
  Unwritten = 3    // the result or the picture could not be written
};

const char *const Exit_Help =
    "Exit status: 0 fitted; 1 the data cannot be fitted; 2 a usage or input "
    "error,\nor out of memory; 3 the result or the picture could not be "
    "written.";

const char *const Version = "arcfit " ARCFIT_VERSION;

// What the command line asks for.
struct T_Command {
  std::string Radius_Text;     // as given, read by Check_Numbers
  std::string Tolerance_Text;  // none: the frame's resolution decides
  bool Trace = false;
  T_Fit_Options Options;
  std::string File = "-";
  std::string Columns;
  bool Json = false;
  bool Residuals = false;
  std::string Svg_File;
};

// One line on standard error. It allocates nothing, so it can tell of a
// failure to allocate.
void Say(const char *Message) {
  const auto Length = static_cast<int>(std::strcspn(Message, "\n"));
  (void)std::fprintf(stderr, "arcfit: %.*s\n", Length, Message);
}

// Says why a step failed; false, for the step to return.
bool Fail(const std::string &Message) {
  Say(Message.c_str());
  return false;
}

// All of Content into File and flushed; when not, errno says why (0 when
// the stream does not know).
bool Put(FILE *File, const std::string &Content) {
  errno = 0;
  return std::fwrite(Content.data(), 1, Content.size(), File) ==
             Content.size() &&
         std::fflush(File) == 0;
}

std::string Reason(int Code) {
  return Code != 0 ? std::strerror(Code) : "write error";
}

// Content on standard output; What names it in a message.
bool Write_Standard_Output(const std::string &Content, const char *What) {
  if (Put(stdout, Content)) return true;
  const int Code = errno;
  return Fail(std::string("cannot write the ") + What + ": " + Reason(Code));
}

bool Write_File(const std::string &Path, const std::string &Content) {
  FILE *File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr)
    return Fail("cannot write '" + Reader_Quote(Path) +
                "': " + std::strerror(errno));
  const bool Written = Put(File, Content);
  const int Code = errno;
  if (std::fclose(File) != 0 || !Written)
    return Fail("cannot write '" + Reader_Quote(Path) +
                "': " + Reason(Written ? errno : Code));
  return true;
}

void Describe(CLI::App *App, T_Command *C) {
  App->add_option("--radius", C->Radius_Text, "the circle's radius (required)")
      ->required();
  App->add_option("--columns", C->Columns,
                  "x and y columns, by 1-based number or header name "
                  "(default: the first two)");
  App->add_option("--max-iterations", C->Options.Max_Iterations,
                  "most refinement steps from each seed, algebraic and then "
                  "orthogonal (default 100 each)")
      ->check(CLI::Range(1, 1000000));
  App->add_option("--tolerance", C->Tolerance_Text,
                  "stop when a step is no longer than this length, in the "
                  "data's units (default: as close as single precision gets "
                  "in a frame scaled to the radius)");
  App->add_flag("--json", C->Json, "write the result as one JSON object");
  App->add_flag("--residuals", C->Residuals,
                "add every point and its radial deviation");
  App->add_flag("--trace", C->Trace, "write each step to standard error");
  App->add_option("--svg", C->Svg_File, "draw the fit into this SVG file");
  App->add_option("FILE", C->File, "the points (default: standard input)");
  App->set_version_flag("--version", Version);
  App->footer(Exit_Help);
}

// The radius and the tolerance into the fit's options, read as the data
// are.
bool Check_Numbers(T_Command *C) {
  double Radius = 0.0;
  if (Reader_Number(C->Radius_Text, &Radius) != Number_Status::Ok ||
      !(Radius > 0.0))
    return Fail("--radius: '" + Reader_Quote(C->Radius_Text) +
                "' is not a positive finite number");
  double Tolerance = 0.0;
  if (!C->Tolerance_Text.empty() &&
      (Reader_Number(C->Tolerance_Text, &Tolerance) != Number_Status::Ok ||
       Tolerance < 0))
    return Fail("--tolerance: '" + Reader_Quote(C->Tolerance_Text) +
                "' is not a finite number of at least 0");
  C->Options.Radius = Radius;
  C->Options.Tolerance = Tolerance;
  C->Options.Trace = C->Trace ? stderr : nullptr;
  return true;
}

// False when the program is to stop here, with *Status: after the help or
// the version, or on a usage error.
bool Parse_Command(int argc, char **argv, T_Command *Command, int *Status) {
  CLI::App App{
      "Finds the centre of a circle of known radius from points measured on "
      "it:\nthe least sum of squared orthogonal deviations (|P - C| - R)^2.\n"
      "Reads one point a line (x and y, separated by commas, semicolons, "
      "tabs or spaces)\nfrom FILE, or from standard input when FILE is absent "
      "or '-'.",
      "arcfit"};
  Describe(&App, Command);
  *Status = Usage;
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    *Status = Write_Standard_Output(App.help(), "help") ? Fitted : Unwritten;
    return false;
  } catch (const CLI::CallForVersion &) {
    *Status = Write_Standard_Output(std::string(Version) + "\n", "version")
                  ? Fitted
                  : Unwritten;
    return false;
  } catch (const CLI::ParseError &Error) {
    return Fail(std::string(Error.what()) + " (see arcfit --help)");
  }
  return Check_Numbers(Command);
}

bool Read_Points(const T_Command &Command, T_Sample *Sample) {
  // Names from the command line are quoted in messages, as any input is.
  const std::string Name =
      Command.File == "-" ? "<stdin>" : Reader_Quote(Command.File);
  std::string Text;
  std::string Error;
  if (!Reader_Load(Command.File, &Text, &Error) ||
      !Reader_Parse(Text, Name, Command.Columns, Sample, &Error))
    return Fail(Error);
  if (Sample->Points.empty()) return Fail("no points in " + Name);
  return true;
}

bool Fit_Points(const T_Command &Command, const T_Sample &Sample, T_Fit *Fit) {
  const Fit_Status Status = Fit_Circle(Sample.Points, Command.Options, Fit);
  for (const std::string &Warning : Fit->Warnings)
    (void)std::fprintf(stderr, "arcfit: warning: %s\n", Warning.c_str());
  return Status == Fit_Status::Fitted || Fail(Fit->Error);
}

bool Write_Picture(const T_Command &Command, const T_Sample &Sample,
                   const T_Fit &Fit) {
  const double Radius = Command.Options.Radius;
  // The input's name as given: the picture escapes it for XML.
  const std::string Title =
      "arcfit: " + (Command.File == "-" ? "<stdin>" : Command.File) +
      ", radius " + Fit_Shortest(Radius);
  return Write_File(Command.Svg_File,
                    Svg_Picture(Sample.Points, Fit, Radius, Title));
}

// The report on standard output, after the picture when one is asked for.
bool Write_Results(const T_Command &Command, const T_Sample &Sample,
                   const T_Fit &Fit) {
  const double Radius = Command.Options.Radius;
  // One table of deviations, for either format.
  const std::vector<double> Deviations =
      Command.Residuals ? Fit_Deviations(Sample.Points, Fit.Best.Centre, Radius)
                        : std::vector<double>();
  const std::string Out = Command.Json
                              ? Report_Json(Fit, Radius, Sample, Deviations)
                              : Report_Text(Fit, Radius, Sample, Deviations);
  if (!Command.Svg_File.empty() && !Write_Picture(Command, Sample, Fit))
    return false;
  return Write_Standard_Output(Out, "result");
}

}  // namespace

int main(int argc, char **argv) {
  try {
    T_Command Command;
    int Status = Fitted;
    if (!Parse_Command(argc, argv, &Command, &Status)) return Status;
    T_Sample Sample;
    if (!Read_Points(Command, &Sample)) return Usage;
    T_Fit Fit;
    if (!Fit_Points(Command, Sample, &Fit)) return Cannot_Fit;
    return Write_Results(Command, Sample, Fit) ? Fitted : Unwritten;
  } catch (const std::bad_alloc &) {
    Say("out of memory");
  } catch (const std::exception &Error) {
    Say(Error.what());
  } catch (...) {
    Say("failed for a reason it cannot name");
  }
  return Usage;
}
