// Fits the four points (0, 1), (1, 0), (2, 1), (1, 2) for radius 1, as the
// demonstration does: seed through two of them, then refine. Given a file
// (examples/survey-curve.csv), it fits its Easting,Northing columns for a
// radius of 250 through the fitting API too.
#include <arcfit/Arcfit.h>
#include <arcfit/Matrix.h>
#include <arcfit/fit.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The fewest digits that read back as the same double.
std::string Shortest(double Value) {
  char Text[32] = "";
  for (int Digits = 1; Digits <= 17; Digits++) {
    std::snprintf(Text, sizeof Text, "%.*g", Digits, Value);
    if (std::strtod(Text, nullptr) == Value) break;
  }
  return Text;
}

int Fit_Survey(const char *Path) {
  arcfit_read_options Reading;
  arcfit_read_options_init(&Reading);
  Reading.columns = "Easting,Northing";
  arcfit_sample Sample;
  char Message[256];
  if (arcfit_read_file(Path, Path, &Reading, &Sample, Message,
                       sizeof Message) != ARCFIT_STATUS_FITTED) {
    std::fprintf(stderr, "%s\n", Message);
    return 2;
  }
  arcfit_fit_options Options;
  arcfit_fit_options_init(&Options);
  Options.radius = 250.0;
  arcfit_fit_result Result;
  const int Status = arcfit_fit_circle(Sample.xy, Sample.n, &Options, &Result);
  if (Status == ARCFIT_STATUS_FITTED)
    std::printf("survey centre: %s, %s (arcfit %s)\n",
                Shortest(Result.best.centre.x).c_str(),
                Shortest(Result.best.centre.y).c_str(), arcfit_version());
  else
    std::fprintf(stderr, "%s\n", Result.error);
  arcfit_fit_result_free(&Result);
  arcfit_sample_free(&Sample);
  return Status == ARCFIT_STATUS_FITTED ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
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
  return argc > 1 ? Fit_Survey(argv[1]) : 0;
}
