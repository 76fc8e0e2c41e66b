/*
 * Sorts a sample's points by group and fits every group on its own, spread over threads. Each
 * thread takes the next group number from a shared counter, gathers that group's points into
 * storage of its own and hands them to the work. The threads are either started for one call or
 * kept waiting in a pool between rounds; both ways run the same loop, with the caller as thread 0.
 * The first exception is rethrown to the caller, but only after the helpers are done with the
 * shared state.
 */
#include "fit/Group.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "fit/Cancel.h"
#include "fit/Threads.h"
#include "fit/circle/Outlying.h"
#include "fit/circle/Weights.h"

namespace {

void Gather(const T_Sample &Sample, const T_Group_Index &Index,
            std::size_t Group, T_Group_Points *Points) {
  // Clearing keeps the capacity, so a thread's storage is reused from one group to the next.
  Points->Points.clear();
  Points->Lines.clear();
  for (uint32_t k = Index.Start[Group]; k < Index.Start[Group + 1]; k++) {
    const uint32_t i = Index.Order[k];
    Points->Points.push_back(Sample.Points[i]);
    Points->Lines.push_back(Sample.Lines[i]);
  }
  Points->Weights.clear();
  // Empty weights are how the fitters below recognise an unweighted group.
  if (Sample.Weights.empty()) return;
  for (uint32_t k = Index.Start[Group]; k < Index.Start[Group + 1]; k++)
    Points->Weights.push_back(Sample.Weights[Index.Order[k]]);
  Weights_Make_Relative(&Points->Weights);
}

// What the threads share: the next group to take, the first exception
// one of them met, after which no group is begun, and the caller's bound
// on threads, which a large group's passes keep to on every thread.
struct T_Shared {
  std::atomic<std::size_t> Next{0};
  std::mutex Lock;
  std::exception_ptr Failure;
  unsigned Most = Threads_Most();
};

void Work_On(std::size_t Groups, std::size_t Thread, T_Shared *Shared,
             const std::function<void(std::size_t, std::size_t)> &Work) {
  const Threads_Scope Bound(Shared->Most);
  try {
    // The atomic increment gives each group to exactly one thread, and a slow group holds up only
    // the thread that took it.
    for (std::size_t g = Shared->Next++; g < Groups; g = Shared->Next++)
      Work(Thread, g);
  } catch (...) {
    // An exception must not leave a thread: that would end the program.
    const std::lock_guard<std::mutex> Hold(Shared->Lock);
    if (!Shared->Failure) Shared->Failure = std::current_exception();
    // Groups already begun on other threads still run to their end; their later exceptions are
    // dropped.
    Shared->Next = Groups;
  }
}

}  // namespace

T_Group_Index Group_Index(const T_Sample &Sample) {
  return Group_Index_Of(Sample.Group_Of.data(), Sample.Group_Of.size(),
                        Sample.Group_Names.size());
}

// A counting sort: every Group_Of value must be below Groups, and N must fit in 32 bits.
T_Group_Index Group_Index_Of(const uint32_t *Group_Of, std::size_t N,
                             std::size_t Groups) {
  T_Group_Index Index;
  Index.Start.assign(Groups + 1, 0);
  // Counts go one place up so that the running sum turns them into starts: groups {1, 0, 1} count
  // as {0, 1, 2} and sum to {0, 1, 3}.
  for (std::size_t i = 0; i < N; i++) Index.Start[Group_Of[i] + 1]++;
  for (std::size_t g = 1; g < Index.Start.size(); g++)
    Index.Start[g] += Index.Start[g - 1];
  // Each group's next free place, starting at its own start.
  std::vector<uint32_t> Next(Index.Start.begin(), Index.Start.end() - 1);
  Index.Order.resize(N);
  // Taking the points in rising order keeps each group in sample order: the same example gives {1,
  // 0, 2}.
  for (std::size_t i = 0; i < N; i++)
    Index.Order[Next[Group_Of[i]]++] = static_cast<uint32_t>(i);
  return Index;
}

std::size_t Group_Count(const T_Group_Index &Index) {
  return Index.Start.empty() ? 0 : Index.Start.size() - 1;
}

// The settings hold for the whole process: freed blocks stay in the heap for the next fit instead
// of going back to the system. Without glibc this does nothing.
void Group_Keep_Storage() {
#if defined(__GLIBC__)
  // The largest threshold glibc takes for mapping; trimming never.
  (void)mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  (void)mallopt(M_TRIM_THRESHOLD, INT32_MAX);
#endif
}

// Zero threads asks for all available. Three groups on eight threads use three; no groups still
// give one, the caller.
std::size_t Group_Threads(std::size_t Threads, std::size_t Groups) {
  if (Threads == 0) Threads = Threads_Available();
  return std::max<std::size_t>(1, std::min(Threads, Groups));
}

void Group_Each(std::size_t Groups, std::size_t Threads,
                const std::function<void(std::size_t, std::size_t)> &Work) {
  T_Shared Shared;
  std::vector<std::thread> Helpers;
  const std::size_t Count = Group_Threads(Threads, Groups);
  try {
    for (std::size_t t = 1; t < Count; t++)
      Helpers.emplace_back(Work_On, Groups, t, &Shared, std::cref(Work));
  } catch (const std::system_error &) {
    // No more threads to be had: those started and this one do the work.
  }
  // Work_On stores what the work throws, so the joins below are reached; the helpers point into
  // this stack frame and must end before it does.
  Work_On(Groups, 0, &Shared, Work);
  for (std::thread &Helper : Helpers) Helper.join();
  if (Shared.Failure) std::rethrow_exception(Shared.Failure);
}

namespace {

// Work(g, Points) with group g's points gathered into the storage of the
// thread that takes it, one of Points.
std::function<void(std::size_t, std::size_t)> Gathering(
    const T_Sample &Sample, const T_Group_Index &Index,
    std::vector<T_Group_Points> *Points,
    const std::function<void(std::size_t, const T_Group_Points &)> &Work) {
  // Everything is held by reference or pointer, so the function must not outlive the call that
  // made it.
  return [&Sample, &Index, Points, &Work](std::size_t Thread, std::size_t g) {
    Gather(Sample, Index, g, &(*Points)[Thread]);
    Work(g, (*Points)[Thread]);
  };
}

}  // namespace

void Group_Run(
    const T_Sample &Sample, const T_Group_Index &Index, std::size_t Threads,
    const std::function<void(std::size_t, const T_Group_Points &)> &Work) {
  const std::size_t Groups = Group_Count(Index);
  // One storage for each thread number, by the same count Group_Each uses, so gathering needs no
  // lock.
  std::vector<T_Group_Points> Points(Group_Threads(Threads, Groups));
  Group_Each(Groups, Threads, Gathering(Sample, Index, &Points, Work));
}

Group_Pool::Group_Pool(std::size_t Threads) {
  const std::size_t Count = Threads != 0 ? Threads : Threads_Available();
  Helpers_.reserve(Count - 1);
  try {
    for (std::size_t t = 1; t < Count; t++)
      Helpers_.emplace_back(&Group_Pool::Help, this, t);
  } catch (const std::system_error &) {
    // No more threads to be had: those started and the caller's do the work.
  } catch (...) {
    Stop();  // the helpers started must not outlive a pool never made
    throw;
  }
}

Group_Pool::~Group_Pool() { Stop(); }

void Group_Pool::Stop() {
  {
    const std::lock_guard<std::mutex> Hold(Lock_);
    // Set under the lock, so a helper about to wait cannot miss it. The joins come after the lock
    // is released, as helpers need it to wake.
    Stopping_ = true;
  }
  Changed_.notify_all();
  for (std::thread &Helper : Helpers_) Helper.join();
  Helpers_.clear();
}

void Group_Pool::Help(std::size_t Thread) {
  uint64_t Done = 0;  // the last round this helper worked on
  for (;;) {
    std::unique_lock<std::mutex> Hold(Lock_);
    // Comparing rounds lets a helper join each round once, and sends it back to sleep after a
    // spurious wake.
    Changed_.wait(Hold, [&] { return Stopping_ || Round_ != Done; });
    if (Stopping_) return;
    Done = Round_;
    const std::size_t Groups = Groups_;
    const auto &Work = *Work_;
    auto *Shared = static_cast<T_Shared *>(Shared_);
    // The work runs unlocked, or the helpers would take turns.
    Hold.unlock();
    Work_On(Groups, Thread, Shared, Work);
    Hold.lock();
    // The helpers and the caller wait on the same condition, so waking just one could wake the
    // wrong one.
    if (--Busy_ == 0) Changed_.notify_all();
  }
}

// One call at a time, and none from within Work: a second would overwrite the round in progress.
void Group_Pool::Each(
    std::size_t Groups,
    const std::function<void(std::size_t, std::size_t)> &Work) {
  T_Shared Shared;
  {
    const std::lock_guard<std::mutex> Hold(Lock_);
    Groups_ = Groups;
    Work_ = &Work;
    Shared_ = &Shared;
    Busy_ = Helpers_.size();
    Round_++;
  }
  Changed_.notify_all();
  Work_On(Groups, 0, &Shared, Work);
  std::unique_lock<std::mutex> Hold(Lock_);
  // Even with no group left, each helper must check out, since it may still use Shared and Work,
  // which end with this call.
  Changed_.wait(Hold, [&] { return Busy_ == 0; });
  Hold.unlock();
  if (Shared.Failure) std::rethrow_exception(Shared.Failure);
}

void Group_Run(
    const T_Sample &Sample, const T_Group_Index &Index, Group_Pool *Pool,
    const std::function<void(std::size_t, const T_Group_Points &)> &Work) {
  std::vector<T_Group_Points> Points(Pool->Count());
  Pool->Each(Group_Count(Index), Gathering(Sample, Index, &Points, Work));
}

namespace {

// Only a picture of one fit shows the paths of the estimates: a group's
// result without them keeps a few hundred bytes.
void Forget_Paths(T_Fit *Fit) {
  // Swapping with an empty vector releases the memory, which clear() would keep.
  std::vector<T_Point>().swap(Fit->Best.Path);
  std::vector<T_Point>().swap(Fit->Other.Path);
}

}  // namespace

T_Group_Fit Group_Fit_Circle(const T_Group_Points &Group,
                             const T_Fit_Options &Options) {
  Cancel_Poll(Options.Cancel);
  T_Group_Fit Result;
  T_Fit_Options Weighed = Options;
  Result.Weighted = !Group.Weights.empty();
  Weighed.Weights = Result.Weighted ? Group.Weights.data() : nullptr;
  Result.Status = Fit_Circle(Group.Points, Weighed, &Result.Fit);
  Forget_Paths(&Result.Fit);
  if (Result.Status == Fit_Status::Fitted) {
    T_Suspects Suspects =
        Outlying_Check(Group.Points, Group.Lines, Options.Radius, &Result.Fit);
    // The lines are looked up before the indices are moved away.
    Result.Suspect_Lines = Outlying_Lines(Suspects, Group.Lines);
    Result.Suspects = std::move(Suspects.Indices);
  }
  return Result;
}

T_Group_Fit Group_Fit_Consensus(const T_Group_Points &Group,
                                const T_Fit_Options &Fit,
                                const T_Consensus_Options &Options) {
  Cancel_Poll(Fit.Cancel);
  T_Consensus_Options One = Options;
  One.Fit = Fit;
  // One circle is asked for, so the front one is the group's result.
  One.Circles = 1;
  T_Group_Fit Result;
  Result.Rejecting = true;
  Result.Weighted = !Group.Weights.empty();
  std::vector<T_Consensus> Circles;
  const Consensus_Status Status =
      Consensus_Fit(Group.Points, One, &Circles, &Result.Fit.Error);
  Result.Consensus = Status;
  if (Status != Consensus_Status::Found) {
    Result.Status = Status == Consensus_Status::Too_Far
                        ? Fit_Status::Beyond_Range
                        : Fit_Status::Too_Few;
    return Result;
  }
  T_Consensus &K = Circles.front();
  Result.Status = Fit_Status::Fitted;
  // The search is not given the group's weights; a weighted group is fitted again to its inliers,
  // and that status replaces Fitted. If it fails, the inliers and rejected lines are still
  // reported.
  if (Result.Weighted)
    Result.Status = Weights_Fit_Inliers(Group.Points, Group.Weights.data(),
                                        K.Inliers, Fit, &K.Fit);
  Result.Fit = std::move(K.Fit);
  Forget_Paths(&Result.Fit);
  Result.Inliers = K.Inliers.size();
  Result.Suspect_Lines = Outlying_Lines(K.Suspects, Group.Lines);
  Outlying_Warn(K.Suspects, Group.Lines, &Result.Fit);
  Result.Suspects = std::move(K.Suspects.Indices);
  Result.Band = K.Band;
  Result.Scale = K.Scale;
  Result.Samples = K.Samples;
  Result.Rounds = K.Rounds;
  Result.Settled = K.Settled;
  // Walks points and inliers side by side, which needs the inliers in rising order: of four points
  // with inliers {0, 2}, points 1 and 3 are rejected.
  std::size_t k = 0;
  for (std::size_t i = 0; i < Group.Points.size(); i++) {
    if (k < K.Inliers.size() && K.Inliers[k] == i) {
      k++;
      continue;
    }
    Result.Rejected_Lines.push_back(Group.Lines[i]);
  }
  // Moved last, as the loop above still reads them.
  Result.Inlier_Indices = std::move(K.Inliers);
  return Result;
}

Group_Fitter Group_Fitter_For(bool Reject, const T_Consensus_Options &Options) {
  if (!Reject) return Group_Fit_Circle;
  // Options is copied, so the fitter may outlive the caller's.
  return [Options](const T_Group_Points &Group, const T_Fit_Options &Fit) {
    return Group_Fit_Consensus(Group, Fit, Options);
  };
}

std::vector<T_Group_Fit> Group_Fit_All(const T_Sample &Sample,
                                       const T_Group_Index &Index,
                                       const T_Fit_Options &Options,
                                       std::size_t Threads,
                                       const Group_Fitter &Fitter) {
  // Sized beforehand: each group writes only its own element, so no lock is needed and results
  // follow group order whatever the threads.
  std::vector<T_Group_Fit> Results(Group_Count(Index));
  Group_Run(Sample, Index, Threads,
            [&](std::size_t g, const T_Group_Points &Points) {
              Results[g] = Fitter(Points, Options);
            });
  return Results;
}
