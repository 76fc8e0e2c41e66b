// The residuals of a fit as CSV: a header line, then one line a point,
// for a spreadsheet or a data frame.
#ifndef ARCFIT_FIT_REPORT_CSV_H
#define ARCFIT_FIT_REPORT_CSV_H

#include <arcfit/fit.h>

#include <cstddef>

#include "fit/report/Report.h"

// The points of the Count results of one call (those arcfit_report takes),
// each as "line,x,y,deviation" and the columns of its kind after them:
//   one circle:       line,x,y,deviation
//   --reject:         line,x,y,deviation,inlier   every point, about the
//                                                 circle; inlier 1 or 0
//   --circles:        line,x,y,deviation,circle,inlier   every point, about
//                     the circle that took it, or else the nearest one
//                     (circles counted from 1); inlier 1 when it took it
//   groups:           line,x,y,deviation,group[,inlier]  the points of
//                     the fitted groups, group by group; inlier with reject
// Numbers as the JSON writes them (the shortest digits that read back as
// the same double), a group's name always in double quotes, a quote in it
// doubled, its bytes as read. Each line is written as it is made; false
// when a write failed, *Code the writer's code.
bool Csv_Residuals(Report_Writer *To, const arcfit_fit_result *Results,
                   std::size_t Count, const T_Sample &Sample, int *Code);

#endif
