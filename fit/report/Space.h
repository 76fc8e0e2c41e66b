// The fit of a shape in space as the tool writes it: lines of text in the
// circle's style, or one JSON object.
#ifndef ARCFIT_FIT_REPORT_SPACE_H
#define ARCFIT_FIT_REPORT_SPACE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fit/report/Report.h"
#include "fit/space/Space.h"

// The points fitted, for the residuals: N of them, x, y, z a point; Lines
// NULL for line i + 1.
struct T_Space_Points {
  const double *Xyz;
  std::size_t N;
  const uint32_t *Lines;
};

// The report of Fit, a Kind of the given radius, to Out, flushed: text
// ("centre: x, y, z", "normal: ..." or "axis point: ..." and "axis
// direction: ...", the statistics, the standard uncertainty, the free fit,
// the other candidate) or, with Json, one object indented by two as
// nlohmann::json's dump(2) writes it, beginning with the members of
// Report_Document (Input). With Residuals each point follows
// with its line and deviation (Space_Deviation), written as it is computed.
// False when a write failed, *Code its errno (0 when there was none).
bool Report_Space(Report_Writer *To, const T_Space_Fit &Fit, Space_Kind Kind,
                  double Radius, const T_Space_Points &Points, bool Json,
                  bool Residuals, const char *Input, int *Code);

#endif
