// Helpers shared by the tests: exact float comparison and owned matrices.
#ifndef ARCFIT_TESTS_SUPPORT_H
#define ARCFIT_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <arcfit/Matrix.h>

inline uint32_t Bits(float Value) {
  uint32_t Word;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

inline std::string Hex(float Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%a (%.9g)", static_cast<double>(Value),
                static_cast<double>(Value));
  return Text;
}

// The very same float, bit for bit: -0 differs from +0, NaN from everything.
inline ::testing::AssertionResult SameFloat(float Expected, float Actual) {
  if (Bits(Expected) == Bits(Actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << Hex(Expected) << ", got " << Hex(Actual);
}

inline bool QuietNaN(float Value) {
  return std::isnan(Value) && (Bits(Value) & 0x00400000u) != 0;
}

// A matrix that the test owns; released when the test leaves its scope.
struct Owned {
  T_Matrix M{};
  Owned(int32_t nRow, int32_t nCol) {
    EXPECT_EQ(Matrix_Create(&M, nRow, nCol), 0);
  }
  Owned(int32_t nRow, int32_t nCol, std::initializer_list<float> Data)
      : Owned(nRow, nCol) {
    EXPECT_EQ(Data.size(), static_cast<std::size_t>(nRow) * nCol);
    Matrix_Set_Array(&M, Data.begin());
  }
  ~Owned() { Matrix_Free(M); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
};

// Dimensions and every element, bit for bit.
inline ::testing::AssertionResult Holds(const T_Matrix &M, int32_t nRow,
                                        int32_t nCol,
                                        const std::vector<float> &Data) {
  if (M.nRows != nRow || M.nColumns != nCol)
    return ::testing::AssertionFailure()
           << "shape " << M.nRows << "x" << M.nColumns << ", expected " << nRow
           << "x" << nCol;
  int32_t i = 0;
  for (float Expected : Data) {
    const float Actual = M.pArray[i];
    if (Bits(Expected) != Bits(Actual))
      return ::testing::AssertionFailure()
             << "element " << i << ": expected " << Hex(Expected) << ", got "
             << Hex(Actual);
    i++;
  }
  return ::testing::AssertionSuccess();
}

#endif
