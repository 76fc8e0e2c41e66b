/* Fits the road curve of survey-curve.csv for a radius of 250 m through
   the fitting API, and prints its centre as the arcfit tool does: the
   fewest digits that read back as the same double.
     fit-survey [FILE]   (default: survey-curve.csv) */
#include <arcfit/fit.h>
#include <stdio.h>
#include <stdlib.h>

/* The shortest %.Ng of value that strtod reads back as value. */
static void print_shortest(double value) {
  char text[32];
  int digits;
  for (digits = 1; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, NULL) == value) break;
  }
  fputs(text, stdout);
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "survey-curve.csv";
  char message[256];
  arcfit_read_options reading;
  arcfit_sample sample;
  arcfit_fit_options options;
  arcfit_fit_result result;
  int status;

  arcfit_read_options_init(&reading);
  reading.columns = "Easting,Northing";
  status = arcfit_read_file(path, path, &reading, &sample, message,
                            sizeof message);
  if (status != ARCFIT_STATUS_FITTED) {
    fprintf(stderr, "fit-survey: %s\n", message);
    arcfit_sample_free(&sample);
    return 2;
  }
  arcfit_fit_options_init(&options);
  options.radius = 250.0;
  options.compute = 0; /* the centre alone */
  status = arcfit_fit_circle(sample.xy, sample.n, &options, &result);
  if (status == ARCFIT_STATUS_FITTED) {
    fputs("centre: ", stdout);
    print_shortest(result.best.centre.x);
    fputs(", ", stdout);
    print_shortest(result.best.centre.y);
    fputs("\n", stdout);
  } else {
    fprintf(stderr, "fit-survey: %s\n", result.error);
  }
  arcfit_fit_result_free(&result);
  arcfit_sample_free(&sample);
  return status == ARCFIT_STATUS_FITTED ? 0 : 1;
}
