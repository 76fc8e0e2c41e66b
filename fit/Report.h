// The result of a fit as the tool writes it: lines of text, or one JSON
// object.
#ifndef ARCFIT_FIT_REPORT_H
#define ARCFIT_FIT_REPORT_H

#include <string>
#include <vector>

#include "fit/Fit.h"
#include "fit/Reader.h"

// The fit of the sample's points with the given radius, one "name: value"
// a line. Deviations, when not empty, hold one a point (Fit_Deviations
// about the best centre), and each point is listed with its line and its
// deviation.
std::string Report_Text(const T_Fit &Fit, double Radius, const T_Sample &Sample,
                        const std::vector<double> &Deviations);

// The same as one JSON object, indented by two, with a final newline.
std::string Report_Json(const T_Fit &Fit, double Radius, const T_Sample &Sample,
                        const std::vector<double> &Deviations);

#endif
