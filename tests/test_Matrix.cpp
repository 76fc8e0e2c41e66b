// Matrix record, elementary operations, inverse and pseudo-inverse.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <arcfit/Matrix.h>
#include "support.h"

namespace {

// Exercises a single-precision matrix record through its C-style calls, from creation and element
// access to products, inversion and pseudo-inversion. Most operands sit in an Owned, whose M is
// the record handed to the library; records made directly with Matrix_Create are released with
// Matrix_Free. A call writes into a destination that usually starts with another shape, and Holds
// then compares dimensions and elements. Failure tests fix what a refused call leaves behind: a
// shape or storage failure keeps the destination, while a bad pivot still leaves a result, filled
// with values that are not finite.
const float Inf = std::numeric_limits<float>::infinity();

TEST(MatrixCreate, SetsDimensionsAndRowMajorLayout) {
  Owned A(2, 3);
  EXPECT_EQ(A.M.nRows, 2);
  EXPECT_EQ(A.M.nColumns, 3);
  ASSERT_NE(A.M.pArray, nullptr);
  Matrix_Fill(&A.M, 0.0f);
  Matrix_Set(&A.M, 1, 2, 7.5f);
  // Row-major places element (1, 2) of a 2 by 3 matrix at 1 * 3 + 2 = 5, so the raw array and
  // Matrix_Get must agree on that slot.
  EXPECT_TRUE(SameFloat(7.5f, A.M.pArray[5]));
  EXPECT_TRUE(SameFloat(7.5f, Matrix_Get(A.M, 1, 2)));
  Matrix_Set(&A.M, 0, 1, -2.0f);
  EXPECT_TRUE(Holds(A.M, 2, 3, {0, -2, 0, 0, 0, 7.5f}));
}

TEST(MatrixCreate, StorageThatCannotBeObtainedKeepsDimensions) {
  struct Case {
    int32_t nRow, nCol;
  } const Cases[] = {
      {-1, 2}, {2, -1}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};
  // INT32_MIN times INT32_MIN is +2^62, so the sign of the product alone would not reveal the
  // negative sizes. INT32_MAX squared is also close to 2^62 elements and cannot be allocated.
  for (const Case &C : Cases) {
    T_Matrix M;
    M.pArray = reinterpret_cast<float *>(&M);  // garbage the call must not keep
    EXPECT_EQ(Matrix_Create(&M, C.nRow, C.nCol), MATRIX_MAKE_NO_STORAGE)
        << C.nRow << "x" << C.nCol;
    EXPECT_EQ(M.nRows, C.nRow);
    EXPECT_EQ(M.nColumns, C.nCol);
    EXPECT_EQ(M.pArray, nullptr);
    // The failed record still goes through Matrix_Free, which here receives a null array together
    // with impossible dimensions.
    Matrix_Free(M);
  }
}

TEST(MatrixCreate, ZeroElementMatricesAreValid) {
  for (int32_t n : {0, 1, 5}) {
    T_Matrix A;
    EXPECT_EQ(Matrix_Create(&A, 0, n), MATRIX_OK);
    EXPECT_EQ(A.nRows, 0);
    EXPECT_EQ(A.nColumns, n);
    Matrix_Fill(&A, 1.0f);
    // A null source is acceptable here because a matrix with no rows has no elements to read.
    Matrix_Set_Array(&A, nullptr);
    Matrix_Scale(&A, 2.0f);
    Owned B(2, 2, {1, 2, 3, 4});
    // B starts as 2 by 2, so the copy must replace its shape even though there is nothing to copy.
    EXPECT_EQ(Matrix_Copy(A, &B.M), MATRIX_OK);
    EXPECT_EQ(B.M.nRows, 0);
    EXPECT_EQ(B.M.nColumns, n);
    // Transposing swaps the dimensions also when no element moves: 0 by 5 becomes 5 by 0.
    Matrix_Transpose(&B.M);
    EXPECT_EQ(B.M.nRows, n);
    EXPECT_EQ(B.M.nColumns, 0);
    Matrix_Free(A);
  }
}

TEST(MatrixElements, FillSetArrayScaleCopy) {
  Owned A(4, 2);
  Matrix_Fill(&A.M, -0.0f);
  EXPECT_TRUE(Holds(A.M, 4, 2,
                    {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}));
  const float Data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Matrix_Set_Array(&A.M, Data);
  Matrix_Scale(&A.M, 0.5f);
  EXPECT_TRUE(Holds(A.M, 4, 2, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}));

  // The destination starts as 1 by 1, so the copy has to provide room for eight elements instead
  // of writing into the old array.
  Owned B(1, 1, {9});
  ASSERT_EQ(Matrix_Copy(A.M, &B.M), MATRIX_OK);
  EXPECT_TRUE(Holds(B.M, 4, 2, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}));
  Matrix_Set(&B.M, 0, 0, 100);  // the copy owns its elements
  EXPECT_TRUE(SameFloat(0.5f, Matrix_Get(A.M, 0, 0)));
}

TEST(MatrixElements, ScaleRoundsEachProductOnce) {
  // Tripled, 3e38 passes the largest float and becomes infinity. 3 * (1 + 2^-23) = 3 + 1.5 * 2^-22
  // lies midway between two floats and goes to the even one, 3 + 2^-21. The least subnormal
  // triples exactly to 3 * 2^-149.
  Owned A(1, 3, {3e38f, 1.0f + 0x1p-23f, 0x1p-149f});
  Matrix_Scale(&A.M, 3.0f);
  EXPECT_TRUE(Holds(A.M, 1, 3, {Inf, 3.0f + 0x1p-21f, 0x3p-149f}));
}

TEST(MatrixIdentity, ReplacesAnyPreviousShape) {
  Owned A(1, 1, {5});
  ASSERT_EQ(Matrix_Identity(&A.M, 3), MATRIX_OK);
  EXPECT_TRUE(Holds(A.M, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ASSERT_EQ(Matrix_Identity(&A.M, 0), MATRIX_OK);
  EXPECT_EQ(A.M.nRows, 0);
  EXPECT_EQ(A.M.nColumns, 0);
}

TEST(MatrixIdentity, RefusedSizeLeavesTheMatrix) {
  // The first two sizes do not fit an int32_t dimension. INT32_MAX does fit, but its square of
  // about 2^62 elements cannot be stored. Each must be refused before the old elements are given
  // up.
  for (uint32_t Size :
       {uint32_t{INT32_MAX} + 1u, UINT32_MAX, uint32_t{INT32_MAX}}) {
    Owned A(1, 2, {1, 2});
    EXPECT_EQ(Matrix_Identity(&A.M, Size), MATRIX_MAKE_NO_STORAGE) << Size;
    EXPECT_TRUE(Holds(A.M, 1, 2, {1, 2}));
  }
}

TEST(MatrixSum, AdditionAndSubstraction) {
  Owned A(2, 3, {1, 2, 3, 4, 5, 3e38f});
  Owned B(2, 3, {0.5f, -2, 0x1p-24f, 1e-8f, -5, 3e38f});
  Owned C(1, 1);
  ASSERT_EQ(Matrix_Addition(A.M, B.M, &C.M), MATRIX_OK);
  // 3 + 2^-24 rounds back to 3; 3e38 + 3e38 overflows single precision.
  EXPECT_TRUE(Holds(C.M, 2, 3, {1.5f, 0, 3, 4, 0, Inf}));
  // The small terms vanish here as well: 4 - 1e-8 rounds to 4, since floats just below 4 are
  // 2^-22, about 2.4e-7, apart.
  ASSERT_EQ(Matrix_Substraction(A.M, B.M, &C.M), MATRIX_OK);
  EXPECT_TRUE(Holds(C.M, 2, 3, {0.5f, 4, 3, 4, 10, 0}));
}

TEST(MatrixSum, ShapesMustMatchExactly) {
  Owned A(2, 3, {1, 2, 3, 4, 5, 6});
  // A 3 by 2 matrix has as many elements as a 2 by 3 one, so comparing element counts would
  // wrongly accept it. The two temporaries below match in the rows alone and in the columns alone.
  Owned B(3, 2, {1, 2, 3, 4, 5, 6});
  Owned C(1, 1, {42});
  for (auto Operation : {Matrix_Addition, Matrix_Substraction}) {
    EXPECT_EQ(Operation(A.M, B.M, &C.M), MATRIX_BINARY_SHAPE);
    EXPECT_EQ(Operation(A.M, Owned(2, 2, {0, 0, 0, 0}).M, &C.M),
              MATRIX_BINARY_SHAPE);
    EXPECT_EQ(Operation(A.M, Owned(1, 3, {0, 0, 0}).M, &C.M),
              MATRIX_BINARY_SHAPE);
    EXPECT_TRUE(Holds(C.M, 1, 1, {42}));
  }
}

TEST(MatrixProduct, ShapeAndValues) {
  Owned A(2, 3, {1, 2, 3, 4, 5, 6});
  Owned B(3, 1, {1, -1, 2});
  Owned C(1, 1, {0});
  // The rows give 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11. C goes from 1 by 1 to 2 by 1 here, then to 1
  // by 3 in the next product.
  ASSERT_EQ(Matrix_Product(A.M, B.M, &C.M), MATRIX_OK);
  EXPECT_TRUE(Holds(C.M, 2, 1, {5, 11}));
  Owned D(1, 2, {2, -1});
  ASSERT_EQ(Matrix_Product(D.M, A.M, &C.M), MATRIX_OK);
  EXPECT_TRUE(Holds(C.M, 1, 3, {-2, -1, 0}));
}

TEST(MatrixProduct, InnerDimensionsMustMatch) {
  Owned A(2, 3, {1, 2, 3, 4, 5, 6});
  Owned C(1, 2, {7, 8});
  // Two 2 by 3 matrices could be added but not multiplied: the left one has 3 columns and the
  // right one 2 rows.
  EXPECT_EQ(Matrix_Product(A.M, A.M, &C.M), MATRIX_BINARY_SHAPE);
  EXPECT_TRUE(Holds(C.M, 1, 2, {7, 8}));
}

TEST(MatrixProduct, EmptyInnerDimensionGivesZeros) {
  Owned A(3, 0);
  Owned B(0, 2);
  Owned C(1, 1);
  // Each of the six results is a sum over no terms, so it must be set to zero explicitly; new
  // storage holds no promised value.
  ASSERT_EQ(Matrix_Product(A.M, B.M, &C.M), MATRIX_OK);
  EXPECT_TRUE(Holds(C.M, 3, 2, {0, 0, 0, 0, 0, 0}));
}

TEST(MatrixProduct, OversizedResultKeepsTheDestination) {
  // Zero-element operands whose product would need 2^62 elements.
  T_Matrix A;
  T_Matrix B;
  ASSERT_EQ(Matrix_Create(&A, INT32_MAX, 0), MATRIX_OK);
  ASSERT_EQ(Matrix_Create(&B, 0, INT32_MAX), MATRIX_OK);
  Owned C(1, 2, {7, 8});
  // The inner dimensions, both 0, agree, so the shape test passes and the refusal must come from
  // the storage for the result.
  EXPECT_EQ(Matrix_Product(A, B, &C.M), MATRIX_BINARY_NO_STORAGE);
  EXPECT_TRUE(Holds(C.M, 1, 2, {7, 8}));
  Matrix_Free(A);
  Matrix_Free(B);
}

// The running sum is single precision, rounded after each addition, and runs
// over ascending z: a sum held in double, or taken in another order, differs.
TEST(MatrixProduct, RunningSumIsSinglePrecisionInAscendingOrder) {
  const float e = 0x1p-25f;
  // Multiplying by ones makes each product equal its row element, so only the additions decide the
  // result. With e a quarter of the float spacing above 1, 1 + e falls back to 1 four times over,
  // while four e added first make 2^-23, which survives. 2^24 + 1 also falls back to 2^24, where a
  // double sum would end at 2.
  Owned Ones(5, 1, {1, 1, 1, 1, 1});
  Owned C(1, 1);
  struct Case {
    float Row[5];
    float Sum;
  } const Cases[] = {
      {{1, e, e, e, e}, 1.0f},
      {{e, e, e, e, 1}, 1.0f + 0x1p-23f},
      {{0x1p24f, 1, 1, -0x1p24f, 0}, 0.0f},
      {{3e38f, 3e38f, -3e38f, 0, 0}, Inf},
  };
  for (const Case &K : Cases) {
    Owned Row(1, 5);
    Matrix_Set_Array(&Row.M, K.Row);
    ASSERT_EQ(Matrix_Product(Row.M, Ones.M, &C.M), MATRIX_OK);
    EXPECT_TRUE(Holds(C.M, 1, 1, {K.Sum}));
  }
}

TEST(MatrixProduct, EachProductIsExactUntilAddedToTheSum) {
  // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24 exactly; a product rounded to single
  // precision on its own would lose the 2^-24.
  const float a = 1.0f + 0x1p-12f;
  // The -1 enters the sum first, so adding the square cancels its leading 1 in the same step and
  // the remainder fits a float.
  Owned P(1, 2, {1, a});
  Owned Q(2, 1, {-1, a});
  Owned C(1, 1);
  ASSERT_EQ(Matrix_Product(P.M, Q.M, &C.M), MATRIX_OK);
  EXPECT_TRUE(Holds(C.M, 1, 1, {0x1p-11f + 0x1p-24f}));
}

TEST(MatrixTranspose, SwapsRowsAndColumns) {
  Owned A(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  // The element at row r, column c moves from index 2r + c to index 4c + r: the 4 at row 1, column
  // 1 goes from index 3 to index 5.
  Matrix_Transpose(&A.M);
  EXPECT_TRUE(Holds(A.M, 2, 4, {1, 3, 5, 7, 2, 4, 6, 8}));
  Owned One(1, 1, {-3});
  Matrix_Transpose(&One.M);
  EXPECT_TRUE(Holds(One.M, 1, 1, {-3}));
  Owned Row(1, 3, {1, 2, 3});
  Matrix_Transpose(&Row.M);
  EXPECT_TRUE(Holds(Row.M, 3, 1, {1, 2, 3}));
}

TEST(MatrixTranspose, UnobtainableScratchLeavesTheMatrix) {
  T_Matrix A;
  EXPECT_EQ(Matrix_Create(&A, -2, 3), MATRIX_MAKE_NO_STORAGE);
  // The record kept its refused dimensions, so the scratch copy cannot be had either. The
  // dimensions must then stay unswapped, or they would no longer describe the array.
  Matrix_Transpose(&A);
  EXPECT_EQ(A.nRows, -2);
  EXPECT_EQ(A.nColumns, 3);
  EXPECT_EQ(A.pArray, nullptr);
  Matrix_Free(A);
}

// One inversion with its exact expected floats. In and Out are row-major and hold Size * Size
// values, none for order zero.
struct InverseCase {
  const char *Name;
  int32_t Size;
  std::vector<float> In;
  std::vector<float> Out;
};

TEST(MatrixInverse, GaussJordanWithoutRowExchanges) {
  const InverseCase Cases[] = {
      {"diagonal", 2, {2, 0, 0, 4}, {0.5f, 0, 0, 0.25f}},
      {"nearest decimals", 2, {4, 7, 2, 6}, {0.6f, -0.7f, -0.2f, 0.4f}},
      // The multiplier 1 / -5 is rounded before use and the pivot row is
      // divided last: the first element is one unit beyond -0.2f.
      {"rounded multiplier, late division",
       2,
       {1, 1, 6, 1},
       {-0x1.99999cp-3f, 0.2f, 1.2f, -0.2f}},
      {"order one", 1, {4}, {0.25f}},
      {"order zero", 0, {}, {}},
      {"tiny pivot is not zero",
       2,
       {9, 21, 21, 49},
       {3262236.25f, -1398101.25f, -1398101.25f, 599186.3125f}},
  };
  // In the tiny pivot case 7/3 rounds down by a third of 2^-22; times 21 that leaves a second
  // pivot of 7 * 2^-22 instead of 0. Its reciprocal, 2^22 / 7, is the last element, 599186.3125 as
  // a float.
  for (const InverseCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    Owned A(K.Size, K.Size);
    Matrix_Set_Array(&A.M, K.In.data());
    ASSERT_EQ(Matrix_Inverse_Gauss(&A.M), MATRIX_OK);
    EXPECT_TRUE(Holds(A.M, K.Size, K.Size, K.Out));
  }
  // Floats store sign and magnitude, so adding one to the bits of a negative value moves it one
  // step away from zero.
  EXPECT_EQ(Bits(-0x1.99999cp-3f), Bits(-0.2f) + 1);
}

TEST(MatrixInverse, ZeroPivotIsReported) {
  // The first matrix has a zero first pivot. The second reaches zero at the second pivot, 4 - 2 *
  // 2. The third has no nonzero pivot at all.
  const float Cases[][4] = {{0, 1, 1, 0}, {1, 2, 2, 4}, {0, 0, 0, 0}};
  for (const auto &In : Cases) {
    Owned A(2, 2);
    Matrix_Set_Array(&A.M, In);
    EXPECT_EQ(Matrix_Inverse_Gauss(&A.M), MATRIX_INVERSE_BAD_PIVOT);
    EXPECT_EQ(A.M.nRows, 2);
    EXPECT_EQ(A.M.nColumns, 2);
    bool AnyFinite = false;
    for (int i = 0; i < 4; i++) AnyFinite |= std::isfinite(A.M.pArray[i]);
    EXPECT_FALSE(AnyFinite);
  }
  // A zero first pivot spreads to every element, though the matrix is
  // invertible.
  Owned Swap(2, 2, {0, 1, 1, 0});
  Matrix_Inverse_Gauss(&Swap.M);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isnan(Swap.M.pArray[i])) << i;
}

// A pivot that is not a number is reported as a zero one is, wherever the
// NaN enters; it spreads to every element.
TEST(MatrixInverse, NotANumberPivotIsReported) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Cases[][4] = {
      {NaN, 1, 1, 1}, {1, NaN, 1, 1}, {1, 1, NaN, 1}, {1, 1, 1, NaN}};
  for (const auto &In : Cases) {
    Owned A(2, 2);
    Matrix_Set_Array(&A.M, In);
    EXPECT_EQ(Matrix_Inverse_Gauss(&A.M), MATRIX_INVERSE_BAD_PIVOT);
    ASSERT_EQ(A.M.nRows, 2);
    ASSERT_EQ(A.M.nColumns, 2);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isnan(A.M.pArray[i])) << i;
  }
  // Through the normal matrix of a pseudo-inverse.
  Owned J(2, 1, {NaN, 1});
  Owned Pseudo(1, 1);
  EXPECT_EQ(Matrix_PseudoInverse(J.M, &Pseudo.M), MATRIX_INVERSE_BAD_PIVOT);
}

TEST(MatrixInverse, NotSquareIsLeftAlone) {
  Owned A(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Matrix_Inverse_Gauss(&A.M), MATRIX_INVERSE_NOT_SQUARE);
  EXPECT_TRUE(Holds(A.M, 2, 3, {1, 2, 3, 4, 5, 6}));
}

TEST(MatrixInverse, UnobtainableScratchLeavesTheMatrix) {
  T_Matrix A;
  EXPECT_EQ(Matrix_Create(&A, -1, -1), MATRIX_MAKE_NO_STORAGE);
  // Minus one by minus one counts as square, so the call gets past the shape test and fails on its
  // working storage.
  EXPECT_EQ(Matrix_Inverse_Gauss(&A), MATRIX_INVERSE_NO_STORAGE);
  EXPECT_EQ(A.nRows, -1);
  EXPECT_EQ(A.pArray, nullptr);
  Matrix_Free(A);
}

TEST(MatrixPseudoInverse, TallMatrix) {
  Owned J(4, 2, {-2, 0, 0, 2, 2, 0, 0, -2});
  Owned Pseudo(3, 3);
  // J^T J is 8 times the identity, so the result is J^T / 8, for example -2 / 8 = -0.25.
  ASSERT_EQ(Matrix_PseudoInverse(J.M, &Pseudo.M), MATRIX_OK);
  EXPECT_TRUE(
      Holds(Pseudo.M, 2, 4, {-0.25f, 0, 0.25f, 0, 0, 0.25f, 0, -0.25f}));
  EXPECT_TRUE(Holds(J.M, 4, 2, {-2, 0, 0, 2, 2, 0, 0, -2}));
}

TEST(MatrixPseudoInverse, SquareMatrixGivesItsInverse) {
  Owned J(2, 2, {2, 0, 0, 4});
  Owned Pseudo(1, 1);
  ASSERT_EQ(Matrix_PseudoInverse(J.M, &Pseudo.M), MATRIX_OK);
  EXPECT_TRUE(Holds(Pseudo.M, 2, 2, {0.5f, 0, 0, 0.25f}));
}

TEST(MatrixPseudoInverse, DependentColumns) {
  Owned Pseudo(1, 1);
  // J^T J = (1 2; 2 4): the second pivot is exactly zero.
  Owned Exact(1, 2, {1, 2});
  // Unlike a storage failure, a bad pivot does not keep Pseudo: it takes the shape of J^T, 2 by 1,
  // and receives the NaNs of the failed inverse.
  EXPECT_EQ(Matrix_PseudoInverse(Exact.M, &Pseudo.M), MATRIX_INVERSE_BAD_PIVOT);
  ASSERT_EQ(Pseudo.M.nRows, 2);
  ASSERT_EQ(Pseudo.M.nColumns, 1);
  EXPECT_TRUE(std::isnan(Pseudo.M.pArray[0]));
  EXPECT_TRUE(std::isnan(Pseudo.M.pArray[1]));
  // J^T J = (9 21; 21 49): rounding leaves a pivot of 7 * 2^-22, and the huge
  // inverse cancels to values of ordinary size.
  Owned Rounded(1, 2, {3, 7});
  EXPECT_EQ(Matrix_PseudoInverse(Rounded.M, &Pseudo.M), MATRIX_OK);
  // The first row of the inverse gives 3262236.25 * 3 = 9786708.75, held as 9786709; subtracting
  // the exact 1398101.25 * 7 = 9786708.75 leaves 0.25. The second gives 4194304.1875 - 4194303.75
  // = 0.4375.
  EXPECT_TRUE(Holds(Pseudo.M, 2, 1, {0.25f, 0.4375f}));
}

TEST(MatrixPseudoInverse, NoColumnsGivesAnEmptyResult) {
  T_Matrix J;
  ASSERT_EQ(Matrix_Create(&J, INT32_MAX, 0), MATRIX_OK);
  Owned Pseudo(1, 2, {7, 8});
  // J^T J is 0 by 0 and its inverse is empty, so the result has no rows but as many columns as J
  // has rows.
  EXPECT_EQ(Matrix_PseudoInverse(J, &Pseudo.M), MATRIX_OK);
  EXPECT_EQ(Pseudo.M.nRows, 0);
  EXPECT_EQ(Pseudo.M.nColumns, INT32_MAX);
  Matrix_Free(J);
}

TEST(MatrixPseudoInverse, UnobtainableNormalMatrixKeepsPseudo) {
  // J has no rows and 2^31-1 columns: J^T J would need 2^62 elements.
  T_Matrix J;
  ASSERT_EQ(Matrix_Create(&J, 0, INT32_MAX), MATRIX_OK);
  Owned Pseudo(1, 2, {7, 8});
  // The product that cannot be stored is reported with the inverse's storage code, not with
  // MATRIX_BINARY_NO_STORAGE.
  EXPECT_EQ(Matrix_PseudoInverse(J, &Pseudo.M), MATRIX_INVERSE_NO_STORAGE);
  EXPECT_TRUE(Holds(Pseudo.M, 1, 2, {7, 8}));
  Matrix_Free(J);
}

}  // namespace
