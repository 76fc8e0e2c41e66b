// Distance between two points.
#include <cmath>
#include <limits>

#include <arcfit/Point2D.h>
#include "support.h"

namespace {

const float Inf = std::numeric_limits<float>::infinity();

TEST(Distance, ExactOrCorrectlyRoundedAndSymmetric) {
  struct Case {
    T_Point2D A, B;
    float Distance;
  } const Cases[] = {
      {{0, 1}, {1, 2}, 0x1.6a09e6p+0f},  // sqrt(2) rounded once
      {{0, 0}, {3, 4}, 5},
      {{-1.5f, 2}, {-1.5f, 2}, 0},
      {{-0.0f, 0}, {0, -0.0f}, 0},
      // The squares overflow single precision but are held in double.
      {{0, 0}, {0x3p70f, 0x4p70f}, 0x5p70f},
      {{0x1p-140f, 0}, {0, 0x1p-140f}, 0x1.6a09e6p-140f},
      // A distance beyond the single-precision range.
      {{-3e38f, 0}, {3e38f, 0}, Inf},
      {{Inf, 0}, {0, 0}, Inf},
  };
  for (const Case &K : Cases) {
    EXPECT_TRUE(SameFloat(K.Distance, Distance_2_Points(K.A, K.B)))
        << K.A.X << "," << K.A.Y;
    EXPECT_TRUE(SameFloat(K.Distance, Distance_2_Points(K.B, K.A)));
  }
}

TEST(Distance, EqualInfinitePointsHaveNoDistance) {
  EXPECT_TRUE(std::isnan(Distance_2_Points({Inf, 0}, {Inf, 0})));
  EXPECT_TRUE(std::isnan(Distance_2_Points({1, -Inf}, {1, -Inf})));
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(Distance_2_Points({NaN, 0}, {0, 0})));
}

}  // namespace
