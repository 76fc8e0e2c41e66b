// Many features in one sample: an independent fit for each value of the
// group column, the groups fitted in parallel.
#ifndef ARCFIT_FIT_GROUP_H
#define ARCFIT_FIT_GROUP_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/read/Reader.h"

/* where the groups' points are */

// The points of group g are Sample.Points[Order[k]] for k from Start[g] up
// to Start[g + 1], in input order: a counting sort of the points by group,
// four bytes a point and four a group.
struct T_Group_Index {
  std::vector<uint32_t> Order;
  std::vector<uint32_t> Start;  // one more than there are groups
};

// The index of a sample read with a group column.
T_Group_Index Group_Index(const T_Sample &Sample);

// The index of N points, point i of group Group_Of[i] (below Groups).
T_Group_Index Group_Index_Of(const uint32_t *Group_Of, std::size_t N,
                             std::size_t Groups);

std::size_t Group_Count(const T_Group_Index &Index);

/* fitting each group */

// One group's points and their lines, gathered from the sample.
struct T_Group_Points {
  std::vector<T_Point> Points;
  std::vector<uint32_t> Lines;
  // Their weights made relative within the group (Weights_Relative);
  // empty when the sample has none.
  std::vector<double> Weights;
};

struct T_Group_Fit {
  Fit_Status Status = Fit_Status::Too_Few;
  T_Fit Fit;  // Fit.Error says why, when not Fitted
  bool Weighted = false;  // the group's points were weighed
  std::vector<uint32_t> Suspect_Lines;
  std::vector<std::size_t> Suspects;  // into the group's points, ascending
  // Of a consensus fit (--reject): its inliers and the lines it left out.
  bool Rejecting = false;
  std::size_t Inliers = 0;
  std::vector<uint32_t> Rejected_Lines;
  // Its inliers, into the group's points, ascending; how it ended
  // (Consensus_Status::None: no circle, though Status says Too_Few), and
  // its band and sampling as T_Consensus holds them.
  std::vector<std::size_t> Inlier_Indices;
  Consensus_Status Consensus = Consensus_Status::Found;
  double Band = 0.0;
  double Scale = 0.0;
  int32_t Samples = 0;
  int32_t Rounds = 0;
  bool Settled = true;
};

// The fit of one group. It is called from several threads at once, each
// with its own group, and must touch nothing shared but what it is given.
using Group_Fitter =
    std::function<T_Group_Fit(const T_Group_Points &, const T_Fit_Options &)>;

// Fit_Circle, without the paths of the estimates, which only a picture of
// one fit shows: a group's result then keeps a few hundred bytes. It polls
// Options.Cancel first, so that groups however small stop between them.
T_Group_Fit Group_Fit_Circle(const T_Group_Points &Group,
                             const T_Fit_Options &Options);

// The fitter for each group, its result at the group's index. Options.Trace
// must be null: the steps of groups fitted together would interleave. With
// Threads 0, one thread a core the process may use; the results are the
// same for any number. An exception from a fitter (out of memory, a
// cancel) stops the groups not yet begun and is thrown here once every
// thread is done.
std::vector<T_Group_Fit> Group_Fit_All(const T_Sample &Sample,
                                       const T_Group_Index &Index,
                                       const T_Fit_Options &Options,
                                       std::size_t Threads,
                                       const Group_Fitter &Fitter);

// The consensus fit of one circle (--reject) on the group's points alone,
// with Options (their Fit member is replaced by the runner's).
// Like Group_Fit_Circle, it polls the cancel first.
T_Group_Fit Group_Fit_Consensus(const T_Group_Points &Group,
                                const T_Fit_Options &Fit,
                                const T_Consensus_Options &Options);

// The fit each group gets: the plain fit (Group_Fit_Circle), or with
// Reject the consensus fit of one circle with Options: the one place the
// choice is made, for every front end.
Group_Fitter Group_Fitter_For(bool Reject, const T_Consensus_Options &Options);

// For a program about to fit many groups: glibc is asked to keep the
// storage freed (not to trim the heaps nor map the larger requests), as
// threads that fit small groups request and release storage all the time,
// and returning it to the system makes each thread fault it in again. It
// sets the whole process's allocator, so only a program does it, never a
// library call on a caller's behalf. Elsewhere than glibc it does nothing.
void Group_Keep_Storage();

/* the runner beneath */

// Work(g, Points) for every group g, each exactly once, on up to Threads
// threads (0: one per core) that take the next group from a shared counter;
// the calling thread is one of them. Points is the thread's own, gathered
// anew for each group, so what a thread holds beyond the sample is its
// largest group.
void Group_Run(
    const T_Sample &Sample, const T_Group_Index &Index, std::size_t Threads,
    const std::function<void(std::size_t, const T_Group_Points &)> &Work);

// Work(Thread, g) for every group g below Groups, each exactly once, on
// the threads Group_Run runs on; Thread numbers them from 0 (the calling
// thread's) to Group_Threads(Threads, Groups) - 1, so that a thread may
// keep storage of its own from group to group.
void Group_Each(std::size_t Groups, std::size_t Threads,
                const std::function<void(std::size_t, std::size_t)> &Work);

// The number of threads Group_Run starts for Threads and Groups.
std::size_t Group_Threads(std::size_t Threads, std::size_t Groups);

// Threads kept for many runs one after another (the batches of a stream),
// started once rather than for each run: Threads in all (0: one per core),
// the calling thread of each run among them, and fewer when no more can be
// had. One run at a time.
class Group_Pool {
 public:
  explicit Group_Pool(std::size_t Threads);
  Group_Pool(const Group_Pool &) = delete;
  Group_Pool &operator=(const Group_Pool &) = delete;
  ~Group_Pool();

  // Group_Each on the pool's threads: Thread numbers them from 0 (the
  // calling thread's) to Count() - 1.
  void Each(std::size_t Groups,
            const std::function<void(std::size_t, std::size_t)> &Work);

  std::size_t Count() const { return Helpers_.size() + 1; }

 private:
  void Help(std::size_t Thread);
  void Stop();  // ends the helpers

  std::mutex Lock_;
  std::condition_variable Changed_;
  uint64_t Round_ = 0;   // of the run under way, or the last one
  std::size_t Busy_ = 0;  // helpers not done with it
  bool Stopping_ = false;
  std::size_t Groups_ = 0;
  const std::function<void(std::size_t, std::size_t)> *Work_ = nullptr;
  void *Shared_ = nullptr;  // the run's counter and first failure
  std::vector<std::thread> Helpers_;
};

// Group_Run on Pool's threads.
void Group_Run(
    const T_Sample &Sample, const T_Group_Index &Index, Group_Pool *Pool,
    const std::function<void(std::size_t, const T_Group_Points &)> &Work);

#endif
