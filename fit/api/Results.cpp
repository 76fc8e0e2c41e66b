// The results of the C API: converted once from the fitting layer's fits,
// owning their arrays and texts, freed once.
#include <cstring>
#include <string>

#include "fit/api/Api.h"
#include "fit/circle/Statistics.h"

namespace {

// Api_Finish casts the fit's warning codes straight to int for the caller, with no table in
// between. A renumbered enumerator on either side would then give callers the wrong code, so a
// mismatch stops the build here.
static_assert(static_cast<int>(Fit_Warning::Radius) == ARCFIT_WARNING_RADIUS &&
                  static_cast<int>(Fit_Warning::Coverage) ==
                      ARCFIT_WARNING_COVERAGE &&
                  static_cast<int>(Fit_Warning::Shortfall) ==
                      ARCFIT_WARNING_SHORTFALL &&
                  static_cast<int>(Fit_Warning::Ambiguous) ==
                      ARCFIT_WARNING_AMBIGUOUS &&
                  static_cast<int>(Fit_Warning::Suspects) ==
                      ARCFIT_WARNING_SUSPECTS,
              "the fit's warning codes are the API's");
// The reasons cross in both directions by plain casts: Api_Rejected turns them into ints and
// arcfit_rejection_name turns an int back into a Consensus_Reason. Both rely on the equal values
// checked here.
static_assert(static_cast<int>(Consensus_Reason::Few) == ARCFIT_REJECTED_FEW &&
                  static_cast<int>(Consensus_Reason::Unsettled) ==
                      ARCFIT_REJECTED_UNSETTLED &&
                  static_cast<int>(Consensus_Reason::Fit_Failed) ==
                      ARCFIT_REJECTED_FIT &&
                  static_cast<int>(Consensus_Reason::Chance) ==
                      ARCFIT_REJECTED_CHANCE &&
                  static_cast<int>(Consensus_Reason::Clutter) ==
                      ARCFIT_REJECTED_CLUTTER &&
                  static_cast<int>(Consensus_Reason::Line) ==
                      ARCFIT_REJECTED_LINE &&
                  static_cast<int>(Consensus_Reason::Radius) ==
                      ARCFIT_REJECTED_RADIUS &&
                  static_cast<int>(Consensus_Reason::Coverage) ==
                      ARCFIT_REJECTED_COVERAGE,
              "the consensus's reasons are the API's codes");

arcfit_point Point_Of(T_Point P) { return arcfit_point{P.X, P.Y}; }

// Converts one fitted centre. The result's path points into Own, which must therefore live as long
// as the result; Api_Finish passes vectors of the result's storage. Points are appended, so Own
// has to be empty on entry for path_count to be the path's length.
void Candidate(const T_Candidate &K, bool Path, std::vector<arcfit_point> *Own,
               arcfit_candidate *Out) {
  Out->seed = Point_Of(K.Seed);
  Out->centre = Point_Of(K.Centre);
  Out->algebraic_steps = K.Algebraic_Steps;
  Out->orthogonal_steps = K.Orthogonal_Steps;
  Out->double_steps = K.Double_Steps;
  Out->last_step = K.Last_Step;
  Out->rms = K.Rms;
  Out->converged = K.Converged ? 1 : 0;
  Out->path = nullptr;
  Out->path_count = 0;
  // The path stays null with a count of 0 when it wasn't asked for and also when the fit recorded
  // none, so callers can't tell the two apart from these members.
  if (!Path || K.Path.empty()) return;
  Own->reserve(K.Path.size());
  for (T_Point P : K.Path) Own->push_back(Point_Of(P));
  Out->path = Own->data();
  Out->path_count = Own->size();
}

// Sets has_statistics, which stays 0 from Api_Begin when this isn't called; that flag separates an
// rms of 0 that was computed from one that was never filled in.
void Statistics(const T_Statistics &S, arcfit_fit_result *R) {
  R->has_statistics = 1;
  R->rms = S.Rms;
  R->min = S.Min;
  R->max = S.Max;
  R->peak_to_valley = S.Peak_To_Valley;
  R->coverage_degrees = S.Coverage_Degrees;
  R->has_uncertainty = S.Has_Uncertainty ? 1 : 0;
  R->uncertainty = arcfit_point{S.U_X, S.U_Y};
  // The size is that of the result's array, so the fit's matrix must have the same element type
  // and layout and be at least as large.
  std::memcpy(R->covariance, S.Covariance, sizeof R->covariance);
}

void Free_Fit(const T_Free_Fit &F, arcfit_free_fit *Out) {
  Out->fitted = F.Fitted ? 1 : 0;
  Out->centre = Point_Of(F.Centre);
  Out->radius = F.Radius;
  Out->rms = F.Rms;
  Out->peak = F.Peak;
  Out->has_uncertainty = F.Has_Uncertainty ? 1 : 0;
  Out->u_radius = F.U_Radius;
}

// The text is copied into Reason before its address is taken. Assigning to that string again later
// could move its characters and leave Out->reason dangling.
void Reference(const T_Reference_Circle &K, std::string *Reason,
               arcfit_reference_circle *Out) {
  *Reason = K.Reason;
  Out->available = K.Available ? 1 : 0;
  Out->reason = Reason->c_str();
  Out->centre = Point_Of(K.Centre);
  Out->radius = K.Radius;
  Out->inner = K.Inner;
  Out->outer = K.Outer;
  Out->ront = K.Ront;
}

// The reasons the result points to are copies its storage holds.
void Form(const T_Fit &Fit, T_Api_Result *S, arcfit_fit_result *R) {
  R->has_roundness = Fit.Has_Roundness ? 1 : 0;
  R->has_minimax = Fit.Has_Minimax ? 1 : 0;
  // Without roundness or minimax the array of texts isn't allocated at all, and S->Reasons stays
  // as it was.
  if (!Fit.Has_Roundness && !Fit.Has_Minimax) return;
  // The array has a fixed size and sits on the heap, so its strings never move once pointed at.
  // Slots 0 to 3 belong to the four reference circles in the order below, slot 4 to the minimax
  // circle.
  S->Reasons = std::make_unique<std::array<std::string, 5>>();
  std::array<std::string, 5> &Reasons = *S->Reasons;
  if (Fit.Has_Roundness) {
    const T_Roundness &K = Fit.Roundness;
    Reference(K.Least_Squares, Reasons.data(), &R->roundness.least_squares);
    Reference(K.Minimum_Zone, Reasons.data() + 1, &R->roundness.minimum_zone);
    Reference(K.Maximum_Inscribed, Reasons.data() + 2,
              &R->roundness.maximum_inscribed);
    Reference(K.Minimum_Circumscribed, Reasons.data() + 3,
              &R->roundness.minimum_circumscribed);
  }
  if (Fit.Has_Minimax) {
    Reasons[4] = Fit.Minimax.Reason;
    R->minimax.available = Fit.Minimax.Available ? 1 : 0;
    R->minimax.reason = Reasons[4].c_str();
    R->minimax.centre = Point_Of(Fit.Minimax.Centre);
    R->minimax.max_deviation = Fit.Minimax.Max_Deviation;
  }
}

}  // namespace

// Null for a result that was only zeroed, so the functions here that dereference it need Api_Begin
// to have run first.
T_Api_Result *Api_Storage(const arcfit_fit_result *Result) {
  return static_cast<T_Api_Result *>(Result->storage_);
}

// Gives Result its storage and a pessimistic status, BAD_INPUT, that Api_Finish replaces. The old
// content is overwritten without being freed, so a result that still holds storage must go through
// arcfit_fit_result_free first.
T_Api_Result *Api_Begin(arcfit_fit_result *Result, int Kind, double Radius) {
  // Allocated before Result is touched: if new throws, the caller's result is unchanged.
  auto *Storage = new T_Api_Result();
  *Result = arcfit_fit_result{};
  Result->storage_ = Storage;
  Result->status = ARCFIT_STATUS_BAD_INPUT;
  Result->error = Storage->Error.c_str();
  Result->kind = Kind;
  Result->radius = Radius;
  return Storage;
}

// Fills a begun result from the fit. Suspects and inliers aren't taken from Fit: they're published
// from the storage at the end, so whoever finds them must put them there before this call, and
// must not resize those vectors afterwards.
void Api_Finish(const T_Fit &Fit, int Status, std::size_t Points,
                unsigned Compute, arcfit_fit_result *Result) {
  T_Api_Result &S = *Api_Storage(Result);
  Result->status = Status;
  // A fitted result keeps the empty text from Api_Begin. The pointer is taken again on the next
  // line because the assignment may have reallocated the string.
  if (Status != ARCFIT_STATUS_FITTED) S.Error = Fit.Error;
  Result->error = S.Error.c_str();
  Result->points = Points;
  const bool Path = (Compute & ARCFIT_COMPUTE_PATH) != 0;
  Candidate(Fit.Best, Path, &S.Best_Path, &Result->best);
  Result->has_other = Fit.Has_Other ? 1 : 0;
  if (Fit.Has_Other) Candidate(Fit.Other, Path, &S.Other_Path, &Result->other);
  Result->ambiguous = Fit.Ambiguous ? 1 : 0;
  Result->resolution = Fit.Resolution;
  // A fit that ran out of steps still has a last centre to measure from, so it gets statistics and
  // the free fit if asked. The roundness and minimax circles below need a status of FITTED.
  const bool Fitted =
      Status == ARCFIT_STATUS_FITTED || Status == ARCFIT_STATUS_NOT_CONVERGED;
  if (Fitted && (Compute & ARCFIT_COMPUTE_STATISTICS) != 0)
    Statistics(Fit.Statistics, Result);
  if (Fitted && (Compute & ARCFIT_COMPUTE_FREE_FIT) != 0)
    Free_Fit(Fit.Statistics.Free, &Result->free_fit);
  if (Status == ARCFIT_STATUS_FITTED) Form(Fit, &S, Result);
  // Two passes: all texts are stored first, and only then are their addresses taken. Taking
  // c_str() while Texts could still grow would leave pointers to moved strings.
  S.Texts.clear();
  S.Texts.reserve(Fit.Warnings.size());
  for (const T_Warning &W : Fit.Warnings) S.Texts.push_back(W.Text);
  S.Warnings.clear();
  S.Warnings.reserve(S.Texts.size());
  for (std::size_t k = 0; k < S.Texts.size(); k++)
    S.Warnings.push_back(arcfit_warning{static_cast<int>(Fit.Warnings[k].Code),
                                        S.Texts[k].c_str()});
  // An empty list is given as null with a count of 0, here and for the suspects and inliers.
  Result->warnings = S.Warnings.empty() ? nullptr : S.Warnings.data();
  Result->warning_count = S.Warnings.size();
  Result->suspects = S.Suspects.empty() ? nullptr : S.Suspects.data();
  Result->suspect_count = S.Suspects.size();
  Result->inliers = S.Inliers.empty() ? nullptr : S.Inliers.data();
  Result->inlier_count = S.Inliers.size();
}

void Api_Consensus(const T_Consensus &Circle, arcfit_fit_result *Result) {
  Result->band = Circle.Band;
  Result->scale = Circle.Scale;
  Result->samples = Circle.Samples;
  Result->rounds = Circle.Rounds;
  Result->settled = Circle.Settled ? 1 : 0;
}

// Replaces the result's list of rejected circles, the old one being cleared first. Needs the
// storage Api_Begin made, which owns both the entries and their texts.
void Api_Rejected(const std::vector<T_Consensus_Rejected> &Rejected,
                  arcfit_fit_result *Result) {
  T_Api_Result &S = *Api_Storage(Result);
  S.Rejected_Texts.clear();
  S.Rejected.clear();
  // This reserve is needed for correctness, not only speed: the loop takes c_str() of each text
  // right after adding it. With three circles and no reserve, adding the third text could
  // reallocate and invalidate the first two pointers.
  S.Rejected_Texts.reserve(Rejected.size());
  S.Rejected.reserve(Rejected.size());
  for (const T_Consensus_Rejected &R : Rejected) {
    S.Rejected_Texts.push_back(R.Why);
    arcfit_rejected Out{};
    Out.reason = static_cast<int>(R.Reason);
    Out.text = S.Rejected_Texts.back().c_str();
    Out.centre = {R.Centre.X, R.Centre.Y};
    Out.points = R.Points;
    Out.band = R.Band;
    Out.tries = R.Tries;
    S.Rejected.push_back(Out);
  }
  Result->rejected = S.Rejected.empty() ? nullptr : S.Rejected.data();
  Result->rejected_count = S.Rejected.size();
}

// The switch has no default, so a compiler can warn when a new Fit_Status is left out; the return
// after it catches values outside the enumeration.
int Api_Status(Fit_Status Status) {
  switch (Status) {
    case Fit_Status::Fitted: return ARCFIT_STATUS_FITTED;
    case Fit_Status::Too_Few: return ARCFIT_STATUS_TOO_FEW;
    case Fit_Status::Coincident: return ARCFIT_STATUS_COINCIDENT;
    case Fit_Status::Beyond_Range: return ARCFIT_STATUS_BEYOND_RANGE;
    case Fit_Status::Undetermined: return ARCFIT_STATUS_UNDETERMINED;
    case Fit_Status::Not_Converged: return ARCFIT_STATUS_NOT_CONVERGED;
  }
  return ARCFIT_STATUS_UNDETERMINED;
}

// The consensus search has its own statuses. Found counts as FITTED, and Too_Far shares
// BEYOND_RANGE with the plain fit, so callers handle one set of codes.
int Api_Status(Consensus_Status Status) {
  switch (Status) {
    case Consensus_Status::Found: return ARCFIT_STATUS_FITTED;
    case Consensus_Status::None: return ARCFIT_STATUS_NO_CIRCLE;
    case Consensus_Status::Too_Far: return ARCFIT_STATUS_BEYOND_RANGE;
  }
  return ARCFIT_STATUS_NO_CIRCLE;
}

extern "C" {

// The range test comes before the cast and relies on the codes running without gaps from FEW to
// COVERAGE.
const char *arcfit_rejection_name(int reason) {
  if (reason < ARCFIT_REJECTED_FEW || reason > ARCFIT_REJECTED_COVERAGE)
    return "unknown";
  return Consensus_Reason_Name(static_cast<Consensus_Reason>(reason));
}

// Frees the storage and with it every text and array the result points to. The result is then
// emptied, so a second call deletes a null pointer and does nothing; error becomes "" rather than
// null, so it can still be printed.
void arcfit_fit_result_free(arcfit_fit_result *result) {
  if (result == nullptr) return;
  delete Api_Storage(result);
  *result = arcfit_fit_result{};
  result->error = "";
}

// For arrays made with new[], as Fit_One makes its array of one. An array on the stack or from
// malloc must not come here; its elements are freed one by one with arcfit_fit_result_free.
void arcfit_fit_results_free(arcfit_fit_result *results, std::size_t count) {
  if (results == nullptr) return;
  for (std::size_t i = 0; i < count; i++) arcfit_fit_result_free(&results[i]);
  delete[] results;
}

// Measures against the best centre and the radius the fit was given, not the free fit's. Result
// must not be null.
double arcfit_deviation(const arcfit_fit_result *result, double x, double y) {
  return Statistics_Deviation(T_Point{x, y}, T_Point{result->best.centre.x,
                                                      result->best.centre.y},
                              result->radius);
}

}  // extern "C"
