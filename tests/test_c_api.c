/* The library from C99: the headers compile as C, the records are named
   without struct, and the C++-built library links with C linkage. Exits 0
   when the demonstration's points give the centre (1, 1) and the matrices
   behave. */
#include <math.h>
#include <stdio.h>

#include <arcfit/Arcfit.h>
#include <arcfit/Matrix.h>
#include <arcfit/Point2D.h>

static int Failures = 0;

static void Check(int Condition, const char *What) {
  if (!Condition) {
    fprintf(stderr, "failed: %s\n", What);
    Failures++;
  }
}

int main(void) {
  const T_Point2D P[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  T_Point2D C = {1, 1};
  T_Point2D Other;
  T_Matrix A;
  T_Matrix B;
  const float Data[4] = {4, 7, 2, 6};
  float Step = 10.0f;
  int Steps = 0;

  Check(Arcfit_2_Points(P[0], P[3], 5.0f, &C, &Other) == ARCFIT_OK, "seed");
  Check(C.X == -0x1.800002p+1f && C.Y == 5.0f, "seed is (-3.0000002, 5)");
  while ((double)Step > 1e-9 && Steps < 100) {
    Step = Arcfit_N_Points(P, 4, 1.0f, &C);
    Steps++;
  }
  Check(Steps == 7 && Step == 0.0f, "seven steps, the last of length 0");
  Check(C.X == 1.0f && C.Y == 1.0f, "centre (1, 1)");
  Check(Distance_2_Points(P[0], P[3]) == 0x1.6a09e6p+0f, "distance sqrt 2");

  Check(Matrix_Create(&A, 2, 2) == MATRIX_OK &&
            Matrix_Create(&B, 1, 1) == MATRIX_OK,
        "create");
  Matrix_Set_Array(&A, Data);
  Check(Matrix_Copy(A, &B) == MATRIX_OK && B.nRows == 2 && B.nColumns == 2,
        "copy");
  Check(Matrix_Inverse_Gauss(&B) == MATRIX_OK, "inverse");
  Check(Matrix_Get(B, 0, 0) == 0.6f && Matrix_Get(B, 0, 1) == -0.7f &&
            Matrix_Get(B, 1, 0) == -0.2f && Matrix_Get(B, 1, 1) == 0.4f,
        "inverse of (4 7; 2 6)");
  Check(isnan(Arcfit_N_Points(P, 0, 1.0f, &C)) && C.X == 1.0f, "no points");
  /* The codes are plain constants of C, negative for failures. */
  Check(Matrix_Product(A, A, &A) == MATRIX_OK && Matrix_Get(A, 1, 1) == 50.0f,
        "product into an operand");
  Check(MATRIX_BINARY_NO_STORAGE == -2 && ARCFIT_RADIUS_TOO_SHORT == -2 &&
            MATRIX_INVERSE_BAD_PIVOT == -3,
        "code values");
  Matrix_Free(A);
  Matrix_Free(B);
  return Failures == 0 ? 0 : 1;
}
