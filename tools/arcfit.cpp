// arcfit: the centre of a circle of known radius from the user's own
// measured points.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Help.h"  // generated from doc/options.txt
#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/Group.h"
#include "fit/circle/Suspects.h"
#include "fit/read/Reader.h"
#include "fit/report/Report.h"
#include "fit/report/Svg.h"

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

const char *const Version = "arcfit " ARCFIT_VERSION;

// What the command line asks for.
struct T_Command {
  std::string Radius_Text;     // as given, read by Check_Numbers
  std::string Tolerance_Text;  // none: the frame's resolution decides
  bool Trace = false;
  T_Fit_Options Options;
  std::string File = "-";
  T_Reader_Options Reading;
  bool Json = false;
  bool Residuals = false;
  std::string Svg_File;
  std::size_t Threads = 0;  // for --group; 0: one per core
  // The consensus fit: --reject, or --circles K or all.
  bool Reject = false;
  std::string Circles_Text;  // "": one circle
  std::string Band_Text;     // "": estimated
  uint64_t Seed = Consensus_Default_Seed;
  int32_t Min_Points = 5;
  T_Consensus_Options Consensus;
};

// One line on standard error, up to the message's first newline. Control
// bytes and bytes beyond ASCII are shown as \xNN, as Reader_Quote shows
// them: a message that echoes an argument, as the option parser's do, must
// not hand the terminal a command. It allocates nothing, so it can tell of
// a failure to allocate.
void Say(const char *Message) {
  (void)std::fputs("arcfit: ", stderr);
  for (const char *c = Message; *c != '\0' && *c != '\n'; c++) {
    const auto Byte = static_cast<unsigned char>(*c);
    if (Byte < 0x20 || Byte > 0x7e)
      (void)std::fprintf(stderr, "\\x%02x", Byte);
    else
      (void)std::fputc(Byte, stderr);
  }
  (void)std::fputc('\n', stderr);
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

bool Cannot_Write(const std::string &Path, int Code) {
  return Fail("cannot write '" + Reader_Quote(Path) + "': " + Reason(Code));
}

// A device or a pipe is written as it is: there is nothing to replace.
bool Write_In_Place(const std::string &Path, const std::string &Content) {
  FILE *File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) return Cannot_Write(Path, errno);
  const bool Written = Put(File, Content);
  const int Code = errno;
  if (std::fclose(File) != 0 || !Written)
    return Cannot_Write(Path, Written ? errno : Code);
  return true;
}

// The file a link names, so that the link stays and its file is replaced;
// the path itself when it names nothing yet.
std::string Resolved(const std::string &Path) {
  char *Real = realpath(Path.c_str(), nullptr);
  if (Real == nullptr) return Path;
  std::string Target(Real);
  std::free(Real);
  return Target;
}

std::string Directory_Of(const std::string &Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// The mode open() gives a new file: mkstemp's own is 0600.
mode_t New_File_Mode() {
  const mode_t Mask = umask(0);
  (void)umask(Mask);
  return 0666 & ~Mask;
}

// Content into the open file, on the disk; 0, or the errno of the failure.
int Fill(int File, const std::string &Content) {
  if (fchmod(File, New_File_Mode()) != 0) return errno;
  const char *Next = Content.data();
  std::size_t Left = Content.size();
  while (Left > 0) {
    const ssize_t Wrote = write(File, Next, Left);
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote <= 0) return Wrote < 0 ? errno : EIO;
    Next += Wrote;
    Left -= static_cast<std::size_t>(Wrote);
  }
  return fsync(File) != 0 ? errno : 0;
}

// Content into a file beside the target, renamed over it once complete:
// a failed run leaves the old file as it was and no part of the new one.
bool Write_File(const std::string &Path, const std::string &Content) {
  struct stat Old {};
  if (stat(Path.c_str(), &Old) == 0 && !S_ISREG(Old.st_mode))
    return Write_In_Place(Path, Content);
  const std::string Target = Resolved(Path);
  std::string Temporary = Directory_Of(Target) + "/.arcfit-XXXXXX";
  const int File = mkstemp(Temporary.data());
  if (File < 0) return Cannot_Write(Path, errno);
  int Code = Fill(File, Content);
  if (close(File) != 0 && Code == 0) Code = errno;
  if (Code == 0 && std::rename(Temporary.c_str(), Target.c_str()) != 0)
    Code = errno;
  if (Code == 0) return true;
  (void)unlink(Temporary.c_str());
  return Cannot_Write(Path, Code);
}

void Describe(CLI::App *App, T_Command *C) {
  App->add_option("-r,--radius", C->Radius_Text,
                  "the circle's radius (required)")
      ->required();
  App->add_option("-c,--columns", C->Reading.Columns,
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
  auto *Comma = App->add_flag_callback(
      "--decimal-comma", [C] { C->Reading.Decimal = Reader_Decimal::Comma; },
      "read a comma inside a field as a decimal comma (default: in files "
      "separated by ';' or tabs)");
  App->add_flag_callback(
         "--decimal-point", [C] { C->Reading.Decimal = Reader_Decimal::Point; },
         "read only the decimal point")
      ->excludes(Comma);
  App->add_flag("-j,--json", C->Json, "write the result as one JSON object");
  App->add_flag("--residuals", C->Residuals,
                "add every point and its radial deviation");
  auto *Trace =
      App->add_flag("--trace", C->Trace, "write each step to standard error");
  auto *Svg =
      App->add_option("--svg", C->Svg_File, "draw the fit into this SVG file");
  // Steps of groups fitted together would interleave, and one picture of
  // many fits would show none of them well.
  auto *Group =
      App->add_option("--group", C->Reading.Group,
                      "fit each value of this column (number or header "
                      "name) on its own: a table, one line a group")
          ->excludes(Trace)
          ->excludes(Svg);
  App->add_option("--threads", C->Threads,
                  "fit the groups on this many threads (default: one per "
                  "core)")
      ->check(CLI::Range(1, 1024))
      ->needs(Group);
  App->add_flag("--reject", C->Reject,
                "leave out the points off the circle: a consensus of "
                "candidates through pairs of points, refined on its inliers");
  // A group is one feature: one circle, with or without --reject.
  App->add_option("--circles", C->Circles_Text,
                  "find up to K circles of the radius, or 'all' (implies "
                  "--reject)")
      ->excludes(Group);
  App->add_option("--band", C->Band_Text,
                  "inliers lie within this distance of the circle (default: "
                  "3 times a robust estimate of the points' scatter)");
  App->add_option("--seed", C->Seed,
                  "seed of the random choice of pairs (default 1)");
  App->add_option("--min-points", C->Min_Points,
                  "a circle needs at least this many inliers (default 5)")
      ->check(CLI::Range(3, 1 << 30));
  App->add_option("FILE", C->File, "the points (default: standard input)");
  App->set_version_flag("--version", Version);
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

bool Consensus(const T_Command &C) {
  return C.Reject || !C.Circles_Text.empty();
}

// The consensus options, which only a consensus fit takes.
bool Check_Consensus(const CLI::App &App, T_Command *C) {
  for (const char *Name : {"--band", "--seed", "--min-points"})
    if (App.count(Name) > 0 && !Consensus(*C))
      return Fail(std::string(Name) + " needs --reject or --circles");
  T_Consensus_Options &O = C->Consensus;
  O.Fit = C->Options;
  O.Seed = C->Seed;
  O.Min_Points = C->Min_Points;
  O.Majority = C->Circles_Text.empty();
  if (C->Circles_Text == "all") {
    O.Circles = 0;
  } else if (!C->Circles_Text.empty()) {
    double Count = 0.0;
    if (Reader_Number(C->Circles_Text, &Count) != Number_Status::Ok ||
        !(Count >= 1 && Count <= 1e6) || Count != std::floor(Count))
      return Fail("--circles: '" + Reader_Quote(C->Circles_Text) +
                  "' is neither a whole number of at least 1 nor 'all'");
    O.Circles = static_cast<int32_t>(Count);
  }
  if (!C->Band_Text.empty() &&
      (Reader_Number(C->Band_Text, &O.Band) != Number_Status::Ok ||
       !(O.Band > 0.0)))
    return Fail("--band: '" + Reader_Quote(C->Band_Text) +
                "' is not a positive finite number");
  return true;
}

// Whether the two name the same file, by any name or link; standard input
// ("-") is the file it reads, when it reads one.
bool Same_File(const std::string &Input, const std::string &Path) {
  struct stat In {};
  struct stat Out {};
  const bool Read = Input == "-" ? fstat(STDIN_FILENO, &In) == 0
                                 : stat(Input.c_str(), &In) == 0;
  return Read && stat(Path.c_str(), &Out) == 0 && In.st_dev == Out.st_dev &&
         In.st_ino == Out.st_ino;
}

// The picture must not replace the points it is drawn from.
bool Check_Picture(const T_Command &C) {
  if (C.Svg_File.empty() || !Same_File(C.File, C.Svg_File)) return true;
  return Fail("--svg: '" + Reader_Quote(C.Svg_File) +
              "' is the input file; the picture would replace it");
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
    if (App.count("--svg") > 0 && Command->Svg_File.empty())
      return Fail("--svg: the file name is empty");
    if (App.count("--group") > 0 && Command->Reading.Group.empty())
      return Fail("--group: the column is empty");
  } catch (const CLI::CallForHelp &) {
    // The help is the manual's synopsis and options (doc/options.txt).
    *Status = Write_Standard_Output(Help_Text, "help") ? Fitted : Unwritten;
    return false;
  } catch (const CLI::CallForVersion &) {
    *Status = Write_Standard_Output(std::string(Version) + "\n", "version")
                  ? Fitted
                  : Unwritten;
    return false;
  } catch (const CLI::ParseError &Error) {
    return Fail(std::string(Error.what()) + " (see arcfit --help)");
  }
  return Check_Numbers(Command) && Check_Consensus(App, Command) &&
         Check_Picture(*Command);
}

bool Read_Points(const T_Command &Command, T_Sample *Sample) {
  // Names from the command line are quoted in messages, as any input is.
  const std::string Name = Command.File == "-"
                               ? "<stdin>"
                               : Reader_Quote(Command.File, std::string::npos);
  std::string Error;
  if (!Reader_Read(Command.File, Name, Command.Reading, Sample, &Error))
    return Fail(Error);
  if (Sample->Points.empty()) return Fail("no points in " + Name);
  return true;
}

void Warn(const std::vector<std::string> &Warnings, const std::string &About) {
  for (const std::string &Warning : Warnings) {
    std::string Line = "warning: " + About;
    Line += Warning;
    Say(Line.c_str());
  }
}

bool Fit_Points(const T_Command &Command, const T_Sample &Sample, T_Fit *Fit,
                T_Suspects *Suspects) {
  const Fit_Status Status = Fit_Circle(Sample.Points, Command.Options, Fit);
  if (Status == Fit_Status::Fitted) {
    *Suspects = Suspects_Check(Sample.Points, Sample.Lines,
                               Command.Options.Radius, Fit);
  }
  Warn(Fit->Warnings, "");
  return Status == Fit_Status::Fitted || Fail(Fit->Error);
}

bool Fit_Consensus(const T_Command &Command, const T_Sample &Sample,
                   std::vector<T_Consensus> *Circles) {
  std::string Error;
  if (Consensus_Fit(Sample.Points, Command.Consensus, Circles, &Error) !=
      Consensus_Status::Found)
    return Fail(Error);
  const bool Several = !Command.Circles_Text.empty();
  for (std::size_t k = 0; k < Circles->size(); k++) {
    T_Consensus &K = (*Circles)[k];
    Suspects_Warn(K.Suspects, Sample.Lines, &K.Fit);
    Warn(K.Fit.Warnings,
         Several ? "circle " + std::to_string(k + 1) + ": " : "");
  }
  return true;
}

// The input's name as given: the picture escapes it for XML.
std::string Picture_Title(const T_Command &Command) {
  return "arcfit: " + (Command.File == "-" ? "<stdin>" : Command.File) +
         ", radius " + Text_Shortest(Command.Options.Radius);
}

bool Write_Picture(const T_Command &Command, const T_Sample &Sample,
                   const T_Fit &Fit) {
  return Write_File(Command.Svg_File,
                    Svg_Picture(Sample.Points, Fit, Command.Options.Radius,
                                Picture_Title(Command)));
}

// The report on standard output, after the picture when one is asked for.
bool Write_Results(const T_Command &Command, const T_Sample &Sample,
                   const T_Fit &Fit, const T_Suspects &Suspects) {
  if (!Command.Svg_File.empty() && !Write_Picture(Command, Sample, Fit))
    return false;
  const double Radius = Command.Options.Radius;
  int Code = 0;
  const bool Written =
      Command.Json
          ? Report_Json(stdout, Fit, Radius, Sample, Command.Residuals,
                        Suspects_Lines(Suspects, Sample.Lines), &Code)
          : Report_Text(stdout, Fit, Radius, Sample, Command.Residuals, &Code);
  return Written || Fail("cannot write the result: " + Reason(Code));
}

/* --group */

// The fit each group gets: the one place to choose another.
Group_Fitter Group_Fitter_For(const T_Command &Command) {
  if (!Command.Reject) return Group_Fit_Circle;
  const T_Consensus_Options Options = Command.Consensus;
  return [Options](const T_Group_Points &Group, const T_Fit_Options &Fit) {
    return Group_Fit_Consensus(Group, Fit, Options);
  };
}

// Each group's warnings and error on standard error; false when a group
// could not be fitted.
bool Tell_Groups(const T_Sample &Sample, const std::vector<T_Group_Fit> &Fits) {
  bool All = true;
  for (std::size_t g = 0; g < Fits.size(); g++) {
    const std::string Group =
        "group '" + Reader_Quote(Sample.Group_Names[g], std::string::npos) +
        "': ";
    for (const std::string &Warning : Fits[g].Fit.Warnings) {
      std::string Line = "warning: " + Group;
      Line += Warning;
      Say(Line.c_str());
    }
    if (Fits[g].Status == Fit_Status::Fitted) continue;
    Say((Group + Fits[g].Fit.Error).c_str());
    All = false;
  }
  return All;
}

int Fit_Groups(const T_Command &Command, const T_Sample &Sample) {
  Group_Keep_Storage();
  const T_Group_Index Index = Group_Index(Sample);
  const std::vector<T_Group_Fit> Fits =
      Group_Fit_All(Sample, Index, Command.Options, Command.Threads,
                    Group_Fitter_For(Command));
  const bool All = Tell_Groups(Sample, Fits);
  const double Radius = Command.Options.Radius;
  int Code = 0;
  const bool Written =
      Command.Json ? Report_Groups_Json(stdout, Sample, Index, Fits, Radius,
                                        Command.Residuals, &Code)
                   : Report_Groups_Text(stdout, Sample, Index, Fits, Radius,
                                        Command.Residuals, &Code);
  if (!Written) {
    Say(("cannot write the result: " + Reason(Code)).c_str());
    return Unwritten;
  }
  return All ? Fitted : Cannot_Fit;
}

// The same for a consensus fit: one circle with --reject, numbered ones
// with --circles.
bool Write_Consensus(const T_Command &Command, const T_Sample &Sample,
                     const std::vector<T_Consensus> &Circles) {
  const double Radius = Command.Options.Radius;
  if (!Command.Svg_File.empty() &&
      !Write_File(Command.Svg_File,
                  Svg_Consensus(Sample.Points, Circles, Radius,
                                Picture_Title(Command))))
    return false;
  int Code = 0;
  const bool Several = !Command.Circles_Text.empty();
  const bool R = Command.Residuals;
  bool Written = false;
  if (Several)
    Written =
        Command.Json
            ? Report_Circles_Json(stdout, Circles, Radius, Sample, R, &Code)
            : Report_Circles_Text(stdout, Circles, Radius, Sample, R, &Code);
  else
    Written = Command.Json ? Report_Rejecting_Json(stdout, Circles.front(),
                                                   Radius, Sample, R, &Code)
                           : Report_Rejecting_Text(stdout, Circles.front(),
                                                   Radius, Sample, R, &Code);
  return Written || Fail("cannot write the result: " + Reason(Code));
}

}  // namespace

int main(int argc, char **argv) {
  try {
    T_Command Command;
    int Status = Fitted;
    if (!Parse_Command(argc, argv, &Command, &Status)) return Status;
    T_Sample Sample;
    if (!Read_Points(Command, &Sample)) return Usage;
    if (!Command.Reading.Group.empty()) return Fit_Groups(Command, Sample);
    if (Consensus(Command)) {
      std::vector<T_Consensus> Circles;
      if (!Fit_Consensus(Command, Sample, &Circles)) return Cannot_Fit;
      return Write_Consensus(Command, Sample, Circles) ? Fitted : Unwritten;
    }
    T_Fit Fit;
    T_Suspects Suspects;
    if (!Fit_Points(Command, Sample, &Fit, &Suspects)) return Cannot_Fit;
    return Write_Results(Command, Sample, Fit, Suspects) ? Fitted : Unwritten;
  } catch (const std::bad_alloc &) {
    Say("out of memory");
  } catch (const std::exception &Error) {
    Say(Error.what());
  } catch (...) {
    Say("failed for a reason it cannot name");
  }
  return Usage;
}
