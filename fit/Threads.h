// The threads the fitting layer works on.
#ifndef ARCFIT_FIT_THREADS_H
#define ARCFIT_FIT_THREADS_H

// The cores this process may run on (its affinity: 1 under taskset -c 0),
// at least 1, and no more than the calling thread's Threads_Scope allows:
// the threads a parallel stage takes unless told otherwise.
unsigned Threads_Available();

// The most threads of the call that this thread runs, while this lives
// (0: no bound of the caller's): the reading, the passes over many points
// and the groups that the thread starts take no more than Most, however
// many cores there are. Every digit is the same for any number.
class Threads_Scope {
 public:
  explicit Threads_Scope(unsigned Most);
  ~Threads_Scope();
  Threads_Scope(const Threads_Scope &) = delete;
  Threads_Scope &operator=(const Threads_Scope &) = delete;

 private:
  unsigned Was_;
};

// The bound of this thread's scope, 0 for none: what a thread that works
// for the call passes on to a scope of its own.
unsigned Threads_Most();

#endif
