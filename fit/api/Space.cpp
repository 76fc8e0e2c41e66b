// The shapes in space of the C API: spheres, circles in space and
// cylinders through the fitting layer's fits (fit/space/), their options
// checked first, their results converted once and their reports written
// through the caller's writer.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fit/api/Api.h"
#include "fit/report/Space.h"
#include "fit/report/Svg.h"
#include "fit/space/Circle3.h"
#include "fit/space/Cylinder.h"
#include "fit/space/Sphere.h"

namespace {

// What a result holds: the fit, the texts it points into.
struct T_Api_Space {
  std::string Error;
  std::vector<arcfit_warning> Warnings;  // their texts are Fit's own
  T_Space_Fit Fit;
};

T_Api_Space *Storage(const arcfit_space_result *Result) {
  return static_cast<T_Api_Space *>(Result->storage_);
}

const char *Noun(int Shape) {
  switch (Shape) {
    case ARCFIT_SHAPE_SPHERE: return "a sphere";
    case ARCFIT_SHAPE_CIRCLE3: return "a circle in space";
    case ARCFIT_SHAPE_CYLINDER: return "a cylinder";
    default: return "a circle";
  }
}

Space_Kind Kind_Of(int Shape) {
  return Shape == ARCFIT_SHAPE_SPHERE   ? Space_Kind::Sphere
         : Shape == ARCFIT_SHAPE_CIRCLE3 ? Space_Kind::Circle
                                         : Space_Kind::Cylinder;
}

bool In_Space(int Shape) {
  return Shape == ARCFIT_SHAPE_SPHERE || Shape == ARCFIT_SHAPE_CIRCLE3 ||
         Shape == ARCFIT_SHAPE_CYLINDER;
}

// The message of the first option Shape refuses; "" when all may be used.
std::string Check_Shape(const arcfit_fit_options *Options, int Shape) {
  std::string Message;
  if (Api_Check(Options, &Message) != ARCFIT_STATUS_FITTED) return Message;
  if (Shape == ARCFIT_SHAPE_CIRCLE) return "";
  if (!In_Space(Shape)) return "shape: " + std::to_string(Shape) +
                               " is none of ARCFIT_SHAPE_*";
  const std::string Not = std::string(": not for ") + Noun(Shape);
  const arcfit_fit_options &O = *Options;
  if (O.tolerance != 0.0) return "tolerance" + Not;
  if (O.reject != 0) return "reject" + Not;
  if (O.circles != 0) return "circles" + Not;
  if (O.trace != nullptr) return "trace" + Not;
  if (O.weights != nullptr) return "weights" + Not;
  if ((O.compute & ARCFIT_COMPUTE_PATH) != 0) return "compute" + Not +
                                                    " (ARCFIT_COMPUTE_PATH)";
  return "";
}

int Status_Of(Space_Status Status) {
  switch (Status) {
    case Space_Status::Fitted: return ARCFIT_STATUS_FITTED;
    case Space_Status::Too_Few: return ARCFIT_STATUS_TOO_FEW;
    case Space_Status::Undetermined: return ARCFIT_STATUS_UNDETERMINED;
    case Space_Status::Not_Converged: return ARCFIT_STATUS_NOT_CONVERGED;
    case Space_Status::Beyond_Range: return ARCFIT_STATUS_BEYOND_RANGE;
  }
  return ARCFIT_STATUS_UNDETERMINED;
}

// Which of the fit's warnings a text is (fit/space/Space.cpp writes them).
int Warning_Code(const std::string &Text) {
  return Text.rfind("the points fit a ", 0) == 0 ? ARCFIT_WARNING_RADIUS
                                                 : ARCFIT_WARNING_AMBIGUOUS;
}

arcfit_point3 Point_Of(const T_Point3 &P) { return {P.X, P.Y, P.Z}; }

void Candidate(const T_Space_Candidate &K, arcfit_space_candidate *Out) {
  Out->centre = Point_Of(K.Shape.Centre);
  Out->direction = Point_Of(K.Shape.Direction);
  Out->steps = K.Steps;
  Out->converged = K.Converged ? 1 : 0;
  Out->last_step = K.Last_Step;
  Out->rms = K.Rms;
}

void Statistics(const T_Space_Statistics &S, arcfit_space_result *R) {
  R->has_statistics = 1;
  R->has_uncertainty = S.Has_Uncertainty ? 1 : 0;
  R->rms = S.Rms;
  R->min = S.Min;
  R->max = S.Max;
  R->peak_to_valley = S.Peak_To_Valley;
  R->uncertainty = {S.U[0], S.U[1], S.U[2]};
  std::memcpy(R->covariance, S.Covariance, sizeof R->covariance);
  std::memcpy(R->direction_covariance, S.Direction_Covariance,
              sizeof R->direction_covariance);
}

void Free_Fit(const T_Space_Free &F, arcfit_space_free_fit *Out) {
  Out->fitted = F.Fitted ? 1 : 0;
  Out->has_uncertainty = F.Has_Uncertainty ? 1 : 0;
  Out->centre = Point_Of(F.Shape.Centre);
  Out->direction = Point_Of(F.Shape.Direction);
  Out->radius = F.Shape.Radius;
  Out->rms = F.Rms;
  Out->peak = F.Peak;
  Out->u_radius = F.U_Radius;
}

// An empty result of Shape with its storage: status and error still to be
// set.
T_Api_Space *Begin(arcfit_space_result *Result, int Shape, double Radius) {
  auto *S = new T_Api_Space();
  *Result = arcfit_space_result{};
  Result->storage_ = S;
  Result->shape = Shape;
  Result->radius = Radius;
  Result->status = ARCFIT_STATUS_BAD_INPUT;
  Result->error = S->Error.c_str();
  return S;
}

int Failed(arcfit_space_result *Result, int Shape, double Radius, int Status,
           const std::string &Error) {
  T_Api_Space *S = Begin(Result, Shape, Radius);
  S->Error = Error;
  Result->error = S->Error.c_str();
  Result->status = Status;
  return Status;
}

void Finish(int Status, std::size_t Points, unsigned Compute,
            arcfit_space_result *Result) {
  T_Api_Space &S = *Storage(Result);
  const T_Space_Fit &F = S.Fit;
  Result->status = Status;
  if (Status != ARCFIT_STATUS_FITTED) S.Error = F.Error;
  Result->error = S.Error.c_str();
  Result->points = Points;
  Candidate(F.Best, &Result->best);
  Result->has_other = F.Has_Other ? 1 : 0;
  if (F.Has_Other) Candidate(F.Other, &Result->other);
  Result->ambiguous = F.Ambiguous ? 1 : 0;
  Result->resolution = F.Resolution;
  if (Status == ARCFIT_STATUS_FITTED &&
      (Compute & ARCFIT_COMPUTE_STATISTICS) != 0)
    Statistics(F.Statistics, Result);
  if (Status == ARCFIT_STATUS_FITTED && (Compute & ARCFIT_COMPUTE_FREE_FIT) != 0)
    Free_Fit(F.Statistics.Free, &Result->free_fit);
  S.Warnings.clear();
  for (const std::string &Text : F.Warnings)
    S.Warnings.push_back(arcfit_warning{Warning_Code(Text), Text.c_str()});
  Result->warnings = S.Warnings.empty() ? nullptr : S.Warnings.data();
  Result->warning_count = S.Warnings.size();
}

std::vector<T_Point3> Points3(const double *Xyz, std::size_t N) {
  std::vector<T_Point3> Points(N);
  for (std::size_t i = 0; i < N; i++)
    Points[i] = T_Point3{Xyz[3 * i], Xyz[3 * i + 1], Xyz[3 * i + 2]};
  return Points;
}

bool Finite(const double *Xyz, std::size_t N) {
  for (std::size_t i = 0; i < 3 * N; i++)
    if (!std::isfinite(Xyz[i])) return false;
  return true;
}

// The call's own failure, before any fit: the options, or the points.
int Refuse(const arcfit_fit_options *Options, int Shape, const double *Xyz,
           std::size_t N, std::string *Error) {
  *Error = Options == nullptr ? "options: NULL" : Check_Shape(Options, Shape);
  if (!Error->empty()) return ARCFIT_STATUS_BAD_OPTIONS;
  if (N > 0 && Xyz == nullptr) {
    *Error = "xyz: NULL for " + std::to_string(N) + " points";
    return ARCFIT_STATUS_BAD_INPUT;
  }
  if (!Finite(Xyz, N)) {
    *Error = "xyz: a coordinate is not finite";
    return ARCFIT_STATUS_BAD_INPUT;
  }
  return ARCFIT_STATUS_FITTED;
}

using Space_Fitter = Space_Status (*)(const std::vector<T_Point3> &,
                                      const T_Space_Options &, T_Space_Fit *);

int Fit_Shape(Space_Fitter Fitter, int Shape, const double *Xyz,
              std::size_t N, const arcfit_fit_options *Options,
              arcfit_space_result *Result) {
  if (Result == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  *Result = arcfit_space_result{};
  Result->error = "";
  const int Status = Api_Guard([&]() -> int {
    std::string Error;
    const int Refused = Refuse(Options, Shape, Xyz, N, &Error);
    const double Radius = Options != nullptr ? Options->radius : 0.0;
    if (Refused != ARCFIT_STATUS_FITTED)
      return Failed(Result, Shape, Radius, Refused, Error);
    T_Api_Space *S = Begin(Result, Shape, Radius);
    T_Space_Options Space;
    Space.Radius = Options->radius;
    Space.Max_Iterations = Options->max_iterations;
    const int Fitted = Status_Of(Fitter(Points3(Xyz, N), Space, &S->Fit));
    Finish(Fitted, N, Options->compute, Result);
    return Fitted;
  });
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY) {
    arcfit_space_result_free(Result);
    Result->status = Status;
    Result->error = "out of memory";
  }
  return Status;
}

}  // namespace

extern "C" {

int arcfit_fit_options_check_shape(const arcfit_fit_options *options,
                                   int shape, char *message,
                                   std::size_t size) {
  return Api_Guard([&]() -> int {
    const std::string Message = Check_Shape(options, shape);
    Api_Copy(Message, message, size);
    return Message.empty() ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_BAD_OPTIONS;
  });
}

int arcfit_fit_sphere(const double *xyz, std::size_t n,
                      const arcfit_fit_options *options,
                      arcfit_space_result *result) {
  return Fit_Shape(Sphere_Fit, ARCFIT_SHAPE_SPHERE, xyz, n, options, result);
}

int arcfit_fit_circle3(const double *xyz, std::size_t n,
                       const arcfit_fit_options *options,
                       arcfit_space_result *result) {
  return Fit_Shape(Circle3_Fit, ARCFIT_SHAPE_CIRCLE3, xyz, n, options, result);
}

int arcfit_fit_cylinder(const double *xyz, std::size_t n,
                        const arcfit_fit_options *options,
                        arcfit_space_result *result) {
  return Fit_Shape(Cylinder_Fit, ARCFIT_SHAPE_CYLINDER, xyz, n, options,
                   result);
}

void arcfit_space_result_free(arcfit_space_result *result) {
  if (result == nullptr) return;
  delete Storage(result);
  *result = arcfit_space_result{};
  result->error = "";
}

double arcfit_space_deviation(const arcfit_space_result *result, double x,
                              double y, double z) {
  const arcfit_space_candidate &B = result->best;
  const T_Space_Shape Shape{{B.centre.x, B.centre.y, B.centre.z},
                            {B.direction.x, B.direction.y, B.direction.z},
                            result->radius};
  return Space_Deviation(Kind_Of(result->shape), Shape, T_Point3{x, y, z});
}

int arcfit_space_report(const arcfit_space_result *result,
                        const arcfit_sample *sample,
                        const arcfit_report_options *options,
                        arcfit_writer write, void *context, int *code) {
  int Ignored = 0;
  int *Code = code != nullptr ? code : &Ignored;
  *Code = 0;
  if (result == nullptr || sample == nullptr || options == nullptr ||
      write == nullptr || result->storage_ == nullptr ||
      result->status != ARCFIT_STATUS_FITTED || !In_Space(result->shape) ||
      options->format == ARCFIT_FORMAT_CSV ||
      (sample->n > 0 && sample->xyz == nullptr))
    return ARCFIT_STATUS_BAD_OPTIONS;
  return Api_Guard([&]() -> int {
    if (options->format == ARCFIT_FORMAT_SVG) {
      const std::string Svg =
          Svg_Space(sample->xyz, sample->n, *result,
                    options->title != nullptr ? options->title : "",
                    options->units != nullptr ? options->units : "");
      *Code = write(context, Svg.data(), Svg.size());
      return *Code == 0 ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_UNWRITTEN;
    }
    Report_Writer Out(write, context);
    const T_Space_Points Points{sample->xyz, sample->n, sample->lines};
    const bool Done = Report_Space(
        &Out, Storage(result)->Fit, Kind_Of(result->shape),
        result->radius, Points, options->format == ARCFIT_FORMAT_JSON,
        options->residuals != 0, options->input, Code);
    if (Done) return ARCFIT_STATUS_FITTED;
    if (*Code == ENOMEM) return ARCFIT_STATUS_OUT_OF_MEMORY;
    return ARCFIT_STATUS_UNWRITTEN;
  });
}

}  // extern "C"
