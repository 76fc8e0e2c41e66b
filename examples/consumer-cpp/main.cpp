// Fits the four points (0, 1), (1, 0), (2, 1), (1, 2) for radius 1, as the
// demonstration does: seed through two of them, then refine.
#include <arcfit/Arcfit.h>
#include <arcfit/Matrix.h>

#include <cmath>
#include <cstdio>

int main() {
  const T_Point2D P[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  T_Point2D C = {1, 1};
  T_Point2D Other;
  if (Arcfit_2_Points(P[0], P[3], 5.0f, &C, &Other) != 0) return 1;
  float Step = 10.0f;
  int Steps = 0;
  while (static_cast<double>(Step) > 1e-9 && Steps < 100) {
    Step = Arcfit_N_Points(P, 4, 1.0f, &C);
    Steps++;
  }
  if (std::isnan(Step)) {
    std::fprintf(stderr, "no centre\n");
    return 1;
  }
  // The matrices are there too: the pseudo-inverse of a 2x2 is its inverse.
  T_Matrix J;
  T_Matrix Pseudo;
  const float Data[4] = {2, 0, 0, 4};
  if (Matrix_Create(&J, 2, 2) != 0 || Matrix_Create(&Pseudo, 1, 1) != 0) return 1;
  Matrix_Set_Array(&J, Data);
  const int Code = Matrix_PseudoInverse(J, &Pseudo);
  std::printf("centre (%g, %g) after %d steps; inverse diagonal %g %g (%d)\n",
              static_cast<double>(C.X), static_cast<double>(C.Y), Steps,
              static_cast<double>(Matrix_Get(Pseudo, 0, 0)),
              static_cast<double>(Matrix_Get(Pseudo, 1, 1)), Code);
  Matrix_Free(J);
  Matrix_Free(Pseudo);
  return 0;
}
