// Numbers as the reports print them.
#ifndef ARCFIT_FIT_TEXT_H
#define ARCFIT_FIT_TEXT_H

#include <string>

// The shortest text that reads back as the same float: coordinates and the
// radius, which the library stores in single precision.
std::string Fit_Shortest(float Value);

// Six significant digits ("%.6g"): statistics, computed in double
// precision, whose last digits are noise.
std::string Fit_Rounded(double Value);

// Each way is for one type only: a double rounded to float first, or a
// float widened, would print digits nobody chose.
std::string Fit_Shortest(double Value) = delete;
std::string Fit_Rounded(float Value) = delete;

#endif
