// arcfit._arcfit: the C API (arcfit/fit.h) and the library's steps for
// Python. The package arcfit (python/arcfit/__init__.py) shapes the
// arguments and checks their types; this module fills the API's options
// from them, lets the API check them, fits with one call into it without
// the GIL, and hands the API's result over, building each array once and
// only when it is asked for.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <arcfit/Arcfit.h>
#include <arcfit/fit.h>
#include <arcfit/version.h>

// The tool's shortest text of a number, for the package's reprs.
#include "fit/report/Text.h"

namespace py = pybind11;

namespace {

/* what the results of one call share: the points given and their lines */

struct T_Call {
  std::vector<double> Xy;        // x, y (and z in space) of each point given
  std::size_t Dimensions = 2;    // coordinates a point: 2, or 3 in space
  std::vector<uint32_t> Lines;   // each point's line; empty: i + 1
  std::vector<double> Weights;   // each point's weight; empty: none
  std::vector<uint32_t> Group_Of;  // for groups: each point's group
  std::vector<std::string> Names;  // the groups' names, as bytes
  arcfit_fit_options Options{};    // as fitted (lines, weights not kept)
  std::size_t Count() const { return Xy.size() / Dimensions; }
  const double *Weights_Or_Null() const {
    return Weights.empty() ? nullptr : Weights.data();
  }
  // For groups: each group's points, ascending, found in one pass over
  // the points when first asked for (with the GIL held), so that the
  // results of many groups do not each pass over all the points.
  const std::vector<std::vector<std::size_t>> &Members() const;

 private:
  mutable std::vector<std::vector<std::size_t>> Members_;
  mutable bool Have_Members_ = false;
};

const std::vector<std::vector<std::size_t>> &T_Call::Members() const {
  if (Have_Members_) return Members_;
  Members_.resize(Names.size());
  for (std::size_t i = 0; i < Group_Of.size(); i++)
    Members_[Group_Of[i]].push_back(i);
  Have_Members_ = true;
  return Members_;
}

// The points of a result: a group's (ascending), empty for all the
// points of its call.
const std::vector<std::size_t> &Members_Of(const T_Call &Call, bool Of_Group,
                                           std::size_t Group) {
  static const std::vector<std::size_t> All;
  return Of_Group ? Call.Members()[Group] : All;
}

// The API's sample of the call's points, which a report names them by.
arcfit_sample Sample_Of(const T_Call &Call) {
  arcfit_sample S{};
  if (Call.Dimensions == 3) {
    S.xyz = Call.Xy.data();
    S.dimensions = 3;
  } else {
    S.xy = Call.Xy.data();
  }
  S.n = Call.Count();
  S.lines = Call.Lines.empty() ? nullptr : Call.Lines.data();
  return S;
}

// The sample of a group's own call (Own_Call), its one group named by
// *Name and *Size, which it points to.
arcfit_sample Named_Sample(const T_Call &Own, const char **Name,
                           std::size_t *Size) {
  arcfit_sample S = Sample_Of(Own);
  *Name = Own.Names[0].c_str();
  *Size = Own.Names[0].size();
  S.group_of = Own.Group_Of.data();
  S.group_names = Name;
  S.group_name_sizes = Size;
  S.groups = 1;
  return S;
}

/* the GIL, let go while the work is long */

// Other Python threads run while work over Count points goes on; below a
// few thousand points letting the GIL go and taking it back costs more
// than the work itself (a fit of ten points takes a few microseconds).
class T_Unlocked {
 public:
  explicit T_Unlocked(std::size_t Count) {
    if (Count >= Unlocked_From) Released_.emplace();
  }

 private:
  static constexpr std::size_t Unlocked_From = 4096;
  std::optional<py::gil_scoped_release> Released_;
};

/* Ctrl-C during a fit */

// The main thread of the main interpreter, the one Python delivers signals
// to, as the module found it when imported.
unsigned long Main_Thread = 0;

// A fit that Ctrl-C stops. The API's cancel hook, asked from every thread
// the fit runs on: on the thread that called (the main one), every
// Signals_Every of wall time it takes the GIL for Python's signal
// handlers; once one raises (KeyboardInterrupt), the exception stays
// pending, every thread of the fit is told to stop, and Raise_If raises
// it when the call returns. From any other Python thread, where Python
// delivers no signal, the fit has no hook.
class T_Interruptible {
 public:
  // O's hook set, with the GIL held: O must not outlive this.
  explicit T_Interruptible(arcfit_fit_options *O)
      : Caller_(std::this_thread::get_id()), Next_(Now() + Signals_Every) {
    if (PyThread_get_thread_ident() != Main_Thread ||
        PyInterpreterState_Get() != PyInterpreterState_Main())
      return;
    O->cancel = Asked;
    O->cancel_context = this;
  }
  T_Interruptible(const T_Interruptible &) = delete;
  T_Interruptible &operator=(const T_Interruptible &) = delete;

  // With the GIL held again: the pending exception when the fit was
  // stopped by it.
  static void Raise_If(int Status) {
    if (Status != ARCFIT_STATUS_CANCELLED) return;
    if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }

 private:
  static constexpr std::chrono::nanoseconds Signals_Every{50000000};

  // The coarse clock (a few milliseconds' resolution) is read in a few
  // nanoseconds, where the precise one takes some thirty: the hook is
  // asked at each candidate of a consensus fit and each group.
  static std::chrono::nanoseconds Now() {
    timespec T{};
#if defined(CLOCK_MONOTONIC_COARSE)
    (void)clock_gettime(CLOCK_MONOTONIC_COARSE, &T);
#else
    (void)clock_gettime(CLOCK_MONOTONIC, &T);
#endif
    return std::chrono::seconds(T.tv_sec) + std::chrono::nanoseconds(T.tv_nsec);
  }

  static int Asked(void *Context) {
    auto *I = static_cast<T_Interruptible *>(Context);
    if (I->Stop_.load(std::memory_order_relaxed)) return 1;
    if (std::this_thread::get_id() != I->Caller_) return 0;
    const std::chrono::nanoseconds At = Now();
    if (At < I->Next_) return 0;
    I->Next_ = At + Signals_Every;
    // Held already when the fit kept the GIL (a few points): then this
    // only asks.
    const PyGILState_STATE Held = PyGILState_Ensure();
    const bool Raised = PyErr_CheckSignals() != 0;
    PyGILState_Release(Held);
    if (Raised) I->Stop_.store(true, std::memory_order_relaxed);
    return Raised ? 1 : 0;
  }

  const std::thread::id Caller_;
  std::chrono::nanoseconds Next_;  // the caller's alone
  std::atomic<bool> Stop_{false};
};

/* the points given, copied once */

using Points_Array = py::array_t<double>;
using Lines_Array = py::array_t<uint32_t, py::array::c_style>;
using Weights_Array = py::array_t<double, py::array::c_style>;

[[noreturn]] void Not_Finite(const Points_Array &Array, py::ssize_t Index) {
  const py::ssize_t Columns = Array.shape(1);
  const py::ssize_t Row = Index / Columns;
  const py::ssize_t Column = Index % Columns;
  const double Value = Array.at(Row, Column);
  char Text[96];
  (void)std::snprintf(Text, sizeof Text, "points[%zd, %zd]: %s ", Row, Column,
                      std::isnan(Value) ? "nan"
                      : Value > 0       ? "inf"
                                        : "-inf");
  throw py::value_error(std::string(Text) + "is not a finite number");
}

// The rows of Array (N x D doubles, any strides) into Xy, D a point; the
// index of the first coordinate that is not finite, or -1. Touches no
// Python object: it runs without the GIL.
py::ssize_t Copy_Points(const py::detail::unchecked_reference<double, 2> &View,
                        std::vector<double> *Xy) {
  const py::ssize_t N = View.shape(0);
  const py::ssize_t D = View.shape(1);
  Xy->resize(static_cast<std::size_t>(D * N));
  double *To = Xy->data();
  for (py::ssize_t i = 0; i < N; i++)
    for (py::ssize_t j = 0; j < D; j++) {
      const double V = View(i, j);
      if (!std::isfinite(V)) return D * i + j;
      To[D * i + j] = V;
    }
  return -1;
}

// The rows of Array, N x Dimensions, into *Xy, and their lines (None, or
// one a point, which the package checks) into *Numbers; ValueError for a
// value that is not finite.
void Copy_Input(const Points_Array &Array, py::ssize_t Dimensions,
                const py::object &Lines, std::vector<double> *Xy,
                std::vector<uint32_t> *Numbers) {
  if (Array.ndim() != 2 || Array.shape(1) != Dimensions)
    throw py::value_error("points must be an N x " +
                          std::to_string(Dimensions) + " array");
  if (!Lines.is_none()) {
    const auto Given = Lines.cast<Lines_Array>();
    if (Given.size() != Array.shape(0))
      throw py::value_error("lines: not one a point");
    Numbers->assign(Given.data(), Given.data() + Given.size());
  }
  const auto View = Array.unchecked<2>();
  py::ssize_t Bad = -1;
  {
    const T_Unlocked Unlocked(static_cast<std::size_t>(View.shape(0)));
    Bad = Copy_Points(View, Xy);
  }
  if (Bad >= 0) Not_Finite(Array, Bad);
}

// A call over the rows of Array, their lines and their weights (None, or
// one a point, which the package checks).
std::shared_ptr<T_Call> Call_Of(const Points_Array &Array,
                                const py::object &Lines,
                                const py::object &Weights) {
  auto Call = std::make_shared<T_Call>();
  Copy_Input(Array, 2, Lines, &Call->Xy, &Call->Lines);
  if (!Weights.is_none()) {
    const auto Given = Weights.cast<Weights_Array>();
    if (Given.ndim() != 1 || Given.size() != Array.shape(0))
      throw py::value_error("weights: not one a point");
    Call->Weights.assign(Given.data(), Given.data() + Given.size());
  }
  return Call;
}

/* options: the API's defaults, the caller's values, the API's check */

// A whole number for an int32_t option; one beyond its range becomes the
// nearest bound of int32_t, which the check refuses as out of range.
int32_t Whole(const py::handle &Value) {
  int Overflow = 0;
  const long long N = PyLong_AsLongLongAndOverflow(Value.ptr(), &Overflow);
  if (N == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (Overflow > 0 || N > INT32_MAX) return INT32_MAX;
  if (Overflow < 0 || N < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(N);
}

// The options a fit is given as the package passes them: None leaves the
// API's default. Not checked yet.
struct T_Given {
  py::object Max_Iterations, Tolerance, Circles, Band, Seed, Min_Points;
  bool Reject = false;
  py::object Compute = py::none();  // ARCFIT_COMPUTE_* flags
};

T_Given Given_Of(const py::object &Max_Iterations, const py::object &Tolerance,
                 bool Reject, const py::object &Circles, const py::object &Band,
                 const py::object &Seed, const py::object &Min_Points) {
  return T_Given{Max_Iterations, Tolerance, Circles, Band, Seed, Min_Points,
                 Reject};
}

arcfit_fit_options Options_Of(double Radius, const T_Given &G) {
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = Radius;
  if (!G.Max_Iterations.is_none()) O.max_iterations = Whole(G.Max_Iterations);
  if (!G.Tolerance.is_none()) O.tolerance = G.Tolerance.cast<double>();
  O.reject = G.Reject ? 1 : 0;
  if (!G.Circles.is_none()) O.circles = Whole(G.Circles);
  if (!G.Band.is_none()) O.band = G.Band.cast<double>();
  if (!G.Seed.is_none()) O.seed = G.Seed.cast<uint64_t>();
  if (!G.Min_Points.is_none()) O.min_points = Whole(G.Min_Points);
  if (!G.Compute.is_none()) O.compute = G.Compute.cast<unsigned>();
  return O;
}

// The API's one check; its message, which names the option, as a
// ValueError.
void Check(const arcfit_fit_options &O) {
  char Message[256];
  if (arcfit_fit_options_check(&O, Message, sizeof Message) !=
      ARCFIT_STATUS_FITTED)
    throw py::value_error(Message);
}

/* a result: the API's, and what is built from it when first asked for */

class T_Fitted {
 public:
  T_Fitted(std::shared_ptr<const T_Call> Call, const arcfit_fit_result &R,
           std::size_t Group)
      : Call_(std::move(Call)), R_(R), Group_(Group) {}
  ~T_Fitted() { arcfit_fit_result_free(&R_); }
  T_Fitted(const T_Fitted &) = delete;
  T_Fitted &operator=(const T_Fitted &) = delete;

  const T_Call &Call() const { return *Call_; }
  const arcfit_fit_result &R() const { return R_; }
  bool Of_Group() const { return R_.kind == ARCFIT_KIND_GROUP; }
  std::size_t Group() const { return Group_; }
  // The indices of the points given that this result is the fit of: a
  // group's, ascending; empty for all of them.
  const std::vector<std::size_t> &Members() const;
  std::size_t Count() const {
    return Of_Group() ? Members().size() : Call_->Count();
  }

 private:
  std::shared_ptr<const T_Call> Call_;
  arcfit_fit_result R_;
  std::size_t Group_;
};

const std::vector<std::size_t> &T_Fitted::Members() const {
  return Members_Of(*Call_, Of_Group(), Group_);
}

using Fitted_Pointer = std::unique_ptr<T_Fitted>;

// Indices into all the points given as indices into a group's points
// (Members, ascending, holding each of them); as they are for others.
std::vector<std::size_t> Local(const std::vector<std::size_t> &Members,
                               const std::size_t *Indices, std::size_t Count) {
  std::vector<std::size_t> Out(Indices, Indices + Count);
  if (Members.empty()) return Out;
  std::size_t k = 0;
  for (std::size_t &i : Out) {
    while (k < Members.size() && Members[k] < i) k++;
    i = k;
  }
  return Out;
}

py::array_t<py::ssize_t> Index_Array(const std::vector<std::size_t> &Indices) {
  py::array_t<py::ssize_t> Out(static_cast<py::ssize_t>(Indices.size()));
  std::copy(Indices.begin(), Indices.end(), Out.mutable_data());
  return Out;
}

// A consensus fit's inliers (indices into all the points given) as a
// mask over the Count points it was the fit of (Members, as Local takes
// them): what a circle's and a shape's inliers are shown as.
py::array_t<bool> Mask(const std::vector<std::size_t> &Members,
                       std::size_t Count, const std::size_t *Inliers,
                       std::size_t Inlier_Count) {
  const std::vector<std::size_t> Kept = Local(Members, Inliers, Inlier_Count);
  py::array_t<bool> Out(static_cast<py::ssize_t>(Count));
  bool *To = Out.mutable_data();
  std::fill(To, To + Count, false);
  for (std::size_t i : Kept) To[i] = true;
  return Out;
}

// The inliers of a consensus fit as a mask over the points it was given
// (a group's own); None for the other fits and a group not fitted.
py::object Inliers(const T_Fitted &F) {
  const arcfit_fit_result &R = F.R();
  const bool Consensus = R.kind == ARCFIT_KIND_REJECTING ||
                         R.kind == ARCFIT_KIND_SEVERAL ||
                         (F.Of_Group() && F.Call().Options.reject != 0);
  if (!Consensus || R.status != ARCFIT_STATUS_FITTED) return py::none();
  return Mask(F.Members(), F.Count(), R.inliers, R.inlier_count);
}

const char *Status_Name(int Status) {
  switch (Status) {
    case ARCFIT_STATUS_FITTED: return "fitted";
    case ARCFIT_STATUS_TOO_FEW: return "too_few";
    case ARCFIT_STATUS_COINCIDENT: return "coincident";
    case ARCFIT_STATUS_UNDETERMINED: return "undetermined";
    case ARCFIT_STATUS_NOT_CONVERGED: return "not_converged";
    case ARCFIT_STATUS_BEYOND_RANGE: return "beyond_range";
    case ARCFIT_STATUS_NO_CIRCLE: return "no_circle";
    default: return "failed";
  }
}

// An array as the package's results show it: read-only.
template <typename T>
py::array_t<T> Frozen(py::array_t<T> Array) {
  py::detail::array_proxy(Array.ptr())->flags &=
      ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return Array;
}

// A point in the plane as two float64, read-only.
py::array_t<double> Frozen_Pair(arcfit_point P) {
  py::array_t<double> Out(2);
  double *To = Out.mutable_data();
  To[0] = P.x;
  To[1] = P.y;
  return Frozen(std::move(Out));
}

py::object Pair_Or_None(bool Has, arcfit_point P) {
  if (!Has) return py::none();
  return Frozen_Pair(P);
}

py::object Float_Or_None(bool Has, double Value) {
  if (!Has) return py::none();
  return py::float_(Value);
}

// Fitted, and with nothing to warn of: a result the package hands over
// as it is.
bool Quiet(const T_Fitted &F) {
  return F.R().status == ARCFIT_STATUS_FITTED && F.R().warning_count == 0;
}

// The centre as the package's result shows it; None for a group not
// fitted.
py::object Centre(const T_Fitted &F) {
  const arcfit_fit_result &R = F.R();
  return Pair_Or_None(!F.Of_Group() || R.status == ARCFIT_STATUS_FITTED,
                      R.best.centre);
}

// The tool's warnings of a fit, a circle's or a shape's, as texts.
template <typename Result>
py::list Warnings(const Result &R) {
  py::list Out(R.warning_count);
  for (std::size_t k = 0; k < R.warning_count; k++)
    Out[k] = py::str(R.warnings[k].text);
  return Out;
}

// What the results of a circle and of a shape show alike, into *D: the
// status and its message, the radius, the count of points, the
// statistics of the deviations (None without them) and the warnings.
template <typename Result>
void Shared_Summary(const Result &R, std::size_t Points, py::dict *D) {
  const bool Stated = R.has_statistics != 0;
  (*D)["status"] = Status_Name(R.status);
  (*D)["error"] = R.error;
  (*D)["ambiguous"] = R.ambiguous != 0;
  (*D)["radius"] = R.radius;
  (*D)["points"] = Points;
  (*D)["rms"] = Float_Or_None(Stated, R.rms);
  (*D)["min"] = Float_Or_None(Stated, R.min);
  (*D)["max"] = Float_Or_None(Stated, R.max);
  (*D)["peak_to_valley"] = Float_Or_None(Stated, R.peak_to_valley);
  (*D)["warnings"] = Warnings(R);
}

// The uncertainty of a free fit's radius, None without it.
template <typename Free>
py::object Radius_Uncertainty(const Free &F) {
  return Float_Or_None(F.has_uncertainty != 0, F.u_radius);
}

// The deviation of each point a result is the fit of (Members, as Local
// takes them, of Count), in input order: Of(i) that of point i given.
template <typename Deviation>
py::array_t<double> Deviations_Of(const std::vector<std::size_t> &Members,
                                  std::size_t Count, Deviation Of) {
  py::array_t<double> Out(static_cast<py::ssize_t>(Count));
  double *To = Out.mutable_data();
  {
    const py::gil_scoped_release Unlocked;
    for (std::size_t k = 0; k < Count; k++)
      To[k] = Of(Members.empty() ? k : Members[k]);
  }
  return Out;
}

// What the package's Result shows, read once, when first asked for: plain
// values, read-only arrays for pairs and the suspects, the free fit as a
// tuple, None for what is not available. The inliers'
// mask, of as many flags as points, is built apart, when asked for.
py::dict Summary(const T_Fitted &F) {
  const arcfit_fit_result &R = F.R();
  const arcfit_candidate &B = R.best;
  py::dict D;
  Shared_Summary(R, R.kind == ARCFIT_KIND_SEVERAL ? R.points : F.Count(), &D);
  D["centre"] = Frozen_Pair(B.centre);
  D["other_centre"] = Pair_Or_None(R.has_other != 0, R.other.centre);
  D["iterations"] = B.algebraic_steps + B.orthogonal_steps;
  D["coverage_degrees"] =
      Float_Or_None(R.has_statistics != 0, R.coverage_degrees);
  D["uncertainty"] = Pair_Or_None(R.has_uncertainty != 0, R.uncertainty);
  const arcfit_free_fit &Free = R.free_fit;
  if (Free.fitted != 0)
    D["free_fit"] =
        py::make_tuple(Frozen_Pair(Free.centre), Free.radius, Free.rms,
                       Radius_Uncertainty(Free));
  else
    D["free_fit"] = py::none();
  if ((F.Call().Options.compute & ARCFIT_COMPUTE_SUSPECTS) != 0)
    D["suspects"] =
        Frozen(Index_Array(Local(F.Members(), R.suspects, R.suspect_count)));
  else
    D["suspects"] = py::none();
  return D;
}

// The deviation of each point the result is the fit of about its centre,
// in input order, as the API computes it.
py::array_t<double> Deviations(const T_Fitted &F) {
  const double *P = F.Call().Xy.data();
  const arcfit_fit_result *R = &F.R();
  return Deviations_Of(F.Members(), F.Count(), [P, R](std::size_t i) {
    return arcfit_deviation(R, P[2 * i], P[2 * i + 1]);
  });
}

// Point i of All (its coordinates, line and weight) appended to *To.
void Append_Point(const T_Call &All, std::size_t i, T_Call *To) {
  const std::size_t D = All.Dimensions;
  const double *From = All.Xy.data() + D * i;
  To->Xy.insert(To->Xy.end(), From, From + D);
  To->Lines.push_back(All.Lines.empty() ? static_cast<uint32_t>(i + 1)
                                        : All.Lines[i]);
  if (!All.Weights.empty()) To->Weights.push_back(All.Weights[i]);
}

// A group's points (Members of All, its Group) alone as a call of their
// own, one group named as it is, fitted with Radius: what its report and
// picture are made from.
T_Call Own_Call(const T_Call &All, const std::vector<std::size_t> &Members,
                std::size_t Group, double Radius) {
  T_Call Own;
  Own.Dimensions = All.Dimensions;
  Own.Options = All.Options;
  Own.Options.radius = Radius;
  for (std::size_t i : Members) Append_Point(All, i, &Own);
  Own.Group_Of.assign(Members.size(), 0);
  Own.Names = {All.Names[Group]};
  return Own;
}

T_Call Group_Call(const T_Fitted &F) {
  return Own_Call(F.Call(), F.Members(), F.Group(), F.R().radius);
}

// Points (D coordinates each) and their lines (empty: i + 1) as new
// arrays, N x D and N.
py::tuple Points_And_Lines(const std::vector<double> &Coordinates,
                           py::ssize_t D,
                           const std::vector<uint32_t> &Numbers) {
  const auto N = static_cast<py::ssize_t>(Coordinates.size()) / D;
  py::array_t<double> Points({N, D});
  std::copy(Coordinates.begin(), Coordinates.end(), Points.mutable_data());
  py::array_t<uint32_t> Lines(N);
  uint32_t *To = Lines.mutable_data();
  for (py::ssize_t i = 0; i < N; i++)
    To[i] = Numbers.empty() ? static_cast<uint32_t>(i + 1)
                            : Numbers[static_cast<std::size_t>(i)];
  return py::make_tuple(Points, Lines);
}

// A copy of the points the result is the fit of, their lines and, when
// they were weighed, their weights, from which a pickled result is fitted
// again.
py::tuple Points_Of(const T_Fitted &F) {
  const T_Call Own = F.Of_Group() ? Group_Call(F) : T_Call();
  const T_Call &C = F.Of_Group() ? Own : F.Call();
  py::tuple Both = Points_And_Lines(C.Xy, 2, C.Lines);
  if (C.Weights.empty()) return Both;
  py::array_t<double> Weights(static_cast<py::ssize_t>(C.Weights.size()));
  std::copy(C.Weights.begin(), C.Weights.end(), Weights.mutable_data());
  return py::make_tuple(Both[0], Both[1], Weights);
}

/* reports, through the API's */

int Append(void *Context, const char *Bytes, std::size_t Size) {
  try {
    static_cast<std::string *>(Context)->append(Bytes, Size);
    return 0;
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
}

// The text of a report of a circle's or a shape's fit in Format with
// Title, which Write(options, writer, text) has the API write and gives
// its status of; MemoryError or ValueError when the API refused.
template <typename Writing>
std::string Report_Text(int Format, const char *Title, Writing Write) {
  arcfit_report_options O;
  arcfit_report_options_init(&O);
  O.format = Format;
  O.title = Title;
  std::string Text;
  const int Status = Write(O, Append, &Text);
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  if (Status != ARCFIT_STATUS_FITTED)
    throw py::value_error(std::string("no report: ") +
                          arcfit_fit_status_text(Status));
  return Text;
}

std::string Report(const arcfit_fit_result &R, const arcfit_sample &Sample,
                   int Format, const char *Title) {
  return Report_Text(Format, Title,
                     [&](const arcfit_report_options &O, arcfit_writer Writer,
                         std::string *Text) {
                       return arcfit_report(&R, 1, &Sample, &O, Writer, Text,
                                            nullptr);
                     });
}

// The tool's JSON for the result: the --json object of a plain fit, the
// --reject --json object of a rejecting one; for one of several circles
// the --circles --json object of it alone, and for a group the
// --group --json object of its points alone (of which the package takes
// the one element).
// A group's result as the report of its points alone takes it: a copy
// whose suspects and inliers are indices into its own points (Local holds
// them; the rest is the result's own).
arcfit_fit_result Of_Own_Points(const T_Fitted &F,
                                std::vector<std::size_t> *Local) {
  arcfit_fit_result R = F.R();
  const std::vector<std::size_t> &Members = F.Members();
  const auto Own = [&Members](std::size_t i) {
    return static_cast<std::size_t>(
        std::lower_bound(Members.begin(), Members.end(), i) - Members.begin());
  };
  Local->clear();
  Local->reserve(R.suspect_count + R.inlier_count);
  for (std::size_t k = 0; k < R.suspect_count; k++)
    Local->push_back(Own(R.suspects[k]));
  for (std::size_t k = 0; k < R.inlier_count; k++)
    Local->push_back(Own(R.inliers[k]));
  R.suspects = Local->data();
  R.inliers = Local->data() + R.suspect_count;
  return R;
}

std::string Json(const T_Fitted &F) {
  if (!F.Of_Group())
    return Report(F.R(), Sample_Of(F.Call()), ARCFIT_FORMAT_JSON, nullptr);
  const T_Call Own = Group_Call(F);
  const char *Name = nullptr;
  std::size_t Size = 0;
  const arcfit_sample S = Named_Sample(Own, &Name, &Size);
  std::vector<std::size_t> Local;
  return Report(Of_Own_Points(F, &Local), S, ARCFIT_FORMAT_JSON, nullptr);
}

// The picture of Call's points fitted again with the paths of the
// estimates, which it draws and a result keeps only when asked to.
std::string Picture_Of(const T_Call &Call, const std::string &Title) {
  arcfit_fit_options O = Call.Options;
  O.compute |= ARCFIT_COMPUTE_DEFAULT | ARCFIT_COMPUTE_PATH;
  arcfit_fit_result Alone{};
  T_Interruptible Interrupt(&O);
  {
    const py::gil_scoped_release Unlocked;
    (void)arcfit_fit_circle(Call.Xy.data(), Call.Count(), &O, &Alone);
  }
  T_Interruptible::Raise_If(Alone.status);
  const std::unique_ptr<arcfit_fit_result, void (*)(arcfit_fit_result *)>
      Freed(&Alone, arcfit_fit_result_free);
  return Report(Alone, Sample_Of(Call), ARCFIT_FORMAT_SVG, Title.c_str());
}

// The tool's picture. The API draws no groups: a group's is that of its
// points fitted alone with its options, which is its fit; a plain fit's
// is drawn from the same fit with its paths. A consensus fit's draws no
// paths.
std::string Svg(const T_Fitted &F, const std::string &Title) {
  if (F.Of_Group()) return Picture_Of(Group_Call(F), Title);
  if (F.R().kind == ARCFIT_KIND_CIRCLE) return Picture_Of(F.Call(), Title);
  return Report(F.R(), Sample_Of(F.Call()), ARCFIT_FORMAT_SVG, Title.c_str());
}

/* fitting: one call into the API a fit */

// The fit of a call's points with its options, checked: of all the
// points, or with reject the consensus fit of one circle. The result
// whatever its status, which the package raises as FitError when it is
// not fitted.
Fitted_Pointer Fit_Checked(std::shared_ptr<T_Call> Call) {
  arcfit_fit_options O = Call->Options;
  O.lines = Call->Lines.empty() ? nullptr : Call->Lines.data();
  O.weights = Call->Weights_Or_Null();
  arcfit_fit_result R{};
  T_Interruptible Interrupt(&O);
  {
    const T_Unlocked Unlocked(Call->Count());
    (void)arcfit_fit_circle(Call->Xy.data(), Call->Count(), &O, &R);
  }
  T_Interruptible::Raise_If(R.status);
  if (R.status == ARCFIT_STATUS_OUT_OF_MEMORY) {
    arcfit_fit_result_free(&R);
    throw std::bad_alloc();
  }
  return std::make_unique<T_Fitted>(std::move(Call), R, 0);
}

Fitted_Pointer Fit(const Points_Array &Array, double Radius,
                   const py::object &Lines, const py::object &Weights,
                   const T_Given &Given) {
  std::shared_ptr<T_Call> Call = Call_Of(Array, Lines, Weights);
  Call->Options = Options_Of(Radius, Given);
  Check(Call->Options);
  return Fit_Checked(std::move(Call));
}

/* the plain call, fit(points, radius): no dispatch, no conversion */

// numpy's one descriptor of float64 in the machine's byte order, which
// np.dtype(np.float64) is.
PyObject *Float64() {
  static PyObject *const Descriptor =
      py::detail::npy_api::get().PyArray_DescrFromType_(
          py::detail::npy_api::NPY_DOUBLE_);
  return Descriptor;
}

// Points as a plain call gives them: an ndarray itself (not a subclass)
// of N x 2 float64 in the machine's byte order, N > 0, any strides.
bool Plain_Points(PyObject *Points) {
  if (Py_TYPE(Points) != py::detail::npy_api::get().PyArray_Type_)
    return false;
  const py::detail::PyArray_Proxy *A = py::detail::array_proxy(Points);
  return A->nd == 2 && A->dimensions[0] > 0 && A->dimensions[1] == 2 &&
         A->descr == Float64();
}

// fit(points, radius) with the API's defaults but compute (None, or its
// flags): the fit as the whole path's _arcfit.fit gives it, with the
// same errors, and whether it is Quiet (a tuple: reading that from the
// result's object would cost a tenth of the package's part of a call);
// None for points or a radius the package must shape first (a float
// radius alone is taken as it is).
py::object Fit_Plain(PyObject *Points, PyObject *Radius, PyObject *Compute) {
  if (!Plain_Points(Points) || !PyFloat_CheckExact(Radius)) return py::none();
  auto Call = std::make_shared<T_Call>();
  Copy_Input(py::reinterpret_borrow<Points_Array>(Points), 2, py::none(),
             &Call->Xy, &Call->Lines);
  const py::object None = py::none();
  T_Given Given = Given_Of(None, None, false, None, None, None, None);
  Given.Compute = py::reinterpret_borrow<py::object>(Compute);
  Call->Options = Options_Of(PyFloat_AS_DOUBLE(Radius), Given);
  Check(Call->Options);
  Fitted_Pointer Fitted = Fit_Checked(std::move(Call));
  const bool Is_Quiet = Quiet(*Fitted);
  return py::make_tuple(std::move(Fitted), Is_Quiet);
}

// A C++ exception as the Python one pybind11 raises for it.
PyObject *Raised() {
  try {
    throw;
  } catch (py::error_already_set &E) {
    E.restore();
  } catch (const py::builtin_exception &E) {
    E.set_error();
  } catch (const std::bad_alloc &) {
    PyErr_NoMemory();
  } catch (const std::exception &E) {
    PyErr_SetString(PyExc_RuntimeError, E.what());
  }
  return nullptr;
}

// fit_plain(points, radius, compute), called as a C function: at ten
// points pybind11's dispatch of the arguments was a tenth of the call.
PyObject *Fit_Plain_Entry(PyObject * /*Module*/, PyObject *const *Arguments,
                          Py_ssize_t Count) {
  if (Count != 3) {
    PyErr_SetString(PyExc_TypeError,
                    "fit_plain() takes points, radius and compute");
    return nullptr;
  }
  try {
    return Fit_Plain(Arguments[0], Arguments[1], Arguments[2]).release().ptr();
  } catch (...) {
    return Raised();
  }
}

PyMethodDef Fit_Plain_Method = {
    "fit_plain",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Fit_Plain_Entry)),
    METH_FASTCALL,
    "fit_plain(points, radius, compute): fit's plain call, (the fit, "
    "quiet) or None when it is not one."};

// Up to circles circles: a result for each found, or the API's message
// when none was (as the second of the pair).
std::pair<std::vector<Fitted_Pointer>, std::string> Fit_Circles(
    const Points_Array &Array, double Radius, const py::object &Lines,
    const py::object &Weights, const T_Given &Given) {
  std::shared_ptr<T_Call> Call = Call_Of(Array, Lines, Weights);
  Call->Options = Options_Of(Radius, Given);
  Check(Call->Options);
  arcfit_fit_options O = Call->Options;
  O.lines = Call->Lines.empty() ? nullptr : Call->Lines.data();
  O.weights = Call->Weights_Or_Null();
  arcfit_fit_result *Found = nullptr;
  std::size_t Count = 0;
  char Message[1024] = "";
  int Status = ARCFIT_STATUS_FITTED;
  T_Interruptible Interrupt(&O);
  {
    const py::gil_scoped_release Unlocked;
    Status = arcfit_fit_circles(Call->Xy.data(), Call->Count(), &O, &Found,
                                &Count, Message, sizeof Message);
  }
  T_Interruptible::Raise_If(Status);
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  std::vector<Fitted_Pointer> Results;
  // Each result is moved out of the array, which is then freed empty.
  for (std::size_t k = 0; k < Count; k++) {
    Results.push_back(std::make_unique<T_Fitted>(Call, Found[k], 0));
    Found[k] = arcfit_fit_result{};
  }
  arcfit_fit_results_free(Found, Count);
  return {std::move(Results), Message};
}

// The points of the groups that share a radius with group First (none
// of them Done before; each is Done after), as a call of their own: its
// groups renumbered in order (Renumbered[g], UINT32_MAX for another
// radius), all the points in place when every group has that radius.
std::shared_ptr<T_Call> Radius_Call(const T_Call &All, const uint32_t *Of,
                                    const std::vector<std::string> &Names,
                                    const std::vector<double> &Radii,
                                    std::size_t First, std::vector<bool> *Done,
                                    std::vector<uint32_t> *Renumbered) {
  auto Call = std::make_shared<T_Call>();
  Call->Dimensions = All.Dimensions;
  Renumbered->assign(Names.size(), UINT32_MAX);
  for (std::size_t g = First; g < Names.size(); g++) {
    if ((*Done)[g] || !(Radii[g] == Radii[First])) continue;
    (*Renumbered)[g] = static_cast<uint32_t>(Call->Names.size());
    Call->Names.push_back(Names[g]);
    (*Done)[g] = true;
  }
  if (Call->Names.size() == Names.size()) {
    Call->Xy = All.Xy;
    Call->Lines = All.Lines;
    Call->Weights = All.Weights;
    Call->Group_Of.assign(Of, Of + All.Count());
    return Call;
  }
  for (std::size_t i = 0; i < All.Count(); i++) {
    const uint32_t Own = (*Renumbered)[Of[i]];
    if (Own == UINT32_MAX) continue;
    Append_Point(All, i, Call.get());
    Call->Group_Of.push_back(Own);
  }
  return Call;
}

// What a call of groups gave with Status: Fits, a result a group (each
// failing group holds its own failure); an exception, Fits freed by Free,
// when the call itself failed.
template <typename Result>
std::vector<Result> Groups_Or_Raise(int Status, std::vector<Result> Fits,
                                    void (*Free)(Result *)) {
  if (Status != ARCFIT_STATUS_OUT_OF_MEMORY &&
      Status != ARCFIT_STATUS_BAD_OPTIONS && Status != ARCFIT_STATUS_BAD_INPUT)
    return Fits;
  for (Result &R : Fits) Free(&R);
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  throw py::value_error(std::string("groups: ") +
                        arcfit_fit_status_text(Status));
}

// One call of arcfit_fit_groups over the call's groups, as
// Groups_Or_Raise gives it.
std::vector<arcfit_fit_result> Groups_Of(const T_Call &Call) {
  arcfit_fit_options O = Call.Options;
  O.lines = Call.Lines.empty() ? nullptr : Call.Lines.data();
  O.weights = Call.Weights_Or_Null();
  std::vector<arcfit_fit_result> Fits(Call.Names.size());
  int Status = ARCFIT_STATUS_FITTED;
  T_Interruptible Interrupt(&O);
  {
    const py::gil_scoped_release Unlocked;
    Status = arcfit_fit_groups(Call.Xy.data(), Call.Count(),
                               Call.Group_Of.data(), Fits.size(), &O,
                               Fits.data());
  }
  T_Interruptible::Raise_If(Status);
  return Groups_Or_Raise(Status, std::move(Fits), arcfit_fit_result_free);
}

using Groups_Array = py::array_t<uint32_t, py::array::c_style>;

// The fit of each group of All, a result a name in the order of Names;
// Group_Of holds each point's index into Names (the package makes it).
// The groups of one radius are one call of their own (Radius_Call), which
// Fit_Call(call, radius) fits, a result a group of it in its order.
template <typename Pointer, typename Fitting>
std::vector<Pointer> By_Radius(const T_Call &All, const Groups_Array &Group_Of,
                               const std::vector<std::string> &Names,
                               const std::vector<double> &Radii,
                               Fitting Fit_Call) {
  if (static_cast<std::size_t>(Group_Of.size()) != All.Count())
    throw py::value_error("groups: not one a point");
  if (Radii.size() != Names.size())
    throw py::value_error("radius: not one a group");
  const uint32_t *Of = Group_Of.data();
  if (std::any_of(Of, Of + Group_Of.size(),
                  [&](uint32_t g) { return g >= Names.size(); }))
    throw py::value_error("groups: an index beyond the names");
  std::vector<Pointer> Results(Names.size());
  std::vector<bool> Done(Names.size(), false);
  std::vector<uint32_t> Renumbered;
  for (std::size_t First = 0; First < Names.size(); First++) {
    if (Done[First]) continue;
    const std::shared_ptr<T_Call> Call =
        Radius_Call(All, Of, Names, Radii, First, &Done, &Renumbered);
    std::vector<Pointer> Fits = Fit_Call(Call, Radii[First]);
    for (std::size_t g = 0; g < Names.size(); g++)
      if (Renumbered[g] != UINT32_MAX)
        Results[g] = std::move(Fits[Renumbered[g]]);
  }
  return Results;
}

// The fit of each group of circles, by one call into the API a radius,
// on Threads threads (0: a core each).
std::vector<Fitted_Pointer> Fit_Groups(const Points_Array &Array,
                                       const py::object &Lines,
                                       const py::object &Weights,
                                       const Groups_Array &Group_Of,
                                       const std::vector<std::string> &Names,
                                       const std::vector<double> &Radii,
                                       uint32_t Threads, const T_Given &Given) {
  const std::shared_ptr<const T_Call> All = Call_Of(Array, Lines, Weights);
  return By_Radius<Fitted_Pointer>(
      *All, Group_Of, Names, Radii,
      [&](const std::shared_ptr<T_Call> &Call, double Radius) {
        Call->Options = Options_Of(Radius, Given);
        Call->Options.threads = Threads;
        Check(Call->Options);
        std::vector<arcfit_fit_result> Fits = Groups_Of(*Call);
        std::vector<Fitted_Pointer> Out;
        for (std::size_t g = 0; g < Fits.size(); g++)
          Out.push_back(std::make_unique<T_Fitted>(Call, Fits[g], g));
        return Out;
      });
}

// The API's verdict on a radius: "" when it may be used, else its message
// (which begins "radius: "), for the package to name the group it is of.
std::string Radius_Refused(double Radius) {
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = Radius;
  char Message[256];
  if (arcfit_fit_options_check(&O, Message, sizeof Message) ==
      ARCFIT_STATUS_FITTED)
    return "";
  return Message;
}

// What fit's compute names, as the API's flags.
py::dict Compute_Flags() {
  py::dict D;
  D["statistics"] = static_cast<unsigned>(ARCFIT_COMPUTE_STATISTICS);
  D["free_fit"] = static_cast<unsigned>(ARCFIT_COMPUTE_FREE_FIT);
  D["suspects"] = static_cast<unsigned>(ARCFIT_COMPUTE_SUSPECTS);
  return D;
}

// The defaults and bounds of the options, as fit.h writes them once.
py::dict Limits() {
  py::dict D;
  D["max_iterations_default"] = ARCFIT_MAX_ITERATIONS_DEFAULT;
  D["max_iterations_most"] = ARCFIT_MAX_ITERATIONS_MOST;
  D["min_points_default"] = ARCFIT_MIN_POINTS_DEFAULT;
  D["min_points_fewest"] = ARCFIT_MIN_POINTS_FEWEST;
  D["min_points_most"] = ARCFIT_MIN_POINTS_MOST;
  D["circles_most"] = ARCFIT_CIRCLES_MOST;
  D["circles_all"] = ARCFIT_CIRCLES_ALL;
  D["seed_default"] = ARCFIT_SEED_DEFAULT;
  D["threads_most"] = ARCFIT_THREADS_MOST;
  return D;
}

/* shapes in space: spheres, circles in space and cylinders */

// A fit of points in space: the call it was made by (its points, three
// coordinates each), the group it is of, and the API's result, which it
// owns.
class T_Space_Fitted {
 public:
  T_Space_Fitted(std::shared_ptr<const T_Call> Call,
                 const arcfit_space_result &R, std::size_t Group, bool Of_Group)
      : Call_(std::move(Call)), R_(R), Group_(Group), Of_Group_(Of_Group) {}
  ~T_Space_Fitted() { arcfit_space_result_free(&R_); }
  T_Space_Fitted(const T_Space_Fitted &) = delete;
  T_Space_Fitted &operator=(const T_Space_Fitted &) = delete;

  const T_Call &Call() const { return *Call_; }
  arcfit_space_result &R() { return R_; }
  const arcfit_space_result &R() const { return R_; }
  bool Of_Group() const { return Of_Group_; }
  std::size_t Group() const { return Group_; }
  bool Reject() const { return Call_->Options.reject != 0; }
  const std::vector<std::size_t> &Members() const {
    return Members_Of(*Call_, Of_Group_, Group_);
  }
  std::size_t Count() const {
    return Of_Group_ ? Members().size() : Call_->Count();
  }
  // A group's points alone, as its report and a pickled result take them.
  T_Call Own() const {
    return Of_Group_ ? Own_Call(*Call_, Members(), Group_, R_.radius)
                     : T_Call();
  }

 private:
  std::shared_ptr<const T_Call> Call_;
  arcfit_space_result R_;
  std::size_t Group_;
  bool Of_Group_;
};

using Space_Pointer = std::unique_ptr<T_Space_Fitted>;

py::tuple Triple(const arcfit_point3 &P) {
  return py::make_tuple(P.x, P.y, P.z);
}

py::tuple Matrix(const double (&M)[3][3]) {
  return py::make_tuple(py::make_tuple(M[0][0], M[0][1], M[0][2]),
                        py::make_tuple(M[1][0], M[1][1], M[1][2]),
                        py::make_tuple(M[2][0], M[2][1], M[2][2]));
}

// A shape's direction: None for a sphere, which has none.
py::object Direction(const arcfit_space_result &R, const arcfit_point3 &D) {
  if (R.shape == ARCFIT_SHAPE_SPHERE) return py::none();
  return Triple(D);
}

py::object Space_Free(const arcfit_space_result &R) {
  const arcfit_space_free_fit &F = R.free_fit;
  if (F.fitted == 0) return py::none();
  return py::make_tuple(Triple(F.centre), Direction(R, F.direction),
                        F.radius, F.rms, Radius_Uncertainty(F));
}

// What the package's ShapeResult shows: plain values, tuples for points
// and matrices, None for what is not available (the statistics of a fit
// that did not converge, a sphere's direction).
py::dict Space_Summary(const T_Space_Fitted &F) {
  const arcfit_space_result &R = F.R();
  const bool Uncertain = R.has_statistics != 0 && R.has_uncertainty != 0;
  const py::object None = py::none();
  py::dict D;
  // The count the tool reports: all the points given, with reject too
  // (whose inliers the mask counts), as a circle's.
  Shared_Summary(R, F.Reject() || F.Of_Group() ? F.Count() : R.points, &D);
  D["centre"] = Triple(R.best.centre);
  D["direction"] = Direction(R, R.best.direction);
  D["other_centre"] =
      R.has_other != 0 ? py::object(Triple(R.other.centre)) : None;
  D["other_direction"] =
      R.has_other != 0 ? Direction(R, R.other.direction) : None;
  D["iterations"] = R.best.steps;
  D["uncertainty"] = Uncertain ? py::object(Triple(R.uncertainty)) : None;
  D["covariance"] = Uncertain ? py::object(Matrix(R.covariance)) : None;
  D["direction_covariance"] = Uncertain && R.shape != ARCFIT_SHAPE_SPHERE
                                  ? py::object(Matrix(R.direction_covariance))
                                  : None;
  D["free_fit"] = Space_Free(R);
  return D;
}

// The inliers of a consensus fit as a mask over the points given, as a
// circle's; None without reject and for a fit that did not converge.
py::object Space_Inliers(const T_Space_Fitted &F) {
  const arcfit_space_result &R = F.R();
  if (!F.Reject() || R.status != ARCFIT_STATUS_FITTED) return py::none();
  return Mask(F.Members(), F.Count(), R.inliers, R.inlier_count);
}

// Each point's deviation from the best shape, in input order, as the
// API's statistics sign it.
py::array_t<double> Space_Deviations(const T_Space_Fitted &F) {
  const double *P = F.Call().Xy.data();
  const arcfit_space_result *R = &F.R();
  return Deviations_Of(F.Members(), F.Count(), [P, R](std::size_t i) {
    return arcfit_space_deviation(R, P[3 * i], P[3 * i + 1], P[3 * i + 2]);
  });
}

// A copy of the points and their lines, from which a pickled result is
// fitted again.
py::tuple Space_Points(const T_Space_Fitted &F) {
  const T_Call Own = F.Own();
  const T_Call &C = F.Of_Group() ? Own : F.Call();
  return Points_And_Lines(C.Xy, 3, C.Lines);
}

// The API's report of the fit: the tool's --json object, or its --svg
// picture with Title. A group's is that of its points alone, its inliers
// indices into them: the --group --json object of its one group (of which
// the package takes the element), or the picture of its fit.
std::string Space_Report(const T_Space_Fitted &F, int Format,
                         const char *Title) {
  const T_Call Own = F.Own();
  const char *Name = nullptr;
  std::size_t Size = 0;
  const bool Grouped = F.Of_Group() && Format == ARCFIT_FORMAT_JSON;
  const arcfit_sample S = Grouped        ? Named_Sample(Own, &Name, &Size)
                          : F.Of_Group() ? Sample_Of(Own)
                                         : Sample_Of(F.Call());
  arcfit_space_result R = F.R();
  const std::vector<std::size_t> Inliers =
      Local(F.Members(), R.inliers, R.inlier_count);
  if (R.inliers != nullptr) R.inliers = Inliers.data();
  return Report_Text(
      Format, Title,
      [&](const arcfit_report_options &O, arcfit_writer Writer,
          std::string *Text) {
        return Grouped ? arcfit_space_report_groups(&R, 1, &S, &O, Writer,
                                                    Text, nullptr)
                       : arcfit_space_report(&R, &S, &O, Writer, Text, nullptr);
      });
}

using Space_Fitter = int (*)(const double *, std::size_t,
                             const arcfit_fit_options *, arcfit_space_result *);

Space_Fitter Fitter_Of(int Shape) {
  switch (Shape) {
    case ARCFIT_SHAPE_SPHERE:
      return arcfit_fit_sphere;
    case ARCFIT_SHAPE_CIRCLE3:
      return arcfit_fit_circle3;
    case ARCFIT_SHAPE_CYLINDER:
      return arcfit_fit_cylinder;
    default:
      break;
  }
  throw py::value_error("shape: " + std::to_string(Shape) +
                        " is none of the shapes in space");
}

// The API's check of the options for Shape; its message, which names
// the option, as a ValueError.
void Check_Shape(const arcfit_fit_options &O, int Shape) {
  char Message[256];
  if (arcfit_fit_options_check_shape(&O, Shape, Message, sizeof Message) !=
      ARCFIT_STATUS_FITTED)
    throw py::value_error(Message);
}

// The rows of Array (N x 3) and their lines as a call in space.
std::shared_ptr<T_Call> Space_Call(const Points_Array &Array,
                                   const py::object &Lines) {
  auto Call = std::make_shared<T_Call>();
  Call->Dimensions = 3;
  Copy_Input(Array, 3, Lines, &Call->Xy, &Call->Lines);
  return Call;
}

// The fit of the rows of Array (N x 3) as Shape, the options checked by
// the API's check for the shape; the result whatever its status, which
// the package raises as FitError when it is not fitted.
Space_Pointer Fit_Space(int Shape, const Points_Array &Array, double Radius,
                        const py::object &Lines, const T_Given &Given) {
  const Space_Fitter Fitter = Fitter_Of(Shape);
  const std::shared_ptr<T_Call> Call = Space_Call(Array, Lines);
  Call->Options = Options_Of(Radius, Given);
  Check_Shape(Call->Options, Shape);
  auto F =
      std::make_unique<T_Space_Fitted>(Call, arcfit_space_result{}, 0, false);
  int Status = ARCFIT_STATUS_FITTED;
  arcfit_fit_options O = Call->Options;  // the call keeps no hook
  T_Interruptible Interrupt(&O);
  {
    const py::gil_scoped_release Unlocked;
    Status = Fitter(Call->Xy.data(), Call->Count(), &O, &F->R());
  }
  T_Interruptible::Raise_If(Status);
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  return F;
}

// One call of arcfit_fit_space_groups over the call's groups, as
// Groups_Or_Raise gives it.
std::vector<arcfit_space_result> Space_Groups_Of(int Shape,
                                                 const T_Call &Call) {
  std::vector<arcfit_space_result> Fits(Call.Names.size());
  int Status = ARCFIT_STATUS_FITTED;
  arcfit_fit_options O = Call.Options;
  T_Interruptible Interrupt(&O);
  {
    const py::gil_scoped_release Unlocked;
    Status = arcfit_fit_space_groups(Shape, Call.Xy.data(), Call.Count(),
                                     Call.Group_Of.data(), Fits.size(), &O,
                                     Fits.data());
  }
  T_Interruptible::Raise_If(Status);
  return Groups_Or_Raise(Status, std::move(Fits), arcfit_space_result_free);
}

// The fit of each group of the rows of Array as Shape, as Fit_Groups fits
// circles. Weights (None, or one a point) are given only to the API's
// check, which refuses them for a shape.
std::vector<Space_Pointer> Fit_Space_Groups(
    int Shape, const Points_Array &Array, const py::object &Lines,
    const py::object &Weights, const Groups_Array &Group_Of,
    const std::vector<std::string> &Names, const std::vector<double> &Radii,
    uint32_t Threads, const T_Given &Given) {
  (void)Fitter_Of(Shape);
  const std::shared_ptr<const T_Call> All = Space_Call(Array, Lines);
  return By_Radius<Space_Pointer>(
      *All, Group_Of, Names, Radii,
      [&](const std::shared_ptr<T_Call> &Call, double Radius) {
        Call->Options = Options_Of(Radius, Given);
        Call->Options.threads = Threads;
        arcfit_fit_options Checked = Call->Options;
        const double Weight = 1.0;
        if (!Weights.is_none()) Checked.weights = &Weight;
        Check_Shape(Checked, Shape);
        std::vector<arcfit_space_result> Fits = Space_Groups_Of(Shape, *Call);
        std::vector<Space_Pointer> Out;
        for (std::size_t g = 0; g < Fits.size(); g++)
          Out.push_back(
              std::make_unique<T_Space_Fitted>(Call, Fits[g], g, true));
        return Out;
      });
}

/* reading, through the API's reader */

// What a sample of the reader holds, handed to numpy without a copy: the
// arrays share it, and the last one gone frees it.
struct T_Held_Sample {
  arcfit_sample Sample{};
  ~T_Held_Sample() { arcfit_sample_free(&Sample); }
};

py::tuple Sample_Arrays(std::unique_ptr<T_Held_Sample> Held,
                        const std::string &Name) {
  const arcfit_sample &S = Held->Sample;
  if (S.n == 0) throw py::value_error("no points in " + Name);
  const auto N = static_cast<py::ssize_t>(S.n);
  const bool Space = S.dimensions == 3;
  const double *Xy = Space ? S.xyz : S.xy;
  const uint32_t *Lines = S.lines;
  const double *Weights = S.weights;
  auto *Shared = new std::shared_ptr<T_Held_Sample>(std::move(Held));
  const auto Release = [](void *P) {
    delete static_cast<std::shared_ptr<T_Held_Sample> *>(P);
  };
  py::capsule Points_Owner(new std::shared_ptr<T_Held_Sample>(*Shared),
                           Release);
  py::capsule Lines_Owner(Shared, Release);
  py::array_t<double> Points({N, py::ssize_t{Space ? 3 : 2}}, Xy, Points_Owner);
  py::array_t<uint32_t> Numbers(N, Lines, Lines_Owner);
  if (Weights == nullptr) return py::make_tuple(Points, Numbers);
  // Copied: the three arrays would otherwise need a third owner.
  py::array_t<double> Of(N);
  std::copy(Weights, Weights + N, Of.mutable_data());
  return py::make_tuple(Points, Numbers, Of);
}

// Reads with the API's reader (Read, with the options) and hands the
// points over; the reader's message as a ValueError with the name it
// begins with, by which the package puts it in Python's terms.
template <typename Reading>
py::tuple Read_With(const std::string &Name, const std::string &Columns,
                    int Decimal, int Dimensions, const std::string &Weights,
                    Reading Read) {
  arcfit_read_options O;
  arcfit_read_options_init(&O);
  O.columns = Columns.c_str();
  O.weights = Weights.c_str();
  O.dimensions = Dimensions;
  O.decimal = Decimal > 0   ? ARCFIT_DECIMAL_COMMA
              : Decimal < 0 ? ARCFIT_DECIMAL_POINT
                            : ARCFIT_DECIMAL_DETECT;
  auto Held = std::make_unique<T_Held_Sample>();
  std::vector<char> Message(4096);
  int Status = ARCFIT_STATUS_FITTED;
  {
    const py::gil_scoped_release Unlocked;
    Status = Read(O, &Held->Sample, Message.data(), Message.size());
  }
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  if (Status != ARCFIT_STATUS_FITTED) {
    PyErr_SetObject(PyExc_ValueError,
                    py::make_tuple(std::string(Message.data()), Name).ptr());
    throw py::error_already_set();
  }
  return Sample_Arrays(std::move(Held), Name);
}

std::string Quoted(const std::string &Text) {
  const std::size_t Size =
      arcfit_quote(Text.data(), Text.size(), ARCFIT_QUOTE_WHOLE, nullptr, 0);
  std::string Out(Size + 1, '\0');
  (void)arcfit_quote(Text.data(), Text.size(), ARCFIT_QUOTE_WHOLE, Out.data(),
                     Out.size());
  Out.resize(Size);
  return Out;
}

// A file, or standard input for "-", named in messages as the tool names
// it. The path is bytes, as the file system has it.
py::tuple Read_File(const std::string &Path, const std::string &Columns,
                    int Decimal, int Dimensions, const std::string &Weights) {
  const std::string Name = Path == "-" ? "<stdin>" : Quoted(Path);
  return Read_With(Name, Columns, Decimal, Dimensions, Weights,
                   [&](const arcfit_read_options &O, arcfit_sample *S,
                       char *Message, std::size_t Size) {
                     return arcfit_read_file(Path.c_str(), Name.c_str(), &O, S,
                                             Message, Size);
                   });
}

// Text already read (a file object's content), named by Name.
py::tuple Read_Text(const py::bytes &Text, const std::string &Name,
                    const std::string &Columns, int Decimal, int Dimensions,
                    const std::string &Weights) {
  const std::string_view View = Text;
  const std::string Named = Quoted(Name);
  return Read_With(Named, Columns, Decimal, Dimensions, Weights,
                   [&](const arcfit_read_options &O, arcfit_sample *S,
                       char *Message, std::size_t Size) {
                     return arcfit_read_text(View.data(), View.size(),
                                             Named.c_str(), &O, S, Message,
                                             Size);
                   });
}

/* the library's own steps, in single precision */

using Floats = py::array_t<float, py::array::c_style>;

// Both centres through P1 and P2, or the library's code when there are none.
py::tuple Two_Points(float X1, float Y1, float X2, float Y2, float Radius) {
  T_Point2D C1{0.0f, 0.0f};
  T_Point2D C2{0.0f, 0.0f};
  const int8_t Code = Arcfit_2_Points({X1, Y1}, {X2, Y2}, Radius, &C1, &C2);
  return py::make_tuple(static_cast<int>(Code), C1.X, C1.Y, C2.X, C2.Y);
}

// One step of the library from (X, Y) over the rows of Points (N x 2,
// C order, which is an array of T_Point2D): the new centre and the
// step's length, as the C function leaves and returns them.
py::tuple Step(const Floats &Points, float Radius, float X, float Y,
               bool Geometric) {
  if (Points.ndim() != 2 || Points.shape(1) != 2)
    throw py::value_error("points must be an N x 2 array");
  if (Points.shape(0) > std::numeric_limits<int32_t>::max())
    throw py::value_error("points: more than 2^31 - 1 rows");
  const auto *P = reinterpret_cast<const T_Point2D *>(Points.data());
  const auto N = static_cast<int32_t>(Points.shape(0));
  T_Point2D C{X, Y};
  float Length = 0.0f;
  {
    const py::gil_scoped_release Unlocked;
    Length = Geometric ? Arcfit_N_Points_Geometric(P, N, Radius, &C)
                       : Arcfit_N_Points(P, N, Radius, &C);
  }
  return py::make_tuple(C.X, C.Y, Length);
}

}  // namespace

PYBIND11_MODULE(_arcfit, m) {
  m.doc() = "arcfit's C API and library steps (used by arcfit).";
  Main_Thread = py::module_::import("threading")
                    .attr("main_thread")()
                    .attr("ident")
                    .cast<unsigned long>();
  py::class_<T_Fitted>(m, "Fitted")
      .def_property_readonly("status",
                             [](const T_Fitted &F) { return F.R().status; })
      .def_property_readonly(
          "error", [](const T_Fitted &F) { return std::string(F.R().error); })
      .def("warnings", [](const T_Fitted &F) { return Warnings(F.R()); })
      .def("centre", &Centre)
      .def("summary", &Summary)
      .def("inliers", &Inliers)
      .def("deviations", &Deviations)
      .def("points", &Points_Of)
      .def("json", &Json)
      .def("svg", &Svg, py::arg("title"));
  py::class_<T_Space_Fitted>(m, "SpaceFitted")
      .def_property_readonly(
          "status", [](const T_Space_Fitted &F) { return F.R().status; })
      .def_property_readonly(
          "error",
          [](const T_Space_Fitted &F) { return std::string(F.R().error); })
      .def("warnings",
           [](const T_Space_Fitted &F) { return Warnings(F.R()); })
      .def("summary", &Space_Summary)
      .def("inliers", &Space_Inliers)
      .def("deviations", &Space_Deviations)
      .def("points", &Space_Points)
      .def("json",
           [](const T_Space_Fitted &F) {
             return Space_Report(F, ARCFIT_FORMAT_JSON, nullptr);
           })
      .def(
          "svg",
          [](const T_Space_Fitted &F, const std::string &Title) {
            return Space_Report(F, ARCFIT_FORMAT_SVG, Title.c_str());
          },
          py::arg("title"));
  const auto None = py::none();
  m.def(
      "fit_space",
      [](int Shape, const Points_Array &Points, double Radius,
         const py::object &Lines, const py::object &Max_Iterations,
         const py::object &Tolerance, bool Reject, const py::object &Band,
         const py::object &Seed, const py::object &Min_Points) {
        return Fit_Space(Shape, Points, Radius, Lines,
                         Given_Of(Max_Iterations, Tolerance, Reject, py::none(),
                                  Band, Seed, Min_Points));
      },
      py::arg("shape"), py::arg("points").noconvert(), py::arg("radius"),
      py::arg("lines"), py::arg("max_iterations"), py::arg("tolerance"),
      py::arg("reject"), py::arg("band"), py::arg("seed"),
      py::arg("min_points"));
  m.def(
      "fit_space_groups",
      [](int Shape, const Points_Array &Points, const py::object &Lines,
         const Groups_Array &Group_Of, const std::vector<std::string> &Names,
         const std::vector<double> &Radii, uint32_t Threads,
         const py::object &Max_Iterations, const py::object &Tolerance,
         bool Reject, const py::object &Band, const py::object &Seed,
         const py::object &Min_Points, const py::object &Weights) {
        return Fit_Space_Groups(Shape, Points, Lines, Weights, Group_Of, Names,
                                Radii, Threads,
                                Given_Of(Max_Iterations, Tolerance, Reject,
                                         py::none(), Band, Seed, Min_Points));
      },
      py::arg("shape"), py::arg("points").noconvert(), py::arg("lines"),
      py::arg("group_of"), py::arg("names"), py::arg("radii"),
      py::arg("threads"), py::arg("max_iterations"), py::arg("tolerance"),
      py::arg("reject"), py::arg("band"), py::arg("seed"),
      py::arg("min_points"), py::arg("weights") = None);
  m.attr("shapes") =
      py::dict(py::arg("sphere") = static_cast<int>(ARCFIT_SHAPE_SPHERE),
               py::arg("circle3d") = static_cast<int>(ARCFIT_SHAPE_CIRCLE3),
               py::arg("cylinder") = static_cast<int>(ARCFIT_SHAPE_CYLINDER));
  m.def(
      "fit",
      [](const Points_Array &Points, double Radius, const py::object &Lines,
         const py::object &Max_Iterations, const py::object &Tolerance,
         bool Reject, const py::object &Band, const py::object &Seed,
         const py::object &Min_Points, const py::object &Weights,
         const py::object &Compute) {
        T_Given Given = Given_Of(Max_Iterations, Tolerance, Reject,
                                 py::none(), Band, Seed, Min_Points);
        Given.Compute = Compute;
        return Fit(Points, Radius, Lines, Weights, Given);
      },
      py::arg("points").noconvert(), py::arg("radius"),
      py::arg("lines") = None, py::arg("max_iterations") = None,
      py::arg("tolerance") = None, py::arg("reject") = false,
      py::arg("band") = None, py::arg("seed") = None,
      py::arg("min_points") = None, py::arg("weights") = None,
      py::arg("compute") = None);
  m.add_object("fit_plain",
               py::reinterpret_steal<py::object>(PyCFunction_NewEx(
                   &Fit_Plain_Method, nullptr, m.attr("__name__").ptr())));
  m.def(
      "fit_circles",
      [](const Points_Array &Points, double Radius, const py::object &Lines,
         const py::object &Max_Iterations, const py::object &Tolerance,
         const py::object &Circles, const py::object &Band,
         const py::object &Seed, const py::object &Min_Points,
         const py::object &Weights) {
        return Fit_Circles(Points, Radius, Lines, Weights,
                           Given_Of(Max_Iterations, Tolerance, false, Circles,
                                    Band, Seed, Min_Points));
      },
      py::arg("points").noconvert(), py::arg("radius"), py::arg("lines"),
      py::arg("max_iterations"), py::arg("tolerance"), py::arg("circles"),
      py::arg("band"), py::arg("seed"), py::arg("min_points"),
      py::arg("weights") = None);
  m.def(
      "fit_groups",
      [](const Points_Array &Points, const py::object &Lines,
         const py::array_t<uint32_t, py::array::c_style> &Group_Of,
         const std::vector<std::string> &Names,
         const std::vector<double> &Radii, uint32_t Threads,
         const py::object &Max_Iterations, const py::object &Tolerance,
         bool Reject, const py::object &Band, const py::object &Seed,
         const py::object &Min_Points, const py::object &Weights) {
        return Fit_Groups(Points, Lines, Weights, Group_Of, Names, Radii,
                          Threads,
                          Given_Of(Max_Iterations, Tolerance, Reject, py::none(),
                                   Band, Seed, Min_Points));
      },
      py::arg("points").noconvert(), py::arg("lines"), py::arg("group_of"),
      py::arg("names"), py::arg("radii"), py::arg("threads"),
      py::arg("max_iterations"), py::arg("tolerance"), py::arg("reject"),
      py::arg("band"), py::arg("seed"), py::arg("min_points"),
      py::arg("weights") = None);
  m.def("radius_refused", &Radius_Refused);
  m.def("read_file", &Read_File, py::arg("path"), py::arg("columns"),
        py::arg("decimal"), py::arg("dimensions"), py::arg("weights") = "");
  m.def("read_text", &Read_Text, py::arg("text"), py::arg("name"),
        py::arg("columns"), py::arg("decimal"), py::arg("dimensions"),
        py::arg("weights") = "");
  m.def("two_points", &Two_Points);
  m.def("step", &Step, py::arg("points").noconvert(), py::arg("radius"),
        py::arg("x"), py::arg("y"), py::arg("geometric"));
  m.attr("version") = ARCFIT_VERSION_STRING;
  m.attr("limits") = Limits();
  m.attr("compute") = Compute_Flags();
  m.attr("compute_default") = static_cast<unsigned>(ARCFIT_COMPUTE_DEFAULT);
  m.attr("not_converged") = static_cast<int>(ARCFIT_STATUS_NOT_CONVERGED);
  m.def("shortest", [](double Value) { return Text_Shortest(Value); });
}
