#include "fit/circle/Passes.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "fit/Threads.h"

namespace {

// Threads that wait for a pass's work and run it: starting fifteen
// threads for each of some thirty passes costs more than a pass over 10^6
// points on them. One pass at a time; a caller that finds the pool busy
// (passes of groups fitted side by side) works alone.
class T_Pool {
 public:
  ~T_Pool() {
    {
      const std::lock_guard<std::mutex> Lock(Mutex);
      Stopping = true;
    }
    Wake.notify_all();
    for (std::thread &Worker : Workers) Worker.join();
  }

  void Run(int32_t Helpers, const std::function<void()> &Work) {
    const std::unique_lock<std::mutex> Busy(Pass, std::try_to_lock);
    if (!Busy.owns_lock()) {
      Work();
      return;
    }
    Start(Helpers);
    {
      const std::lock_guard<std::mutex> Lock(Mutex);
      Job = &Work;
      Wanted = std::min<std::size_t>(static_cast<std::size_t>(Helpers),
                                     Workers.size());
    }
    Wake.notify_all();
    Work();
    std::unique_lock<std::mutex> Lock(Mutex);
    Wanted = 0;  // the chunks are all done: who has not begun need not
    Done.wait(Lock, [this] { return Running == 0; });
    Job = nullptr;
  }

 private:
  void Start(int32_t Helpers) {
    try {
      while (Workers.size() < static_cast<std::size_t>(Helpers))
        Workers.emplace_back([this] { Serve(); });
    } catch (const std::system_error &) {
      // the threads there are, and the caller, do the work
    }
  }

  void Serve() {
    std::unique_lock<std::mutex> Lock(Mutex);
    for (;;) {
      Wake.wait(Lock, [this] { return Stopping || Wanted > 0; });
      if (Stopping) return;
      Wanted--;
      Running++;
      const std::function<void()> *Work = Job;
      Lock.unlock();
      (*Work)();
      Lock.lock();
      if (--Running == 0) Done.notify_all();
    }
  }

  std::mutex Pass;  // held by the caller whose pass the pool runs
  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Done;
  std::vector<std::thread> Workers;
  const std::function<void()> *Job = nullptr;
  std::size_t Wanted = 0;   // helpers the pass may still take
  std::size_t Running = 0;  // helpers in the pass's work
  bool Stopping = false;
};

T_Pool &Pool() {
  static T_Pool The;
  return The;
}

}  // namespace

void Passes_Run(int32_t Helpers, const std::function<void()> &Work) {
  Pool().Run(Helpers, Work);
}

int32_t Passes_Cores() {
  return static_cast<int32_t>(Threads_Available());
}

int32_t Passes_Threads(int32_t Asked, std::size_t Count) {
  if (Asked > 0) return Asked;
  return Count < Passes_Parallel_From ? 1 : Passes_Cores();
}
