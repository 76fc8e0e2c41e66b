// A generator of the fitting layer's own, so that a seed gives the same
// run on every machine and with every standard library.
#ifndef ARCFIT_FIT_RANDOM_H
#define ARCFIT_FIT_RANDOM_H

#include <cstddef>
#include <cstdint>

struct T_Random {
  uint64_t State = 0;
};

// splitmix64: the next of a sequence that depends on the seed alone.
uint64_t Random_Next(T_Random *Random);

// A number from 0 to Count - 1 (Count > 0); the bias of the remainder is
// below 2^-40 for the counts of points a fit sees.
std::size_t Random_Below(T_Random *Random, std::size_t Count);

#endif
