// Dense row-major single-precision matrices with heap-held elements.
#ifndef ARCFIT_MATRIX_H
#define ARCFIT_MATRIX_H

#include <stdint.h>

#include "Export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Element (Row, Col) is pArray[nColumns * Row + Col]. The record is a value:
// a copy shares the elements, and only Matrix_Free releases them.
typedef struct T_Matrix {
  int32_t nColumns;
  int32_t nRows;
  float *pArray;
} T_Matrix;

/* result codes: 0 success, negative failure, named for each family */

enum {
  MATRIX_OK = 0,  // every operation that returns a code: done

  // Matrix_Create, Matrix_Copy, Matrix_Identity.
  MATRIX_MAKE_NO_STORAGE = -1,  // no storage to be had, or A holds none

  // Matrix_Addition, Matrix_Substraction, Matrix_Product.
  MATRIX_BINARY_SHAPE = -1,       // the operands' shapes do not fit
  MATRIX_BINARY_NO_STORAGE = -2,  // no storage to be had, or an operand
                                  // holds none

  // Matrix_Inverse_Gauss, Matrix_PseudoInverse.
  MATRIX_INVERSE_NOT_SQUARE = -1,  // Matrix_Inverse_Gauss only
  MATRIX_INVERSE_NO_STORAGE = -2,  // no storage to be had, or the operand
                                   // holds none
  MATRIX_INVERSE_BAD_PIVOT = -3    // a pivot was 0 or NaN
};

// Missing storage: a record whose creation failed keeps its dimensions with
// null storage, and holds no elements. As a destination it is given
// storage. As an operand that should have elements, the matrix that
// Matrix_Inverse_Gauss inverts included, it makes the operation fail with
// its NO_STORAGE code, writing nothing. Matrix_Set, Matrix_Set_Array,
// Matrix_Fill, Matrix_Scale and Matrix_Transpose leave it as it is, and
// Matrix_Get reads a quiet NaN from it. A matrix with 0 rows or columns may
// hold null storage too; it is an ordinary, empty matrix.

/* creation and release */

// Sets the dimensions, then obtains storage for nRow x nCol elements, whose
// values are undefined. MATRIX_MAKE_NO_STORAGE when storage cannot be
// obtained (negative or oversized dimensions included): pArray is then
// null, the dimensions stay set.
ARCFIT_API int8_t Matrix_Create(T_Matrix *Matrix, int32_t nRow, int32_t nCol);
// Releases the elements; the record itself is left as it was.
ARCFIT_API void Matrix_Free(T_Matrix Matrix);

/* element access (indices are not checked) */

ARCFIT_API void Matrix_Set(T_Matrix *Matrix, int32_t Row, int32_t Col,
                           float Value);
// Copies nRows x nColumns numbers from Data, in storage order; Data may
// lie in the matrix's own storage.
ARCFIT_API void Matrix_Set_Array(T_Matrix *Matrix, const float *Data);
ARCFIT_API float Matrix_Get(T_Matrix Matrix, int32_t Row, int32_t Col);
ARCFIT_API void Matrix_Fill(T_Matrix *Matrix, float Data);

/* results written into a created destination, whose storage is resized */

// The destination may be an operand, or share storage with one: the result
// is the same as with a separate destination. Its storage may then be
// replaced, and other records sharing it are stale. On failure the
// destination keeps its dimensions and elements and stays safe to pass to
// Matrix_Free.

// B = A.
ARCFIT_API int8_t Matrix_Copy(T_Matrix A, T_Matrix *B);
// Size x Size identity. MATRIX_MAKE_NO_STORAGE also when Size > INT32_MAX.
ARCFIT_API int8_t Matrix_Identity(T_Matrix *Matrix, uint32_t Size);
// C = A + B. MATRIX_BINARY_SHAPE when the shapes differ.
ARCFIT_API int8_t Matrix_Addition(T_Matrix A, T_Matrix B, T_Matrix *C);
// C = A - B. MATRIX_BINARY_SHAPE when the shapes differ.
ARCFIT_API int8_t Matrix_Substraction(T_Matrix A, T_Matrix B, T_Matrix *C);
// C = A x B. MATRIX_BINARY_SHAPE when A.nColumns != B.nRows.
ARCFIT_API int8_t Matrix_Product(T_Matrix A, T_Matrix B, T_Matrix *C);

/* in place */

ARCFIT_API void Matrix_Scale(T_Matrix *A, float k);
// Leaves the matrix as it was when its scratch storage cannot be obtained.
ARCFIT_API void Matrix_Transpose(T_Matrix *Matrix);
// Gauss-Jordan inverse without row exchanges. NOT_SQUARE and NO_STORAGE
// leave the matrix as it was; BAD_PIVOT leaves the non-finite values the
// elimination gives.
ARCFIT_API int8_t Matrix_Inverse_Gauss(T_Matrix *Matrix);

/* least squares */

// Pseudo = (J^T J)^-1 J^T, J.nColumns x J.nRows; the caller creates Pseudo
// before and frees it after, and Pseudo may be J itself. NO_STORAGE leaves
// Pseudo as it was; BAD_PIVOT, the normal matrix's, leaves it non-finite.
ARCFIT_API int8_t Matrix_PseudoInverse(T_Matrix J, T_Matrix *Pseudo);

#ifdef __cplusplus
}
#endif

#endif
