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

// Result codes: 0 success, negative failure; each operation lists its own.

/* creation and release */

// Sets the dimensions, then obtains storage for nRow x nCol elements, whose
// values are undefined. -1 when storage cannot be obtained (negative or
// oversized dimensions included): pArray is then null, the dimensions stay
// set. A zero-element matrix is valid and may hold null storage.
ARCFIT_API int8_t Matrix_Create(T_Matrix *Matrix, int32_t nRow, int32_t nCol);
// Releases the elements; the record itself is left as it was.
ARCFIT_API void Matrix_Free(T_Matrix Matrix);

/* element access (indices are not checked) */

ARCFIT_API void Matrix_Set(T_Matrix *Matrix, int32_t Row, int32_t Col,
                           float Value);
// Copies nRows x nColumns numbers from Data, in storage order.
ARCFIT_API void Matrix_Set_Array(T_Matrix *Matrix, const float *Data);
ARCFIT_API float Matrix_Get(T_Matrix Matrix, int32_t Row, int32_t Col);
ARCFIT_API void Matrix_Fill(T_Matrix *Matrix, float Data);

/* results written into a created destination, whose storage is resized */

// A destination must not share storage with an operand. On failure the
// destination keeps its dimensions and stays safe to pass to Matrix_Free.

// B = A. -1 when B's storage cannot be resized.
ARCFIT_API int8_t Matrix_Copy(T_Matrix A, T_Matrix *B);
// Size x Size identity. -1 when storage cannot be resized or Size > INT32_MAX.
ARCFIT_API int8_t Matrix_Identity(T_Matrix *Matrix, uint32_t Size);
// C = A + B. -1 shapes differ (C untouched), -2 C cannot be resized.
ARCFIT_API int8_t Matrix_Addition(T_Matrix A, T_Matrix B, T_Matrix *C);
// C = A - B. -1 shapes differ (C untouched), -2 C cannot be resized.
ARCFIT_API int8_t Matrix_Substraction(T_Matrix A, T_Matrix B, T_Matrix *C);
// C = A x B. -1 A.nColumns != B.nRows (C untouched), -2 C cannot be resized.
ARCFIT_API int8_t Matrix_Product(T_Matrix A, T_Matrix B, T_Matrix *C);

/* in place */

ARCFIT_API void Matrix_Scale(T_Matrix *A, float k);
// Leaves the matrix as it was when its scratch storage cannot be obtained.
ARCFIT_API void Matrix_Transpose(T_Matrix *Matrix);
// Gauss-Jordan inverse without row exchanges. -1 not square (untouched);
// -2 scratch storage cannot be obtained (untouched); -3 a pivot was exactly
// 0 (the elements hold the non-finite values the elimination gives).
ARCFIT_API int8_t Matrix_Inverse_Gauss(T_Matrix *Matrix);

/* least squares */

// Pseudo = (J^T J)^-1 J^T, J.nColumns x J.nRows; the caller creates Pseudo
// before and frees it after. -2 storage cannot be obtained (Pseudo keeps its
// dimensions); -3 the normal matrix met a zero pivot (Pseudo non-finite).
ARCFIT_API int8_t Matrix_PseudoInverse(T_Matrix J, T_Matrix *Pseudo);

#ifdef __cplusplus
}
#endif

#endif
