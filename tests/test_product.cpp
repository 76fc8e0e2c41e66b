// The matrix product against the plain definition, one element at a time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <arcfit/Matrix.h>
#include "support.h"

namespace {

// The product as defined: each element a single-precision running sum over
// ascending z, rounded after every addition, computed one after another.
std::vector<float> Oracle(const T_Matrix &A, const T_Matrix &B) {
  std::vector<float> C(static_cast<std::size_t>(A.nRows) * B.nColumns);
  for (int32_t y = 0; y < A.nRows; y++)
    for (int32_t x = 0; x < B.nColumns; x++) {
      float Sum = 0.0f;
      for (int32_t z = 0; z < A.nColumns; z++)
        Sum = static_cast<float>(
            static_cast<double>(A.pArray[A.nColumns * y + z]) *
                static_cast<double>(B.pArray[B.nColumns * z + x]) +
            static_cast<double>(Sum));
      C[static_cast<std::size_t>(B.nColumns) * y + x] = Sum;
    }
  return C;
}

// Values of every kind: ordinary, tiny and huge, subnormal, signed zeros,
// infinities and NaNs, and sums that cancel or reach ties.
class Values {
 public:
  explicit Values(uint32_t Seed) : Random_(Seed) {}
  float Next() {
    switch (Pick(10)) {
      case 0: {  // any bits at all
        const uint32_t Word = static_cast<uint32_t>(Random_());
        float Value;
        std::memcpy(&Value, &Word, sizeof Value);
        return Value;
      }
      case 1: {
        const float Special[] = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 1.0f,
                                 0x1p-25f};
        return Special[Pick(10)];
      }
      case 2:  // small integers: exact sums, and ties at large magnitude
        return static_cast<float>(static_cast<int>(Pick(17)) - 8) *
               std::ldexp(1.0f, static_cast<int>(Pick(60)) - 30);
      default: {
        std::uniform_real_distribution<float> Mantissa(-1.0f, 1.0f);
        return std::ldexp(Mantissa(Random_), static_cast<int>(Pick(40)) - 20);
      }
    }
  }
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(Random_() % n); }

 private:
  std::mt19937 Random_;
};

// Bit for bit, except the sign and payload of a NaN: when both terms of an
// addition are NaN, which one the hardware keeps depends on the operand
// order a compiler chooses for a commutative operation, in the definition
// above as much as in the library.
bool Same_Or_NaN(float Expected, float Actual) {
  return Bits(Expected) == Bits(Actual) ||
         (std::isnan(Expected) && std::isnan(Actual));
}

// C, already holding the product of A and B, against the definition.
::testing::AssertionResult Holds_Product(const T_Matrix &A, const T_Matrix &B,
                                         int8_t Code, const T_Matrix &C) {
  const std::vector<float> Expected = Oracle(A, B);
  ::testing::AssertionResult Result = ::testing::AssertionSuccess();
  if (Code != 0) {
    Result = ::testing::AssertionFailure() << "code " << int{Code};
  } else if (C.nRows != A.nRows || C.nColumns != B.nColumns) {
    Result = ::testing::AssertionFailure() << "shape";
  } else {
    for (std::size_t i = 0; i < Expected.size(); i++)
      if (!Same_Or_NaN(Expected[i], C.pArray[i])) {
        Result = ::testing::AssertionFailure()
                 << "element " << i << ": expected " << Hex(Expected[i])
                 << ", got " << Hex(C.pArray[i]);
        break;
      }
  }
  return Result << " for " << A.nRows << "x" << A.nColumns << " times "
                << B.nRows << "x" << B.nColumns;
}

// Into a destination that must be resized.
::testing::AssertionResult Equal_To_Oracle(const T_Matrix &A,
                                           const T_Matrix &B) {
  T_Matrix C;
  if (Matrix_Create(&C, 1, 1) != 0) return ::testing::AssertionFailure();
  const int8_t Code = Matrix_Product(A, B, &C);
  ::testing::AssertionResult Result = Holds_Product(A, B, Code, C);
  Matrix_Free(C);
  return Result;
}

// Into a destination of the product's own shape, whose block the library
// keeps; the block has guard elements past its end, which must be left
// alone: a kernel that runs past the end of the last row writes there.
::testing::AssertionResult Equal_To_Oracle_Guarded(const T_Matrix &A,
                                                   const T_Matrix &B) {
  constexpr std::size_t nGuard = 1024;
  constexpr uint32_t Guard = 0x7fc0dead;  // a NaN no product makes
  const std::size_t Count = static_cast<std::size_t>(A.nRows) * B.nColumns;
  auto *Block =
      static_cast<float *>(std::malloc((Count + nGuard) * sizeof(float)));
  if (Block == nullptr) return ::testing::AssertionFailure() << "no storage";
  for (std::size_t i = 0; i < Count + nGuard; i++)
    std::memcpy(&Block[i], &Guard, sizeof Guard);
  T_Matrix C{B.nColumns, A.nRows, Block};
  const int8_t Code = Matrix_Product(A, B, &C);
  ::testing::AssertionResult Result = Holds_Product(A, B, Code, C);
  if (Result && C.pArray == Block)
    for (std::size_t i = Count; i < Count + nGuard; i++)
      if (Bits(Block[i]) != Guard) {
        Result = ::testing::AssertionFailure()
                 << "written " << i - Count << " elements past the end for "
                 << A.nRows << "x" << A.nColumns << " times " << B.nRows << "x"
                 << B.nColumns;
        break;
      }
  Matrix_Free(C);
  return Result;
}

void Fill(T_Matrix *M, Values *V) {
  for (int32_t i = 0; i < M->nRows * M->nColumns; i++) M->pArray[i] = V->Next();
}

TEST(ProductOracle, EveryShapeUpToTenByFortyBySixteen) {
  Values V(2026);
  for (int32_t nRow = 0; nRow <= 10; nRow++)
    for (int32_t nInner : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 40})
      for (int32_t nCol = 0; nCol <= 16; nCol++) {
        Owned A(nRow, nInner);
        Owned B(nInner, nCol);
        Fill(&A.M, &V);
        Fill(&B.M, &V);
        ASSERT_TRUE(Equal_To_Oracle(A.M, B.M));
        ASSERT_TRUE(Equal_To_Oracle_Guarded(A.M, B.M));
      }
}

TEST(ProductOracle, ShapesOfARefinementStep) {
  Values V(7);
  for (int32_t N : {1, 2, 3, 4, 7, 100, 1001, 4096}) {
    Owned JT(2, N);
    Owned J(N, 2);
    Owned Normal(2, 2);
    Owned F(N, 1);
    for (T_Matrix *M : {&JT.M, &J.M, &Normal.M, &F.M}) Fill(M, &V);
    EXPECT_TRUE(Equal_To_Oracle(JT.M, J.M));       // the normal matrix
    EXPECT_TRUE(Equal_To_Oracle(Normal.M, JT.M));  // the pseudo-inverse
    EXPECT_TRUE(Equal_To_Oracle(JT.M, F.M));       // the correction
  }
}

// Wide results are built a row at a time in stretches of 512 columns: each
// stretch must read its own columns of B and stop at the end of the row,
// for every inner dimension (1 to 3 take their own kernel).
TEST(ProductOracle, WideRowsAcrossStretches) {
  Values V(512);
  for (int32_t nCol : {8, 9, 511, 512, 513, 1024, 1100, 1537})
    for (int32_t nInner = 1; nInner <= 9; nInner++)
      for (int32_t nRow : {1, 2, 3}) {
        Owned A(nRow, nInner);
        Owned B(nInner, nCol);
        Fill(&A.M, &V);
        Fill(&B.M, &V);
        ASSERT_TRUE(Equal_To_Oracle_Guarded(A.M, B.M));
      }
}

TEST(ProductOracle, ManyRandomShapesAndValues) {
  Values V(31337);
  for (int Round = 0; Round < 3000; Round++) {
    const auto nRow = static_cast<int32_t>(V.Pick(13));
    const auto nInner =
        static_cast<int32_t>(V.Pick(Round % 10 == 0 ? 300 : 30));
    const auto nCol = static_cast<int32_t>(V.Pick(Round % 7 == 0 ? 70 : 13));
    Owned A(nRow, nInner);
    Owned B(nInner, nCol);
    Fill(&A.M, &V);
    Fill(&B.M, &V);
    ASSERT_TRUE(Equal_To_Oracle(A.M, B.M)) << "round " << Round;
  }
}

}  // namespace
