// arcfit._arcfit: the fitting layer and the library's steps for Python.
// The package arcfit (python/arcfit/__init__.py) checks and shapes the
// arguments; this module takes them as it is given them and releases the
// GIL while it computes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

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

#include "fit/Fit.h"
#include "fit/Reader.h"
#include "fit/Report.h"
#include "fit/Statistics.h"
#include "fit/Svg.h"
#include "fit/Text.h"

#ifndef ARCFIT_VERSION
#define ARCFIT_VERSION "unknown"
#endif

namespace py = pybind11;

namespace {

/* a fit and what it was made from */

// The points are kept so that the report and the picture are the layer's
// own; their lines are not (the JSON has no residuals here).
struct T_Result {
  T_Sample Sample;
  T_Fit Fit;
  double Radius = 0.0;
  Fit_Status Status = Fit_Status::Fitted;
  // Statistics exist when fitted, and about where a fit that did not
  // converge stopped.
  bool Has_Statistics = false;
};

using Points_Array = py::array_t<double>;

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

// The deviation of every point about the best centre, in input order.
py::array_t<double> Deviations(const T_Result &R) {
  const std::vector<T_Point> &Points = R.Sample.Points;
  py::array_t<double> Out(static_cast<py::ssize_t>(Points.size()));
  double *To = Out.mutable_data();
  {
    py::gil_scoped_release Unlocked;
    for (std::size_t i = 0; i < Points.size(); i++)
      To[i] = Fit_Deviation(Points[i], R.Fit.Best.Centre, R.Radius);
  }
  return Out;
}

// The fit of the rows of Array (N x 2, doubles, any strides) with the
// layer's Fit_Circle: the result whatever the status, which the caller
// turns into an exception when it is not Fitted.
std::shared_ptr<T_Result> Fit(const Points_Array &Array, double Radius,
                              int32_t Max_Iterations, double Tolerance) {
  auto R = std::make_shared<T_Result>();
  R->Radius = Radius;
  T_Fit_Options Options;
  Options.Radius = Radius;
  Options.Max_Iterations = Max_Iterations;
  Options.Tolerance = Tolerance;
  if (Array.ndim() != 2 || Array.shape(1) != 2)
    throw py::value_error("points must be an N x 2 array");
  const Points_View View = Array.unchecked<2>();
  py::ssize_t Bad = -1;
  {
    py::gil_scoped_release Unlocked;
    Bad = Copy_Points(View, &R->Sample.Points);
    if (Bad < 0) {
      R->Status = Fit_Circle(R->Sample.Points, Options, &R->Fit);
      const T_Point C = R->Fit.Best.Centre;
      R->Has_Statistics = R->Status == Fit_Status::Fitted ||
                          (R->Status == Fit_Status::Not_Converged &&
                           std::isfinite(C.X) && std::isfinite(C.Y));
      if (R->Status != Fit_Status::Fitted && R->Has_Statistics)
        R->Fit.Statistics = Fit_Statistics(R->Sample.Points, C, Radius);
    }
  }
  if (Bad >= 0) Not_Finite(Array, Bad);
  return R;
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

/* the reports, through the layer's writers */

// The tool's --json object, written by Report_Json into memory.
std::string Json(const T_Result &R) {
  char *Buffer = nullptr;
  std::size_t Size = 0;
  std::FILE *Memory = open_memstream(&Buffer, &Size);
  if (Memory == nullptr) throw std::bad_alloc();
  int Code = 0;
  const bool Written =
      Report_Json(Memory, R.Fit, R.Radius, R.Sample, false, {}, &Code);
  const bool Closed = std::fclose(Memory) == 0;
  std::string Text = Buffer != nullptr ? std::string(Buffer, Size) : "";
  std::free(Buffer);
  if (!Written || !Closed) throw std::bad_alloc();
  return Text;
}

std::string Svg(const T_Result &R, const std::string &Title) {
  return Svg_Picture(R.Sample.Points, R.Fit, R.Radius, Title);
}

py::object Pair_Or_None(bool Has, T_Point P) {
  if (!Has) return py::none();
  return py::make_tuple(P.X, P.Y);
}

// What the package's Result shows, read once: plain values, tuples for
// pairs, None for what is not available.
py::dict Summary(const T_Result &R) {
  const T_Statistics &S = R.Fit.Statistics;
  const T_Candidate &B = R.Fit.Best;
  py::dict D;
  D["status"] = Status_Name(R.Status);
  D["error"] = R.Fit.Error;
  D["centre"] = py::make_tuple(B.Centre.X, B.Centre.Y);
  D["other_centre"] = Pair_Or_None(R.Fit.Has_Other, R.Fit.Other.Centre);
  D["ambiguous"] = R.Fit.Ambiguous;
  D["radius"] = R.Radius;
  D["points"] = R.Sample.Points.size();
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
  D["warnings"] = R.Fit.Warnings;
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
  m.def("fit", &Fit, py::arg("points").noconvert(), py::arg("radius"),
        py::arg("max_iterations"), py::arg("tolerance"));
  m.def("read_file", &Read_File, py::arg("path"), py::arg("columns"),
        py::arg("decimal"));
  m.def("read_text", &Read_Text, py::arg("text"), py::arg("name"),
        py::arg("columns"), py::arg("decimal"));
  m.def("two_points", &Two_Points);
  m.def("step", &Step, py::arg("points").noconvert(), py::arg("radius"),
        py::arg("x"), py::arg("y"), py::arg("geometric"));
  m.attr("version") = ARCFIT_VERSION;
  m.def("shortest", [](double Value) { return Fit_Shortest(Value); });
}
