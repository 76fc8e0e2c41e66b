// A picture of a fit: the points, the fitted circle and centre, both
// candidate centres and the path of the estimates, with axes and a scale.
#ifndef ARCFIT_FIT_SVG_H
#define ARCFIT_FIT_SVG_H

#include <string>
#include <vector>

#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"

// A standalone SVG document: the points and the fitted circle on axes
// labelled as offsets from a round origin, the candidates and the paths of
// their estimates; beside it the deviations about the circle magnified by
// a round factor written on it, the results and the legend. Title and
// Units (a label of lengths, "" for none) are shown escaped for XML.
std::string Svg_Picture(const std::vector<T_Point> &Points, const T_Fit &Fit,
                        double Radius, const std::string &Title,
                        const std::string &Units = "");

// A consensus fit (Consensus_Fit): each circle in a colour of its own with
// its points and centre, numbered when there are several (the colours
// repeat), and the points no circle took as grey crosses.
std::string Svg_Consensus(const std::vector<T_Point> &Points,
                          const std::vector<T_Consensus> &Circles,
                          double Radius, const std::string &Title,
                          const std::string &Units = "");

#endif
