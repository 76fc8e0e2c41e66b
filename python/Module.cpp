// arcfit._arcfit: the fitting layer and the library's steps for Python.
// The package arcfit (python/arcfit/__init__.py) checks and shapes the
// arguments; this module takes them as it is given them and releases the
// GIL while it computes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <arcfit/Arcfit.h>

#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/Group.h"
#include "fit/circle/Suspects.h"
#include "fit/read/Reader.h"
#include <arcfit/version.h>

#include "fit/api/Api.h"
#include "fit/report/Report.h"
#include "fit/circle/Statistics.h"
#include "fit/report/Svg.h"
#include "fit/report/Text.h"


namespace py = pybind11;

namespace {

/* a fit and what it was made from */

// What a result is the fit of, which decides its report and its picture.
enum class Result_Kind {
  Circle,     // Fit_Circle of all the points given
  Rejecting,  // the consensus fit of one circle (reject)
  Several,    // one of the circles of a consensus fit (circles)
  Group       // the fit of one group of the points
};

// The points are kept, shared by the results of one call, so that the
// reports and pictures are the layer's own.
struct T_Result {
  Result_Kind Kind = Result_Kind::Circle;
  std::shared_ptr<const T_Sample> Sample;  // a group's own points for Group
  double Radius = 0.0;
  // The fit and its suspects, but for Rejecting and Several, whose
  // Consensus holds them.
  T_Group_Fit Own;
  std::vector<std::size_t> Suspects;  // into the sample's points
  T_Consensus Consensus;
  std::string Group;  // its name, for Group

  const T_Fit &Fit() const {
    const bool Of_Consensus =
        Kind == Result_Kind::Rejecting || Kind == Result_Kind::Several;
    return Of_Consensus ? Consensus.Fit : Own.Fit;
  }
  // The points the report counts: a circle's inliers among several, else
  // all that were given.
  std::size_t Count() const {
    return Kind == Result_Kind::Several ? Consensus.Inliers.size()
                                        : Sample->Points.size();
  }
};

using Points_Array = py::array_t<double>;
using Lines_Array = py::array_t<uint32_t, py::array::c_style>;

using Points_View = py::detail::unchecked_reference<double, 2>;

// The rows of an N x 2 array of doubles in any strides; the index of the
// first coordinate that is not finite, or -1. It touches no Python object,
// so it runs without the GIL.
py::ssize_t Copy_Points(const Points_View &View, std::vector<T_Point> *Points) {
  const py::ssize_t N = View.shape(0);
  Points->resize(static_cast<std::size_t>(N));
  for (py::ssize_t i = 0; i < N; i++) {
    const double X = View(i, 0);
    const double Y = View(i, 1);
    if (!std::isfinite(X) || !std::isfinite(Y))
      return 2 * i + (std::isfinite(X) ? 1 : 0);
    (*Points)[static_cast<std::size_t>(i)] = {X, Y};
  }
  return -1;
}

[[noreturn]] void Not_Finite(const Points_Array &Array, py::ssize_t Index) {
  const py::ssize_t Row = Index / 2;
  const py::ssize_t Column = Index % 2;
  const double Value = Array.at(Row, Column);
  char Text[96];
  (void)std::snprintf(Text, sizeof Text, "points[%zd, %zd]: %s ", Row, Column,
                      std::isnan(Value) ? "nan"
                      : Value > 0       ? "inf"
                                        : "-inf");
  throw py::value_error(std::string(Text) + "is not a finite number");
}

// The line of each point: the caller's (as many as the points, which the
// package checks), or the rows counted from 1 when there are none.
void Copy_Lines(const Lines_Array &Given, std::size_t Count,
                std::vector<uint32_t> *Lines) {
  if (Given.size() == 0) {
    Lines->resize(Count);
    for (std::size_t i = 0; i < Count; i++)
      (*Lines)[i] = static_cast<uint32_t>(i + 1);
    return;
  }
  Lines->assign(Given.data(), Given.data() + Given.size());
}

// The sample of the rows of Array (N x 2, doubles, any strides) and their
// lines, read without the GIL; ValueError for a value that is not finite.
std::shared_ptr<T_Sample> Sample_Of(const Points_Array &Array,
                                    const Lines_Array &Lines) {
  if (Array.ndim() != 2 || Array.shape(1) != 2)
    throw py::value_error("points must be an N x 2 array");
  if (Lines.size() != 0 && Lines.size() != Array.shape(0))
    throw py::value_error("lines: not one a point");
  auto Sample = std::make_shared<T_Sample>();
  const Points_View View = Array.unchecked<2>();
  py::ssize_t Bad = -1;
  {
    py::gil_scoped_release Unlocked;
    Bad = Copy_Points(View, &Sample->Points);
    if (Bad < 0) Copy_Lines(Lines, Sample->Points.size(), &Sample->Lines);
  }
  if (Bad >= 0) Not_Finite(Array, Bad);
  return Sample;
}

// The deviation of every point given about the fit's centre, in input
// order.
py::array_t<double> Deviations(const T_Result &R) {
  const std::vector<T_Point> &Points = R.Sample->Points;
  py::array_t<double> Out(static_cast<py::ssize_t>(Points.size()));
  double *To = Out.mutable_data();
  {
    py::gil_scoped_release Unlocked;
    const T_Point Centre = R.Fit().Best.Centre;
    for (std::size_t i = 0; i < Points.size(); i++)
      To[i] = Statistics_Deviation(Points[i], Centre, R.Radius);
  }
  return Out;
}

// A mask over the points given: true at each of Indices (ascending).
py::array_t<bool> Mask(std::size_t Count,
                       const std::vector<std::size_t> &Indices) {
  py::array_t<bool> Out(static_cast<py::ssize_t>(Count));
  bool *To = Out.mutable_data();
  std::fill(To, To + Count, false);
  for (std::size_t i : Indices) To[i] = true;
  return Out;
}

py::array_t<py::ssize_t> Index_Array(const std::vector<std::size_t> &Indices) {
  py::array_t<py::ssize_t> Out(static_cast<py::ssize_t>(Indices.size()));
  std::copy(Indices.begin(), Indices.end(), Out.mutable_data());
  return Out;
}

// Where each of Listed, a subsequence of Lines, stands in Lines: how a
// group's suspect and rejected points are found again from the lines its
// fit names them by. Exact when the lines differ, as those read do.
std::vector<std::size_t> Where(const std::vector<uint32_t> &Lines,
                               const std::vector<uint32_t> &Listed) {
  std::vector<std::size_t> Indices;
  std::size_t k = 0;
  for (std::size_t i = 0; i < Lines.size() && k < Listed.size(); i++)
    if (Lines[i] == Listed[k]) {
      Indices.push_back(i);
      k++;
    }
  return Indices;
}

// The fit of the points with the layer's Fit_Circle and, when fitted,
// their suspects, as the tool finds them after every fit: the result
// whatever the status, which the caller turns into an exception when it
// is not Fitted.
std::shared_ptr<T_Result> Fit(const Points_Array &Array,
                              const Lines_Array &Lines, double Radius,
                              int32_t Max_Iterations, double Tolerance) {
  auto R = std::make_shared<T_Result>();
  R->Radius = Radius;
  T_Fit_Options Options;
  Options.Radius = Radius;
  Options.Max_Iterations = Max_Iterations;
  Options.Tolerance = Tolerance;
  std::shared_ptr<T_Sample> Sample = Sample_Of(Array, Lines);
  R->Sample = Sample;
  {
    py::gil_scoped_release Unlocked;
    T_Group_Fit &G = R->Own;
    G.Status = Fit_Circle(Sample->Points, Options, &G.Fit);
    const T_Point C = G.Fit.Best.Centre;
    // Statistics about where a fit that did not converge stopped.
    const bool Stopped = G.Status == Fit_Status::Not_Converged &&
                         std::isfinite(C.X) && std::isfinite(C.Y);
    if (G.Status == Fit_Status::Fitted) {
      const T_Suspects S =
          Suspects_Check(Sample->Points, Sample->Lines, Radius, &G.Fit);
      R->Suspects = S.Indices;
      G.Suspect_Lines = Suspects_Lines(S, Sample->Lines);
    } else if (Stopped) {
      G.Fit.Statistics = Statistics_About(Sample->Points, C, Radius);
    }
  }
  return R;
}

/* the consensus fit */

// The options of a consensus fit as the tool's --band, --seed,
// --min-points and --circles give them; the package checks their ranges.
struct T_Consensus_Arguments {
  double Band = 0.0;  // 0: estimated
  uint64_t Seed = Consensus_Default_Seed;
  int32_t Min_Points = 5;
  int32_t Circles = -1;  // -1: one circle that holds most points (reject)
};

T_Consensus_Options Consensus_Options(const T_Fit_Options &Fit,
                                      const T_Consensus_Arguments &A) {
  T_Consensus_Options O;
  O.Fit = Fit;
  O.Band = A.Band;
  O.Seed = A.Seed;
  O.Min_Points = A.Min_Points;
  O.Majority = A.Circles < 0;
  O.Circles = A.Circles < 0 ? 1 : A.Circles;
  return O;
}

// Consensus_Fit of the points: a result for each circle found, each with
// its suspects' warning as the tool adds it, or FitError's message when
// none was found (as the second of the pair).
std::pair<std::vector<std::shared_ptr<T_Result>>, std::string> Consensus(
    const Points_Array &Array, const Lines_Array &Lines, double Radius,
    int32_t Max_Iterations, double Tolerance,
    const T_Consensus_Arguments &Arguments) {
  T_Fit_Options Fit;
  Fit.Radius = Radius;
  Fit.Max_Iterations = Max_Iterations;
  Fit.Tolerance = Tolerance;
  const T_Consensus_Options Options = Consensus_Options(Fit, Arguments);
  const std::shared_ptr<const T_Sample> Sample = Sample_Of(Array, Lines);
  std::vector<T_Consensus> Circles;
  std::string Error;
  Consensus_Status Status = Consensus_Status::None;
  {
    py::gil_scoped_release Unlocked;
    Status = Consensus_Fit(Sample->Points, Options, &Circles, &Error);
    for (T_Consensus &K : Circles)
      Suspects_Warn(K.Suspects, Sample->Lines, &K.Fit);
  }
  std::vector<std::shared_ptr<T_Result>> Results;
  if (Status != Consensus_Status::Found) return {Results, Error};
  for (T_Consensus &K : Circles) {
    auto R = std::make_shared<T_Result>();
    R->Kind =
        Arguments.Circles < 0 ? Result_Kind::Rejecting : Result_Kind::Several;
    R->Sample = Sample;
    R->Radius = Radius;
    R->Suspects = K.Suspects.Indices;
    R->Consensus = std::move(K);
    Results.push_back(std::move(R));
  }
  return {Results, Error};
}

/* groups */

// The results of the groups' fits, in the order of Names. Group_Of holds
// each point's index into Names; every name has a point. With Reject each
// group gets the consensus fit of one circle, as the tool's --group
// --reject. The groups are fitted in parallel without the GIL.
std::vector<std::shared_ptr<T_Result>> Fit_Groups(
    const Points_Array &Array, const Lines_Array &Lines,
    const py::array_t<uint32_t, py::array::c_style> &Group_Of,
    const std::vector<std::string> &Names, double Radius,
    int32_t Max_Iterations, double Tolerance, std::size_t Threads, bool Reject,
    const T_Consensus_Arguments &Arguments) {
  T_Fit_Options Fit;
  Fit.Radius = Radius;
  Fit.Max_Iterations = Max_Iterations;
  Fit.Tolerance = Tolerance;
  const std::shared_ptr<T_Sample> Sample = Sample_Of(Array, Lines);
  if (Group_Of.size() != Array.shape(0))
    throw py::value_error("groups: not one a point");
  const uint32_t *Of = Group_Of.data();
  if (std::any_of(Of, Of + Group_Of.size(),
                  [&](uint32_t g) { return g >= Names.size(); }))
    throw py::value_error("groups: an index beyond the names");
  Sample->Group_Of.assign(Group_Of.data(), Group_Of.data() + Group_Of.size());
  Sample->Group_Names = Names;
  const Group_Fitter Fitter =
      Group_Fitter_For(Reject, Consensus_Options(Fit, Arguments));
  std::vector<std::shared_ptr<T_Result>> Results(Names.size());
  {
    py::gil_scoped_release Unlocked;
    const T_Group_Index Index = Group_Index(*Sample);
    std::vector<T_Group_Fit> Fits =
        Group_Fit_All(*Sample, Index, Fit, Threads, Fitter);
    for (std::size_t g = 0; g < Fits.size(); g++) {
      auto Own = std::make_shared<T_Sample>();
      for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
        Own->Points.push_back(Sample->Points[Index.Order[k]]);
        Own->Lines.push_back(Sample->Lines[Index.Order[k]]);
      }
      auto R = std::make_shared<T_Result>();
      R->Kind = Result_Kind::Group;
      R->Radius = Radius;
      R->Group = Names[g];
      R->Own = std::move(Fits[g]);
      R->Suspects = Where(Own->Lines, R->Own.Suspect_Lines);
      R->Sample = std::move(Own);
      Results[g] = std::move(R);
    }
  }
  return Results;
}

// The inliers of a result that sets points aside, as a mask over the
// points given (the group's for a group); None for the other fits.
py::object Inliers(const T_Result &R) {
  const std::size_t N = R.Sample->Points.size();
  if (R.Kind == Result_Kind::Rejecting || R.Kind == Result_Kind::Several)
    return Mask(N, R.Consensus.Inliers);
  if (R.Kind != Result_Kind::Group || !R.Own.Rejecting ||
      R.Own.Status != Fit_Status::Fitted)
    return py::none();
  py::array_t<bool> Out = Mask(N, Where(R.Sample->Lines, R.Own.Rejected_Lines));
  bool *Flags = Out.mutable_data();
  for (std::size_t i = 0; i < N; i++) Flags[i] = !Flags[i];
  return std::move(Out);
}

const char *Status_Name(Fit_Status Status) {
  switch (Status) {
    case Fit_Status::Fitted:
      return "fitted";
    case Fit_Status::Too_Few:
      return "too_few";
    case Fit_Status::Coincident:
      return "coincident";
    case Fit_Status::Beyond_Range:
      return "beyond_range";
    case Fit_Status::Undetermined:
      return "undetermined";
    case Fit_Status::Not_Converged:
      return "not_converged";
  }
  return "unknown";
}

/* the reports, written from the result as the C API holds it */

// The result converted as the C API converts its fits, freed with it.
class Public_Result {
 public:
  explicit Public_Result(const T_Result &R);
  ~Public_Result() { arcfit_fit_result_free(&Result_); }
  Public_Result(const Public_Result &) = delete;
  Public_Result &operator=(const Public_Result &) = delete;
  const arcfit_fit_result &Get() const { return Result_; }

 private:
  arcfit_fit_result Result_{};
};

int Public_Kind(Result_Kind Kind) {
  switch (Kind) {
    case Result_Kind::Circle: return ARCFIT_KIND_CIRCLE;
    case Result_Kind::Rejecting: return ARCFIT_KIND_REJECTING;
    case Result_Kind::Several: return ARCFIT_KIND_SEVERAL;
    case Result_Kind::Group: break;
  }
  return ARCFIT_KIND_GROUP;
}

Public_Result::Public_Result(const T_Result &R) {
  constexpr unsigned Compute = ARCFIT_COMPUTE_DEFAULT | ARCFIT_COMPUTE_PATH;
  T_Api_Result *S = Api_Begin(&Result_, Public_Kind(R.Kind), R.Radius);
  if (R.Kind == Result_Kind::Rejecting || R.Kind == Result_Kind::Several) {
    S->Suspects = R.Consensus.Suspects.Indices;
    S->Inliers = R.Consensus.Inliers;
    Api_Finish(R.Consensus.Fit, ARCFIT_STATUS_FITTED, S->Inliers.size(),
               Compute, &Result_);
    Api_Consensus(R.Consensus, &Result_);
    return;
  }
  const T_Group_Fit &G = R.Own;
  S->Suspects = R.Kind == Result_Kind::Circle ? R.Suspects : G.Suspects;
  if (G.Rejecting) S->Inliers = G.Inlier_Indices;
  const int Status = G.Rejecting && G.Consensus != Consensus_Status::Found
                         ? Api_Status(G.Consensus)
                         : Api_Status(G.Status);
  Api_Finish(G.Fit, Status, R.Count(), Compute, &Result_);
  Result_.band = G.Band;
  Result_.scale = G.Scale;
  Result_.samples = G.Samples;
  Result_.rounds = G.Rounds;
  Result_.settled = G.Settled ? 1 : 0;
}

int Gather(void *Context, const char *Bytes, std::size_t Size) {
  static_cast<std::string *>(Context)->append(Bytes, Size);
  return 0;
}

// The tool's JSON for the result: the --json object for Circle, the
// --reject --json object for Rejecting; for Several the --circles --json
// object of this circle alone, and for Group the --group --json object of
// this group alone, of which the package takes the one element.
std::string Json(const T_Result &R) {
  const T_Sample &S = *R.Sample;
  const Public_Result Public(R);
  const arcfit_fit_result &P = Public.Get();
  std::string Text;
  Report_Writer Out(Gather, &Text);
  int Code = 0;
  switch (R.Kind) {
    case Result_Kind::Circle:
      (void)Report_Json(&Out, P, S, false, &Code);
      return Text;
    case Result_Kind::Rejecting:
      (void)Report_Rejecting_Json(&Out, P, S, false, &Code);
      return Text;
    case Result_Kind::Several:
      (void)Report_Circles_Json(&Out, &P, 1, S, false, &Code);
      return Text;
    case Result_Kind::Group:
      break;
  }
  T_Sample Named;
  Named.Points = S.Points;
  Named.Lines = S.Lines;
  Named.Group_Names = {R.Group};
  T_Group_Index Index;
  Index.Start = {0, static_cast<uint32_t>(S.Points.size())};
  Index.Order.resize(S.Points.size());
  for (std::size_t i = 0; i < S.Points.size(); i++)
    Index.Order[i] = static_cast<uint32_t>(i);
  (void)Report_Groups_Json(&Out, Named, Index, &P, false, &Code);
  return Text;
}

// The tool's picture: a consensus fit's shows its circle's inliers and
// the points it left out.
std::string Svg(const T_Result &R, const std::string &Title) {
  const Public_Result Public(R);
  if (R.Kind == Result_Kind::Rejecting || R.Kind == Result_Kind::Several)
    return Svg_Consensus(R.Sample->Points, &Public.Get(), 1, Title);
  return Svg_Picture(R.Sample->Points, Public.Get(), Title);
}

py::object Pair_Or_None(bool Has, T_Point P) {
  if (!Has) return py::none();
  return py::make_tuple(P.X, P.Y);
}

// What the package's Result shows, read once: plain values, tuples for
// pairs, None for what is not available.
py::dict Summary(const T_Result &R) {
  const T_Fit &Fit = R.Fit();
  const T_Statistics &S = Fit.Statistics;
  const T_Candidate &B = Fit.Best;
  const bool Of_Consensus =
      R.Kind == Result_Kind::Rejecting || R.Kind == Result_Kind::Several;
  py::dict D;
  D["status"] = Status_Name(Of_Consensus ? Fit_Status::Fitted : R.Own.Status);
  D["error"] = Fit.Error;
  D["centre"] = py::make_tuple(B.Centre.X, B.Centre.Y);
  D["other_centre"] = Pair_Or_None(Fit.Has_Other, Fit.Other.Centre);
  D["ambiguous"] = Fit.Ambiguous;
  D["radius"] = R.Radius;
  D["points"] = R.Count();
  D["iterations"] = B.Algebraic_Steps + B.Orthogonal_Steps;
  D["rms"] = S.Rms;
  D["min"] = S.Min;
  D["max"] = S.Max;
  D["peak_to_valley"] = S.Peak_To_Valley;
  D["coverage_degrees"] = S.Coverage_Degrees;
  D["uncertainty"] = Pair_Or_None(S.Has_Uncertainty, {S.U_X, S.U_Y});
  const T_Free_Fit &F = S.Free;
  if (F.Fitted)
    D["free_fit"] = py::make_tuple(
        py::make_tuple(F.Centre.X, F.Centre.Y), F.Radius, F.Rms,
        F.Has_Uncertainty ? py::object(py::float_(F.U_Radius)) : py::none());
  else
    D["free_fit"] = py::none();
  std::vector<std::string> Warnings;
  for (const T_Warning &W : Fit.Warnings) Warnings.push_back(W.Text);
  D["warnings"] = Warnings;
  D["suspects"] = Index_Array(R.Suspects);
  D["inliers"] = Inliers(R);
  return D;
}

/* reading */

// The sample's points and lines handed to numpy without a copy: each
// array owns the vector it views.
py::tuple Sample_Arrays(T_Sample *Sample, const std::string &Name) {
  if (Sample->Points.empty()) throw py::value_error("no points in " + Name);
  const auto N = static_cast<py::ssize_t>(Sample->Points.size());
  auto *Points = new std::vector<T_Point>(std::move(Sample->Points));
  py::capsule Points_Owner(
      Points, [](void *P) { delete static_cast<std::vector<T_Point> *>(P); });
  static_assert(sizeof(T_Point) == 2 * sizeof(double),
                "a point is two doubles, as a row of the array");
  py::array_t<double> XY({N, py::ssize_t{2}},
                         reinterpret_cast<const double *>(Points->data()),
                         Points_Owner);
  auto *Lines = new std::vector<uint32_t>(std::move(Sample->Lines));
  py::capsule Lines_Owner(
      Lines, [](void *P) { delete static_cast<std::vector<uint32_t> *>(P); });
  py::array_t<uint32_t> Numbers(N, Lines->data(), Lines_Owner);
  return py::make_tuple(XY, Numbers);
}

// Reads with the layer's reader (Read, with the options) and hands the
// points over; the reader's message as a ValueError.
template <typename Reading>
py::tuple Read_With(const std::string &Name, const std::string &Columns,
                    int Decimal, Reading Read) {
  T_Reader_Options Options;
  Options.Columns = Columns;
  Options.Decimal = Decimal > 0   ? Reader_Decimal::Comma
                    : Decimal < 0 ? Reader_Decimal::Point
                                  : Reader_Decimal::Detect;
  T_Sample Sample;
  std::string Error;
  bool Done = false;
  {
    py::gil_scoped_release Unlocked;
    Done = Read(Options, &Sample, &Error);
  }
  if (!Done) throw py::value_error(Error);
  return Sample_Arrays(&Sample, Name);
}

// A file, or standard input for "-", named in messages as the tool names
// it. The path is bytes, as the file system has it.
py::tuple Read_File(const std::string &Path, const std::string &Columns,
                    int Decimal) {
  const std::string Name =
      Path == "-" ? "<stdin>" : Reader_Quote(Path, std::string::npos);
  return Read_With(Name, Columns, Decimal,
                   [&](const T_Reader_Options &O, T_Sample *S, std::string *E) {
                     return Reader_Read(Path, Name, O, S, E);
                   });
}

// Text already read (a file object's content), named by Name.
py::tuple Read_Text(const py::bytes &Text, const std::string &Name,
                    const std::string &Columns, int Decimal) {
  const std::string_view View = Text;
  const std::string Quoted = Reader_Quote(Name, std::string::npos);
  return Read_With(Quoted, Columns, Decimal,
                   [&](const T_Reader_Options &O, T_Sample *S, std::string *E) {
                     return Reader_Parse(View, Quoted, O, S, E);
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
    py::gil_scoped_release Unlocked;
    Length = Geometric ? Arcfit_N_Points_Geometric(P, N, Radius, &C)
                       : Arcfit_N_Points(P, N, Radius, &C);
  }
  return py::make_tuple(C.X, C.Y, Length);
}

}  // namespace

PYBIND11_MODULE(_arcfit, m) {
  m.doc() = "The arcfit fitting layer and library steps (used by arcfit).";
  py::class_<T_Result, std::shared_ptr<T_Result>>(m, "Fitted")
      .def("summary", &Summary)
      .def("deviations", &Deviations)
      .def("json", &Json)
      .def("svg", &Svg, py::arg("title"));
  m.def("fit", &Fit, py::arg("points").noconvert(), py::arg("lines"),
        py::arg("radius"), py::arg("max_iterations"), py::arg("tolerance"));
  py::class_<T_Consensus_Arguments>(m, "Consensus_Arguments")
      .def(py::init<>())
      .def_readwrite("band", &T_Consensus_Arguments::Band)
      .def_readwrite("seed", &T_Consensus_Arguments::Seed)
      .def_readwrite("min_points", &T_Consensus_Arguments::Min_Points)
      .def_readwrite("circles", &T_Consensus_Arguments::Circles);
  m.def("consensus", &Consensus, py::arg("points").noconvert(),
        py::arg("lines"), py::arg("radius"), py::arg("max_iterations"),
        py::arg("tolerance"), py::arg("arguments"));
  m.def("fit_groups", &Fit_Groups, py::arg("points").noconvert(),
        py::arg("lines"), py::arg("group_of"), py::arg("names"),
        py::arg("radius"), py::arg("max_iterations"), py::arg("tolerance"),
        py::arg("threads"), py::arg("reject"), py::arg("arguments"));
  m.def("read_file", &Read_File, py::arg("path"), py::arg("columns"),
        py::arg("decimal"));
  m.def("read_text", &Read_Text, py::arg("text"), py::arg("name"),
        py::arg("columns"), py::arg("decimal"));
  m.def("two_points", &Two_Points);
  m.def("step", &Step, py::arg("points").noconvert(), py::arg("radius"),
        py::arg("x"), py::arg("y"), py::arg("geometric"));
  m.attr("version") = ARCFIT_VERSION_STRING;
  m.def("shortest", [](double Value) { return Text_Shortest(Value); });
}
