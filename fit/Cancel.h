// A caller's request that a long fit stop: asked at the fitting layer's
// long loops (each consensus candidate, each pass over many points, each
// group), it ends the fit by an exception that the API turns into its
// cancelled status, every storage freed on the way out.
#ifndef ARCFIT_FIT_CANCEL_H
#define ARCFIT_FIT_CANCEL_H

#include <cstddef>

// Asked is the caller's question, NULL for none: nonzero once the fit is to
// stop. It may be asked from several threads at once.
struct T_Cancel {
  int (*Asked)(void *Context) = nullptr;
  void *Context = nullptr;
};

// What a poll throws once the caller asked: no result of the fit is kept.
struct T_Cancelled {};

// Passes over at least this many points poll before each pass: fewer are
// polled by the candidate or group they are part of, as a call a pass
// would cost more than the pass.
constexpr std::size_t Cancel_Many = std::size_t{1} << 14;

// Throws T_Cancelled when Cancel asks to stop. Nothing it does changes a
// digit of the fit, only whether the fit goes on.
inline void Cancel_Poll(const T_Cancel &Cancel) {
  if (Cancel.Asked != nullptr && Cancel.Asked(Cancel.Context) != 0)
    throw T_Cancelled();
}

// Cancel_Poll before a pass over Count points, when they are many.
inline void Cancel_Poll_Pass(const T_Cancel &Cancel, std::size_t Count) {
  if (Count >= Cancel_Many) Cancel_Poll(Cancel);
}

/* the calling thread's fit */

// The cancel of the call that this thread runs, while this lives: every
// pass over many points that the thread starts (Passes_Sum) polls it, so
// that the statistics, the free fit and the suspects of many points stop
// too, which take no options of their own. A scope of no hook (T_Cancel())
// silences it, as a pass does about its own chunks, which must not throw.
class Cancel_Scope {
 public:
  explicit Cancel_Scope(const T_Cancel &Cancel);
  ~Cancel_Scope();
  Cancel_Scope(const Cancel_Scope &) = delete;
  Cancel_Scope &operator=(const Cancel_Scope &) = delete;

 private:
  T_Cancel Was_;
};

// Cancel_Poll of the thread's scope, when it has one.
void Cancel_Poll_Thread();

#endif
