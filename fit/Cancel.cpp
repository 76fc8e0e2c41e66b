#include "fit/Cancel.h"

namespace {

// The calling thread's; a thread of the passes' pool never has one.
thread_local T_Cancel Current;

}  // namespace

Cancel_Scope::Cancel_Scope(const T_Cancel &Cancel) : Was_(Current) {
  Current = Cancel;
}

Cancel_Scope::~Cancel_Scope() { Current = Was_; }

void Cancel_Poll_Thread() { Cancel_Poll(Current); }
