/*
 * Steps a 64-bit counter and scrambles a copy; bounded draws take the remainder.
 */
#include "fit/circle/Random.h"

uint64_t Random_Next(T_Random *Random) {
  // The step is odd, so the wrapping state takes all 2^64 values before repeating.
  uint64_t Z = (Random->State += 0x9e3779b97f4a7c15u);
  Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9u;
  Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebu;
  return Z ^ (Z >> 31);
}

std::size_t Random_Below(T_Random *Random, std::size_t Count) {
  return static_cast<std::size_t>(Random_Next(Random) % Count);
}
