// The result of a fit as the tool writes it: lines of text, or one JSON
// object.
#ifndef ARCFIT_FIT_REPORT_H
#define ARCFIT_FIT_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/Fit.h"
#include "fit/Reader.h"

// A point of the input and its radial deviation from the fitted centre.
struct T_Residual {
  uint32_t Line = 0;  // of the input
  T_Point2D Point{};
  double Deviation = 0.0;
};

// Every point of the sample, in order, about the fit's best centre.
std::vector<T_Residual> Report_Residuals(const T_Sample &Sample,
                                         const T_Fit &Fit, float Radius);

// The fit of Count points with the given radius, one "name: value" a line,
// then the residuals when there are any (a fit has at least two points, so
// an empty table means none were asked for).
std::string Report_Text(const T_Fit &Fit, float Radius, std::size_t Count,
                        const std::vector<T_Residual> &Residuals);

// The same as one JSON object, indented by two, with a final newline.
std::string Report_Json(const T_Fit &Fit, float Radius, std::size_t Count,
                        const std::vector<T_Residual> &Residuals);

#endif
