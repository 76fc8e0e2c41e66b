// Numbers as the reports print them.
#ifndef ARCFIT_FIT_TEXT_H
#define ARCFIT_FIT_TEXT_H

#include <string>

#include "fit/Point.h"

// The shortest text that reads back as the same double: coordinates, as
// read and as fitted, and the radius. Far from the origin that is the
// digits the magnitude needs (589634.2898, not 589634).
std::string Text_Shortest(double Value);

// A number as the JSON reports write a double: nlohmann::json's own
// shortest digits and notation ("1e-05", "100.0"), which other formats
// that promise the JSON's digits share.
std::string Text_Json_Number(double Value);

// "x, y", each as Text_Shortest writes it: a centre.
std::string Text_Pair(T_Point P);

// Eleven significant digits ("%.11g"): what a fit in double precision
// settles to, without the noise of where it stopped, and a tenth of a
// millimetre on survey coordinates (the free fit's centre and radius).
std::string Text_Precise(double Value);

// Six significant digits ("%.6g"): statistics, whose last digits are noise.
std::string Text_Rounded(double Value);

// A float widened would print digits nobody chose: widen it by hand where
// that is meant.
std::string Text_Shortest(float Value) = delete;
std::string Text_Precise(float Value) = delete;
std::string Text_Rounded(float Value) = delete;

#endif
