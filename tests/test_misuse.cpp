// Calls a careful caller would not make: a destination that is also an
// operand, or shares its storage, and records whose creation failed.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <arcfit/Arcfit.h>
#include <arcfit/Matrix.h>
#include "support.h"

namespace {

// Every operation that writes a result, taken as C = Op(A, B); the unary
// ones ignore B.
using Operation = int8_t (*)(T_Matrix A, T_Matrix B, T_Matrix *C);

int8_t Copy(T_Matrix A, T_Matrix /*B*/, T_Matrix *C) {
  return Matrix_Copy(A, C);
}
int8_t Pseudo(T_Matrix A, T_Matrix /*B*/, T_Matrix *C) {
  return Matrix_PseudoInverse(A, C);
}

struct Named {
  const char *Name;
  Operation Call;
  bool Binary;
};

const Named Copying = {"Copy", Copy, false};
const Named Adding = {"Addition", Matrix_Addition, true};
const Named Taking = {"Substraction", Matrix_Substraction, true};
const Named Multiplying = {"Product", Matrix_Product, true};
const Named Inverting = {"PseudoInverse", Pseudo, false};

// Ordinary values of many magnitudes: sums and products depend on the order
// of their terms, so an element read after it was overwritten shows.
std::vector<float> Values(std::size_t Count, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> Exponent(-6, 6);
  std::vector<float> Out(Count);
  for (float &Value : Out)
    Value = std::ldexp(Mantissa(Random), Exponent(Random));
  return Out;
}

std::size_t Count(int32_t nRow, int32_t nCol) {
  return static_cast<std::size_t>(nRow) * static_cast<std::size_t>(nCol);
}

std::vector<float> Elements(const T_Matrix &M) {
  return {M.pArray, M.pArray + Count(M.nRows, M.nColumns)};
}

// Which storage the operands share with the destination C.
enum class Sharing {
  CIsA,      // Op(C, B, &C)
  CIsB,      // Op(A, C, &C)
  AllThree,  // Op(C, C, &C)
  AInsideC,  // A's elements lie inside C's storage, from its second one
  BInsideC,  // the same for B
};

const char *Name(Sharing S) {
  switch (S) {
    case Sharing::CIsA:
      return "C=A";
    case Sharing::CIsB:
      return "C=B";
    case Sharing::AllThree:
      return "A=B=C";
    case Sharing::AInsideC:
      return "A inside C";
    case Sharing::BInsideC:
      return "B inside C";
  }
  return "?";
}

struct AliasCase {
  const Named &Op;
  int32_t aRows, aCols, bRows, bCols;
  bool OnlyAllThree;  // a product too long to run for every sharing
};

// Shapes that change the destination's size, and products on every path:
// the blocks of narrow results, short inner dimensions, rows built whole
// (8 columns and more) and rows built a stretch at a time (past 512).
const AliasCase AliasCases[] = {
    {Copying, 2, 3, 0, 0, false},
    {Copying, 1, 1, 0, 0, false},
    {Copying, 7, 9, 0, 0, false},
    {Adding, 1, 1, 1, 1, false},
    {Adding, 2, 3, 2, 3, false},
    {Adding, 9, 9, 9, 9, false},
    {Adding, 3, 600, 3, 600, false},
    {Taking, 2, 3, 2, 3, false},
    {Taking, 1, 600, 1, 600, false},
    {Multiplying, 1, 1, 1, 1, false},
    {Multiplying, 3, 3, 3, 3, false},
    {Multiplying, 2, 3, 3, 1, false},
    {Multiplying, 5, 4, 4, 3, false},
    {Multiplying, 2, 2, 2, 10, false},
    {Multiplying, 3, 5, 5, 9, false},
    {Multiplying, 9, 9, 9, 9, false},
    {Multiplying, 4, 6, 6, 600, false},
    {Multiplying, 600, 2, 2, 3, false},
    {Multiplying, 1, 600, 600, 1, false},
    {Multiplying, 3, 0, 0, 2, false},
    {Multiplying, 513, 513, 513, 513, true},
    {Inverting, 4, 2, 0, 0, false},
    {Inverting, 2, 2, 0, 0, false},
    {Inverting, 1, 2, 0, 0, false},
    {Inverting, 9, 3, 0, 0, false},
};

bool Applies(const AliasCase &K, Sharing S) {
  if (K.OnlyAllThree) return S == Sharing::AllThree;
  switch (S) {
    case Sharing::CIsB:
    case Sharing::BInsideC:
      return K.Op.Binary;
    case Sharing::AllThree:  // one shape for both: a product needs a square
      return K.Op.Binary && K.aRows == K.bRows && K.aCols == K.bCols &&
             (K.Op.Call != Matrix_Product || K.aRows == K.aCols);
    default:
      return true;
  }
}

void Load(T_Matrix *M, const std::vector<float> &Data) {
  if (!Data.empty()) Matrix_Set_Array(M, Data.data());
}

// The result with a separate destination, from copies of the operands.
struct Expected {
  int8_t Code;
  int32_t nRows, nColumns;
  std::vector<float> Data;
};

Expected Apart(const Named &Op, int32_t aRows, int32_t aCols,
               const std::vector<float> &a, int32_t bRows, int32_t bCols,
               const std::vector<float> &b) {
  Owned A(aRows, aCols);
  Owned B(bRows, bCols);
  Load(&A.M, a);
  Load(&B.M, b);
  Owned C(1, 1, {42});
  const int8_t Code = Op.Call(A.M, B.M, &C.M);
  return {Code, C.M.nRows, C.M.nColumns, Elements(C.M)};
}

// The operation run with the sharing asked for, into C, created here.
int8_t Shared(const AliasCase &K, Sharing S, const std::vector<float> &a,
              const std::vector<float> &b, Owned *C) {
  // The operand held in C's storage, and the other one.
  const bool OnA = S != Sharing::CIsB && S != Sharing::BInsideC;
  const int32_t nRow = OnA ? K.aRows : K.bRows;
  const int32_t nCol = OnA ? K.aCols : K.bCols;
  Owned Other(OnA ? K.bRows : K.aRows, OnA ? K.bCols : K.aCols);
  Load(&Other.M, OnA ? b : a);
  T_Matrix In;
  if (S == Sharing::AInsideC || S == Sharing::BInsideC) {
    const std::size_t n = Count(nRow, nCol);
    EXPECT_EQ(Matrix_Create(&C->M, 1, static_cast<int32_t>(n + 2)), 0);
    Matrix_Fill(&C->M, 7.0f);
    In = {nCol, nRow, C->M.pArray + 1};
  } else {
    EXPECT_EQ(Matrix_Create(&C->M, nRow, nCol), 0);
    In = C->M;
  }
  Load(&In, OnA ? a : b);
  if (S == Sharing::AllThree) return K.Op.Call(In, In, &C->M);
  return OnA ? K.Op.Call(In, Other.M, &C->M) : K.Op.Call(Other.M, In, &C->M);
}

TEST(Aliasing, SharedDestinationGivesTheResultOfASeparateOne) {
  const Sharing All[] = {Sharing::CIsA, Sharing::CIsB, Sharing::AllThree,
                         Sharing::AInsideC, Sharing::BInsideC};
  uint32_t Seed = 1;
  for (const AliasCase &K : AliasCases)
    for (Sharing S : All) {
      if (!Applies(K, S)) continue;
      SCOPED_TRACE(std::string(K.Op.Name) + " " + Name(S) + ", A " +
                   std::to_string(K.aRows) + "x" + std::to_string(K.aCols) +
                   ", B " + std::to_string(K.bRows) + "x" +
                   std::to_string(K.bCols));
      const bool AllA = S == Sharing::AllThree;
      const std::vector<float> a = Values(Count(K.aRows, K.aCols), Seed++);
      const std::vector<float> b =
          AllA ? a : Values(Count(K.bRows, K.bCols), Seed++);
      const Expected E =
          AllA ? Apart(K.Op, K.aRows, K.aCols, a, K.aRows, K.aCols, a)
               : Apart(K.Op, K.aRows, K.aCols, a, K.bRows, K.bCols, b);
      ASSERT_GE(E.Code,
                K.Op.Call == Pseudo ? MATRIX_INVERSE_BAD_PIVOT : MATRIX_OK);
      Owned C(0, 0);
      EXPECT_EQ(Shared(K, S, a, b, &C), E.Code);
      EXPECT_TRUE(Holds(C.M, E.nRows, E.nColumns, E.Data));
    }
}

// A failing operation leaves a destination it shares alone.
TEST(Aliasing, RefusedSharedOperationLeavesTheDestination) {
  Owned A(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Matrix_Product(A.M, A.M, &A.M), MATRIX_BINARY_SHAPE);
  EXPECT_EQ(Matrix_Addition(A.M, Owned(3, 2, {0, 0, 0, 0, 0, 0}).M, &A.M),
            MATRIX_BINARY_SHAPE);
  EXPECT_TRUE(Holds(A.M, 2, 3, {1, 2, 3, 4, 5, 6}));
}

// Data read from the very storage it is copied into.
TEST(Aliasing, SetArrayFromOverlappingData) {
  Owned Block(1, 8, {0, 1, 2, 3, 4, 5, 6, 7});
  T_Matrix Front = {5, 1, Block.M.pArray};
  Matrix_Set_Array(&Front, Block.M.pArray + 2);
  EXPECT_TRUE(Holds(Block.M, 1, 8, {2, 3, 4, 5, 6, 5, 6, 7}));
  Matrix_Set_Array(&Block.M, Block.M.pArray);
  EXPECT_TRUE(Holds(Block.M, 1, 8, {2, 3, 4, 5, 6, 5, 6, 7}));
}

// The centre may be one of the points: all are read before it is written.
TEST(Aliasing, RefinedCentreMayBeOneOfThePoints) {
  const T_Point2D Square[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  for (int k = 0; k < 4; k++) {
    T_Point2D Separate = Square[k];
    const float Length = Arcfit_N_Points(Square, 4, 5.0f, &Separate);
    T_Point2D Points[4] = {Square[0], Square[1], Square[2], Square[3]};
    EXPECT_TRUE(
        SameFloat(Length, Arcfit_N_Points(Points, 4, 5.0f, &Points[k])));
    EXPECT_TRUE(SameFloat(Separate.X, Points[k].X));
    EXPECT_TRUE(SameFloat(Separate.Y, Points[k].Y));
  }
}

/* records whose creation failed */

// Dimensions over null storage, as a failed creation leaves them: an
// ordinary shape, and one whose storage could never be had.
struct Failed {
  T_Matrix M;
  explicit Failed(int32_t nRow, int32_t nCol) : M{nCol, nRow, nullptr} {}
};

bool Unchanged(const T_Matrix &M, int32_t nRow, int32_t nCol) {
  return M.nRows == nRow && M.nColumns == nCol && M.pArray == nullptr;
}

struct NullOperand {
  const char *Name;
  int8_t (*Run)(T_Matrix Null, T_Matrix Full, T_Matrix *Dest);
  int8_t Code;
};

// Each operation with the failed 2x2 record as an operand; the other one
// is a created 2x2.
const NullOperand NullOperands[] = {
    {"Copy",
     [](T_Matrix N, T_Matrix, T_Matrix *C) { return Matrix_Copy(N, C); },
     MATRIX_MAKE_NO_STORAGE},
    {"Addition, A",
     [](T_Matrix N, T_Matrix F, T_Matrix *C) {
       return Matrix_Addition(N, F, C);
     },
     MATRIX_BINARY_NO_STORAGE},
    {"Addition, B",
     [](T_Matrix N, T_Matrix F, T_Matrix *C) {
       return Matrix_Addition(F, N, C);
     },
     MATRIX_BINARY_NO_STORAGE},
    {"Addition, both",
     [](T_Matrix N, T_Matrix, T_Matrix *C) { return Matrix_Addition(N, N, C); },
     MATRIX_BINARY_NO_STORAGE},
    {"Substraction, A",
     [](T_Matrix N, T_Matrix F, T_Matrix *C) {
       return Matrix_Substraction(N, F, C);
     },
     MATRIX_BINARY_NO_STORAGE},
    {"Substraction, B",
     [](T_Matrix N, T_Matrix F, T_Matrix *C) {
       return Matrix_Substraction(F, N, C);
     },
     MATRIX_BINARY_NO_STORAGE},
    {"Product, A",
     [](T_Matrix N, T_Matrix F, T_Matrix *C) {
       return Matrix_Product(N, F, C);
     },
     MATRIX_BINARY_NO_STORAGE},
    {"Product, B",
     [](T_Matrix N, T_Matrix F, T_Matrix *C) {
       return Matrix_Product(F, N, C);
     },
     MATRIX_BINARY_NO_STORAGE},
    {"Product, both",
     [](T_Matrix N, T_Matrix, T_Matrix *C) { return Matrix_Product(N, N, C); },
     MATRIX_BINARY_NO_STORAGE},
    {"PseudoInverse",
     [](T_Matrix N, T_Matrix, T_Matrix *C) {
       return Matrix_PseudoInverse(N, C);
     },
     MATRIX_INVERSE_NO_STORAGE},
    // The shapes are checked first.
    {"Addition, shapes differ",
     [](T_Matrix N, T_Matrix, T_Matrix *C) {
       Failed Tall(3, 2);
       return Matrix_Addition(N, Tall.M, C);
     },
     MATRIX_BINARY_SHAPE},
    {"Product, shapes differ",
     [](T_Matrix N, T_Matrix, T_Matrix *C) {
       Failed Tall(3, 2);
       return Matrix_Product(N, Tall.M, C);
     },
     MATRIX_BINARY_SHAPE},
};

TEST(NullStorage, AsAnOperandFailsAndWritesNothing) {
  for (const NullOperand &K : NullOperands) {
    SCOPED_TRACE(K.Name);
    Failed Null(2, 2);
    Owned Full(2, 2, {1, 2, 3, 4});
    Owned Dest(1, 3, {7, 8, 9});
    EXPECT_EQ(K.Run(Null.M, Full.M, &Dest.M), K.Code);
    EXPECT_TRUE(Holds(Dest.M, 1, 3, {7, 8, 9}));
    EXPECT_TRUE(Holds(Full.M, 2, 2, {1, 2, 3, 4}));
    // The failed record as the destination as well.
    EXPECT_EQ(K.Run(Null.M, Full.M, &Null.M), K.Code);
    EXPECT_TRUE(Unchanged(Null.M, 2, 2));
  }
}

// Every result-writing operation gives a failed record the storage it
// needs, and the same result as an ordinary destination gets.
TEST(NullStorage, AsADestinationGetsStorage) {
  Owned A(2, 2, {1, 2, 3, 4});
  Owned B(2, 2, {0.5f, -1, 8, 0});
  const Named *Ops[] = {&Copying, &Adding, &Taking, &Multiplying, &Inverting};
  for (const Named *Op : Ops) {
    for (const Failed &Start : {Failed(2, 2), Failed(INT32_MAX, INT32_MAX)}) {
      SCOPED_TRACE(std::string(Op->Name) + " into " +
                   std::to_string(Start.M.nRows));
      Owned Expected(1, 1);
      const int8_t Code = Op->Call(A.M, B.M, &Expected.M);
      T_Matrix Null = Start.M;
      EXPECT_EQ(Op->Call(A.M, B.M, &Null), Code);
      EXPECT_TRUE(Holds(Null, Expected.M.nRows, Expected.M.nColumns,
                        Elements(Expected.M)));
      Matrix_Free(Null);
    }
  }
  Failed Null(2, 2);
  ASSERT_EQ(Matrix_Identity(&Null.M, 3), MATRIX_OK);
  EXPECT_TRUE(Holds(Null.M, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  Matrix_Free(Null.M);
}

// In place, nothing is read or written; the record stays as it was.
TEST(NullStorage, InPlaceOperationsLeaveIt) {
  for (const Failed &Start :
       {Failed(2, 2), Failed(3, 1), Failed(INT32_MAX, INT32_MAX)}) {
    T_Matrix N = Start.M;
    const int32_t nRow = N.nRows;
    const int32_t nCol = N.nColumns;
    SCOPED_TRACE(std::to_string(nRow) + "x" + std::to_string(nCol));
    const float Data[4] = {1, 2, 3, 4};
    Matrix_Fill(&N, 1.0f);
    Matrix_Scale(&N, 2.0f);
    Matrix_Set(&N, 0, 0, 5.0f);
    Matrix_Set_Array(&N, Data);
    Matrix_Transpose(&N);
    EXPECT_TRUE(Unchanged(N, nRow, nCol));
    EXPECT_TRUE(QuietNaN(Matrix_Get(N, 0, 0)));
    EXPECT_EQ(Matrix_Inverse_Gauss(&N), nRow == nCol
                                            ? MATRIX_INVERSE_NO_STORAGE
                                            : MATRIX_INVERSE_NOT_SQUARE);
    EXPECT_TRUE(Unchanged(N, nRow, nCol));
  }
}

// Through the library's own failure: creation refused for its size.
TEST(NullStorage, OversizedCreationThenEveryUse) {
  T_Matrix Big;
  ASSERT_EQ(Matrix_Create(&Big, INT32_MAX, INT32_MAX), MATRIX_MAKE_NO_STORAGE);
  Owned C(1, 1, {3});
  EXPECT_EQ(Matrix_Copy(Big, &C.M), MATRIX_MAKE_NO_STORAGE);
  EXPECT_EQ(Matrix_Addition(Big, Big, &C.M), MATRIX_BINARY_NO_STORAGE);
  EXPECT_EQ(Matrix_PseudoInverse(Big, &C.M), MATRIX_INVERSE_NO_STORAGE);
  EXPECT_TRUE(Holds(C.M, 1, 1, {3}));
  Matrix_Fill(&Big, 0.0f);
  Matrix_Transpose(&Big);
  EXPECT_TRUE(Unchanged(Big, INT32_MAX, INT32_MAX));
  Matrix_Free(Big);
}

}  // namespace
