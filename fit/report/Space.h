// The fit of a shape in space as the tool writes it: lines of text in the
// circle's style, or one JSON object.
#ifndef ARCFIT_FIT_REPORT_SPACE_H
#define ARCFIT_FIT_REPORT_SPACE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/Group.h"
#include "fit/report/Report.h"
#include "fit/space/Space.h"

// The points fitted, for the residuals: N of them, x, y, z a point; Lines
// NULL for line i + 1.
struct T_Space_Points {
  const double *Xyz;
  std::size_t N;
  const uint32_t *Lines;
};

// Of a consensus fit: its inliers, ascending indices into the points, and
// how it went; Inliers NULL (and Count 0) for a fit of all the points.
struct T_Space_Consensus {
  const std::size_t *Inliers = nullptr;
  std::size_t Count = 0;
  double Band = 0.0;
  double Scale = 0.0;
  int32_t Samples = 0;
  int32_t Rounds = 0;
  bool Settled = true;
};

// The report of Fit, a Kind of the given radius, to Out, flushed: text
// ("centre: x, y, z", "normal: ..." or "axis point: ..." and "axis
// direction: ...", the statistics, the standard uncertainty, the free fit,
// the other candidate; of a consensus fit then its inliers, the lines it
// rejected and how its band was chosen, as a circle's) or, with Json, one
// object indented by two as nlohmann::json's dump(2) writes it, beginning
// with the members of Report_Document (Input). With Residuals each point follows
// with its line and deviation (Space_Deviation), written as it is computed.
// False when a write failed, *Code its errno (0 when there was none).
bool Report_Space(Report_Writer *To, const T_Space_Fit &Fit, Space_Kind Kind,
                  double Radius, const T_Space_Points &Points,
                  const T_Space_Consensus &Consensus, bool Json,
                  bool Residuals, const char *Input, int *Code);

// The fits of many groups of one shape and radius: each group's fit (NULL
// when it was not fitted, and why), its consensus members (inliers into
// all the points), its name, and where its points are.
struct T_Space_Group {
  const T_Space_Fit *Fit = nullptr;
  const char *Error = "";
  T_Space_Consensus Consensus;
};

struct T_Space_Groups {
  std::vector<T_Space_Group> Fits;  // one a group
  const std::vector<std::string> *Names = nullptr;
  const T_Group_Index *Index = nullptr;
  Space_Kind Kind = Space_Kind::Sphere;
  double Radius = 0.0;
};

// The groups' report: a table with a line of column names, then a line a
// group (its quoted name, centre or axis point, normal or axis direction,
// rms deviation, points, warnings and error), with Residuals each fitted
// group's points; or with Json one object of "shape", "radius" and
// "groups" after Report_Document (Input), each group's object as
// Report_Space writes it, "group" first
// (names not UTF-8 written with U+FFFD). False when a write failed, *Code
// its errno.
bool Report_Space_Groups(Report_Writer *To, const T_Space_Groups &Groups,
                         const T_Space_Points &Points, bool Json,
                         bool Residuals, const char *Input, int *Code);

#endif
