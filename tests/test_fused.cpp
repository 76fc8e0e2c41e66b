// The refinement steps without storage against the steps through the
// matrices, Arcfit_N_Points and Arcfit_N_Points_Geometric: the same centre
// and length, bit for bit, for any points.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <arcfit/Arcfit.h>
#include "programs.h"
#include "support.h"

namespace {

using Step_Function = float (*)(const T_Point2D *, int32_t, float, T_Point2D *);

struct Pair {
  const char *Name;
  Step_Function Reference, Fused;
};

const Pair Pairs[] = {
    {"algebraic", Arcfit_N_Points, Arcfit_N_Points_Fused},
    {"geometric", Arcfit_N_Points_Geometric, Arcfit_N_Points_Geometric_Fused},
};

struct Input {
  std::vector<T_Point2D> P;
  float R;
  T_Point2D C;
};

// Both steps of the pair from the same centre: the same centre afterwards
// and the same length, bit for bit (NaNs included).
::testing::AssertionResult Same_Step(const Pair &S, const Input &In,
                                     int32_t N) {
  const T_Point2D *P = In.P.empty() ? nullptr : In.P.data();
  T_Point2D Expected = In.C;
  T_Point2D Actual = In.C;
  const float Reference = S.Reference(P, N, In.R, &Expected);
  const float Fused = S.Fused(P, N, In.R, &Actual);
  if (Bits(Reference) == Bits(Fused) && Bits(Expected.X) == Bits(Actual.X) &&
      Bits(Expected.Y) == Bits(Actual.Y))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << S.Name << " step of " << N << " points: expected length "
         << Hex(Reference) << " and centre (" << Hex(Expected.X) << ", "
         << Hex(Expected.Y) << "), got " << Hex(Fused) << " and ("
         << Hex(Actual.X) << ", " << Hex(Actual.Y) << ")";
}

::testing::AssertionResult Same_Step(const Pair &S, const Input &In) {
  return Same_Step(S, In, static_cast<int32_t>(In.P.size()));
}

float From_Bits(uint32_t Word) {
  float Value;
  std::memcpy(&Value, &Word, sizeof Value);
  return Value;
}

const float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Specials[] = {0.0f,
                          -0.0f,
                          Inf,
                          -Inf,
                          NaN,
                          -NaN,
                          From_Bits(0x7f800001u),  // a signalling NaN
                          std::numeric_limits<float>::denorm_min(),
                          -0x1.8p-140f,
                          FLT_MIN,
                          FLT_MAX,
                          -FLT_MAX,
                          0x1p64f};

// Inputs of one kind for N points, drawn from one generator.
class Draw {
 public:
  explicit Draw(uint32_t Seed) : Random_(Seed) {}

  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(Random_() % n); }
  double Uniform(double Low, double High) {
    return std::uniform_real_distribution<double>(Low, High)(Random_);
  }
  float Special() { return Specials[Pick(std::size(Specials))]; }

  // Measurements of an arc about a random centre, with a little noise, and
  // a seed up to half a radius off the centre; at 2^Exponent of the scale.
  Input Arc(std::size_t N, int Exponent) {
    const double Scale = std::ldexp(1.0, Exponent);
    const double R = Uniform(0.5, 50.0);
    const double Cx = Uniform(-100.0, 100.0);
    const double Cy = Uniform(-100.0, 100.0);
    const double Start = Uniform(0.0, 6.3);
    const double Span = Uniform(0.1, 6.3);
    Input In;
    for (std::size_t i = 0; i < N; i++) {
      const double a = Start + Span * Uniform(0.0, 1.0);
      const double r = R * (1.0 + Uniform(-0.01, 0.01));
      In.P.push_back(Point(Scale * (Cx + r * std::cos(a)),
                           Scale * (Cy + r * std::sin(a))));
    }
    In.R = static_cast<float>(Scale * R);
    In.C = Point(Scale * (Cx + Uniform(-0.5, 0.5) * R),
                 Scale * (Cy + Uniform(-0.5, 0.5) * R));
    return In;
  }

  // Any bits at all, the radius and the centre included.
  Input Any_Bits(std::size_t N) {
    Input In;
    for (std::size_t i = 0; i < N; i++) In.P.push_back({Word(), Word()});
    In.R = Word();
    In.C = {Word(), Word()};
    return In;
  }

  // An arc where a few coordinates, the radius or the centre are special.
  Input Sprinkled(std::size_t N) {
    Input In = Arc(N, 0);
    const uint32_t Count = 1 + Pick(3);
    for (uint32_t k = 0; k < Count; k++) {
      const uint32_t Where = Pick(static_cast<uint32_t>(2 * N + 3));
      if (Where < 2 * N) {
        T_Point2D &Q = In.P[Where / 2];
        (Where % 2 == 0 ? Q.X : Q.Y) = Special();
      } else if (Where == 2 * N) {
        In.R = Special();
      } else {
        (Where == 2 * N + 1 ? In.C.X : In.C.Y) = Special();
      }
    }
    return In;
  }

  // Few distinct points, each repeated.
  Input Repeated(std::size_t N) {
    Input In = Arc(1 + Pick(3), 0);
    const std::vector<T_Point2D> Distinct = In.P;
    In.P.clear();
    for (std::size_t i = 0; i < N; i++)
      In.P.push_back(Distinct[Pick(static_cast<uint32_t>(Distinct.size()))]);
    return In;
  }

  // An arc with one of its points on the seed.
  Input Through_Centre(std::size_t N) {
    Input In = Arc(N, 0);
    In.P[Pick(static_cast<uint32_t>(N))] = In.C;
    return In;
  }

  // Points on a line through the centre, level, upright or slanting, or
  // on a level or upright line beside it: zero or rounded-away pivots.
  Input Collinear(std::size_t N) {
    const int Direction = static_cast<int>(Pick(4));
    const float Offset = Pick(2) == 0 ? 0.0f : 3.0f;
    Input In;
    In.C = {Small(), Small()};
    In.R = static_cast<float>(1 + Pick(8));
    for (std::size_t i = 0; i < N; i++) {
      const float t = Small();
      T_Point2D Q = {In.C.X + t, In.C.Y + Offset};
      if (Direction == 1) Q = {In.C.X + Offset, In.C.Y + t};
      if (Direction == 2) Q = {In.C.X + t, In.C.Y + t};
      if (Direction == 3) Q = {In.C.X + t, In.C.Y - 3.0f * t};
      In.P.push_back(Q);
    }
    return In;
  }

  // Small integers and halves: exact terms, and sums that reach ties.
  Input Integers(std::size_t N) {
    Input In;
    for (std::size_t i = 0; i < N; i++) In.P.push_back({Small(), Small()});
    In.R = static_cast<float>(Pick(9));
    In.C = {Small(), Small()};
    return In;
  }

 private:
  static T_Point2D Point(double X, double Y) {
    return {static_cast<float>(X), static_cast<float>(Y)};
  }
  float Word() { return From_Bits(static_cast<uint32_t>(Random_())); }
  float Small() {
    return static_cast<float>(static_cast<int>(Pick(33)) - 16) / 2.0f;
  }

  std::mt19937 Random_;
};

struct Kind {
  const char *Name;
  Input (*Make)(Draw &, std::size_t);
};

const Kind Kinds[] = {
    {"arc", [](Draw &D, std::size_t N) { return D.Arc(N, 0); }},
    {"huge arc", [](Draw &D, std::size_t N) { return D.Arc(N, 40); }},
    {"arc near overflow", [](Draw &D, std::size_t N) { return D.Arc(N, 118); }},
    {"tiny arc", [](Draw &D, std::size_t N) { return D.Arc(N, -70); }},
    {"subnormal arc", [](Draw &D, std::size_t N) { return D.Arc(N, -140); }},
    {"any bits", [](Draw &D, std::size_t N) { return D.Any_Bits(N); }},
    {"special values", [](Draw &D, std::size_t N) { return D.Sprinkled(N); }},
    {"repeated points", [](Draw &D, std::size_t N) { return D.Repeated(N); }},
    {"point on the centre",
     [](Draw &D, std::size_t N) { return D.Through_Centre(N); }},
    {"collinear", [](Draw &D, std::size_t N) { return D.Collinear(N); }},
    {"integers", [](Draw &D, std::size_t N) { return D.Integers(N); }},
};

TEST(Fused, EveryKindOfInputUpToThreeHundredPoints) {
  Draw D(1207);
  for (const Kind &K : Kinds) {
    SCOPED_TRACE(K.Name);
    for (std::size_t N = 1; N <= 300; N++)
      for (int Round = 0; Round < 4; Round++) {
        const Input In = K.Make(D, N);
        for (const Pair &S : Pairs) ASSERT_TRUE(Same_Step(S, In));
      }
  }
}

TEST(Fused, ManyPoints) {
  Draw D(99);
  for (std::size_t N : {10000u, 100000u})
    for (const Kind &K : Kinds) {
      SCOPED_TRACE(K.Name);
      const Input In = K.Make(D, N);
      for (const Pair &S : Pairs) EXPECT_TRUE(Same_Step(S, In));
    }
}

// Repeated from an arc's seed, both reach the same centre the same way.
TEST(Fused, WholeRefinements) {
  Draw D(5);
  for (int Round = 0; Round < 50; Round++) {
    const Input In = D.Arc(3 + D.Pick(200), 0);
    for (const Pair &S : Pairs) {
      Input From = In;
      for (int Step = 0; Step < 30; Step++) {
        ASSERT_TRUE(Same_Step(S, From)) << "step " << Step;
        (void)S.Reference(From.P.data(), static_cast<int32_t>(From.P.size()),
                          From.R, &From.C);
      }
    }
  }
}

// Cases of the steps' own tests, and rows that make the normal matrix
// singular: what the rounded elimination leaves of it decides the result.
TEST(Fused, SingularAndDegenerateCases) {
  const T_Point2D Square[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  struct Case {
    const char *Name;
    Input In;
    int32_t N;
  } const Cases[] = {
      {"no points", {{}, 1, {1, 1}}, 0},
      {"negative count", {{}, 1, {1, 1}}, -4},
      {"negative count, points given", {{Square, Square + 4}, 1, {1, 1}}, -1},
      // J^T J = (9 21; 21 49): the second pivot is what 21/9 rounds to.
      {"one row (3, 7)", {{{-1.5f, -3.5f}}, 1, {0, 0}}, 1},
      {"one row (-6, 8)", {{{0, 1}}, 1, {-3, 5}}, 1},
      {"one row (2, 0): zero second pivot", {{{0, 0}}, 1, {1, 0}}, 1},
      {"one row (0, 2): zero first pivot", {{{0, 0}}, 1, {0, 1}}, 1},
      {"one zero row", {{{1, 1}}, 1, {1, 1}}, 1},
      {"two equal rows", {{{0, 1}, {0, 1}}, 1, {-3, 5}}, 2},
      {"opposite rows", {{{0, 0}, {2, 0}}, 1, {1, 0}}, 2},
      {"demo square, exact centre", {{Square, Square + 4}, 1, {1, 1}}, 4},
      {"demo square, seed", {{Square, Square + 4}, 1, {-0x1.800002p+1f, 5}}, 4},
      {"NaN radius", {{Square, Square + 4}, NaN, {-3, 5}}, 4},
      {"NaN centre", {{Square, Square + 4}, 1, {NaN, 2}}, 4},
      {"infinite centre", {{Square, Square + 4}, 1, {Inf, 2}}, 4},
      {"residuals overflow", {{Square, Square + 4}, 1, {3e38f, -3e38f}}, 4},
      {"correction overflows in y only",
       {{{1, 0}, {-1, 0}, {0, 0x1p-7f}}, 0x1p63f, {0, 0}},
       3},
      {"infinite point", {{{Inf, 0}, {0, 1}, {1, 0}}, 1, {1, 1}}, 3},
      {"point on the centre first",
       {{{1, 1}, {0, 1}, {1, 0}, {2, 1}}, 1, {1, 1}},
       4},
      {"point on the centre last",
       {{{0, 1}, {1, 0}, {2, 1}, {1, 1}}, 1, {1, 1}},
       4},
      {"signed zeros", {{{-0.0f, 0.0f}, {0.0f, -0.0f}}, 0, {-0.0f, -0.0f}}, 2},
      // A running sum starts from +0, so a first term of -0 leaves +0;
      // here that decides the sign of the centre's zero ordinate, through
      // corrections that underflow.
      {"first term of a sum -0",
       {{{0x1p-75f, 2}, {0x1p-75f, -2}, {-0x1p-75f, 0x1p-75f}, {1, 0}},
        -0.0f,
        {-0.0f, -0.0f}},
       4},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    for (const Pair &S : Pairs) EXPECT_TRUE(Same_Step(S, K.In, K.N));
  }
}

// The demonstration's log, every line of it, with the step without
// storage; and every step the same as the demonstration's own.
TEST(Fused, DemonstrationLog) {
  const T_Point2D P[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  T_Point2D C = {1, 1};
  T_Point2D C1;
  ASSERT_EQ(Arcfit_2_Points(P[0], P[3], 5.0f, &C, &C1), ARCFIT_OK);
  std::string Log;
  float Delta = 10.0f;
  for (int i = 0; static_cast<double>(Delta) > 1e-9 && i < 64; i++) {
    char Line[128];
    std::snprintf(Line, sizeof Line, "%d ::: C=[ %f , %f ] ", i,
                  static_cast<double>(C.X), static_cast<double>(C.Y));
    Log += Line;
    T_Point2D Reference = C;
    const float Expected = Arcfit_N_Points(P, 4, 1.0f, &Reference);
    Delta = Arcfit_N_Points_Fused(P, 4, 1.0f, &C);
    EXPECT_TRUE(SameFloat(Expected, Delta)) << "step " << i;
    EXPECT_TRUE(SameFloat(Reference.X, C.X) && SameFloat(Reference.Y, C.Y));
    std::snprintf(Line, sizeof Line, "%2.4f \n", static_cast<double>(Delta));
    Log += Line;
  }
  // The log beside this file, which the demonstration's test reads too.
  const std::string Here = __FILE__;
  const std::string Expected =
      Slurp(Here.substr(0, Here.find_last_of('/') + 1) + "demo.log");
  ASSERT_FALSE(Expected.empty()) << "no demo.log beside " << Here;
  EXPECT_EQ(Log, Expected);
}

}  // namespace
