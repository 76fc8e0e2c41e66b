// The fits of the C API: one circle, several, and many groups, each
// through the fitting layer, with the options checked first and no
// exception let out.
#include <cmath>
#include <string>
#include <vector>

#include "fit/api/Api.h"
#include "fit/circle/Statistics.h"
#include "fit/circle/Outlying.h"
#include "fit/circle/Weights.h"

namespace {

/* the trace: the fit writes its steps to a stream; the caller is given
   them a line a call */

struct T_Trace {
  void (*Call)(void *, const char *);
  void *Context;
  std::string Line;
};

// The fit's pieces of text gathered into lines, each handed on whole. (A
// line that storage cannot be had for is cut short, not thrown through
// the fit.)
void Trace_Lines(void *Context, const char *Text) {
  auto *T = static_cast<T_Trace *>(Context);
  for (; *Text != '\0'; Text++) {
    try {
      T->Line += *Text;
    } catch (const std::bad_alloc &) {
      T->Line.clear();
    }
    if (*Text != '\n') continue;
    T->Call(T->Context, T->Line.c_str());
    T->Line.clear();
  }
}

// The fit's options with the caller's trace, when there is one, while
// this lives.
class Traced {
 public:
  explicit Traced(const arcfit_fit_options &Options)
      : Trace_{Options.trace, Options.trace_context, std::string()},
        Fit_(Api_Fit_Options(Options)) {
    if (Options.trace == nullptr) return;
    Fit_.Trace = Trace_Lines;
    Fit_.Trace_Context = &Trace_;
  }
  Traced(const Traced &) = delete;
  Traced &operator=(const Traced &) = delete;
  const T_Fit_Options &Fit() const { return Fit_; }

 private:
  T_Trace Trace_;
  T_Fit_Options Fit_;
};

bool Finite(const double *Xy, std::size_t N) {
  for (std::size_t i = 0; i < 2 * N; i++)
    if (!std::isfinite(Xy[i])) return false;
  return true;
}

// The call's own failure, before any fit: the options, or the points.
int Refuse(const arcfit_fit_options *Options, const double *Xy, std::size_t N,
           std::string *Error) {
  const int Status = Api_Check(Options, Error);
  if (Status != ARCFIT_STATUS_FITTED) return Status;
  if (N > 0 && Xy == nullptr) {
    *Error = "xy: NULL for " + std::to_string(N) + " points";
    return ARCFIT_STATUS_BAD_INPUT;
  }
  if (!Finite(Xy, N)) {
    *Error = "xy: a coordinate is not finite";
    return ARCFIT_STATUS_BAD_INPUT;
  }
  if (Options->weights != nullptr) {
    *Error = Weights_Refusal(Options->weights, N, Options->lines);
    if (!Error->empty()) return ARCFIT_STATUS_BAD_INPUT;
  }
  return ARCFIT_STATUS_FITTED;
}

// A result that holds nothing but a failure of the call.
int Failed(arcfit_fit_result *Result, int Kind, double Radius, int Status,
           const std::string &Error) {
  T_Api_Result *S = Api_Begin(Result, Kind, Radius);
  S->Error = Error;
  Result->error = S->Error.c_str();
  Result->status = Status;
  return Status;
}


// The roundness circles and the minimax centre that Compute asks for, of
// the points fitted: all of Points, or those of Only.
void Find_Form(const std::vector<T_Point> &Points,
               const std::vector<std::size_t> *Only,
               const arcfit_fit_options &O, T_Fit *Fit) {
  const bool Roundness = (O.compute & ARCFIT_COMPUTE_ROUNDNESS) != 0;
  const bool Minimax = (O.compute & ARCFIT_COMPUTE_MINIMAX) != 0;
  if (!Roundness && !Minimax) return;
  std::vector<T_Point> Chosen;
  if (Only != nullptr) {
    Chosen.reserve(Only->size());
    for (std::size_t i : *Only) Chosen.push_back(Points[i]);
  }
  const std::vector<T_Point> &Fitted = Only != nullptr ? Chosen : Points;
  if (Roundness) Fit->Roundness = Roundness_Evaluate(Fitted);
  if (Minimax) Fit->Minimax = Roundness_Minimax(Fitted, O.radius);
  Fit->Has_Roundness = Roundness;
  Fit->Has_Minimax = Minimax;
}

// Where the first candidate stopped, and its statistics about it.
void Stopped_At(const std::vector<T_Point> &Points, const T_Fit_Options &Fit,
                T_Fit *Out) {
  const T_Point C = Out->Best.Centre;
  if (std::isfinite(C.X) && std::isfinite(C.Y))
    Out->Statistics =
        Statistics_Asked(Points, C, Fit.Radius, Fit.Statistics, Fit.Free_Fit,
                         Fit.Threads, nullptr, Fit.Weights);
}

// The inliers of a consensus circle, chosen as without weights, fitted
// again with theirs: the fit of the circle becomes the weighted one.
int Weigh_Inliers(const std::vector<T_Point> &Points,
                  const arcfit_fit_options &O, T_Consensus *K) {
  if (O.weights == nullptr) return ARCFIT_STATUS_FITTED;
  return Api_Status(Weights_Fit_Inliers(Points, O.weights, K->Inliers,
                                        Api_Fit_Options(O), &K->Fit));
}

int Fit_One(const double *Xy, std::size_t N, const arcfit_fit_options &O,
            arcfit_fit_result *Result) {
  const Api_Input Input(Xy, N, O.lines);
  const std::vector<T_Point> &Points = Input.Points();
  T_Api_Result *S = Api_Begin(Result, ARCFIT_KIND_CIRCLE, O.radius);
  const Traced Trace(O);
  T_Fit_Options Fit = Trace.Fit();
  std::vector<double> Weights;
  if (O.weights != nullptr) {
    Weights = Weights_Relative(O.weights, N);
    Fit.Weights = Weights.data();
  }
  T_Fit F;
  const int Status = Api_Status(Fit_Circle(Points, Fit, &F));
  if (Status == ARCFIT_STATUS_NOT_CONVERGED) Stopped_At(Points, Fit, &F);
  if (Status == ARCFIT_STATUS_FITTED &&
      (O.compute & ARCFIT_COMPUTE_SUSPECTS) != 0)
    S->Suspects = Outlying_Check(Points, Input.Lines(), O.radius, &F).Indices;
  if (Status == ARCFIT_STATUS_FITTED) Find_Form(Points, nullptr, O, &F);
  Api_Finish(F, Status, N, O.compute, Result);
  Result->weighted = O.weights != nullptr ? 1 : 0;
  return Status;
}

// The consensus members and the fit of a circle found among Points, with
// its status (the weighted fit of its inliers' when there are weights).
int Fill_Circle(T_Consensus &&Circle, const Api_Input &Input,
                const arcfit_fit_options &O, arcfit_fit_result *Result) {
  const std::vector<uint32_t> &Lines = Input.Lines();
  T_Api_Result &S = *Api_Storage(Result);
  T_Consensus K = std::move(Circle);
  const int Status = Weigh_Inliers(Input.Points(), O, &K);
  Find_Form(Input.Points(), &K.Inliers, O, &K.Fit);
  if ((O.compute & ARCFIT_COMPUTE_SUSPECTS) != 0) {
    Outlying_Warn(K.Suspects, Lines, &K.Fit);
    S.Suspects = K.Suspects.Indices;
  }
  S.Inliers = std::move(K.Inliers);
  Api_Finish(K.Fit, Status, S.Inliers.size(), O.compute, Result);
  Api_Consensus(K, Result);
  Result->weighted = O.weights != nullptr ? 1 : 0;
  return Status;
}

// The consensus fit: its circles, or its status with the reason.
int Consensus(const double *Xy, std::size_t N, const arcfit_fit_options &O,
              bool Several, std::vector<T_Consensus> *Circles,
              std::string *Error,
              std::vector<T_Consensus_Rejected> *Rejected = nullptr) {
  const Api_Input Input(Xy, N, O.lines);
  const std::vector<T_Point> &Points = Input.Points();
  const Traced Trace(O);
  const T_Fit_Options &Fit = Trace.Fit();
  return Api_Status(Consensus_Fit(
      Points, Api_Consensus_Options(O, Fit, Several), Circles, Error,
      Rejected));
}

int Fit_Rejecting(const double *Xy, std::size_t N, const arcfit_fit_options &O,
                  arcfit_fit_result *Result) {
  std::vector<T_Consensus> Circles;
  std::string Error;
  const int Status = Consensus(Xy, N, O, false, &Circles, &Error);
  if (Status != ARCFIT_STATUS_FITTED)
    return Failed(Result, ARCFIT_KIND_REJECTING, O.radius, Status, Error);
  (void)Api_Begin(Result, ARCFIT_KIND_REJECTING, O.radius);
  const Api_Input Input(Xy, N, O.lines);
  return Fill_Circle(std::move(Circles.front()), Input, O, Result);
}

/* groups */

// The sample the groups are gathered from: the points, their lines, and
// each one's group.
T_Sample Group_Sample(const double *Xy, std::size_t N,
                      const arcfit_fit_options &O, const uint32_t *Group_Of,
                      std::size_t Groups) {
  T_Sample Sample;
  Sample.Points = Api_Points(Xy, N);
  Sample.Lines = Api_Lines(O.lines, N);
  Sample.Group_Of.assign(Group_Of, Group_Of + N);
  Sample.Group_Names.resize(Groups);
  if (O.weights != nullptr) Sample.Weights.assign(O.weights, O.weights + N);
  return Sample;
}

// A group's indices into its own points made indices into all the points,
// in place.
std::vector<std::size_t> Global(std::vector<std::size_t> *Local,
                                const T_Group_Index &Index, std::size_t G) {
  for (std::size_t &k : *Local) k = Index.Order[Index.Start[G] + k];
  return std::move(*Local);
}

int Group_Status(const T_Group_Fit &G) {
  if (G.Rejecting && G.Consensus != Consensus_Status::Found)
    return Api_Status(G.Consensus);
  return Api_Status(G.Status);
}

void Fill_Group(T_Group_Fit &&Group, const T_Group_Index &Index,
                std::size_t G, const arcfit_fit_options &O,
                arcfit_fit_result *Result) {
  T_Api_Result *S = Api_Begin(Result, ARCFIT_KIND_GROUP, O.radius);
  T_Group_Fit F = std::move(Group);
  if ((O.compute & ARCFIT_COMPUTE_SUSPECTS) != 0)
    S->Suspects = Global(&F.Suspects, Index, G);
  if (F.Rejecting) S->Inliers = Global(&F.Inlier_Indices, Index, G);
  const std::size_t Points = Index.Start[G + 1] - Index.Start[G];
  const int Status = Group_Status(F);
  Api_Finish(F.Fit, Status, F.Rejecting ? F.Inliers : Points, O.compute,
             Result);
  Result->weighted = F.Weighted ? 1 : 0;
  if (F.Rejecting) {
    Result->band = F.Band;
    Result->scale = F.Scale;
    Result->samples = F.Samples;
    Result->rounds = F.Rounds;
    Result->settled = F.Settled ? 1 : 0;
  }
}

void Empty_All(arcfit_fit_result *Results, std::size_t Groups) {
  for (std::size_t g = 0; g < Groups; g++) {
    Results[g] = arcfit_fit_result{};
    Results[g].error = "";
  }
}

// What only the groups' fit refuses: several circles a group, a trace
// (the groups' steps would interleave), points of no group.
int Refuse_Groups(const arcfit_fit_options &O, std::size_t N,
                  const uint32_t *Group_Of, std::size_t Groups) {
  if (O.circles != 0 || O.trace != nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  if (N > 0 && Group_Of == nullptr) return ARCFIT_STATUS_BAD_INPUT;
  for (std::size_t i = 0; i < N; i++)
    if (Group_Of[i] >= Groups) return ARCFIT_STATUS_BAD_INPUT;
  return ARCFIT_STATUS_FITTED;
}

int Fit_All(const double *Xy, std::size_t N, const uint32_t *Group_Of,
            std::size_t Groups, const arcfit_fit_options &O,
            arcfit_fit_result *Results) {
  // The reader's own sample, when these are its points, lines and groups;
  // else a copy.
  const T_Sample *Own = Api_Own_Sample(Xy, N);
  T_Sample Copy;
  const double *Own_Weights =
      Own == nullptr || Own->Weights.empty() ? nullptr : Own->Weights.data();
  if (Own == nullptr || Own->Lines.data() != O.lines ||
      Own->Group_Of.data() != Group_Of || Own->Group_Names.size() != Groups ||
      Own_Weights != O.weights) {
    Copy = Group_Sample(Xy, N, O, Group_Of, Groups);
    Own = &Copy;
  }
  return Api_Fit_Sample(*Own, O, Results);
}

}  // namespace

int Api_Fit_Sample(const T_Sample &Sample, const arcfit_fit_options &O,
                   arcfit_fit_result *Results) {
  return Api_Fit_Sample_Then(Sample, Group_Index(Sample), O, Results, nullptr);
}

int Api_Fit_Sample_Then(const T_Sample &Sample, const T_Group_Index &Index,
                        const arcfit_fit_options &O, arcfit_fit_result *Results,
                        const Api_Group_Done &Done, Group_Pool *Pool) {
  const T_Fit_Options Fit = Api_Fit_Options(O);
  const Group_Fitter Fitter = Group_Fitter_For(
      O.reject != 0, Api_Consensus_Options(O, Fit, false));
  // Each status kept apart from its result, which Done may free.
  std::vector<int> Status(Group_Count(Index));
  // Each group's result made where it is fitted, on its thread: no second
  // array of the groups' fits is held. The roundness and minimax are of
  // the group's points (its inliers), on that thread too.
  const auto Each = [&](std::size_t G, const T_Group_Points &Points) {
    T_Group_Fit F = Fitter(Points, Fit);
    if (F.Status == Fit_Status::Fitted)
      Find_Form(Points.Points, F.Rejecting ? &F.Inlier_Indices : nullptr, O,
                &F.Fit);
    Fill_Group(std::move(F), Index, G, O, &Results[G]);
    Status[G] = Results[G].status;
    if (Done) Done(G, &Results[G]);
  };
  if (Pool != nullptr)
    Group_Run(Sample, Index, Pool, Each);
  else
    Group_Run(Sample, Index, O.threads, Each);
  for (const int S : Status)
    if (S != ARCFIT_STATUS_FITTED) return S;
  return ARCFIT_STATUS_FITTED;
}

// Reserved and appended, not zeroed first: each page is written once.
std::vector<T_Point> Api_Points(const double *Xy, std::size_t N) {
  std::vector<T_Point> Points;
  Points.reserve(N);
  for (std::size_t i = 0; i < N; i++)
    Points.push_back(T_Point{Xy[2 * i], Xy[2 * i + 1]});
  return Points;
}

std::vector<uint32_t> Api_Lines(const uint32_t *Lines, std::size_t N) {
  if (Lines != nullptr) return std::vector<uint32_t>(Lines, Lines + N);
  std::vector<uint32_t> Out(N);
  for (std::size_t i = 0; i < N; i++) Out[i] = static_cast<uint32_t>(i + 1);
  return Out;
}

extern "C" {

int arcfit_fit_circle(const double *xy, std::size_t n,
                      const arcfit_fit_options *options,
                      arcfit_fit_result *result) {
  if (result == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  *result = arcfit_fit_result{};
  result->error = "";
  const int Status = Api_Guard([&]() -> int {
    std::string Error;
    const int Refused = Refuse(options, xy, n, &Error);
    if (options == nullptr)
      return Failed(result, ARCFIT_KIND_CIRCLE, 0.0, Refused, Error);
    const int Kind =
        options->reject != 0 ? ARCFIT_KIND_REJECTING : ARCFIT_KIND_CIRCLE;
    if (Refused != ARCFIT_STATUS_FITTED)
      return Failed(result, Kind, options->radius, Refused, Error);
    const Api_Call_Scope Call(*options);
    if (options->reject != 0) return Fit_Rejecting(xy, n, *options, result);
    return Fit_One(xy, n, *options, result);
  });
  if (Api_Lost(Status)) {
    arcfit_fit_result_free(result);
    result->status = Status;
    result->error = Api_Lost_Text(Status);
  }
  return Status;
}

int arcfit_fit_circles(const double *xy, std::size_t n,
                       const arcfit_fit_options *options,
                       arcfit_fit_result **results, std::size_t *count,
                       char *message, std::size_t size) {
  Api_Copy("", message, size);
  if (results == nullptr || count == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  *results = nullptr;
  *count = 0;
  const int Status = Api_Guard([&]() -> int {
    std::string Error;
    const int Refused = Refuse(options, xy, n, &Error);
    if (Refused != ARCFIT_STATUS_FITTED) {
      Api_Copy(Error, message, size);
      return Refused;
    }
    const Api_Call_Scope Call(*options);
    std::vector<T_Consensus> Circles;
    std::vector<T_Consensus_Rejected> Rejected;
    const int Status =
        Consensus(xy, n, *options, true, &Circles, &Error, &Rejected);
    if (Status != ARCFIT_STATUS_FITTED) {
      Api_Copy(Error, message, size);
      return Status;
    }
    const Api_Input Input(xy, n, options->lines);
    auto *Out = new arcfit_fit_result[Circles.size()]();
    try {
      for (std::size_t k = 0; k < Circles.size(); k++) {
        (void)Api_Begin(&Out[k], ARCFIT_KIND_SEVERAL, options->radius);
        (void)Fill_Circle(std::move(Circles[k]), Input, *options, &Out[k]);
      }
      Api_Rejected(Rejected, &Out[0]);
    } catch (...) {
      arcfit_fit_results_free(Out, Circles.size());
      throw;
    }
    *results = Out;
    *count = Circles.size();
    return Status;
  });
  if (Api_Lost(Status)) Api_Copy(Api_Lost_Text(Status), message, size);
  return Status;
}

int arcfit_fit_groups(const double *xy, std::size_t n, const uint32_t *group_of,
                      std::size_t groups, const arcfit_fit_options *options,
                      arcfit_fit_result *results) {
  if (results == nullptr && groups > 0) return ARCFIT_STATUS_BAD_OPTIONS;
  Empty_All(results, groups);
  const int Status = Api_Guard([&]() -> int {
    std::string Error;
    const int Refused = Refuse(options, xy, n, &Error);
    if (Refused != ARCFIT_STATUS_FITTED) return Refused;
    const int Refused_Groups = Refuse_Groups(*options, n, group_of, groups);
    if (Refused_Groups != ARCFIT_STATUS_FITTED) return Refused_Groups;
    const Api_Call_Scope Call(*options);
    return Fit_All(xy, n, group_of, groups, *options, results);
  });
  if (Api_Lost(Status))
    for (std::size_t g = 0; g < groups; g++) {
      arcfit_fit_result_free(&results[g]);
      results[g].error = Api_Lost_Text(Status);
    }
  // A call refused before any fit: each result says so.
  for (std::size_t g = 0; g < groups; g++)
    if (results[g].storage_ == nullptr) results[g].status = Status;
  return Status;
}

}  // extern "C"
