// Demonstration: the centre of the unit circle about (1, 1) from four points,
// seeded through two of them and refined until a step is at most 1e-9.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arcfit/Arcfit.h>

int main() {
  const T_Point2D P[4] = {
      {0.0f, 1.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {1.0f, 2.0f}};
  T_Point2D C = {1.0f, 1.0f};
  T_Point2D C1 = {0.0f, 0.0f};
  int32_t i = 0;
  float Delta = 10.0f;

  // The seed uses radius 5, not the radius 1 of the refinement.
  (void)Arcfit_2_Points(P[0], P[3], 5.0f, &C, &C1);
  // A NaN step compares false and ends the loop.
  while (static_cast<double>(Delta) > 1e-9) {
    std::printf("%d ::: C=[ %f , %f ] ", static_cast<int>(i),
                static_cast<double>(C.X), static_cast<double>(C.Y));
    i++;
    Delta = Arcfit_N_Points(P, 4, 1.0f, &C);
    std::printf("%2.4f \n", static_cast<double>(Delta));
  }

  // A log that could not be written must not pass for a complete one.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int Error = errno;
    (void)std::fprintf(stderr, "arcfit-demo: cannot write the log: %s\n",
                       Error != 0 ? std::strerror(Error) : "write error");
    return 1;
  }
  return 0;
}
