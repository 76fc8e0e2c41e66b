// The options of the C API: their defaults, their one check, and their
// translation into the fitting layer's options.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fit/api/Api.h"
#include "fit/report/Text.h"

namespace {

// "name: 'value' is ..." for a number refused.
std::string Refused(const char *Name, double Value, const char *What) {
  // Value goes through Text_Shortest because std::to_string writes six decimals: a refused -1e-9
  // would read as -0.000000, hiding why it was refused.
  return std::string(Name) + ": '" + Text_Shortest(Value) + "' is " + What;
}

// Takes long long so that options of different integer types share one wording. Both ends count as
// allowed, so max_iterations at 0 gives "max_iterations: Value 0 not in range 1 to" and the most
// allowed.
std::string Out_Of_Range(const char *Name, long long Value, long long Least,
                         long long Most) {
  return std::string(Name) + ": Value " + std::to_string(Value) +
         " not in range " + std::to_string(Least) + " to " +
         std::to_string(Most);
}

// Any circles but 0 counts, even a negative one, so Check has to refuse a bad count before it
// relies on this answer.
bool Consensus(const arcfit_fit_options &O) {
  return O.reject != 0 || O.circles != 0;
}

// The message of the first option refused; "" when all may be used.
std::string Check(const arcfit_fit_options &O) {
  // Written as !(x > 0) rather than x <= 0 because each comparison with NaN is false: this form
  // refuses NaN, the other would let it by. arcfit_fit_options_init leaves NaN here, so a radius
  // never set stops at this test. Infinity passes the comparison and needs isfinite.
  if (!(O.radius > 0.0) || !std::isfinite(O.radius))
    return Refused("radius", O.radius, "not a positive finite number");
  // Unlike the radius, 0 is allowed, and it is the default.
  if (!(O.tolerance >= 0.0) || !std::isfinite(O.tolerance))
    return Refused("tolerance", O.tolerance,
                   "not a finite number of at least 0");
  // Read_Option stores 0 for a text that is no whole number, so such a text is refused here, by
  // the least of 1.
  if (O.max_iterations < 1 || O.max_iterations > ARCFIT_MAX_ITERATIONS_MOST)
    return Out_Of_Range("max_iterations", O.max_iterations, 1,
                        ARCFIT_MAX_ITERATIONS_MOST);
  // A bit outside this mask is refused rather than ignored. A new compute flag has to be added
  // here as well as where it is acted on, or each caller who sets it gets bad options.
  if ((O.compute &
       ~unsigned{ARCFIT_COMPUTE_DEFAULT | ARCFIT_COMPUTE_PATH |
                 ARCFIT_COMPUTE_ROUNDNESS | ARCFIT_COMPUTE_MINIMAX}) != 0)
    return "compute: " + std::to_string(O.compute) +
           " holds a flag that is none of ARCFIT_COMPUTE_*";
  // ARCFIT_CIRCLES_ALL is let through first, since it stands outside the counts. A 0 passes too:
  // it means that no circles were asked for, and Consensus reads it so.
  if (O.circles != ARCFIT_CIRCLES_ALL &&
      (O.circles < 0 || O.circles > ARCFIT_CIRCLES_MOST))
    return "circles: '" + std::to_string(O.circles) +
           "' is neither a whole number of at least 1 nor 'all'";
  // 0 passes, as it asks for the estimate. This test comes before the one for a band without
  // reject or circles: NaN differs from 0.0, so in the other order an unreadable band would be
  // reported as needing reject.
  if (!(O.band >= 0.0) || !std::isfinite(O.band))
    return Refused("band", O.band, "not a positive finite number");
  if (O.min_points < ARCFIT_MIN_POINTS_FEWEST ||
      O.min_points > ARCFIT_MIN_POINTS_MOST)
    return Out_Of_Range("min_points", O.min_points, ARCFIT_MIN_POINTS_FEWEST,
                        ARCFIT_MIN_POINTS_MOST);
  // What only a consensus fit takes is refused elsewhere, unless left as
  // it is by default.
  if (!Consensus(O)) {
    // The defaults serve as the mark of an option left alone, so a caller who sets band to 0 or
    // seed to ARCFIT_SEED_DEFAULT by hand is not refused. The values here must stay those that
    // arcfit_fit_options_init stores, or untouched options would fail.
    if (O.band != 0.0) return "band: needs reject or circles";
    if (O.seed != ARCFIT_SEED_DEFAULT) return "seed: needs reject or circles";
    if (O.min_points != ARCFIT_MIN_POINTS_DEFAULT)
      return "min_points: needs reject or circles";
  }
  if (O.threads > ARCFIT_THREADS_MOST)
    return Out_Of_Range("threads", O.threads, 0, ARCFIT_THREADS_MOST);
  return "";
}

// Text as the reader reads a number; NaN, which the check refuses, when
// it is not a finite number.
double Number_Of(std::string_view Text) {
  double Value = 0.0;
  return Reader_Number(Text, &Value) == Number_Status::Ok
             ? Value
             : std::numeric_limits<double>::quiet_NaN();
}

// A whole number in int32_t, or Otherwise.
int32_t Count_Of(std::string_view Text, int32_t Otherwise) {
  const double Value = Number_Of(Text);
  // The range is tested before the cast, because converting a double that int32_t cannot hold is
  // undefined. A value of 3000000000 exceeds 2147483647 and gives Otherwise; 2.5 differs from its
  // floor, 2, and does too. NaN fails both comparisons, and the negation turns that into
  // Otherwise.
  if (!(Value >= std::numeric_limits<int32_t>::min() &&
        Value <= std::numeric_limits<int32_t>::max()) ||
      Value != std::floor(Value))
    return Otherwise;
  return static_cast<int32_t>(Value);
}

// Decimal digits alone, no sign, no exponent, in 64 bits: what a
// generator of random pairs takes. False for any other text.
bool Seed_Of(std::string_view Text, uint64_t *Seed) {
  const char *End = Text.data() + Text.size();
  uint64_t Value = 0;
  const auto Read = std::from_chars(Text.data(), End, Value);
  // from_chars stops at the first character that is no digit, so Read.ptr must have reached End:
  // "12x" reads 12 but stops one short. A number past 64 bits sets Read.ec instead. Seed is
  // written after all the tests, so a refused text leaves it as it was.
  if (Text.empty() || Text[0] < '0' || Text[0] > '9' ||
      Read.ec != std::errc() || Read.ptr != End)
    return false;
  *Seed = Value;
  return true;
}

// Sets the option Name from Text; false for a seed that is none, or a
// name of no option read from text.
bool Read_Option(arcfit_fit_options *O, std::string_view Name,
                 std::string_view Text) {
  // True does not mean that the value is usable. For a bad number this stores one that Check
  // refuses later, so a caller has to run the check once the options are read.
  if (Name == "radius") {
    O->radius = Number_Of(Text);
  } else if (Name == "tolerance") {
    O->tolerance = Number_Of(Text);
  } else if (Name == "max_iterations") {
    O->max_iterations = Count_Of(Text, 0);
  } else if (Name == "circles") {
    // Below 1, a count would be one circle: -2, which the check refuses.
    const int32_t Count = Count_Of(Text, -2);
    // "all" is compared first, as it is no number and Count_Of would make it -2. "3" gives 3; "0"
    // gives a Count of 0, which is below 1 and becomes -2. Stored as 0 it would pass the check as
    // no circles asked for.
    O->circles = Text == "all" ? ARCFIT_CIRCLES_ALL : Count >= 1 ? Count : -2;
  } else if (Name == "band") {
    // 0 would ask for the estimate, which is the band left out.
    const double Band = Number_Of(Text);
    // A negative band and an unreadable one both fail Band > 0.0 and end as NaN too, so Check
    // refuses them all alike.
    O->band = Band > 0.0 ? Band : std::numeric_limits<double>::quiet_NaN();
  } else if (Name == "seed") {
    // Each 64-bit value is a valid seed, so none is left over to mark a bad one for Check. That is
    // why the seed alone is refused at once.
    return Seed_Of(Text, &O->seed);
  } else if (Name == "min_points") {
    O->min_points = Count_Of(Text, 0);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Cuts Text to fit and ends it with a null byte whenever there is room for one: "radius" into a
// Size of 4 becomes "rad". The cut counts bytes, not characters. A null Message or a Size of 0
// means that the caller wants no text.
void Api_Copy(const std::string &Text, char *Message, std::size_t Size) {
  if (Message == nullptr || Size == 0) return;
  const std::size_t Kept = Text.size() < Size ? Text.size() : Size - 1;
  std::memcpy(Message, Text.data(), Kept);
  Message[Kept] = '\0';
}

int Api_Check(const arcfit_fit_options *Options, std::string *Message) {
  *Message = Options == nullptr ? "options: NULL" : Check(*Options);
  // An empty message is the one sign that the options passed, so each refusal added to Check must
  // return some text.
  return Message->empty() ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_BAD_OPTIONS;
}

// Translates without checking: a NaN radius would pass straight into the fit's options, so
// Api_Check belongs before this call. The roundness and minimax flags have no member here and are
// not carried over.
T_Fit_Options Api_Fit_Options(const arcfit_fit_options &Options) {
  T_Fit_Options Fit;
  Fit.Radius = Options.radius;
  Fit.Max_Iterations = Options.max_iterations;
  Fit.Tolerance = Options.tolerance;
  Fit.Statistics = (Options.compute & ARCFIT_COMPUTE_STATISTICS) != 0;
  Fit.Free_Fit = (Options.compute & ARCFIT_COMPUTE_FREE_FIT) != 0;
  Fit.Path = (Options.compute & ARCFIT_COMPUTE_PATH) != 0;
  Fit.Cancel = Api_Cancel(Options);
  return Fit;
}

// Copies the callback and its context as plain pointers. The context must therefore stay alive as
// long as anything made from these options may still ask.
T_Cancel Api_Cancel(const arcfit_fit_options &Options) {
  T_Cancel Cancel;
  Cancel.Asked = Options.cancel;
  Cancel.Context = Options.cancel_context;
  return Cancel;
}

// Fit is taken as given, not built again from Options, so what a caller has changed in it reaches
// the consensus fit.
T_Consensus_Options Api_Consensus_Options(const arcfit_fit_options &Options,
                                          const T_Fit_Options &Fit,
                                          bool Several) {
  T_Consensus_Options Consensus;
  Consensus.Fit = Fit;
  Consensus.Band = Options.band;
  Consensus.Seed = Options.seed;
  Consensus.Min_Points = Options.min_points;
  Consensus.Majority = !Several;
  // One circle is sought unless Several is set. With Several, ARCFIT_CIRCLES_ALL becomes 0, a
  // circles of 0 becomes 1, and a count such as 3 stays 3. The 0 thus changes meaning between the
  // two records: unasked in the API's, all in this one.
  Consensus.Circles = !Several ? 1
                      : Options.circles == ARCFIT_CIRCLES_ALL
                          ? 0
                          : (Options.circles == 0 ? 1 : Options.circles);
  return Consensus;
}

extern "C" {

const char *arcfit_version(void) { return ARCFIT_VERSION_STRING; }

// Returns string literals, which the caller must not free. A code outside the list still gets a
// text, never a null pointer.
const char *arcfit_fit_status_text(int status) {
  switch (status) {
    case ARCFIT_STATUS_FITTED: return "fitted";
    case ARCFIT_STATUS_TOO_FEW: return "too few points";
    case ARCFIT_STATUS_COINCIDENT: return "the points coincide";
    case ARCFIT_STATUS_UNDETERMINED: return "the points determine no centre";
    case ARCFIT_STATUS_NOT_CONVERGED: return "not converged";
    case ARCFIT_STATUS_BEYOND_RANGE: return "beyond range";
    case ARCFIT_STATUS_NO_CIRCLE: return "no circle";
    case ARCFIT_STATUS_BAD_OPTIONS: return "bad options";
    case ARCFIT_STATUS_BAD_INPUT: return "bad input";
    case ARCFIT_STATUS_OUT_OF_MEMORY: return "out of memory";
    case ARCFIT_STATUS_UNWRITTEN: return "unwritten";
    case ARCFIT_STATUS_CANCELLED: return "cancelled";
    default: return "unknown status";
  }
}

void arcfit_fit_options_init(arcfit_fit_options *options) {
  if (options == nullptr) return;
  *options = arcfit_fit_options{};
  // No radius can be assumed, so the default is one that Check refuses until the caller sets it.
  options->radius = std::numeric_limits<double>::quiet_NaN();
  options->tolerance = 0.0;
  options->max_iterations = ARCFIT_MAX_ITERATIONS_DEFAULT;
  options->compute = ARCFIT_COMPUTE_DEFAULT;
  options->reject = 0;
  options->circles = 0;
  options->band = 0.0;
  // Check compares seed and min_points with these same constants to tell whether the caller
  // touched them.
  options->seed = ARCFIT_SEED_DEFAULT;
  options->min_points = ARCFIT_MIN_POINTS_DEFAULT;
  options->threads = 0;
  options->lines = nullptr;
  options->weights = nullptr;
  options->trace = nullptr;
  options->trace_context = nullptr;
  options->cancel = nullptr;
  options->cancel_context = nullptr;
}

// A signal handler may set the flag while a fit reads it on another
// thread: every access is atomic, and lock-free, as a handler needs.
static_assert(__atomic_always_lock_free(sizeof(sig_atomic_t), nullptr),
              "a signal handler could not set the flag");

void arcfit_cancel_set(arcfit_cancel *flag) {
  // The release store pairs with the acquire load in arcfit_cancel_asked: what a thread wrote
  // before setting the flag is visible to the one that sees it set. Setting it stops nothing by
  // itself; the fit has to ask.
  if (flag != nullptr) __atomic_store_n(&flag->requested, 1, __ATOMIC_RELEASE);
}

void arcfit_cancel_clear(arcfit_cancel *flag) {
  if (flag != nullptr) __atomic_store_n(&flag->requested, 0, __ATOMIC_RELEASE);
}

// Takes void * rather than the flag's type, so the flag can travel as an untyped context. A null
// flag counts as not asked.
int arcfit_cancel_asked(void *flag) {
  if (flag == nullptr) return 0;
  auto *F = static_cast<arcfit_cancel *>(flag);
  return __atomic_load_n(&F->requested, __ATOMIC_ACQUIRE) != 0 ? 1 : 0;
}

int arcfit_fit_options_check(const arcfit_fit_options *options,
                             char *message, std::size_t size) {
  return Api_Guard([&]() -> int {
    std::string Message;
    const int Status = Api_Check(options, &Message);
    Api_Copy(Message, message, size);
    return Status;
  });
}

int arcfit_fit_options_read(arcfit_fit_options *options, const char *name,
                            const char *text, char *message,
                            std::size_t size) {
  // Clears the message first, so that success leaves an empty one and not the text of an earlier
  // call.
  Api_Copy("", message, size);
  if (options == nullptr || name == nullptr || text == nullptr) {
    Api_Copy("options, name and text must be given", message, size);
    return ARCFIT_STATUS_BAD_INPUT;
  }
  // ARCFIT_STATUS_FITTED says here that the name was known and the text stored; a bad number shows
  // up in arcfit_fit_options_check.
  if (Read_Option(options, name, text)) return ARCFIT_STATUS_FITTED;
  const std::string_view Name = name;
  // Read_Option returns false for two reasons, and the name tells them apart: with "seed" the text
  // was at fault, with any other the name itself.
  Api_Copy(Name == "seed"
               ? "seed: '" + Reader_Quote(text) +
                     "' is not a whole number from 0 to " +
                     std::to_string(UINT64_MAX)
               : "'" + Reader_Quote(name) + "' is no option read from text",
           message, size);
  return ARCFIT_STATUS_BAD_INPUT;
}

void arcfit_read_options_init(arcfit_read_options *options) {
  if (options == nullptr) return;
  *options = arcfit_read_options{};
  options->columns = nullptr;
  options->decimal = ARCFIT_DECIMAL_DETECT;
  options->group = nullptr;
  options->weights = nullptr;
  options->threads = 0;
  // Set by hand because the zeroed record would hold 0, which the reader also takes as 2.
  options->dimensions = 2;
}

void arcfit_report_options_init(arcfit_report_options *options) {
  if (options == nullptr) return;
  *options = arcfit_report_options{};
  options->format = ARCFIT_FORMAT_TEXT;
  options->residuals = 0;
  options->title = nullptr;
  options->units = nullptr;
}

}  // extern "C"
