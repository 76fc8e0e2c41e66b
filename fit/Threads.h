// The threads the fitting layer works on.
#ifndef ARCFIT_FIT_THREADS_H
#define ARCFIT_FIT_THREADS_H

// The cores this process may run on (its affinity: 1 under taskset -c 0),
// at least 1: the threads a parallel stage takes unless told otherwise.
unsigned Threads_Available();

#endif
