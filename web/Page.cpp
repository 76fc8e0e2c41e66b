// The page's entry into the fitting API, compiled to WebAssembly: the text
// of the points and the options as the page's inputs hold them, and back
// the tool's report, its JSON and its picture, the warnings and the error,
// each as the tool writes it.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <arcfit/fit.h>

namespace {

// What the last run gave, read back by the worker.
struct T_Page {
  std::string Report;    // the tool's standard output, as text
  std::string Json;      // as --json writes it
  std::string Svg;       // as --svg draws it
  std::string Centre;    // "x, y" as the report prints it
  std::string Warnings;  // one a line, as the tool says them
  std::string Error;     // the tool's message, one line
};

T_Page Page;

int Append(void *Context, const char *Bytes, std::size_t Size) {
  static_cast<std::string *>(Context)->append(Bytes, Size);
  return 0;
}

// One report of the results into *Out; false when it could not be made.
bool Report(const arcfit_fit_result *Results, std::size_t Count,
            const arcfit_sample &Sample, int Format, const char *Title,
            std::string *Out) {
  arcfit_report_options Options;
  arcfit_report_options_init(&Options);
  Options.format = Format;
  Options.title = Title;
  int Code = 0;
  return arcfit_report(Results, Count, &Sample, &Options, Append, Out,
                       &Code) == ARCFIT_STATUS_FITTED;
}

// The line of the report that gives the centre, without its name.
std::string Centre_Of(const std::string &Report) {
  const std::string Name = "centre: ";
  const std::size_t At = Report.find(Name);
  if (At == std::string::npos) return "";
  const std::size_t End = Report.find('\n', At);
  return Report.substr(At + Name.size(), End - At - Name.size());
}

// A warning, one a line, as the tool says it.
void Warn(void * /*Context*/, const char *Line) {
  Page.Warnings += std::string(Line) + "\n";
}

void Write_All(const arcfit_fit_result *Results, std::size_t Count,
               const arcfit_sample &Sample, const std::string &Title) {
  if (!Report(Results, Count, Sample, ARCFIT_FORMAT_TEXT, nullptr,
              &Page.Report) ||
      !Report(Results, Count, Sample, ARCFIT_FORMAT_JSON, nullptr,
              &Page.Json) ||
      !Report(Results, Count, Sample, ARCFIT_FORMAT_SVG, Title.c_str(),
              &Page.Svg)) {
    Page = T_Page();
    Page.Error = "out of memory";
    return;
  }
  Page.Centre = Centre_Of(Page.Report);
}

// The circle, or the circles the options ask for, as the tool fits them.
void Fit(const arcfit_fit_options &Options, const arcfit_sample &Sample,
         const std::string &Title) {
  arcfit_fit_result *Results = nullptr;
  std::size_t Count = 0;
  char Message[4096];
  if (arcfit_fit_sample(&Sample, &Options, &Results, &Count, Warn, nullptr,
                        Message, sizeof Message) != ARCFIT_STATUS_FITTED) {
    Page.Error = Message;
    return;
  }
  Write_All(Results, Count, Sample, Title);
  arcfit_fit_results_free(Results, Count);
}

// A number of the page's as the reader reads one; empty: Otherwise.
double Number(const char *Text, double Otherwise) {
  if (*Text == '\0') return Otherwise;
  double Value = 0.0;
  if (arcfit_read_number(Text, &Value) != ARCFIT_STATUS_FITTED)
    return __builtin_nan("");
  return Value;
}

// A whole number, or a value the options' check refuses.
int64_t Whole(const char *Text, int64_t Otherwise, int64_t Refused) {
  const double Value = Number(Text, static_cast<double>(Otherwise));
  if (!(Value >= -9.2e18 && Value <= 9.2e18) ||
      Value != static_cast<double>(static_cast<int64_t>(Value)))
    return Refused;
  return static_cast<int64_t>(Value);
}

int32_t Count_Of(const char *Text, int32_t Otherwise, int32_t Refused) {
  const int64_t Value = Whole(Text, Otherwise, Refused);
  if (Value < INT32_MIN || Value > INT32_MAX) return Refused;
  return static_cast<int32_t>(Value);
}

// The options the page's inputs give, as the tool's command line fills
// them; the check is the API's.
arcfit_fit_options Options_Of(const char *Radius, int Reject,
                              const char *Circles, const char *Band,
                              const char *Seed, const char *Min_Points,
                              int Roundness, int Minimax) {
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  if (Roundness != 0) O.compute |= ARCFIT_COMPUTE_ROUNDNESS;
  if (Minimax != 0) O.compute |= ARCFIT_COMPUTE_MINIMAX;
  O.radius = Number(Radius, __builtin_nan(""));
  O.reject = Reject != 0 ? 1 : 0;
  if (std::strcmp(Circles, "all") == 0)
    O.circles = ARCFIT_CIRCLES_ALL;
  else if (*Circles != '\0')
    O.circles = Count_Of(Circles, 0, -2) >= 1 ? Count_Of(Circles, 0, -2) : -2;
  O.band = Number(Band, 0.0);
  if (*Band != '\0' && !(O.band > 0.0)) O.band = __builtin_nan("");
  const int64_t Seed_Value = Whole(Seed, ARCFIT_SEED_DEFAULT, -1);
  O.seed = static_cast<uint64_t>(Seed_Value < 0 ? ARCFIT_SEED_DEFAULT
                                                : Seed_Value);
  O.min_points = Count_Of(Min_Points, ARCFIT_MIN_POINTS_DEFAULT, 0);
  O.threads = 1;
  return O;
}

std::string Title_Of(const char *Name, const char *Radius) {
  return std::string("arcfit: ") + Name + ", radius " + Radius;
}

}  // namespace

extern "C" {

// Reads Size bytes of Text (a file's name or "<points>" in Name) with the
// columns and decimal mark given, fits them as the options say, and keeps
// what the tool would print; the getters below return it.
EMSCRIPTEN_KEEPALIVE int page_run(const char *Text, std::size_t Size,
                                  const char *Name, const char *Radius,
                                  const char *Columns, int Decimal,
                                  int Reject, const char *Circles,
                                  const char *Band, const char *Seed,
                                  const char *Min_Points, int Roundness,
                                  int Minimax) {
  Page = T_Page();
  const arcfit_fit_options Options = Options_Of(
      Radius, Reject, Circles, Band, Seed, Min_Points, Roundness, Minimax);
  char Message[1024];
  if (arcfit_fit_options_check(&Options, Message, sizeof Message) !=
      ARCFIT_STATUS_FITTED) {
    Page.Error = Message;
    return 2;
  }
  arcfit_read_options Reading;
  arcfit_read_options_init(&Reading);
  Reading.columns = Columns;
  Reading.decimal = Decimal;
  Reading.threads = 1;
  arcfit_sample Sample;
  if (arcfit_read_text(Text, Size, Name, &Reading, &Sample, Message,
                       sizeof Message) != ARCFIT_STATUS_FITTED) {
    Page.Error = Message;
  } else if (Sample.n == 0) {
    Page.Error = std::string("no points in ") + Name;
  } else {
    Fit(Options, Sample, Title_Of(Name, Radius));
  }
  arcfit_sample_free(&Sample);
  return Page.Error.empty() ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const char *page_report() { return Page.Report.c_str(); }
EMSCRIPTEN_KEEPALIVE const char *page_json() { return Page.Json.c_str(); }
EMSCRIPTEN_KEEPALIVE const char *page_svg() { return Page.Svg.c_str(); }
EMSCRIPTEN_KEEPALIVE const char *page_centre() { return Page.Centre.c_str(); }
EMSCRIPTEN_KEEPALIVE const char *page_warnings() {
  return Page.Warnings.c_str();
}
EMSCRIPTEN_KEEPALIVE const char *page_error() { return Page.Error.c_str(); }

}  // extern "C"
