// Dense row-major single-precision matrices with heap-held elements.
//
// Numeric rule: elements are stored in single precision; each formula is
// evaluated in double precision and rounded once, when it is stored.
#include <arcfit/Matrix.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "Exact.h"

#ifdef __clang__
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#endif

namespace {

// Element count of an nRow x nCol matrix; false when a dimension is negative
// or the size in bytes overflows (no object may exceed PTRDIFF_MAX bytes).
bool Element_Count(int32_t nRow, int32_t nCol, std::size_t *Count) {
  if (nRow < 0 || nCol < 0) return false;
  const uint64_t n = static_cast<uint64_t>(nRow) * static_cast<uint64_t>(nCol);
  if (n > static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(float)) return false;
  *Count = static_cast<std::size_t>(n);
  return true;
}

// Element count of a record whose storage matches its dimensions.
std::size_t Count_Of(const T_Matrix &Matrix) {
  if (Matrix.nRows <= 0 || Matrix.nColumns <= 0) return 0;
  return static_cast<std::size_t>(Matrix.nRows) *
         static_cast<std::size_t>(Matrix.nColumns);
}

// The elements a record holds: none when its storage is missing.
std::size_t Held(const T_Matrix &Matrix) {
  return Matrix.pArray != nullptr ? Count_Of(Matrix) : 0;
}

// Dimensions that count elements over null storage: what a failed creation
// leaves. An empty matrix may hold null storage and misses nothing.
bool Missing(const T_Matrix &Matrix) {
  return Matrix.pArray == nullptr && Matrix.nRows > 0 && Matrix.nColumns > 0;
}

// Index arithmetic in size_t: no int32 product can overflow it.
float &At(const T_Matrix &Matrix, int32_t Row, int32_t Col) {
  // Only records that hold their elements are indexed.
  // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.UndefReturn)
  return Matrix.pArray[static_cast<std::size_t>(Matrix.nColumns) *
                           static_cast<std::size_t>(Row) +
                       static_cast<std::size_t>(Col)];
}

// Makes the storage hold nRow x nCol elements; the caller sets the
// dimensions. On failure the old storage, contents and dimensions are kept.
// realloc(p, 0) is never called: glibc frees p and returns null, which would
// pass for a failure and leave a dangling pointer.
bool Resize(T_Matrix *Matrix, int32_t nRow, int32_t nCol) {
  std::size_t Count = 0;
  if (!Element_Count(nRow, nCol, &Count)) return false;
  if (Count == Count_Of(*Matrix) && (Matrix->pArray != nullptr || Count == 0))
    return true;
  if (Count == 0) {
    std::free(Matrix->pArray);
    Matrix->pArray = nullptr;
    return true;
  }
  void *Block = std::realloc(Matrix->pArray, Count * sizeof(float));
  if (Block == nullptr) return false;
  Matrix->pArray = static_cast<float *>(Block);
  return true;
}

/* destinations that are operands */

// Whether the elements of A and B share any storage. std::less orders any
// two pointers, from one block or not.
bool Overlap(const T_Matrix &A, const T_Matrix &B) {
  const std::size_t nA = Held(A);
  const std::size_t nB = Held(B);
  if (nA == 0 || nB == 0) return false;
  const std::less<const float *> Before;
  return Before(A.pArray, B.pArray + nB) && Before(B.pArray, A.pArray + nA);
}

// Whether an elementwise result can be written over Dest while Operand is
// read: apart, or the very same elements, which Dest keeps (the count is
// the same, so nothing is reallocated) and each of which is read before it
// is written.
bool In_Place(const T_Matrix &Operand, const T_Matrix &Dest) {
  return !Overlap(Operand, Dest) ||
         (Operand.pArray == Dest.pArray && Count_Of(Operand) == Count_Of(Dest));
}

// The result of Into, an operation that resizes its destination, formed in
// fresh storage that Dest then takes over: for a Dest that shares storage
// with an operand still to be read. On failure Dest is as it was.
template <typename Operation>
int8_t Through_Scratch(T_Matrix *Dest, Operation Into) {
  T_Matrix Fresh = {0, 0, nullptr};
  const int8_t Code = Into(&Fresh);
  if (Code != MATRIX_OK) {
    Matrix_Free(Fresh);
    return Code;
  }
  Matrix_Free(*Dest);
  *Dest = Fresh;
  return MATRIX_OK;
}

// The transpose of A written into B, resized to it: what Matrix_Copy and
// then Matrix_Transpose give, in one pass and without a scratch matrix.
// B must not share A's storage.
bool Transposed_Copy(const T_Matrix &A, T_Matrix *B) {
  if (!Resize(B, A.nColumns, A.nRows)) return false;
  B->nRows = A.nColumns;
  B->nColumns = A.nRows;
  if (B->pArray == nullptr) return true;
  const auto nRow = static_cast<std::size_t>(A.nRows);
  const auto nCol = static_cast<std::size_t>(A.nColumns);
  for (std::size_t x = 0; x < nCol; x++) {
    float *Out = B->pArray + x * nRow;
    for (std::size_t y = 0; y < nRow; y++) Out[y] = A.pArray[y * nCol + x];
  }
  return true;
}

// C = A + Sign x B for Sign = +1 or -1, which is exact.
ARCFIT_EXACT int8_t Elementwise(T_Matrix A, T_Matrix B, T_Matrix *C,
                                double Sign) {
  if (A.nColumns != B.nColumns || A.nRows != B.nRows)
    return MATRIX_BINARY_SHAPE;
  if (Missing(A) || Missing(B)) return MATRIX_BINARY_NO_STORAGE;
  if (!In_Place(A, *C) || !In_Place(B, *C))
    return Through_Scratch(
        C, [&](T_Matrix *Fresh) { return Elementwise(A, B, Fresh, Sign); });
  if (!Resize(C, B.nRows, B.nColumns)) return MATRIX_BINARY_NO_STORAGE;
  C->nColumns = B.nColumns;
  C->nRows = B.nRows;
  const std::size_t Count = Count_Of(*C);
  for (std::size_t i = 0; i < Count; i++)
    C->pArray[i] = static_cast<float>(static_cast<double>(A.pArray[i]) +
                                      Sign * static_cast<double>(B.pArray[i]));
  return MATRIX_OK;
}

// The product's running sums are single precision, rounded after every
// addition, each in ascending z. Both forms below keep exactly that
// sequence for every element; they only advance many sums together, so
// that the rounded chains overlap instead of running one after another.
// C never shares storage with A or B here.

// One step of a running sum: Sum + A x B, the product exact in double.
ARCFIT_EXACT inline float Accumulate(float Sum, float A, float B) {
  return static_cast<float>(static_cast<double>(A) * static_cast<double>(B) +
                            static_cast<double>(Sum));
}

// Results at least this wide are built a row at a time.
constexpr int32_t kWide = 8;

// A block of nR x nW sums held in registers over the whole of z.
template <int nR, int nW>
ARCFIT_EXACT void Product_Block(const T_Matrix &A, const T_Matrix &B,
                                T_Matrix *C, int32_t y, int32_t x) {
  float Sum[nR][nW] = {};
  const std::size_t Stride = static_cast<std::size_t>(B.nColumns);
  const float *Row[nR];
  for (int r = 0; r < nR; r++) Row[r] = &At(A, y + r, 0);
  const float *Column = B.pArray + x;
  for (int32_t z = 0; z < A.nColumns; z++, Column += Stride)
    for (int r = 0; r < nR; r++)
      for (int c = 0; c < nW; c++)
        Sum[r][c] = Accumulate(Sum[r][c], Row[r][z], Column[c]);
  for (int r = 0; r < nR; r++)
    for (int c = 0; c < nW; c++) At(*C, y + r, x + c) = Sum[r][c];
}

template <int nR>
ARCFIT_EXACT void Product_Row_Block(const T_Matrix &A, const T_Matrix &B,
                                    T_Matrix *C, int32_t y) {
  int32_t x = 0;
  for (; x + 4 <= B.nColumns; x += 4) Product_Block<nR, 4>(A, B, C, y, x);
  for (; x + 2 <= B.nColumns; x += 2) Product_Block<nR, 2>(A, B, C, y, x);
  for (; x < B.nColumns; x++) Product_Block<nR, 1>(A, B, C, y, x);
}

// Narrow results (the normal matrix, a correction): blocks of up to 2 x 4
// sums run side by side down the whole inner dimension.
ARCFIT_EXACT void Product_Blocks(const T_Matrix &A, const T_Matrix &B,
                                 T_Matrix *C) {
  int32_t y = 0;
  for (; y + 2 <= A.nRows; y += 2) Product_Row_Block<2>(A, B, C, y);
  if (y < A.nRows) Product_Row_Block<1>(A, B, C, y);
}

// A short inner dimension (the pseudo-inverse's 2): all of z at once for
// each element, with no sum stored before it is complete.
template <int nZ>
ARCFIT_EXACT void Product_Rows_Short(const T_Matrix &A, const T_Matrix &B,
                                     T_Matrix *C) {
  const auto Width = static_cast<std::size_t>(B.nColumns);
  for (int32_t y = 0; y < A.nRows; y++) {
    float a[nZ];
    const float *In[nZ];
    for (int z = 0; z < nZ; z++) {
      a[z] = At(A, y, z);
      In[z] = &At(B, z, 0);
    }
    float *Out = &At(*C, y, 0);
    for (std::size_t x = 0; x < Width; x++) {
      float Sum = 0.0f;
      for (int z = 0; z < nZ; z++) Sum = Accumulate(Sum, a[z], In[z][x]);
      Out[x] = Sum;
    }
  }
}

// Wide results, built a row at a time. Past a short inner dimension each row
// of C holds its own running sums and every z adds one term to all of them,
// which a compiler can vectorize across x; a stretch of the row at a time,
// so that its sums stay in the first-level cache while z runs.
ARCFIT_EXACT void Product_Rows(const T_Matrix &A, const T_Matrix &B,
                               T_Matrix *C) {
  switch (A.nColumns) {
    case 1:
      Product_Rows_Short<1>(A, B, C);
      return;
    case 2:
      Product_Rows_Short<2>(A, B, C);
      return;
    case 3:
      Product_Rows_Short<3>(A, B, C);
      return;
    default:
      break;
  }
  constexpr std::size_t kStretch = 512;
  const auto Width = static_cast<std::size_t>(B.nColumns);
  for (int32_t y = 0; y < A.nRows; y++) {
    for (std::size_t x0 = 0; x0 < Width; x0 += kStretch) {
      const std::size_t n = Width - x0 < kStretch ? Width - x0 : kStretch;
      float *Out = &At(*C, y, 0) + x0;
      for (std::size_t x = 0; x < n; x++) Out[x] = 0.0f;
      for (int32_t z = 0; z < A.nColumns; z++) {
        const float a = At(A, y, z);
        const float *In = &At(B, z, 0) + x0;
        for (std::size_t x = 0; x < n; x++)
          Out[x] = Accumulate(Out[x], a, In[x]);
      }
    }
  }
}

}  // namespace

int8_t Matrix_Create(T_Matrix *Matrix, int32_t nRow, int32_t nCol) {
  Matrix->nColumns = nCol;
  Matrix->nRows = nRow;
  Matrix->pArray = nullptr;
  std::size_t Count = 0;
  if (!Element_Count(nRow, nCol, &Count)) return MATRIX_MAKE_NO_STORAGE;
  if (Count == 0) return MATRIX_OK;
  Matrix->pArray = static_cast<float *>(std::malloc(Count * sizeof(float)));
  return Matrix->pArray != nullptr ? MATRIX_OK : MATRIX_MAKE_NO_STORAGE;
}

void Matrix_Free(T_Matrix Matrix) { std::free(Matrix.pArray); }

void Matrix_Set(T_Matrix *Matrix, int32_t Row, int32_t Col, float Value) {
  if (Matrix->pArray != nullptr) At(*Matrix, Row, Col) = Value;
}

void Matrix_Set_Array(T_Matrix *Matrix, const float *Data) {
  const std::size_t Count = Held(*Matrix);
  if (Count > 0) std::memmove(Matrix->pArray, Data, Count * sizeof(float));
}

float Matrix_Get(T_Matrix Matrix, int32_t Row, int32_t Col) {
  if (Matrix.pArray == nullptr) return std::numeric_limits<float>::quiet_NaN();
  return At(Matrix, Row, Col);
}

int8_t Matrix_Copy(T_Matrix A, T_Matrix *B) {
  if (Missing(A)) return MATRIX_MAKE_NO_STORAGE;
  if (!In_Place(A, *B))
    return Through_Scratch(
        B, [&](T_Matrix *Fresh) { return Matrix_Copy(A, Fresh); });
  if (!Resize(B, A.nRows, A.nColumns)) return MATRIX_MAKE_NO_STORAGE;
  B->nRows = A.nRows;
  B->nColumns = A.nColumns;
  const std::size_t Count = Held(*B);  // as many as A holds
  if (Count > 0 && B->pArray != A.pArray)
    std::memcpy(B->pArray, A.pArray, Count * sizeof(float));
  return MATRIX_OK;
}

void Matrix_Fill(T_Matrix *Matrix, float Data) {
  const std::size_t Count = Held(*Matrix);
  for (std::size_t i = 0; i < Count; i++) Matrix->pArray[i] = Data;
}

int8_t Matrix_Identity(T_Matrix *Matrix, uint32_t Size) {
  if (Size > static_cast<uint32_t>(INT32_MAX)) return MATRIX_MAKE_NO_STORAGE;
  const auto Order = static_cast<int32_t>(Size);
  if (!Resize(Matrix, Order, Order)) return MATRIX_MAKE_NO_STORAGE;
  Matrix->nColumns = Order;
  Matrix->nRows = Order;
  for (int32_t y = 0; y < Order; y++)
    for (int32_t x = 0; x < Order; x++)
      At(*Matrix, y, x) = y == x ? 1.0f : 0.0f;
  return MATRIX_OK;
}

int8_t Matrix_Addition(T_Matrix A, T_Matrix B, T_Matrix *C) {
  return Elementwise(A, B, C, +1.0);
}

int8_t Matrix_Substraction(T_Matrix A, T_Matrix B, T_Matrix *C) {
  return Elementwise(A, B, C, -1.0);
}

ARCFIT_EXACT void Matrix_Scale(T_Matrix *A, float k) {
  const std::size_t Count = Held(*A);
  for (std::size_t i = 0; i < Count; i++)
    A->pArray[i] = static_cast<float>(static_cast<double>(A->pArray[i]) *
                                      static_cast<double>(k));
}

// Each element of C reads a whole row of A and column of B, after other
// elements of C are written: a C that shares their storage gets the result
// through scratch.
int8_t Matrix_Product(T_Matrix A, T_Matrix B, T_Matrix *C) {
  if (A.nColumns != B.nRows) return MATRIX_BINARY_SHAPE;
  if (Missing(A) || Missing(B)) return MATRIX_BINARY_NO_STORAGE;
  if (Overlap(A, *C) || Overlap(B, *C))
    return Through_Scratch(
        C, [&](T_Matrix *Fresh) { return Matrix_Product(A, B, Fresh); });
  if (!Resize(C, A.nRows, B.nColumns)) return MATRIX_BINARY_NO_STORAGE;
  C->nColumns = B.nColumns;
  C->nRows = A.nRows;
  if (C->pArray == nullptr) return MATRIX_OK;  // no elements, however many rows
  if (A.nColumns == 0) {                       // empty sums
    Matrix_Fill(C, 0.0f);
    return MATRIX_OK;
  }
  if (B.nColumns >= kWide)
    Product_Rows(A, B, C);
  else
    Product_Blocks(A, B, C);
  return MATRIX_OK;
}

// The matrix is left as it was when its scratch cannot be created. Once
// filled, the scratch is the transpose: the matrix takes its storage instead
// of a copy of it, the same result in one pass less.
void Matrix_Transpose(T_Matrix *Matrix) {
  if (Missing(*Matrix)) return;
  T_Matrix TMP;
  if (Matrix_Create(&TMP, Matrix->nColumns, Matrix->nRows) != MATRIX_OK) {
    Matrix_Free(TMP);
    return;
  }
  (void)Transposed_Copy(*Matrix, &TMP);  // the same size: cannot fail
  Matrix_Free(*Matrix);
  *Matrix = TMP;
}

ARCFIT_EXACT int8_t Matrix_Inverse_Gauss(T_Matrix *Matrix) {
  const int32_t Size = Matrix->nColumns;
  if (Matrix->nColumns != Matrix->nRows) return MATRIX_INVERSE_NOT_SQUARE;
  if (Missing(*Matrix)) return MATRIX_INVERSE_NO_STORAGE;
  T_Matrix TMP;
  if (Matrix_Create(&TMP, Matrix->nColumns, Matrix->nRows) != MATRIX_OK ||
      Matrix_Identity(&TMP, static_cast<uint32_t>(Size)) != MATRIX_OK) {
    Matrix_Free(TMP);
    return MATRIX_INVERSE_NO_STORAGE;
  }
  // No row exchanges: the pivot is whatever the diagonal holds by then. The
  // other rows are eliminated with the undivided pivot row, which is divided
  // last; the multiplier is rounded to single precision before use.
  bool Bad_Pivot = false;
  for (int32_t Row = 0; Row < Size; Row++) {
    const float Pivot = At(*Matrix, Row, Row);
    if (Pivot == 0.0f || std::isnan(Pivot)) Bad_Pivot = true;
    for (int32_t y = 0; y < Size; y++) {
      if (y == Row) continue;
      const float f =
          static_cast<float>(static_cast<double>(At(*Matrix, y, Row)) /
                             static_cast<double>(Pivot));
      for (int32_t x = 0; x < Size; x++) {
        At(*Matrix, y, x) = static_cast<float>(
            static_cast<double>(At(*Matrix, y, x)) -
            static_cast<double>(At(*Matrix, Row, x)) * static_cast<double>(f));
        At(TMP, y, x) = static_cast<float>(
            static_cast<double>(At(TMP, y, x)) -
            static_cast<double>(At(TMP, Row, x)) * static_cast<double>(f));
      }
    }
    for (int32_t x = 0; x < Size; x++) {
      At(*Matrix, Row, x) =
          static_cast<float>(static_cast<double>(At(*Matrix, Row, x)) /
                             static_cast<double>(Pivot));
      At(TMP, Row, x) = static_cast<float>(
          static_cast<double>(At(TMP, Row, x)) / static_cast<double>(Pivot));
    }
  }
  // Same element count as the matrix: the copy reuses its storage and cannot
  // fail, so a failure never leaves the matrix half inverted.
  (void)Matrix_Copy(TMP, Matrix);
  Matrix_Free(TMP);
  return Bad_Pivot ? MATRIX_INVERSE_BAD_PIVOT : MATRIX_OK;
}

// J is read whole into JT and the normal matrix before Pseudo is written,
// so Pseudo may share J's storage.
int8_t Matrix_PseudoInverse(T_Matrix J, T_Matrix *Pseudo) {
  if (Missing(J)) return MATRIX_INVERSE_NO_STORAGE;
  T_Matrix JT;
  T_Matrix TMP;
  const int8_t CreatedJT = Matrix_Create(&JT, 1, 1);
  const int8_t CreatedTMP = Matrix_Create(&TMP, 1, 1);
  int8_t Code = MATRIX_INVERSE_NO_STORAGE;
  // JT is the copy of J, transposed: formed in one pass.
  if (CreatedJT == MATRIX_OK && CreatedTMP == MATRIX_OK &&
      Transposed_Copy(J, &JT) && Matrix_Product(JT, J, &TMP) == MATRIX_OK) {
    const int8_t Inverted = Matrix_Inverse_Gauss(&TMP);
    if (Inverted != MATRIX_INVERSE_NO_STORAGE &&
        Matrix_Product(TMP, JT, Pseudo) == MATRIX_OK)
      Code = Inverted;
  }
  Matrix_Free(JT);
  Matrix_Free(TMP);
  return Code;
}
