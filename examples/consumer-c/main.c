/* Fits the four points (0, 1), (1, 0), (2, 1), (1, 2) for radius 1, as the
   demonstration does: seed through two of them, then refine. */
#include <arcfit/Arcfit.h>
#include <stdio.h>

int main(void) {
  const T_Point2D P[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  T_Point2D C = {1, 1};
  T_Point2D Other;
  float Step = 10.0f;
  int Steps = 0;
  if (Arcfit_2_Points(P[0], P[3], 5.0f, &C, &Other) != 0) return 1;
  while ((double)Step > 1e-9 && Steps < 100) {
    Step = Arcfit_N_Points(P, 4, 1.0f, &C);
    Steps++;
  }
  if (Step != Step) {
    fprintf(stderr, "no centre\n");
    return 1;
  }
  printf("centre (%g, %g) after %d steps\n", (double)C.X, (double)C.Y, Steps);
  return 0;
}
