// The result of a fit as the tool writes it: lines of text, or one JSON
// object.
#ifndef ARCFIT_FIT_REPORT_H
#define ARCFIT_FIT_REPORT_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/Group.h"
#include "fit/read/Reader.h"

// The fit of the sample's points with the given radius, written to Out and
// flushed, one "name: value" a line. With Residuals, each point follows
// with its line and its deviation (Statistics_Deviation about the best centre),
// each computed as it is written: the report holds one point's text at a
// time, whatever the number of points. False when a write failed; *Code
// then holds its errno (0 when the stream gave none), and what follows the
// failed write is not attempted.
bool Report_Text(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals, int *Code);

// The same as one JSON object, indented by two, with a final newline: the
// layout and the numbers of nlohmann::json's dump(2). Suspect_Lines are
// the lines of the suspect points (Suspects_Lines).
bool Report_Json(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals,
                 const std::vector<uint32_t> &Suspect_Lines, int *Code);

/* consensus fits (Consensus.h) */

// --reject: the report of the one circle's fit on its inliers, with all
// the points counted, then its inliers, the rejected points and how the
// band was chosen; the residuals are those of every point.
bool Report_Rejecting_Text(std::FILE *Out, const T_Consensus &Circle,
                           double Radius, const T_Sample &Sample,
                           bool Residuals, int *Code);
bool Report_Rejecting_Json(std::FILE *Out, const T_Consensus &Circle,
                           double Radius, const T_Sample &Sample,
                           bool Residuals, int *Code);

// --circles: a numbered block for each circle, its points and residuals
// (those of its own points), and the points no circle took. The JSON
// object is built whole, so it holds the residuals it writes.
bool Report_Circles_Text(std::FILE *Out,
                         const std::vector<T_Consensus> &Circles, double Radius,
                         const T_Sample &Sample, bool Residuals, int *Code);
bool Report_Circles_Json(std::FILE *Out,
                         const std::vector<T_Consensus> &Circles, double Radius,
                         const T_Sample &Sample, bool Residuals, int *Code);

/* many groups */

// The groups' fits (Fits[g] that of group g, none NULL), in the order of
// Sample.Group_Names: a table with a
// line of column names, then a line a group with its name (quoted, its
// control bytes and bytes beyond ASCII as \xNN, as Reader_Quote shows
// them), centre, RMS deviation, points, warnings and, for a group that
// could not be fitted, the error. With Residuals the points of the fitted
// groups follow, group by group, each with its group.
bool Report_Groups_Text(std::FILE *Out, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const std::vector<const T_Group_Fit *> &Fits, double Radius,
                        bool Residuals, int *Code);

// The same as one JSON object: "groups", an array of the objects
// Report_Json writes, each with "group" first; a group not fitted is
// "group", "points" and "error". Bytes of a name that are not UTF-8 are
// written as U+FFFD.
bool Report_Groups_Json(std::FILE *Out, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const std::vector<const T_Group_Fit *> &Fits, double Radius,
                        bool Residuals, int *Code);

#endif
