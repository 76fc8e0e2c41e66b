/*
 * Writes one CSV line for a point of the sample, streaming each through the report writer as it is
 * made. The kind of the first result picks the layout, and with it one of three writers, which
 * share the leading columns and append their own after them. Inlier flags come from walking each
 * fit's ascending inlier list beside the points, so points must be visited in ascending order
 * within a fit.
 */
#include "fit/report/Csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/Group.h"
#include "fit/circle/Statistics.h"
#include "fit/report/Text.h"

namespace {

// The 24 bytes hold the 20 digits of the largest 64-bit count, so the conversion cannot run out of
// room.
void Append_Count(std::size_t Value, std::string *Out) {
  char Text[24];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  Out->append(Text, Result.ptr);
}

// "line,x,y,deviation" of point I, without its line's end.
void Base_Columns(const T_Sample &Sample, std::size_t I, double Deviation,
                  std::string *Out) {
  // Clearing here lets callers reuse one string for every point; their own columns must be
  // appended afterwards.
  Out->clear();
  Append_Count(Sample.Lines[I], Out);
  *Out += ',' + Text_Json_Number(Sample.Points[I].X) + ',' +
          Text_Json_Number(Sample.Points[I].Y) + ',' +
          Text_Json_Number(Deviation);
}

double Deviation(const T_Sample &Sample, std::size_t I,
                 const arcfit_fit_result &Fit) {
  return Statistics_Deviation(Sample.Points[I], Report_Point(Fit.best.centre),
                              Fit.radius);
}

// Whether point I is among the ascending Inliers, at or after *Next, which
// moves past it: points asked in ascending order walk the list once.
bool Taken(const arcfit_fit_result &Fit, std::size_t I, std::size_t *Next) {
  while (*Next < Fit.inlier_count && Fit.inliers[*Next] < I) ++*Next;
  // A match leaves *Next in place, so asking again about the same point gives the same answer.
  return *Next < Fit.inlier_count && Fit.inliers[*Next] == I;
}

void One_Circle(Report_Writer *To, const arcfit_fit_result &Fit,
                const T_Sample &Sample, bool Inlier) {
  To->Put(Inlier ? "line,x,y,deviation,inlier\n" : "line,x,y,deviation\n");
  std::string Line;
  std::size_t Next = 0;
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    Base_Columns(Sample, i, Deviation(Sample, i, Fit), &Line);
    if (Inlier) Line += Taken(Fit, i, &Next) ? ",1" : ",0";
    To->Put(Line + '\n');
  }
}

// Each point about the circle that took it, or else about the nearest: the
// first of the least absolute deviation.
void Several(Report_Writer *To, const arcfit_fit_result *Circles,
             std::size_t Count, const T_Sample &Sample) {
  To->Put("line,x,y,deviation,circle,inlier\n");
  std::vector<std::size_t> Next(Count, 0);  // one a circle, not a point
  std::string Line;
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    std::size_t Owner = Count;
    std::size_t Nearest = 0;
    double Least = INFINITY;
    for (std::size_t k = 0; k < Count; k++) {
      // Where circles share a point, the lowest-numbered one owns it.
      if (Taken(Circles[k], i, &Next[k]) && Owner == Count) Owner = k;
      const double Off = std::fabs(Deviation(Sample, i, Circles[k]));
      // Strictly less, so a tie keeps the earlier circle: deviations 0.2, -0.1, 0.1 leave Nearest
      // at 1, written as circle 2.
      if (Off < Least) Least = Off, Nearest = k;
    }
    const std::size_t Circle = Owner < Count ? Owner : Nearest;
    Base_Columns(Sample, i, Deviation(Sample, i, Circles[Circle]), &Line);
    Line += ',';
    Append_Count(Circle + 1, &Line);
    Line += Owner < Count ? ",1\n" : ",0\n";
    To->Put(Line);
  }
}

// A name such as a"b comes out as "a""b", so commas and line breaks inside it stay part of the
// field.
std::string Quoted(const std::string &Name) {
  std::string Out = "\"";
  for (const char c : Name) {
    if (c == '"') Out += '"';
    Out += c;
  }
  return Out + '"';
}

void Groups(Report_Writer *To, const arcfit_fit_result *Fits,
            const T_Sample &Sample) {
  bool Inlier = false;
  // The header precedes all groups, so one group with inliers is enough to give every line the
  // column.
  for (std::size_t g = 0; g < Sample.Group_Names.size(); g++)
    Inlier = Inlier || Fits[g].inlier_count > 0;
  To->Put(Inlier ? "line,x,y,deviation,group,inlier\n"
                 : "line,x,y,deviation,group\n");
  const T_Group_Index Index = Group_Index(Sample);
  std::string Line;
  for (std::size_t g = 0; g < Group_Count(Index); g++) {
    const arcfit_fit_result &Fit = Fits[g];
    // Points of a group without a fit get no line.
    if (Fit.status != ARCFIT_STATUS_FITTED) continue;
    const std::string Name = ',' + Quoted(Sample.Group_Names[g]);
    // Each group has its own inlier list, so the walk restarts.
    std::size_t Next = 0;
    for (uint32_t k = Index.Start[g]; k < Index.Start[g + 1]; k++) {
      const uint32_t i = Index.Order[k];
      Base_Columns(Sample, i, Deviation(Sample, i, Fit), &Line);
      Line += Name;
      if (Inlier) Line += Taken(Fit, i, &Next) ? ",1" : ",0";
      To->Put(Line + '\n');
    }
  }
}

}  // namespace

bool Csv_Residuals(Report_Writer *To, const arcfit_fit_result *Results,
                   std::size_t Count, const T_Sample &Sample, int *Code) {
  switch (Results->kind) {
    case ARCFIT_KIND_CIRCLE: One_Circle(To, *Results, Sample, false); break;
    case ARCFIT_KIND_REJECTING: One_Circle(To, *Results, Sample, true); break;
    case ARCFIT_KIND_SEVERAL: Several(To, Results, Count, Sample); break;
    default: Groups(To, Results, Sample); break;
  }
  // Put reports no failure itself; an earlier write error surfaces here, and *Code is left alone
  // on success.
  return To->Finish(Code);
}
