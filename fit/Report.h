// The result of a fit as the tool writes it: lines of text, or one JSON
// object.
#ifndef ARCFIT_FIT_REPORT_H
#define ARCFIT_FIT_REPORT_H

#include <cstdio>

#include "fit/Fit.h"
#include "fit/Reader.h"

// The fit of the sample's points with the given radius, written to Out and
// flushed, one "name: value" a line. With Residuals, each point follows
// with its line and its deviation (Fit_Deviation about the best centre),
// each computed as it is written: the report holds one point's text at a
// time, whatever the number of points. False when a write failed; *Code
// then holds its errno (0 when the stream gave none), and what follows the
// failed write is not attempted.
bool Report_Text(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals, int *Code);

// The same as one JSON object, indented by two, with a final newline: the
// layout and the numbers of nlohmann::json's dump(2).
bool Report_Json(std::FILE *Out, const T_Fit &Fit, double Radius,
                 const T_Sample &Sample, bool Residuals, int *Code);

#endif
