// arcfit: the centre of a circle of known radius from the user's own
// measured points, through the fitting API (arcfit/fit.h): the command
// line fills its options, its check says what is wrong, and its reports
// are what the tool prints.
#include <arcfit/fit.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#endif

#include "Help.h"  // generated from doc/options.txt
#include "Write.h"

namespace {

enum Exit {
  Fitted = 0,      // a centre, written out
  Cannot_Fit = 1,  // the points do not give a centre
  Usage = 2,       // a bad command line, unreadable input, or no memory
  Unwritten = 3    // the result or the picture could not be written
};

const char *const Version = "arcfit " ARCFIT_VERSION_STRING;

// What the command line asks for: the texts of the numbers as given (read
// as the data are), and the API's options they fill.
struct T_Command {
  std::string Radius_Text;
  std::string Tolerance_Text;  // none: the frame's resolution decides
  std::string Max_Iterations_Text;
  // The options given on the command line, by flag: an empty value given
  // is refused as any other that is not a number.
  std::set<std::string> Given;
  bool Trace = false;
  std::string File = "-";
  std::string Shape_Text = "circle";
  int Shape = ARCFIT_SHAPE_CIRCLE;  // arcfit_shape
  std::string Columns;
  std::string Group;
  std::string Weights;  // the weights column, "" for none
  int Decimal = ARCFIT_DECIMAL_DETECT;
  bool Json = false;
  bool Residuals = false;
  std::string Svg_File;
  std::string Csv_File;  // --residuals-csv; "": none
  uint32_t Threads = 0;  // the most to work on; 0: one per core
  // The consensus fit: --reject, or --circles K or all.
  bool Reject = false;
  std::string Circles_Text;  // "": one circle
  std::string Band_Text;     // "": estimated
  std::string Seed_Text;  // "": the default
  std::string Min_Points_Text;
  // What a metrologist reads beyond the centre.
  bool Roundness = false;
  bool Minimax = false;
  std::string Units;  // a label on the picture; "": none
  arcfit_fit_options Options{};
};

std::string Number_Text(long long Value) { return std::to_string(Value); }

// A count's type in the help, with the range the check takes.
std::string Count_Type(long long Least, long long Most) {
  return "INT:INT in [" + Number_Text(Least) + " - " + Number_Text(Most) + "]";
}

// The shapes by their names on the command line.
struct T_Shape_Name {
  const char *Name;
  int Shape;  // arcfit_shape
};
const T_Shape_Name Shapes[] = {
    {"circle", ARCFIT_SHAPE_CIRCLE},
    {"sphere", ARCFIT_SHAPE_SPHERE},
    {"circle3d", ARCFIT_SHAPE_CIRCLE3},
    {"cylinder", ARCFIT_SHAPE_CYLINDER}};

void Describe(CLI::App *App, T_Command *C) {
  App->add_option("-r,--radius", C->Radius_Text,
                  "the shape's radius (required)")
      ->required();
  App->add_option("--shape", C->Shape_Text,
                  "circle (in the plane), sphere, circle3d (a circle in "
                  "space) or cylinder (default circle)")
      ->check(CLI::IsMember({"circle", "sphere", "circle3d", "cylinder"}));
  App->add_option("-c,--columns", C->Columns,
                  "x and y columns (x, y and z for a shape in space), by "
                  "1-based number or header name (default: the first two, "
                  "or three)");
  App->add_option("--max-iterations", C->Max_Iterations_Text,
                  "most refinement steps from each seed, algebraic and then "
                  "orthogonal (default " +
                      Number_Text(ARCFIT_MAX_ITERATIONS_DEFAULT) + " each)")
      ->type_name(Count_Type(1, ARCFIT_MAX_ITERATIONS_MOST));
  App->add_option("--tolerance", C->Tolerance_Text,
                  "stop when a step is no longer than this length, in the "
                  "data's units (default: as close as single precision gets "
                  "in a frame scaled to the radius)");
  auto *Comma = App->add_flag_callback(
      "--decimal-comma", [C] { C->Decimal = ARCFIT_DECIMAL_COMMA; },
      "read a comma inside a field as a decimal comma (default: in files "
      "separated by ';' or tabs)");
  App->add_flag_callback(
         "--decimal-point", [C] { C->Decimal = ARCFIT_DECIMAL_POINT; },
         "read only the decimal point")
      ->excludes(Comma);
  App->add_flag("-j,--json", C->Json, "write the result as one JSON object");
  App->add_flag("--residuals", C->Residuals,
                "add every point and its radial deviation");
  auto *Trace =
      App->add_flag("--trace", C->Trace, "write each step to standard error");
  auto *Svg =
      App->add_option("--svg", C->Svg_File, "draw the fit into this SVG file");
  App->add_option("--residuals-csv", C->Csv_File,
                  "write every point, its line and its deviation into this "
                  "CSV file");
  // Steps of groups fitted together would interleave, and one picture of
  // many fits would show none of them well.
  auto *Group =
      App->add_option("--group", C->Group,
                      "fit each value of this column (number or header "
                      "name) on its own: a table, one line a group")
          ->excludes(Trace)
          ->excludes(Svg);
  App->add_option("--weights", C->Weights,
                  "weigh each point by this column (number or header name): "
                  "the reciprocal of its variance");
  // A count the user gives: 0, which the API takes for one thread a core,
  // is the default here, never an argument.
  App->add_option("--threads", C->Threads,
                  "work on at most this many threads (default: one per "
                  "core)")
      ->check(CLI::Range(1, ARCFIT_THREADS_MOST));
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
  App->add_option("--seed", C->Seed_Text,
                  "seed of the random choice of pairs (default " +
                      Number_Text(ARCFIT_SEED_DEFAULT) + ")");
  App->add_option("--min-points", C->Min_Points_Text,
                  "a circle needs at least this many inliers (default " +
                      Number_Text(ARCFIT_MIN_POINTS_DEFAULT) + ")")
      ->type_name(
          Count_Type(ARCFIT_MIN_POINTS_FEWEST, ARCFIT_MIN_POINTS_MOST));
  App->add_flag("--roundness", C->Roundness,
                "add the roundness reference circles (least squares, minimum "
                "zone, maximum inscribed, minimum circumscribed), each with "
                "its RONt");
  App->add_flag("--minimax", C->Minimax,
                "add the centre whose largest deviation from the radius is "
                "least, and that deviation");
  App->add_option("--units", C->Units,
                  "the data's units, as a label on the picture (e.g. mm)")
      ->needs(Svg);
  App->add_option("FILE", C->File, "the points (default: standard input)");
  App->set_version_flag("--version", Version);
}

/* the command line into the API's options */

// The API's options the command line gives as text, by their names in
// fit.h, and where it keeps each text.
struct T_Text_Option {
  const char *Name;
  std::string T_Command::*Text;
};

const T_Text_Option Text_Options[] = {
    {"radius", &T_Command::Radius_Text},
    {"tolerance", &T_Command::Tolerance_Text},
    {"max_iterations", &T_Command::Max_Iterations_Text},
    {"circles", &T_Command::Circles_Text},
    {"band", &T_Command::Band_Text},
    {"seed", &T_Command::Seed_Text},
    {"min_points", &T_Command::Min_Points_Text},
};

// An option's flag: its name in fit.h, "max_iterations" as
// "--max-iterations".
std::string Flag_Of(const std::string &Name) {
  std::string Flag = "--" + Name;
  for (char &c : Flag)
    if (c == '_') c = '-';
  return Flag;
}


// The text given for an option of the API's, by its name in fit.h.
const std::string *Given(const T_Command &C, const std::string &Name) {
  for (const T_Text_Option &T : Text_Options)
    if (Name == T.Name) return &(C.*T.Text);
  return nullptr;
}

// A message of the check as the command line says it: the option's name
// in fit.h ("max_iterations: ...") as its flag ("--max-iterations: ..."),
// the value it shows as the user typed it, the options a rule needs as
// flags too, and a range's message pointing at the help.
std::string Tool_Message(const std::string &Message, const T_Command &C) {
  const std::size_t Colon = Message.find(": ");
  if (Colon == std::string::npos) return Message;
  const std::string Name = Message.substr(0, Colon);
  const std::string Flag = Flag_Of(Name);
  std::string Rest = Message.substr(Colon + 2);
  if (Rest.rfind("needs ", 0) == 0) return Flag + " needs --reject or --circles";
  const std::string *Text = Given(C, Name);
  if (Text != nullptr) {
    const std::size_t Open = Rest.find('\'');
    const std::size_t Close =
        Open == std::string::npos ? Open : Rest.find('\'', Open + 1);
    if (Rest.rfind("Value ", 0) == 0)
      Rest = "Value " + Write_Quoted(*Text) +
             Rest.substr(Rest.find(' ', std::string("Value ").size()));
    else if (Close != std::string::npos)
      Rest.replace(Open + 1, Close - Open - 1, Write_Quoted(*Text));
  }
  std::string Out = Flag + ": " + Rest;
  if (Rest.find(" not in range ") != std::string::npos)
    Out += " (see arcfit --help)";
  return Out;
}

// The options as the command line gives them, each text given read as
// the API reads it, which leaves what it refuses to the check (a radius
// not given stays unset); false, said as the API says it, for a seed that
// is not one, the one text the API refuses itself.
bool Fill_Options(T_Command *C) {
  arcfit_fit_options &O = C->Options;
  arcfit_fit_options_init(&O);
  char Message[512];
  for (const T_Text_Option &T : Text_Options)
    if (C->Given.count(Flag_Of(T.Name)) > 0 &&
        arcfit_fit_options_read(&O, T.Name, (C->*T.Text).c_str(), Message,
                                sizeof Message) != ARCFIT_STATUS_FITTED)
      return Write_Failure(Tool_Message(Message, *C));
  O.reject = C->Reject ? 1 : 0;
  O.threads = C->Threads;
  if (C->Roundness) O.compute |= ARCFIT_COMPUTE_ROUNDNESS;
  if (C->Minimax) O.compute |= ARCFIT_COMPUTE_MINIMAX;
  // The picture of a circle draws each candidate's estimates.
  if (!C->Svg_File.empty() && C->Shape == ARCFIT_SHAPE_CIRCLE)
    O.compute |= ARCFIT_COMPUTE_PATH;
  if (C->Trace)
    O.trace = [](void * /*Context*/, const char *Line) {
      std::size_t Size = 0;
      while (Line[Size] != '\0') Size++;
      // One write a line, each whole.
      (void)!write(STDERR_FILENO, Line, Size);
    };
  return true;
}

// The files written beside the report must not replace the points they
// are made from, nor one another, and standard output is the report's.
bool Check_Files(const T_Command &C) {
  if (!C.Svg_File.empty() && Write_Same_File(C.File, C.Svg_File))
    return Write_Failure("--svg: '" + Write_Quoted(C.Svg_File) +
                         "' is the input file; the picture would replace it");
  if (C.Csv_File.empty()) return true;
  if (C.Csv_File == "-")
    return Write_Failure(
        "--residuals-csv: '-' would mix the residuals into the report on "
        "standard output; name a file");
  if (Write_Same_File(C.File, C.Csv_File))
    return Write_Failure("--residuals-csv: '" + Write_Quoted(C.Csv_File) +
                         "' is the input file; the residuals would replace "
                         "it");
  if (C.Csv_File == C.Svg_File || Write_Same_File(C.Csv_File, C.Svg_File))
    return Write_Failure("--residuals-csv: '" + Write_Quoted(C.Csv_File) +
                         "' is also the picture's file (--svg)");
  return true;
}

// What the shapes in space do not take yet of what only the tool asks
// for: the roundness and minimax reports, and the residuals' file. The
// rest (several shapes, weights, a tolerance) the API's check refuses.
bool Check_Shape(const CLI::App &App, const T_Command &C) {
  if (C.Shape == ARCFIT_SHAPE_CIRCLE) return true;
  for (const char *Flag : {"--roundness", "--minimax", "--residuals-csv"})
    if (App.count(Flag) > 0)
      return Write_Failure(std::string(Flag) + ": not with --shape " +
                           C.Shape_Text + " (circles only, for now)");
  return true;
}

// The API's check of the options filled, its message as the command line
// says it. A weights column gives the fit its weights once it is read: the
// check is told that they will come.
bool Check_Options(const T_Command &C) {
  arcfit_fit_options Checked = C.Options;
  const double Coming = 1.0;
  if (!C.Weights.empty()) Checked.weights = &Coming;
  char Message[512];
  if (arcfit_fit_options_check_shape(&Checked, C.Shape, Message,
                                     sizeof Message) != ARCFIT_STATUS_FITTED)
    return Write_Failure(Tool_Message(Message, C));
  return true;
}

// False when the program is to stop here, with *Status: after the help or
// the version, or on a usage error.
bool Parse_Command(int argc, char **argv, T_Command *Command, int *Status) {
  CLI::App App{
      "Finds the centre of a circle of known radius from points measured on "
      "it:\nthe least sum of squared orthogonal deviations (|P - C| - R)^2.\n"
      "With --shape: a sphere, a circle in space or a cylinder of known "
      "radius,\nfrom x, y and z.\n"
      "Reads one point a line (x and y, separated by commas, semicolons, "
      "tabs or spaces)\nfrom FILE, or from standard input when FILE is absent "
      "or '-'.",
      "arcfit"};
  Describe(&App, Command);
  *Status = Usage;
  try {
    App.parse(argc, argv);
    if (App.count("--svg") > 0 && Command->Svg_File.empty())
      return Write_Failure("--svg: the file name is empty");
    if (App.count("--residuals-csv") > 0 && Command->Csv_File.empty())
      return Write_Failure("--residuals-csv: the file name is empty");
    if (App.count("--group") > 0 && Command->Group.empty())
      return Write_Failure("--group: the column is empty");
    if (App.count("--weights") > 0 && Command->Weights.empty())
      return Write_Failure("--weights: the column is empty");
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
    return Write_Failure(std::string(Error.what()) + " (see arcfit --help)");
  }
  for (const T_Text_Option &T : Text_Options)
    if (App.count(Flag_Of(T.Name)) > 0) Command->Given.insert(Flag_Of(T.Name));
  for (const auto &Shape : Shapes)
    if (Command->Shape_Text == Shape.Name) Command->Shape = Shape.Shape;
  if (!Check_Shape(App, *Command)) return false;
  return Fill_Options(Command) && Check_Options(*Command) &&
         Check_Files(*Command);
}

/* reading */

// Names from the command line are quoted in messages, as any input is.
std::string Input_Name(const T_Command &Command) {
  return Command.File == "-" ? "<stdin>"
                             : Write_Quoted(Command.File, ARCFIT_QUOTE_WHOLE);
}

arcfit_read_options Reading_Options(const T_Command &Command) {
  arcfit_read_options Reading;
  arcfit_read_options_init(&Reading);
  Reading.columns = Command.Columns.c_str();
  Reading.decimal = Command.Decimal;
  Reading.group = Command.Group.c_str();
  Reading.weights = Command.Weights.c_str();
  Reading.dimensions = Command.Shape == ARCFIT_SHAPE_CIRCLE ? 2 : 3;
  Reading.threads = Command.Threads;
  return Reading;
}

bool Read_Points(const T_Command &Command, arcfit_sample *Sample) {
  const arcfit_read_options Reading = Reading_Options(Command);
  const std::string Name = Input_Name(Command);
  char Message[1024];
  if (arcfit_read_file(Command.File.c_str(), Name.c_str(), &Reading, Sample,
                       Message, sizeof Message) != ARCFIT_STATUS_FITTED)
    return Write_Failure(Message);
  if (Sample->n == 0) return Write_Failure("no points in " + Name);
  return true;
}

/* what a fit says on standard error */

// A result's warnings: a circle's (arcfit_fit_result) or a shape's in
// space (arcfit_space_result).
template <class Result>
void Warn(const Result &Fit, const std::string &About) {
  for (std::size_t k = 0; k < Fit.warning_count; k++)
    Write_Failure("warning: " + About + Fit.warnings[k].text);
}

// The exit status of a fit that failed with Status: out of memory is 2.
int Failed(int Status) {
  return Status == ARCFIT_STATUS_OUT_OF_MEMORY ? Usage : Cannot_Fit;
}

/* reports */

// The report's options as the command line sets them.
arcfit_report_options Report_Options(const T_Command &Command) {
  arcfit_report_options Options;
  arcfit_report_options_init(&Options);
  Options.format = Command.Json ? ARCFIT_FORMAT_JSON : ARCFIT_FORMAT_TEXT;
  Options.residuals = Command.Residuals ? 1 : 0;
  Options.input = Command.File.c_str();  // a JSON document names its input
  return Options;
}

int To_Standard_Output(void * /*Context*/, const char *Bytes,
                       std::size_t Size) {
  errno = 0;
  if (std::fwrite(Bytes, 1, Size, stdout) == Size) return 0;
  return errno != 0 ? errno : EIO;
}

int To_String(void *Context, const char *Bytes, std::size_t Size) {
  static_cast<std::string *>(Context)->append(Bytes, Size);
  return 0;
}

// The input's name as given: the picture escapes it for XML.
std::string Picture_Title(const T_Command &Command) {
  char Radius[64];
  const auto End =
      std::to_chars(Radius, Radius + sizeof Radius, Command.Options.radius);
  return "arcfit: " + (Command.File == "-" ? "<stdin>" : Command.File) +
         ", radius " + std::string(Radius, End.ptr);
}

// The exit status of a report written with Status, flushed; Code the
// writer's errno when it failed.
int Report_Exit(int Status, int Code) {
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  errno = 0;
  if (Status == ARCFIT_STATUS_FITTED && std::fflush(stdout) != 0) Code = errno;
  else if (Status == ARCFIT_STATUS_FITTED) return Fitted;
  Write_Failure("cannot write the result: " + Write_Reason(Code));
  return Unwritten;
}

// The picture, drawn by Draw(options, &svg) (a report of the API's, its
// status returned), into its file, when one is asked for.
template <class Drawing>
bool Picture_Into_File(const T_Command &Command, Drawing Draw) {
  if (Command.Svg_File.empty()) return true;
  arcfit_report_options Options;
  arcfit_report_options_init(&Options);
  Options.format = ARCFIT_FORMAT_SVG;
  const std::string Title = Picture_Title(Command);
  Options.title = Title.c_str();
  Options.units = Command.Units.c_str();
  std::string Svg;
  if (Draw(Options, &Svg) == ARCFIT_STATUS_OUT_OF_MEMORY)
    throw std::bad_alloc();
  return Write_File(Command.Svg_File, Svg);
}

bool Write_Picture(const T_Command &Command, const arcfit_fit_result *Results,
                   std::size_t Count, const arcfit_sample &Sample) {
  return Picture_Into_File(
      Command, [&](const arcfit_report_options &Options, std::string *Svg) {
        return arcfit_report(Results, Count, &Sample, &Options, To_String, Svg,
                             nullptr);
      });
}

int To_Descriptor(void *Context, const char *Bytes, std::size_t Size) {
  return Write_All(*static_cast<const int *>(Context), Bytes, Size);
}

// The residuals, streamed into their file, when they are asked for.
bool Write_Csv(const T_Command &Command, const arcfit_fit_result *Results,
               std::size_t Count, const arcfit_sample &Sample) {
  if (Command.Csv_File.empty()) return true;
  arcfit_report_options Options;
  arcfit_report_options_init(&Options);
  Options.format = ARCFIT_FORMAT_CSV;
  return Write_File(Command.Csv_File, [&](int File) {
    int Code = 0;
    const int Status = arcfit_report(Results, Count, &Sample, &Options,
                                     To_Descriptor, &File, &Code);
    if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) return ENOMEM;
    return Status == ARCFIT_STATUS_FITTED ? 0 : (Code != 0 ? Code : EIO);
  });
}

// The report on standard output, after the picture and the residuals'
// file when they are asked for.
int Write_Results(const T_Command &Command, const arcfit_fit_result *Results,
                  std::size_t Count, const arcfit_sample &Sample) {
  if (!Write_Picture(Command, Results, Count, Sample) ||
      !Write_Csv(Command, Results, Count, Sample))
    return Unwritten;
  const arcfit_report_options Options = Report_Options(Command);
  int Code = 0;
  const int Status = arcfit_report(Results, Count, &Sample, &Options,
                                   To_Standard_Output, nullptr, &Code);
  return Report_Exit(Status, Code);
}

/* the fits */

// The circle, or the circles --circles asks for, of the sample: their
// warnings on standard error, then their reports.
int Fit_Circles(const T_Command &Command, const arcfit_sample &Sample) {
  arcfit_fit_result *Results = nullptr;
  std::size_t Count = 0;
  char Message[4096];
  const int Status = arcfit_fit_sample(
      &Sample, &Command.Options, &Results, &Count,
      [](void * /*Context*/, const char *Line) { Write_Message(Line); },
      nullptr, Message, sizeof Message);
  if (Status != ARCFIT_STATUS_FITTED)
    return (Write_Failure(Message), Failed(Status));
  const int Exit = Write_Results(Command, Results, Count, Sample);
  arcfit_fit_results_free(Results, Count);
  return Exit;
}

// For a program about to fit many groups: glibc is asked to keep the
// storage freed (not to trim the heaps nor map the larger requests), as
// threads that fit small groups request and release storage all the time,
// and returning it to the system makes each thread fault it in again. It
// sets the whole process's allocator, so only a program does it, never the
// library on its caller's behalf.
void Keep_Storage() {
#if defined(__GLIBC__)
  (void)mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  (void)mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int32_t>::max());
#endif
}

// Under a limit of address space (ulimit -v, prlimit --as) or of data
// (ulimit -d), what a thread reserves counts as if it were used: glibc's
// arena of 64 MiB for each thread that allocates, and a stack of 8 MiB.
// The fit takes the threads it can have, and a thread it cannot have is no
// failure, so with those reservations a larger limit could fail where a
// smaller one passed: the threads it let start reserved the room the points
// then needed. Under a limit the threads therefore share the one arena and
// each has a stack of 1 MiB, far more than any of them uses, and what a run
// needs no longer grows with the limit. Like Keep_Storage, for a program
// only.
void Bound_Thread_Reservations() {
#if defined(__GLIBC__)
  const auto Limited = [](int Resource) {
    struct rlimit Limit {};
    return getrlimit(Resource, &Limit) == 0 &&
           Limit.rlim_cur != RLIM_INFINITY;
  };
  if (!Limited(RLIMIT_AS) && !Limited(RLIMIT_DATA)) return;
  (void)mallopt(M_ARENA_MAX, 1);
  constexpr std::size_t Stack = std::size_t{1} << 20;
  pthread_attr_t Attributes;
  if (pthread_getattr_default_np(&Attributes) != 0) return;
  if (pthread_attr_setstacksize(&Attributes, Stack) == 0)
    (void)pthread_setattr_default_np(&Attributes);
  (void)pthread_attr_destroy(&Attributes);
#endif
}

// Each group's warnings and error on standard error; false when a group
// could not be fitted.
template <class Result>
bool Tell_Groups(const arcfit_sample &Sample,
                 const std::vector<Result> &Results) {
  bool All = true;
  for (std::size_t g = 0; g < Results.size(); g++) {
    const std::string Group =
        "group '" +
        Write_Quoted(std::string(Sample.group_names[g],
                                 Sample.group_name_sizes[g]),
                     ARCFIT_QUOTE_WHOLE) +
        "': ";
    Warn(Results[g], Group);
    if (Results[g].status == ARCFIT_STATUS_FITTED) continue;
    Write_Failure(Group + Results[g].error);
    All = false;
  }
  return All;
}

// The groups' results, each freed with Free when this goes.
template <class Result, void (*Free)(Result *)>
struct Freed {
  std::vector<Result> *Results;
  Freed(const Freed &) = delete;
  Freed &operator=(const Freed &) = delete;
  ~Freed() {
    for (Result &R : *Results) Free(&R);
  }
};

// The groups with every point held, as --residuals-csv needs them: two
// reports of the same fits. Standard error has each group's messages
// before the report.
int Fit_Groups_Held(const T_Command &Command, const arcfit_sample &Sample) {
  Keep_Storage();
  std::vector<arcfit_fit_result> Results(Sample.groups);
  const int Status =
      arcfit_fit_groups(Sample.xy, Sample.n, Sample.group_of, Sample.groups,
                        &Command.Options, Results.data());
  const Freed<arcfit_fit_result, arcfit_fit_result_free> Free_All{&Results};
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  const bool All = Tell_Groups(Sample, Results);
  const int Exit = Write_Results(Command, Results.data(), Results.size(), Sample);
  if (Exit != Fitted) return Exit;
  return All ? Fitted : Cannot_Fit;
}

// The groups read, fitted and reported as they end (the API holds every
// point only when a group appears again after another); the messages on
// standard error before the report.
int Fit_Groups(const T_Command &Command) {
  Keep_Storage();
  const arcfit_read_options Reading = Reading_Options(Command);
  const arcfit_report_options Report = Report_Options(Command);
  const std::string Name = Input_Name(Command);
  int Code = 0;
  char Message[1024];
  const int Status = arcfit_fit_groups_stream(
      Command.File.c_str(), Name.c_str(), &Reading, &Command.Options, &Report,
      To_Standard_Output, nullptr,
      [](void * /*Context*/, const char *Line) { Write_Message(Line); },
      nullptr, &Code, Message, sizeof Message);
  switch (Status) {
    case ARCFIT_STATUS_OUT_OF_MEMORY:
      throw std::bad_alloc();
    case ARCFIT_STATUS_BAD_OPTIONS:
    case ARCFIT_STATUS_BAD_INPUT:
      return (Write_Failure(Message), Usage);
    case ARCFIT_STATUS_UNWRITTEN:
      if (Message[0] != '\0') return (Write_Failure(Message), Unwritten);
      return Report_Exit(Status, Code);
    default:
      break;
  }
  const int Exit = Report_Exit(ARCFIT_STATUS_FITTED, 0);
  if (Exit != Fitted) return Exit;
  return Status == ARCFIT_STATUS_FITTED ? Fitted : Cannot_Fit;
}

// Each group of a shape in space fitted on its own, and the groups' report.
int Fit_Space_Groups(const T_Command &Command, const arcfit_sample &Sample) {
  Keep_Storage();
  std::vector<arcfit_space_result> Results(Sample.groups);
  const int Status = arcfit_fit_space_groups(
      Command.Shape, Sample.xyz, Sample.n, Sample.group_of, Sample.groups,
      &Command.Options, Results.data());
  const Freed<arcfit_space_result, arcfit_space_result_free> Free_All{
      &Results};
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  const bool All = Tell_Groups(Sample, Results);
  const arcfit_report_options Options = Report_Options(Command);
  int Code = 0;
  const int Written = arcfit_space_report_groups(
      Results.data(), Results.size(), &Sample, &Options, To_Standard_Output,
      nullptr, &Code);
  const int Exit = Report_Exit(Written, Code);
  if (Exit != Fitted) return Exit;
  return All ? Fitted : Cannot_Fit;
}

// The picture of a shape in space, when one is asked for.
bool Write_Space_Picture(const T_Command &Command,
                         const arcfit_space_result &Result,
                         const arcfit_sample &Sample) {
  return Picture_Into_File(
      Command, [&](const arcfit_report_options &Options, std::string *Svg) {
        return arcfit_space_report(&Result, &Sample, &Options, To_String, Svg,
                                   nullptr);
      });
}

// A sphere, a circle in space or a cylinder, its warnings on standard
// error, its picture when asked for and its report on standard output.
int Fit_Space(const T_Command &Command, const arcfit_sample &Sample) {
  if (!Command.Group.empty()) return Fit_Space_Groups(Command, Sample);
  using Fitter = int (*)(const double *, std::size_t,
                         const arcfit_fit_options *, arcfit_space_result *);
  const Fitter Fit = Command.Shape == ARCFIT_SHAPE_SPHERE ? arcfit_fit_sphere
                     : Command.Shape == ARCFIT_SHAPE_CIRCLE3
                         ? arcfit_fit_circle3
                         : arcfit_fit_cylinder;
  arcfit_space_result Result;
  const int Status = Fit(Sample.xyz, Sample.n, &Command.Options, &Result);
  Warn(Result, "");
  int Exit = Fitted;
  if (Status == ARCFIT_STATUS_FITTED &&
      !Write_Space_Picture(Command, Result, Sample))
    Exit = Unwritten;
  else if (Status == ARCFIT_STATUS_FITTED) {
    const arcfit_report_options Options = Report_Options(Command);
    int Code = 0;
    const int Written = arcfit_space_report(&Result, &Sample, &Options,
                                            To_Standard_Output, nullptr, &Code);
    Exit = Report_Exit(Written, Code);
  } else {
    Exit = (Write_Failure(Result.error), Failed(Status));
  }
  arcfit_space_result_free(&Result);
  return Exit;
}

int Fit(T_Command *Command, const arcfit_sample &Sample) {
  Command->Options.lines = Sample.lines;
  Command->Options.weights = Sample.weights;
  if (Command->Shape != ARCFIT_SHAPE_CIRCLE) return Fit_Space(*Command, Sample);
  if (!Command->Group.empty()) return Fit_Groups_Held(*Command, Sample);
  return Fit_Circles(*Command, Sample);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    Bound_Thread_Reservations();
    T_Command Command;
    int Status = Fitted;
    if (!Parse_Command(argc, argv, &Command, &Status)) return Status;
    if (Command.Shape == ARCFIT_SHAPE_CIRCLE && !Command.Group.empty() &&
        Command.Csv_File.empty())
      return Fit_Groups(Command);
    arcfit_sample Sample;
    if (!Read_Points(Command, &Sample)) {
      arcfit_sample_free(&Sample);
      return Usage;
    }
    Status = Fit(&Command, Sample);
    arcfit_sample_free(&Sample);
    return Status;
  } catch (const std::bad_alloc &) {
    Write_Message("out of memory");
  } catch (const std::exception &Error) {
    Write_Message(Error.what());
  } catch (...) {
    Write_Message("failed for a reason it cannot name");
  }
  return Usage;
}
