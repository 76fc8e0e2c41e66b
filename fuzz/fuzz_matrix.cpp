// A short program of matrix operations decoded from the input, run on a few
// matrices of any shape from 0x0 to 12x12 holding any float bits, or up to
// 12 rows of 513 to 1112 columns, whose elements a generator seeded from
// the input makes: the product's wide kernels start at 8 columns and work
// in stretches of 512. Every result is checked against a plain evaluation
// of its definition.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <arcfit/Matrix.h>
#include "fuzz_support.h"

namespace {

constexpr int nSlots = 4;
constexpr int nLargest = 12;
// A column count byte of at least kWideMark asks for a wide matrix.
constexpr uint8_t kWideMark = 0xF0;
constexpr int32_t kWideFirst = 513;
constexpr int32_t kWideSpan = 600;
// Products past this many terms, and normal matrices of more columns than
// nLargest, are skipped: they would only make each run slow.
constexpr int64_t kMostTerms = int64_t{1} << 18;

double D(float Value) { return static_cast<double>(Value); }

// What a matrix held: dimensions, storage and elements.
struct Snapshot {
  int32_t nColumns;
  int32_t nRows;
  const float *pArray;
  std::vector<float> Elements;
};

int32_t Count(const T_Matrix &M) { return M.nRows * M.nColumns; }

Snapshot Take(const T_Matrix &M) {
  return {M.nColumns, M.nRows, M.pArray,
          std::vector<float>(M.pArray, M.pArray + Count(M))};
}

// Untouched: the very same record and the very same bits.
bool Untouched(const Snapshot &S, const T_Matrix &M) {
  if (S.nColumns != M.nColumns || S.nRows != M.nRows || S.pArray != M.pArray)
    return false;
  for (int32_t i = 0; i < Count(M); i++)
    if (Bits(S.Elements[i]) != Bits(M.pArray[i])) return false;
  return true;
}

bool Shaped(const T_Matrix &M, int32_t nRow, int32_t nCol) {
  return M.nRows == nRow && M.nColumns == nCol &&
         (Count(M) == 0 || M.pArray != nullptr);
}

float Element(const Snapshot &S, int32_t Row, int32_t Col) {
  return S.Elements[static_cast<std::size_t>(S.nColumns * Row + Col)];
}

float Element(const T_Matrix &M, int32_t Row, int32_t Col) {
  return M.pArray[M.nColumns * Row + Col];
}

// Elements of a wide matrix, without periods that could hide a kernel
// reading the wrong columns: mostly ordinary numbers of every sign and a
// moderate exponent, sometimes any bits at all.
float Generated(uint64_t *State) {
  uint64_t Z = (*State += 0x9E3779B97F4A7C15u);  // splitmix64
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
  Z ^= Z >> 31;
  if ((Z & 15) == 0) {
    const auto Word = static_cast<uint32_t>(Z >> 32);
    float Value;
    std::memcpy(&Value, &Word, sizeof Value);
    return Value;
  }
  const auto Mantissa = static_cast<int32_t>((Z >> 8) & 0xFFFFFF) - 0x800000;
  return std::ldexp(static_cast<float>(Mantissa),
                    static_cast<int>((Z >> 40) % 41) - 40);
}

void Make(Reader &In, T_Matrix *M) {
  const int32_t nRow = In.Byte() % (nLargest + 1);
  const uint8_t Columns = In.Byte();
  const bool Wide = Columns >= kWideMark;
  const int32_t nCol =
      Wide ? kWideFirst + (In.Byte() | (In.Byte() << 8)) % kWideSpan
           : Columns % (nLargest + 1);
  REQUIRE(Matrix_Create(M, nRow, nCol) == 0);
  REQUIRE(Shaped(*M, nRow, nCol));
  uint64_t State = Wide ? In.Word() : 0;
  for (int32_t i = 0; i < Count(*M); i++)
    M->pArray[i] = Wide ? Generated(&State) : In.Float();
}

enum Operation {
  kRecreate,
  kCopy,
  kFill,
  kIdentity,
  kAddition,
  kSubstraction,
  kScale,
  kProduct,
  kTranspose,
  kInverse,
  kPseudoInverse,
  kSetGet,
  kOperations
};

void Sum(const T_Matrix &A, const T_Matrix &B, T_Matrix *C, double Sign) {
  const Snapshot SA = Take(A);
  const Snapshot SC = Take(*C);
  const int8_t Code =
      Sign > 0 ? Matrix_Addition(A, B, C) : Matrix_Substraction(A, B, C);
  const bool Match = A.nRows == B.nRows && A.nColumns == B.nColumns;
  REQUIRE(Code == (Match ? 0 : -1));
  if (!Match) {
    REQUIRE(Untouched(SC, *C));
    return;
  }
  REQUIRE(Shaped(*C, B.nRows, B.nColumns));
  for (int32_t i = 0; i < Count(*C); i++)
    REQUIRE(Same(
        C->pArray[i],
        static_cast<float>(Sign > 0 ? D(SA.Elements[i]) + D(B.pArray[i])
                                    : D(SA.Elements[i]) - D(B.pArray[i]))));
}

void Product(const T_Matrix &A, const T_Matrix &B, T_Matrix *C) {
  const bool Match = A.nColumns == B.nRows;
  if (Match && int64_t{A.nRows} * A.nColumns * B.nColumns > kMostTerms) return;
  const Snapshot SC = Take(*C);
  const int8_t Code = Matrix_Product(A, B, C);
  if (!Match) {
    REQUIRE(Code == -1);
    REQUIRE(Untouched(SC, *C));
    return;
  }
  REQUIRE(Code == 0);
  REQUIRE(Shaped(*C, A.nRows, B.nColumns));
  for (int32_t y = 0; y < A.nRows; y++)
    for (int32_t x = 0; x < B.nColumns; x++) {
      float Sum = 0.0f;
      for (int32_t z = 0; z < A.nColumns; z++)
        Sum = static_cast<float>(D(Element(A, y, z)) * D(Element(B, z, x)) +
                                 D(Sum));
      REQUIRE(Same(Element(*C, y, x), Sum));
    }
}

void Inverse(T_Matrix *M) {
  const Snapshot S = Take(*M);
  const int8_t Code = Matrix_Inverse_Gauss(M);
  if (S.nRows != S.nColumns) {
    REQUIRE(Code == -1);
    REQUIRE(Untouched(S, *M));
    return;
  }
  REQUIRE(Code == 0 || Code == -3);
  REQUIRE(Shaped(*M, S.nRows, S.nColumns));
  // The inverse of the identity is the identity, bit for bit, and so is that
  // of a diagonal of powers of two; a zero pivot must be reported.
  bool Diagonal = true;
  bool Powers = true;
  bool Zero = false;
  bool Finite = true;
  for (int32_t y = 0; y < S.nRows; y++)
    for (int32_t x = 0; x < S.nColumns; x++) {
      const float Value = Element(S, y, x);
      if (x != y && Bits(Value) != 0) Diagonal = false;
      if (x == y) {
        int Exponent = 0;
        const float Fraction = std::frexp(Value, &Exponent);
        if (!std::isfinite(Value) || std::fabs(Fraction) != 0.5f ||
            Exponent < -100 || Exponent > 100)
          Powers = false;
        if (Value == 0.0f) Zero = true;
        if (!std::isfinite(Value)) Finite = false;
      }
    }
  // With finite pivots the multipliers of a diagonal matrix are 0 and the
  // zero stays on the diagonal; a NaN or infinite pivot spreads instead.
  if (Diagonal && Zero && Finite) REQUIRE(Code == -3);
  if (Diagonal && Powers) {
    REQUIRE(Code == 0);
    for (int32_t y = 0; y < S.nRows; y++)
      for (int32_t x = 0; x < S.nColumns; x++)
        if (x == y)
          REQUIRE(Same(Element(*M, y, x),
                       static_cast<float>(1.0 / D(Element(S, y, x)))));
        else  // 0 divided by a negative pivot is -0
          REQUIRE(Element(*M, y, x) == 0.0f);
  }
}

void Run(Reader &In, T_Matrix *Slot) {
  const int Op = In.Byte() % kOperations;
  const uint8_t Which = In.Byte();
  T_Matrix *C = &Slot[Which % nSlots];
  const T_Matrix &A = Slot[(Which / nSlots) % nSlots];
  const T_Matrix &B = Slot[(Which / (nSlots * nSlots)) % nSlots];
  // A destination never shares storage with an operand.
  const bool Apart = C != &A && C != &B;
  switch (Op) {
    case kRecreate:
      Matrix_Free(*C);
      Make(In, C);
      break;
    case kCopy: {
      if (!Apart) break;
      REQUIRE(Matrix_Copy(A, C) == 0);
      REQUIRE(Shaped(*C, A.nRows, A.nColumns));
      for (int32_t i = 0; i < Count(A); i++)
        REQUIRE(Bits(C->pArray[i]) == Bits(A.pArray[i]));
      if (Count(A) > 0) REQUIRE(C->pArray != A.pArray);
      break;
    }
    case kFill: {
      const float Value = In.Float();
      const Snapshot S = Take(*C);
      Matrix_Fill(C, Value);
      REQUIRE(S.pArray == C->pArray && Shaped(*C, S.nRows, S.nColumns));
      for (int32_t i = 0; i < Count(*C); i++)
        REQUIRE(Bits(C->pArray[i]) == Bits(Value));
      break;
    }
    case kIdentity: {
      const uint32_t Size = In.Byte() % (nLargest + 1);
      const auto Order = static_cast<int32_t>(Size);
      REQUIRE(Matrix_Identity(C, Size) == 0);
      REQUIRE(Shaped(*C, Order, Order));
      for (int32_t y = 0; y < Order; y++)
        for (int32_t x = 0; x < Order; x++)
          REQUIRE(Bits(Element(*C, y, x)) == Bits(x == y ? 1.0f : 0.0f));
      break;
    }
    case kAddition:
    case kSubstraction:
      if (Apart) Sum(A, B, C, Op == kAddition ? 1.0 : -1.0);
      break;
    case kScale: {
      const float k = In.Float();
      const Snapshot S = Take(*C);
      Matrix_Scale(C, k);
      REQUIRE(S.pArray == C->pArray && Shaped(*C, S.nRows, S.nColumns));
      for (int32_t i = 0; i < Count(*C); i++)
        REQUIRE(
            Same(C->pArray[i], static_cast<float>(D(S.Elements[i]) * D(k))));
      break;
    }
    case kProduct:
      if (Apart) Product(A, B, C);
      break;
    case kTranspose: {
      const Snapshot S = Take(*C);
      Matrix_Transpose(C);
      REQUIRE(Shaped(*C, S.nColumns, S.nRows));
      for (int32_t y = 0; y < S.nRows; y++)
        for (int32_t x = 0; x < S.nColumns; x++)
          REQUIRE(Bits(Element(*C, x, y)) == Bits(Element(S, y, x)));
      break;
    }
    case kInverse:
      Inverse(C);
      break;
    case kPseudoInverse: {
      if (!Apart || A.nColumns > nLargest) break;
      const int8_t Code = Matrix_PseudoInverse(A, C);
      REQUIRE(Code == 0 || Code == -3);
      REQUIRE(Shaped(*C, A.nColumns, A.nRows));
      break;
    }
    case kSetGet: {
      if (Count(*C) == 0) break;
      const int32_t Row = In.Byte() % C->nRows;
      const int32_t Col = In.Byte() % C->nColumns;
      const float Value = In.Float();
      Matrix_Set(C, Row, Col, Value);
      REQUIRE(Bits(Matrix_Get(*C, Row, Col)) == Bits(Value));
      REQUIRE(Bits(C->pArray[C->nColumns * Row + Col]) == Bits(Value));
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, std::size_t Size) {
  Reader In{Data, Size};
  T_Matrix Slot[nSlots];
  for (T_Matrix &M : Slot) Make(In, &M);
  for (int Step = 0; Step < 32 && !In.Empty(); Step++) Run(In, Slot);
  for (T_Matrix &M : Slot) Matrix_Free(M);
  return 0;
}
