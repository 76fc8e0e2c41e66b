// Numbers as the reports print them.
#ifndef ARCFIT_FIT_TEXT_H
#define ARCFIT_FIT_TEXT_H

#include <string>

// The shortest text that reads back as the same double: coordinates, as
// read and as fitted, and the radius. Far from the origin that is the
// digits the magnitude needs (589634.2898, not 589634).
std::string Fit_Shortest(double Value);

// Eleven significant digits ("%.11g"): what a fit in double precision
// settles to, without the noise of where it stopped, and a tenth of a
// millimetre on survey coordinates (the free fit's centre and radius).
std::string Fit_Precise(double Value);

// Six significant digits ("%.6g"): statistics, whose last digits are noise.
std::string Fit_Rounded(double Value);

// A float widened would print digits nobody chose: widen it by hand where
// that is meant.
std::string Fit_Shortest(float Value) = delete;
std::string Fit_Precise(float Value) = delete;
std::string Fit_Rounded(float Value) = delete;

#endif
