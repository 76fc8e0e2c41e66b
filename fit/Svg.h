// A picture of a fit: the points, the fitted circle and centre, both
// candidate centres and the path of the estimates, with axes and a scale.
#ifndef ARCFIT_FIT_SVG_H
#define ARCFIT_FIT_SVG_H

#include <string>
#include <vector>

#include "fit/Fit.h"

// A standalone SVG document. Title is shown in it, escaped for XML.
std::string Svg_Picture(const std::vector<T_Point> &Points, const T_Fit &Fit,
                        double Radius, const std::string &Title);

#endif
