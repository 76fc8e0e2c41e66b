// The sort of many |deviations| by their bits: the order std::sort gives,
// bit for bit, on the magnitudes a consensus meets and those it never
// should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fit/Robust.h"

namespace {

bool Same_Bits(const std::vector<double> &A, const std::vector<double> &B) {
  return A.size() == B.size() &&
         (A.empty() || std::memcmp(A.data(), B.data(), A.size() * sizeof A[0]) == 0);
}

struct T_Magnitudes {
  std::string Name;
  std::vector<double> E;
};

std::vector<T_Magnitudes> Cases() {
  std::mt19937_64 Random(7);
  std::normal_distribution<double> Normal(0.0, 0.01);
  std::uniform_int_distribution<int> Few(0, 9);
  std::vector<T_Magnitudes> C;
  const auto Of = [&](const std::string &Name, std::size_t N, auto Value) {
    T_Magnitudes M{Name, {}};
    for (std::size_t i = 0; i < N; i++) M.E.push_back(Value(i));
    C.push_back(M);
  };
  // Noise about a circle, at sizes about where the radix sort takes over.
  for (std::size_t N : {0, 1, 2, 1023, 1024, 1025, 70000})
    Of("noise of " + std::to_string(N), N,
       [&](std::size_t) { return std::fabs(Normal(Random)); });
  Of("ties", 20000, [&](std::size_t) { return 0.25 * Few(Random); });
  Of("one value", 5000, [](std::size_t) { return 3.5; });
  Of("zeros among subnormals and the largest", 5000, [&](std::size_t i) {
    const double V[] = {0.0, DBL_TRUE_MIN, DBL_MIN, DBL_MAX, 1.0,
                        std::numeric_limits<double>::infinity()};
    return V[(i * 7 + static_cast<std::size_t>(Few(Random))) % 6];
  });
  Of("already sorted", 4000, [](std::size_t i) { return 1e-3 * static_cast<double>(i); });
  Of("sorted the other way", 4000,
     [](std::size_t i) { return 1e-3 * static_cast<double>(4000 - i); });
  Of("every exponent", 4096,
     [](std::size_t i) { return std::ldexp(1.0 + 1e-3 * static_cast<double>(i % 7), static_cast<int>(i % 2000) - 1000); });
  // Not magnitudes: sorted by comparison, as before.
  Of("signed", 5000, [&](std::size_t) { return Normal(Random); });
  Of("a -0 among them", 5000,
     [&](std::size_t i) { return i == 17 ? -0.0 : std::fabs(Normal(Random)); });
  return C;
}

TEST(Robust, MagnitudesSortIntoStdSortsOrderBitForBit) {
  for (T_Magnitudes &M : Cases()) {
    std::vector<double> Expected = M.E;
    std::sort(Expected.begin(), Expected.end());
    Robust_Sort_Magnitudes(&M.E);
    EXPECT_TRUE(Same_Bits(M.E, Expected)) << M.Name;
  }
}

}  // namespace
