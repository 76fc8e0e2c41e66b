// The page's entry into the fitting API, compiled to WebAssembly: the text
// of the points and the options as the page's inputs hold them, and back
// the tool's report, its JSON and its picture, the warnings and the error,
// each as the tool writes it.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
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

// An input of the page's into the option of that name, as the tool reads
// its text; an empty input leaves the default (no radius, which the check
// refuses). False, with the API's message, for a text it refuses itself.
bool Read_Option(arcfit_fit_options *O, const char *Name, const char *Text,
                 std::string *Error) {
  if (*Text == '\0') return true;
  char Message[512];
  if (arcfit_fit_options_read(O, Name, Text, Message, sizeof Message) ==
      ARCFIT_STATUS_FITTED)
    return true;
  *Error = Message;
  return false;
}

// The options the page's inputs give, as the tool's command line fills
// them, into *O; false, with its message, for a text the API refuses
// itself. The check is the API's.
bool Options_Of(const char *Radius, int Reject, const char *Circles,
                const char *Band, const char *Seed, const char *Min_Points,
                int Roundness, int Minimax, arcfit_fit_options *O,
                std::string *Error) {
  arcfit_fit_options_init(O);
  if (Roundness != 0) O->compute |= ARCFIT_COMPUTE_ROUNDNESS;
  if (Minimax != 0) O->compute |= ARCFIT_COMPUTE_MINIMAX;
  O->reject = Reject != 0 ? 1 : 0;
  O->threads = 1;
  return Read_Option(O, "radius", Radius, Error) &&
         Read_Option(O, "circles", Circles, Error) &&
         Read_Option(O, "band", Band, Error) &&
         Read_Option(O, "seed", Seed, Error) &&
         Read_Option(O, "min_points", Min_Points, Error);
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
  arcfit_fit_options Options;
  if (!Options_Of(Radius, Reject, Circles, Band, Seed, Min_Points, Roundness,
                  Minimax, &Options, &Page.Error))
    return 2;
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
