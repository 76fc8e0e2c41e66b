// A picture of a fit: the points, the fitted circle and centre, both
// candidate centres and the path of the estimates, with axes and a scale.
#ifndef ARCFIT_FIT_SVG_H
#define ARCFIT_FIT_SVG_H

#include <string>
#include <vector>

#include <arcfit/fit.h>

#include <cstddef>

#include "fit/Point.h"

// A standalone SVG document: the points and the fitted circle on axes
// labelled as offsets from a round origin, the candidates and the paths of
// their estimates; beside it the deviations about the circle magnified by
// a round factor written on it, the results and the legend. Title and
// Units (a label of lengths, "" for none) are shown escaped for XML. The
// paths are those the result holds (ARCFIT_COMPUTE_PATH).
std::string Svg_Picture(const std::vector<T_Point> &Points,
                        const arcfit_fit_result &Fit, const std::string &Title,
                        const std::string &Units = "");

// A consensus fit's Count circles (at least one, of one radius): each in a
// colour of its own with its inliers and centre, numbered when there are
// several (the colours repeat), and the points no circle took as grey
// crosses.
std::string Svg_Consensus(const std::vector<T_Point> &Points,
                          const arcfit_fit_result *Circles, std::size_t Count,
                          const std::string &Title,
                          const std::string &Units = "");

// A shape in space (arcfit_space_result, fitted) and its N points, x, y, z
// a point: a circle in its plane, the points projected on it, with the
// polar plot of their deviations in space; a sphere's or a cylinder's
// deviations as colours over two coordinates (azimuth and elevation about
// the centre; the angle about the axis and the position along it), with
// the colour scale. Beside each, the results and the legend. Title and
// Units are shown escaped for XML.
std::string Svg_Space(const double *Xyz, std::size_t N,
                      const arcfit_space_result &Fit, const std::string &Title,
                      const std::string &Units = "");

#endif
