// The public C API's insides (include/arcfit/fit.h): what a result's and a
// sample's storage_ holds, and the conversions between the API's records
// and the fitting layer's, each made here once.
#ifndef ARCFIT_FIT_API_H
#define ARCFIT_FIT_API_H

#include <arcfit/fit.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fit/Cancel.h"
#include "fit/Group.h"
#include "fit/Threads.h"
#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/read/Reader.h"
#include "fit/space/Point3.h"

/* what a result holds */

// The arrays and texts a result points into, and nothing more: the
// reports are written from the result itself.
struct T_Api_Result {
  std::string Error;
  std::vector<std::string> Texts;  // of the warnings
  std::vector<arcfit_warning> Warnings;
  std::vector<std::size_t> Suspects;
  std::vector<std::size_t> Inliers;
  std::vector<arcfit_point> Best_Path;
  std::vector<arcfit_point> Other_Path;
  std::vector<arcfit_rejected> Rejected;  // their texts in Rejected_Texts
  std::vector<std::string> Rejected_Texts;
  // Why a reference circle of roundness (in the order of arcfit_roundness)
  // or the minimax centre is not available; held only when they were
  // asked for (a million groups' results are a million of these).
  std::unique_ptr<std::array<std::string, 5>> Reasons;
};

// The storage of a result made by this library; NULL for another.
T_Api_Result *Api_Storage(const arcfit_fit_result *Result);

// An empty result of Kind and Radius with its storage: Status and Error
// still to be set.
T_Api_Result *Api_Begin(arcfit_fit_result *Result, int Kind, double Radius);

// The result filled from Fit (of Points points) and Status, with what
// Compute asks for; its texts are copied, the storage's Suspects and
// Inliers set before.
void Api_Finish(const T_Fit &Fit, int Status, std::size_t Points,
                unsigned Compute, arcfit_fit_result *Result);

// The consensus members of a result from a circle found.
void Api_Consensus(const T_Consensus &Circle, arcfit_fit_result *Result);
// The candidates set aside, into the result (the first of several).
void Api_Rejected(const std::vector<T_Consensus_Rejected> &Rejected,
                  arcfit_fit_result *Result);

// The status of the fitting layer's fit.
int Api_Status(Fit_Status Status);
int Api_Status(Consensus_Status Status);

/* groups */

// arcfit_fit_groups on a sample of the fitting layer's (its points, lines,
// groups and names), with options already checked: Results[g] (one a
// name) the fit of group g, each to be freed; FITTED, or the first failing
// group's status. It throws std::bad_alloc.
int Api_Fit_Sample(const T_Sample &Sample, const arcfit_fit_options &Options,
                   arcfit_fit_result *Results);

// What is done with group g's result as soon as it is made, on the thread
// that fitted it (while others fit theirs); it may free the result.
using Api_Group_Done = std::function<void(std::size_t, arcfit_fit_result *)>;

// Api_Fit_Sample on the sample's Index (Group_Index), Done given each
// group's result, on Pool's threads (null: options.threads threads
// started for this call).
int Api_Fit_Sample_Then(const T_Sample &Sample, const T_Group_Index &Index,
                        const arcfit_fit_options &Options,
                        arcfit_fit_result *Results, const Api_Group_Done &Done,
                        Group_Pool *Pool = nullptr);

/* options */

// The fit's options as the fitting layer takes them (checked before).
T_Fit_Options Api_Fit_Options(const arcfit_fit_options &Options);

// The caller's cancel hook as the fitting layer polls it.
T_Cancel Api_Cancel(const arcfit_fit_options &Options);

// What a call's options ask of the fitting layer's long work while the
// call runs on this thread: its cancel hook polled, and no more than its
// threads (0: the cores the process may use) for the reading, the passes
// over many points and the groups.
class Api_Call_Scope {
 public:
  explicit Api_Call_Scope(const arcfit_fit_options &Options)
      : Asked_(Api_Cancel(Options)), Bound_(Options.threads) {}

 private:
  Cancel_Scope Asked_;
  Threads_Scope Bound_;
};

// The one line of a call that was cancelled (ARCFIT_STATUS_CANCELLED).
constexpr const char *Api_Cancelled_Text =
    "cancelled: the caller asked the fit to stop";

// Whether a call's Status leaves it no result: storage ran out, or the
// caller cancelled it; what it made is freed, and Api_Lost_Text says why.
inline bool Api_Lost(int Status) {
  return Status == ARCFIT_STATUS_OUT_OF_MEMORY ||
         Status == ARCFIT_STATUS_CANCELLED;
}
inline const char *Api_Lost_Text(int Status) {
  return Status == ARCFIT_STATUS_CANCELLED ? Api_Cancelled_Text
                                           : "out of memory";
}

// The consensus fit's: one circle that holds most points (reject), or up
// to Options.circles of them.
T_Consensus_Options Api_Consensus_Options(const arcfit_fit_options &Options,
                                          const T_Fit_Options &Fit,
                                          bool Several);

// The check's verdict as a result: BAD_OPTIONS with its message.
int Api_Check(const arcfit_fit_options *Options, std::string *Message);

// Text into a caller's buffer of Size bytes, cut to fit, NUL-terminated.
void Api_Copy(const std::string &Text, char *Message, std::size_t Size);

/* samples */

// The reader's options from the API's (NULL: the defaults).
T_Reader_Options Api_Reader_Options(const arcfit_read_options *Options);

// What a sample made by the reader holds.
struct T_Api_Sample {
  T_Sample Sample;
  // Read with dimensions 3: the points in space, which the sample's xyz
  // shows as x, y, z doubles and the fits in space take in place.
  std::vector<T_Point3> Xyz;
  std::vector<const char *> Names;
  std::vector<std::size_t> Name_Sizes;
  // In the list of the samples held, which asks for no storage.
  T_Api_Sample *Previous = nullptr;
  T_Api_Sample *Next = nullptr;
};

// The sample's points as the fitting layer holds them, its lines (i + 1
// where it has none) and groups: the reader's own, or a copy of a sample
// filled by hand.
const T_Sample &Api_Sample(const arcfit_sample &Sample, T_Sample *Copy);

// The points in space of the reader's sample (still held) whose N points
// Xyz are, or NULL.
const std::vector<T_Point3> *Api_Own_Points3(const double *Xyz, std::size_t N);

// Points from Xy as the fitting layer holds them.
std::vector<T_Point> Api_Points(const double *Xy, std::size_t N);

// The input line of point I: Lines[I], or I + 1 without lines.
std::vector<uint32_t> Api_Lines(const uint32_t *Lines, std::size_t N);

// The reader's sample (still held) whose N points Xy are, or NULL.
const T_Sample *Api_Own_Sample(const double *Xy, std::size_t N);

// A call's points and lines: a sample's own, used in place, when Xy and
// Lines are the reader's (a fit of a million points then holds no second
// copy of them), else copies.
// The lines are made when first asked for: a fit that names no point (no
// suspects asked for) never writes one a point.
class Api_Input {
 public:
  Api_Input(const double *Xy, std::size_t N, const uint32_t *Lines);
  const std::vector<T_Point> &Points() const { return *Points_; }
  const std::vector<uint32_t> &Lines() const;

 private:
  std::vector<T_Point> Own_Points_;
  mutable std::vector<uint32_t> Own_Lines_;
  const std::vector<T_Point> *Points_ = &Own_Points_;
  mutable const std::vector<uint32_t> *Lines_ = nullptr;
  const uint32_t *Given_Lines_;
};

/* no exception crosses the C boundary */

// Body(), and its status; OUT_OF_MEMORY when storage ran out, CANCELLED
// when the caller's hook stopped it, BAD_INPUT for any other exception
// (none is expected).
template <typename Body>
int Api_Guard(Body &&Work) noexcept {
  try {
    return Work();
  } catch (const std::bad_alloc &) {
    return ARCFIT_STATUS_OUT_OF_MEMORY;
  } catch (const T_Cancelled &) {
    return ARCFIT_STATUS_CANCELLED;
  } catch (...) {
    return ARCFIT_STATUS_BAD_INPUT;
  }
}

#endif
