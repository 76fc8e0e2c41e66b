// The shapes in space of the C API: spheres, circles in space and
// cylinders through the fitting layer's fits (fit/space/), their options
// checked first, their results converted once and their reports written
// through the caller's writer.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fit/Group.h"
#include "fit/api/Api.h"
#include "fit/report/Space.h"
#include "fit/report/Svg.h"
#include "fit/space/Circle3.h"
#include "fit/space/Consensus3.h"
#include "fit/space/Cylinder.h"
#include "fit/space/Sphere.h"

namespace {

// What a result holds: the fit, the texts it points into.
struct T_Api_Space {
  // The result's error points into this string, so after each assignment the pointer has to be
  // taken again, as Failed and Finish do.
  std::string Error;
  std::vector<arcfit_warning> Warnings;  // their texts are Fit's own
  // Indices into the points that were fitted; for a group, Fit_Groups rewrites them as indices
  // into all the points.
  std::vector<std::size_t> Inliers;
  // Kept whole after the fit, since arcfit_space_report and Report_Groups write from it and not
  // from the converted members.
  T_Space_Fit Fit;
};

// Null until Begin has run and again after arcfit_space_result_free.
T_Api_Space *Storage(const arcfit_space_result *Result) {
  return static_cast<T_Api_Space *>(Result->storage_);
}

// The words for the messages of Check_Shape, which has turned unknown shapes away before it asks.
const char *Noun(int Shape) {
  switch (Shape) {
    case ARCFIT_SHAPE_SPHERE: return "a sphere";
    case ARCFIT_SHAPE_CIRCLE3: return "a circle in space";
    case ARCFIT_SHAPE_CYLINDER: return "a cylinder";
    default: return "a circle";
  }
}

// Whatever is neither a sphere nor a circle in space becomes a cylinder, so a shape number that
// comes from the caller has to pass In_Space first.
Space_Kind Kind_Of(int Shape) {
  return Shape == ARCFIT_SHAPE_SPHERE   ? Space_Kind::Sphere
         : Shape == ARCFIT_SHAPE_CIRCLE3 ? Space_Kind::Circle
                                         : Space_Kind::Cylinder;
}

// ARCFIT_SHAPE_CIRCLE is a valid shape for Check_Shape but not one of these: the plane circle
// isn't fitted here.
bool In_Space(int Shape) {
  return Shape == ARCFIT_SHAPE_SPHERE || Shape == ARCFIT_SHAPE_CIRCLE3 ||
         Shape == ARCFIT_SHAPE_CYLINDER;
}

// The message of the first option Shape refuses; "" when all may be used.
std::string Check_Shape(const arcfit_fit_options *Options, int Shape) {
  // The checks common to every shape come first, so their message wins over one about the shape.
  std::string Message;
  if (Api_Check(Options, &Message) != ARCFIT_STATUS_FITTED) return Message;
  // The options refused further down, such as tolerance or weights, are allowed for the plane
  // circle, so it leaves before them.
  if (Shape == ARCFIT_SHAPE_CIRCLE) return "";
  if (!In_Space(Shape)) return "shape: " + std::to_string(Shape) +
                               " is none of ARCFIT_SHAPE_*";
  // Completes messages such as "weights: not for a cylinder". They are tested in a fixed order, so
  // with both circles and weights set only circles is named.
  const std::string Not = std::string(": not for ") + Noun(Shape);
  const arcfit_fit_options &O = *Options;
  if (O.tolerance != 0.0) return "tolerance" + Not;
  if (O.circles != 0) return "circles" + Not;
  if (O.trace != nullptr) return "trace" + Not;
  if (O.weights != nullptr) return "weights" + Not;
  if ((O.compute & ARCFIT_COMPUTE_PATH) != 0) return "compute" + Not +
                                                    " (ARCFIT_COMPUTE_PATH)";
  return "";
}

// As with Api_Status, there is no default, so a compiler can point out a status that was added but
// not mapped. None, the consensus search finding no shape, uses the code NO_CIRCLE for spheres and
// cylinders too.
int Status_Of(Space_Status Status) {
  switch (Status) {
    case Space_Status::Fitted: return ARCFIT_STATUS_FITTED;
    case Space_Status::Too_Few: return ARCFIT_STATUS_TOO_FEW;
    case Space_Status::Undetermined: return ARCFIT_STATUS_UNDETERMINED;
    case Space_Status::Not_Converged: return ARCFIT_STATUS_NOT_CONVERGED;
    case Space_Status::Beyond_Range: return ARCFIT_STATUS_BEYOND_RANGE;
    case Space_Status::None: return ARCFIT_STATUS_NO_CIRCLE;
  }
  return ARCFIT_STATUS_UNDETERMINED;
}

// Which of the fit's warnings a text is (fit/space/Space.cpp writes them).
int Warning_Code(const std::string &Text) {
  // The fit gives its warnings as bare texts, so the code is read from how they begin; rfind with
  // position 0 tests the prefix only. Rewording that opening in the fitting layer would silently
  // turn radius warnings into AMBIGUOUS, as would adding a third sort of warning.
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

// Called by Finish only for a fitted shape, so has_statistics stays 0 otherwise. Both copies take
// the size of the result's array, which the fit's matrices must match in layout.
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

// The fit with the radius left free: unlike Candidate, it takes the radius from the shape, because
// here it is a result and not the caller's value.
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
  // Allocated first, so a throw leaves Result as it was. Any storage Result already had is
  // overwritten, not freed.
  auto *S = new T_Api_Space();
  *Result = arcfit_space_result{};
  Result->storage_ = S;
  Result->shape = Shape;
  Result->radius = Radius;
  Result->status = ARCFIT_STATUS_BAD_INPUT;
  Result->error = S->Error.c_str();
  return S;
}

// Gives a refused call a result with its own storage, because the message is built at run time and
// must outlive the call. The caller frees it like a fitted one.
int Failed(arcfit_space_result *Result, int Shape, double Radius, int Status,
           const std::string &Error) {
  T_Api_Space *S = Begin(Result, Shape, Radius);
  S->Error = Error;
  Result->error = S->Error.c_str();
  Result->status = Status;
  return Status;
}

// Converts the fit that already lies in the storage. S.Fit must be final by now: the warnings
// point at its strings, and replacing it later would leave them dangling.
void Finish(int Status, std::size_t Points, unsigned Compute,
            arcfit_space_result *Result) {
  T_Api_Space &S = *Storage(Result);
  const T_Space_Fit &F = S.Fit;
  Result->status = Status;
  // The fit's own message is copied only on failure; a fitted result keeps the empty one from
  // Begin.
  if (Status != ARCFIT_STATUS_FITTED) S.Error = F.Error;
  Result->error = S.Error.c_str();
  Result->points = Points;
  Candidate(F.Best, &Result->best);
  Result->has_other = F.Has_Other ? 1 : 0;
  if (F.Has_Other) Candidate(F.Other, &Result->other);
  Result->ambiguous = F.Ambiguous ? 1 : 0;
  Result->resolution = F.Resolution;
  // Stricter than Api_Finish: a shape that did not converge gets neither statistics nor a free
  // fit.
  if (Status == ARCFIT_STATUS_FITTED &&
      (Compute & ARCFIT_COMPUTE_STATISTICS) != 0)
    Statistics(F.Statistics, Result);
  if (Status == ARCFIT_STATUS_FITTED && (Compute & ARCFIT_COMPUTE_FREE_FIT) != 0)
    Free_Fit(F.Statistics.Free, &Result->free_fit);
  S.Warnings.clear();
  // Text is a reference into S.Fit, not a copy, so each c_str() stays valid as long as the storage
  // does.
  for (const std::string &Text : F.Warnings)
    S.Warnings.push_back(arcfit_warning{Warning_Code(Text), Text.c_str()});
  Result->warnings = S.Warnings.empty() ? nullptr : S.Warnings.data();
  Result->warning_count = S.Warnings.size();
}

// Reads x, y, z triples: point 1 is Xyz[3], Xyz[4] and Xyz[5]. Xyz may be null when N is 0.
std::vector<T_Point3> Points3(const double *Xyz, std::size_t N) {
  std::vector<T_Point3> Points(N);
  for (std::size_t i = 0; i < N; i++)
    Points[i] = T_Point3{Xyz[3 * i], Xyz[3 * i + 1], Xyz[3 * i + 2]};
  return Points;
}

// Refuses NaN as well as both infinities; true when there are no points.
bool Finite(const double *Xyz, std::size_t N) {
  for (std::size_t i = 0; i < 3 * N; i++)
    if (!std::isfinite(Xyz[i])) return false;
  return true;
}

// The call's own failure, before any fit: the options, or the points.
int Refuse(const arcfit_fit_options *Options, int Shape, const double *Xyz,
           std::size_t N, std::string *Error) {
  *Error = Options == nullptr ? "options: NULL" : Check_Shape(Options, Shape);
  // An empty message means the options passed. They are judged before the points, so a call with
  // both wrong reports BAD_OPTIONS.
  if (!Error->empty()) return ARCFIT_STATUS_BAD_OPTIONS;
  // Null is allowed for zero points, which is then left to the fit to judge. This has to come
  // before Finite, which reads the array.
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

// The options both the plain and the consensus fit use; band, seed and min_points are added by
// Fit_Into when points may be rejected.
T_Space_Options Space_Options(const arcfit_fit_options &O) {
  T_Space_Options Space;
  Space.Radius = O.radius;
  Space.Max_Iterations = O.max_iterations;
  Space.Cancel = Api_Cancel(O);
  return Space;
}

// The consensus fit's members of the result, from the shape found.
void Consensus(T_Consensus3 &&Found, arcfit_space_result *Result) {
  // Takes over the inliers, so their number must be read from Found before this call. The pointer
  // is set after the move, when the vector is in its final place.
  T_Api_Space &S = *Storage(Result);
  S.Inliers = std::move(Found.Inliers);
  // A null pointer here is what Consensus_Of and Write_Picture read as a fit of all the points.
  Result->inliers = S.Inliers.empty() ? nullptr : S.Inliers.data();
  Result->inlier_count = S.Inliers.size();
  Result->band = Found.Band;
  Result->scale = Found.Scale;
  Result->samples = Found.Samples;
  Result->rounds = Found.Rounds;
  Result->settled = Found.Settled ? 1 : 0;
}

// The fit of the points, or with reject the consensus fit, into Result
// begun with its storage.
int Fit_Into(Space_Kind Kind, const std::vector<T_Point3> &Points,
             const arcfit_fit_options &O, arcfit_space_result *Result) {
  T_Api_Space &S = *Storage(Result);
  // Without reject the inliers stay empty, and band, seed and min_points are not looked at.
  if (O.reject == 0) {
    const int Fitted =
        Status_Of(Consensus3_Fitter(Kind)(Points, Space_Options(O), &S.Fit));
    Finish(Fitted, Points.size(), O.compute, Result);
    return Fitted;
  }
  T_Consensus3_Options Options;
  Options.Fit = Space_Options(O);
  Options.Band = O.band;
  Options.Seed = O.seed;
  Options.Min_Points = O.min_points;
  T_Consensus3 Found;
  // The error goes straight into the storage's fit, where Finish looks for it, so a failed search
  // needs no fit moved in.
  const int Status =
      Status_Of(Consensus3_Fit(Kind, Points, Options, &Found, &S.Fit.Error));
  if (Status != ARCFIT_STATUS_FITTED) {
    Finish(Status, Points.size(), O.compute, Result);
    return Status;
  }
  // The order matters. The fit is moved first because Finish points into it; Finish then reads the
  // inlier count before Consensus moves the inliers away. The result's points are those fitted:
  // 100 points with 20 rejected give 80, whereas a failed search reports all 100.
  S.Fit = std::move(Found.Fit);
  Finish(Status, Found.Inliers.size(), O.compute, Result);
  Consensus(std::move(Found), Result);
  return Status;
}

// The common path of the three fits: refuse, begin, fit, and clean up if the call was lost. Result
// is overwritten unread, so it may be uninitialised, but one that still holds storage must be
// freed beforehand.
int Fit_Shape(int Shape, const double *Xyz, std::size_t N,
              const arcfit_fit_options *Options, arcfit_space_result *Result) {
  if (Result == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  *Result = arcfit_space_result{};
  // Set before the guarded part, so that error can be read even if nothing in there gets as far as
  // Begin.
  Result->error = "";
  const int Status = Api_Guard([&]() -> int {
    std::string Error;
    const int Refused = Refuse(Options, Shape, Xyz, N, &Error);
    // Options can still be null at this point, since Refuse only reports it; the refused result
    // then carries a radius of 0.
    const double Radius = Options != nullptr ? Options->radius : 0.0;
    if (Refused != ARCFIT_STATUS_FITTED)
      return Failed(Result, Shape, Radius, Refused, Error);
    (void)Begin(Result, Shape, Radius);
    // A named object, so it lasts until the lambda returns and spans the whole fit. Refuse has
    // already ruled out null options.
    const Api_Call_Scope Call(*Options);
    // The reader's own points, when these are they: a fit of a million
    // points then holds no second copy of them.
    const std::vector<T_Point3> *Own = Api_Own_Points3(Xyz, N);
    // Both branches give the same result type; only the second builds a vector of its own, which
    // lives until Fit_Into returns.
    if (Own != nullptr) return Fit_Into(Kind_Of(Shape), *Own, *Options, Result);
    return Fit_Into(Kind_Of(Shape), Points3(Xyz, N), *Options, Result);
  });
  // A lost call may have stopped halfway through filling the result. Freeing empties it, status
  // included, so status and error are set afterwards.
  if (Api_Lost(Status)) {
    arcfit_space_result_free(Result);
    Result->status = Status;
    Result->error = Api_Lost_Text(Status);
  }
  return Status;
}

// The consensus fit's members as the report takes them.
T_Space_Consensus Consensus_Of(const arcfit_space_result &R) {
  T_Space_Consensus K;
  // Without inliers the report gets a default T_Space_Consensus, which stands for a fit of all the
  // points.
  if (R.inliers == nullptr) return K;
  K.Inliers = R.inliers;
  K.Count = R.inlier_count;
  K.Band = R.band;
  K.Scale = R.scale;
  K.Samples = R.samples;
  K.Rounds = R.rounds;
  K.Settled = R.settled != 0;
  return K;
}

// Whether the result's inliers are points of the sample, ascending.
bool Inliers_In(const arcfit_space_result &R, std::size_t N) {
  // Strictly ascending also means no duplicates. With N of 6, {0, 2, 5} passes, {0, 2, 2} fails
  // for the repeat and {0, 2, 6} for the range. An empty list passes.
  for (std::size_t k = 0; k < R.inlier_count; k++)
    if (R.inliers[k] >= N || (k > 0 && R.inliers[k] <= R.inliers[k - 1]))
      return false;
  return true;
}

/* groups */

// A group's points, gathered from all of them into the thread's own
// storage.
void Gather(const double *Xyz, const T_Group_Index &Index, std::size_t G,
            std::vector<T_Point3> *Points) {
  // Clearing keeps the capacity, so a thread allocates again only for a group larger than those it
  // has had before.
  Points->clear();
  // Group G owns the entries of Order from Start[G] up to, but not including, Start[G + 1]. With
  // Start {0, 2, 5}, group 1 takes Order[2], Order[3] and Order[4]; an empty group has two equal
  // starts.
  for (uint32_t k = Index.Start[G]; k < Index.Start[G + 1]; k++) {
    const uint32_t i = Index.Order[k];
    // Widened before it is multiplied: three times a 32-bit index could wrap for large inputs.
    const std::size_t At = 3 * static_cast<std::size_t>(i);
    Points->push_back(T_Point3{Xyz[At], Xyz[At + 1], Xyz[At + 2]});
  }
}

// Fits each group by itself into Results[G]. Threads share only what they read, while each has its
// own buffer of points and each group its own result. Every Group_Of entry must be below Groups,
// which arcfit_fit_space_groups checks first.
int Fit_Groups(int Shape, const double *Xyz, std::size_t N,
               const uint32_t *Group_Of, std::size_t Groups,
               const arcfit_fit_options &O, arcfit_space_result *Results) {
  const T_Group_Index Index = Group_Index_Of(Group_Of, N, Groups);
  // One buffer for each thread, not for each group, so memory follows the number of threads and
  // the size of their largest groups.
  std::vector<std::vector<T_Point3>> Points(Group_Threads(O.threads, Groups));
  const T_Cancel Cancel = Api_Cancel(O);
  Group_Each(Groups, O.threads, [&](std::size_t Thread, std::size_t G) {
    Cancel_Poll(Cancel);
    // Fit_Into sees only this buffer, so its inliers count from 0 within the group. With Start[G]
    // of 2, a local inlier 1 becomes Order[3] below. The values change in place, so the result's
    // pointer to them stays valid.
    Gather(Xyz, Index, G, &Points[Thread]);
    arcfit_space_result &R = Results[G];
    (void)Begin(&R, Shape, O.radius);
    (void)Fit_Into(Kind_Of(Shape), Points[Thread], O, &R);
    // The group's inliers as indices into all the points.
    for (std::size_t &k : Storage(&R)->Inliers) k = Index.Order[Index.Start[G] + k];
  });
  // The call's status is that of the first group, in group order, that failed, whichever thread
  // finished first. FITTED, TOO_FEW, NOT_CONVERGED gives TOO_FEW; the other results keep their own
  // status. No groups at all counts as FITTED.
  for (std::size_t g = 0; g < Groups; g++)
    if (Results[g].status != ARCFIT_STATUS_FITTED) return Results[g].status;
  return ARCFIT_STATUS_FITTED;
}

// Whether the groups' results may be reported together: of this library
// (or refused before any fit), of one shape and radius, one a group of
// the sample, their inliers points of their own group.
bool Reportable_Groups(const arcfit_space_result *Results, std::size_t Count,
                       const arcfit_sample &Sample) {
  if (Count != Sample.groups || (Sample.n > 0 && Sample.group_of == nullptr) ||
      (Count > 0 && Results == nullptr))
    return false;
  for (std::size_t g = 0; g < Count; g++) {
    const arcfit_space_result &R = Results[g];
    // Written as !(a == b) so that a NaN radius is refused too, even in the first result, which is
    // compared with itself.
    if (!In_Space(R.shape) || R.shape != Results[0].shape ||
        !(R.radius == Results[0].radius) || !Inliers_In(R, Sample.n) ||
        (R.status == ARCFIT_STATUS_FITTED && R.storage_ == nullptr))
      return false;
    // Inliers_In has already shown that these indices are below Sample.n, so group_of can be read.
    // With group_of {0, 1, 0, 1, 1}, group 1 may list {1, 3} but not {1, 2}.
    for (std::size_t k = 0; k < R.inlier_count; k++)
      if (Sample.group_of[R.inliers[k]] != g) return false;
  }
  return true;
}

int Report_Groups(const arcfit_space_result *Results, std::size_t Count,
                  const arcfit_sample &Sample, const arcfit_report_options &O,
                  arcfit_writer Write, void *Context, int *Code) {
  std::vector<std::string> Names;
  // Names are built from pointer and length, so they need no terminating zero.
  for (std::size_t g = 0; g < Count; g++)
    Names.emplace_back(Sample.group_names[g], Sample.group_name_sizes[g]);
  const T_Group_Index Index = Group_Index_Of(Sample.group_of, Sample.n, Count);
  T_Space_Groups Groups;
  // Groups holds only pointers to Names and Index, and to the fits in the results' storage, so all
  // of them must outlive the report below.
  Groups.Names = &Names;
  Groups.Index = &Index;
  // With no groups there is no first result to ask; a sphere of radius 0 fills the place.
  Groups.Kind = Kind_Of(Count > 0 ? Results[0].shape : ARCFIT_SHAPE_SPHERE);
  Groups.Radius = Count > 0 ? Results[0].radius : 0.0;
  for (std::size_t g = 0; g < Count; g++) {
    const arcfit_space_result &R = Results[g];
    T_Space_Group G;
    // Reportable_Groups has made sure that a fitted result has storage; a failed one may have none
    // and is reported by its error text.
    if (R.status == ARCFIT_STATUS_FITTED) G.Fit = &Storage(&R)->Fit;
    G.Error = R.error != nullptr ? R.error : "";
    G.Consensus = Consensus_Of(R);
    Groups.Fits.push_back(G);
  }
  Report_Writer Out(Write, Context);
  const T_Space_Points Points{Sample.xyz, Sample.n, Sample.lines};
  if (Report_Space_Groups(&Out, Groups, Points, O.format == ARCFIT_FORMAT_JSON,
                          O.residuals != 0, O.input, Code))
    return ARCFIT_STATUS_FITTED;
  // Code holds what stopped the report. ENOMEM is told apart from the writer's other failures, so
  // a writer that returns ENOMEM itself is also reported as out of memory.
  return *Code == ENOMEM ? ARCFIT_STATUS_OUT_OF_MEMORY : ARCFIT_STATUS_UNWRITTEN;
}

// Whether arcfit_space_report can report the result as asked: fitted, of
// this library, its points and inliers those of the sample, in a format
// of the shapes (not CSV, which is circles' only for now).
bool Reportable(const arcfit_space_result *result, const arcfit_sample *sample,
                const arcfit_report_options *options, arcfit_writer write) {
  return result != nullptr && sample != nullptr && options != nullptr &&
         write != nullptr && result->storage_ != nullptr &&
         result->status == ARCFIT_STATUS_FITTED && In_Space(result->shape) &&
         options->format != ARCFIT_FORMAT_CSV &&
         !(sample->n > 0 && sample->xyz == nullptr) &&
         Inliers_In(*result, sample->n);
}

// The picture of a fitted shape through write; a consensus fit's is of
// its inliers, the points it fitted.
int Write_Picture(const arcfit_space_result &Result,
                  const arcfit_sample &Sample,
                  const arcfit_report_options &Options, arcfit_writer Write,
                  void *Context, int *Code) {
  // The inliers' coordinates are gathered into one packed array because the picture takes a plain
  // run of triples. It stays empty for a fit of all the points, which uses the sample's own array.
  std::vector<double> Inliers;
  for (std::size_t k = 0; k < Result.inlier_count; k++)
    for (std::size_t c = 0; c < 3; c++)
      Inliers.push_back(Sample.xyz[3 * Result.inliers[k] + c]);
  const bool Rejecting = Result.inliers != nullptr;
  const std::string Svg =
      Svg_Space(Rejecting ? Inliers.data() : Sample.xyz,
                Rejecting ? Result.inlier_count : Sample.n, Result,
                Options.title != nullptr ? Options.title : "",
                Options.units != nullptr ? Options.units : "");
  *Code = Write(Context, Svg.data(), Svg.size());
  // The picture goes out in a single write, and any value but 0 from the writer counts as a
  // failure and is passed on in Code.
  return *Code == 0 ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_UNWRITTEN;
}

}  // namespace

extern "C" {

int arcfit_fit_options_check_shape(const arcfit_fit_options *options,
                                   int shape, char *message,
                                   std::size_t size) {
  // Building the message can throw, and an exception must not leave a C function, so even this
  // check runs under Api_Guard.
  return Api_Guard([&]() -> int {
    const std::string Message = Check_Shape(options, shape);
    Api_Copy(Message, message, size);
    return Message.empty() ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_BAD_OPTIONS;
  });
}

int arcfit_fit_sphere(const double *xyz, std::size_t n,
                      const arcfit_fit_options *options,
                      arcfit_space_result *result) {
  return Fit_Shape(ARCFIT_SHAPE_SPHERE, xyz, n, options, result);
}

int arcfit_fit_circle3(const double *xyz, std::size_t n,
                       const arcfit_fit_options *options,
                       arcfit_space_result *result) {
  return Fit_Shape(ARCFIT_SHAPE_CIRCLE3, xyz, n, options, result);
}

int arcfit_fit_cylinder(const double *xyz, std::size_t n,
                        const arcfit_fit_options *options,
                        arcfit_space_result *result) {
  return Fit_Shape(ARCFIT_SHAPE_CYLINDER, xyz, n, options, result);
}

int arcfit_fit_space_groups(int shape, const double *xyz, std::size_t n,
                            const uint32_t *group_of, std::size_t groups,
                            const arcfit_fit_options *options,
                            arcfit_space_result *results) {
  // Null results are accepted when there are no groups, as nothing is then written to them.
  if (results == nullptr && groups > 0) return ARCFIT_STATUS_BAD_OPTIONS;
  // Every result is made empty before anything can fail, so the caller may free each of them
  // whatever the call returns.
  for (std::size_t g = 0; g < groups; g++) {
    results[g] = arcfit_space_result{};
    results[g].error = "";
  }
  const int Status = Api_Guard([&]() -> int {
    std::string Error;
    const int Refused = Refuse(options, shape, xyz, n, &Error);
    // Unlike in Fit_Shape, the message is dropped: the results get the status but keep an empty
    // error.
    if (Refused != ARCFIT_STATUS_FITTED) return Refused;
    // Refuse lets ARCFIT_SHAPE_CIRCLE through, since Check_Shape accepts it, and Kind_Of would
    // then take it for a cylinder.
    if (!In_Space(shape)) return ARCFIT_STATUS_BAD_OPTIONS;
    if (n > 0 && group_of == nullptr) return ARCFIT_STATUS_BAD_INPUT;
    // Group numbers are used as indices by Group_Index_Of and Fit_Groups, so one out of range
    // refuses the whole call before any fit.
    for (std::size_t i = 0; i < n; i++)
      if (group_of[i] >= groups) return ARCFIT_STATUS_BAD_INPUT;
    const Api_Call_Scope Call(*options);
    return Fit_Groups(shape, xyz, n, group_of, groups, *options, results);
  });
  // When the call is lost, groups already fitted are dropped as well, so no mixture of finished
  // and unfinished results is left. Freeing clears storage_, which lets the loop below set their
  // status too.
  if (Api_Lost(Status))
    for (std::size_t g = 0; g < groups; g++) {
      arcfit_space_result_free(&results[g]);
      results[g].error = Api_Lost_Text(Status);
    }
  // A call refused before any fit: each result says so.
  for (std::size_t g = 0; g < groups; g++)
    if (results[g].storage_ == nullptr) results[g].status = Status;
  return Status;
}

int arcfit_space_report_groups(const arcfit_space_result *results,
                               std::size_t count, const arcfit_sample *sample,
                               const arcfit_report_options *options,
                               arcfit_writer write, void *context, int *code) {
  // Lets the rest write the code without testing for null when the caller doesn't want it.
  int Ignored = 0;
  int *Code = code != nullptr ? code : &Ignored;
  *Code = 0;
  // Groups have text and JSON reports but no picture, so SVG is refused here.
  if (sample == nullptr || options == nullptr || write == nullptr ||
      options->format == ARCFIT_FORMAT_SVG ||
      (sample->n > 0 && sample->xyz == nullptr))
    return ARCFIT_STATUS_BAD_OPTIONS;
  return Api_Guard([&]() -> int {
    // Must come before Report_Groups, which reads the fits through storage_ and relies on all the
    // results sharing the first one's shape and radius.
    if (!Reportable_Groups(results, count, *sample))
      return ARCFIT_STATUS_BAD_OPTIONS;
    return Report_Groups(results, count, *sample, *options, write, context,
                         Code);
  });
}

// Releases the fit, the inliers and the texts together, so no pointer taken from the result may be
// used afterwards. Calling it again on the same result does nothing.
void arcfit_space_result_free(arcfit_space_result *result) {
  if (result == nullptr) return;
  delete Storage(result);
  *result = arcfit_space_result{};
  result->error = "";
}

// The deviation from the best candidate at the given radius; the free fit plays no part. It works
// from the result's public members alone and doesn't need the storage, but result must not be
// null.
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
  // Also covers the null arguments, and makes sure there is storage to read the fit from.
  if (!Reportable(result, sample, options, write))
    return ARCFIT_STATUS_BAD_OPTIONS;
  return Api_Guard([&]() -> int {
    if (options->format == ARCFIT_FORMAT_SVG)
      return Write_Picture(*result, *sample, *options, write, context, Code);
    Report_Writer Out(write, context);
    const T_Space_Points Points{sample->xyz, sample->n, sample->lines};
    // Report_Space is given the stored fit, while the consensus members come from the public
    // result, whose inliers Reportable has checked against the sample.
    const bool Done = Report_Space(
        &Out, Storage(result)->Fit, Kind_Of(result->shape), result->radius,
        Points, Consensus_Of(*result), options->format == ARCFIT_FORMAT_JSON,
        options->residuals != 0, options->input, Code);
    if (Done) return ARCFIT_STATUS_FITTED;
    if (*Code == ENOMEM) return ARCFIT_STATUS_OUT_OF_MEMORY;
    return ARCFIT_STATUS_UNWRITTEN;
  });
}

}  // extern "C"
