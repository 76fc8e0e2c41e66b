// The reports of the C API: the tool's text, JSON and picture of the
// results of one call, written through the caller's writer.
#include <cerrno>
#include <string>
#include <vector>

#include "fit/api/Api.h"
#include "fit/report/Csv.h"
#include "fit/report/Report.h"
#include "fit/report/Svg.h"

namespace {

std::string Picture(const arcfit_fit_result *Results, std::size_t Count,
                    const T_Sample &Sample, const std::string &Title,
                    const std::string &Units) {
  if (Results->kind == ARCFIT_KIND_CIRCLE)
    return Svg_Picture(Sample.Points, *Results, Title, Units);
  return Svg_Consensus(Sample.Points, Results, Count, Title, Units);
}

// The text or JSON report through Out.
bool Written(Report_Writer *Out, const arcfit_fit_result *Results,
             std::size_t Count, const T_Sample &Sample, bool Json,
             bool Residuals, const char *Input, int *Code) {
  switch (Results->kind) {
    case ARCFIT_KIND_CIRCLE:
      return Json ? Report_Json(Out, *Results, Sample, Residuals, Input, Code)
                  : Report_Text(Out, *Results, Sample, Residuals, Code);
    case ARCFIT_KIND_REJECTING:
      return Json ? Report_Rejecting_Json(Out, *Results, Sample, Residuals,
                                          Input, Code)
                  : Report_Rejecting_Text(Out, *Results, Sample, Residuals,
                                          Code);
    case ARCFIT_KIND_SEVERAL:
      return Json ? Report_Circles_Json(Out, Results, Count, Sample,
                                        Residuals, Input, Code)
                  : Report_Circles_Text(Out, Results, Count, Sample,
                                        Residuals, Code);
    default: break;
  }
  const T_Group_Index Index = Group_Index(Sample);
  return Json ? Report_Groups_Json(Out, Sample, Index, Results, Residuals,
                                   Input, Code)
              : Report_Groups_Text(Out, Sample, Index, Results, Residuals,
                                   Code);
}

// Whether the indices (of the suspects or inliers of group G's result, or
// of any other's for G at Groups) are points of the sample, and of G.
bool Of_Sample(const std::size_t *Indices, std::size_t Count,
               const T_Sample &Sample, std::size_t G, std::size_t Groups) {
  for (std::size_t k = 0; k < Count; k++) {
    const std::size_t i = Indices[k];
    if (i >= Sample.Points.size()) return false;
    if (G < Groups && Sample.Group_Of[i] != G) return false;
  }
  return true;
}

// Whether the results can be reported together: of this library, of one
// kind and radius, fitted where the kind has no place for a failure, as
// many groups as the sample names, and their suspects and inliers points
// of the sample (of their own group): a report names them by its lines.
bool Reportable(const arcfit_fit_result *Results, std::size_t Count,
                const T_Sample &Sample, int Format) {
  if (Results == nullptr || Count == 0) return false;
  const bool Groups = Results->kind == ARCFIT_KIND_GROUP;
  if (Groups && (Format == ARCFIT_FORMAT_SVG ||
                 Count != Sample.Group_Names.size() ||
                 Sample.Group_Of.size() != Sample.Points.size()))
    return false;
  for (std::size_t k = 0; k < Count; k++) {
    const arcfit_fit_result &R = Results[k];
    if (R.storage_ == nullptr || R.kind != Results->kind ||
        !(R.radius == Results->radius))
      return false;
    if (!Groups && R.status != ARCFIT_STATUS_FITTED) return false;
    const std::size_t G = Groups ? k : Count;
    if (!Of_Sample(R.suspects, R.suspect_count, Sample, G, Count) ||
        !Of_Sample(R.inliers, R.inlier_count, Sample, G, Count))
      return false;
  }
  return Groups || Results->kind == ARCFIT_KIND_SEVERAL || Count == 1;
}

}  // namespace

extern "C" {

int arcfit_report(const arcfit_fit_result *results, std::size_t count,
                  const arcfit_sample *sample,
                  const arcfit_report_options *options, arcfit_writer write,
                  void *context, int *code) {
  int Ignored = 0;
  int *Code = code != nullptr ? code : &Ignored;
  *Code = 0;
  if (sample == nullptr || options == nullptr || write == nullptr)
    return ARCFIT_STATUS_BAD_OPTIONS;
  return Api_Guard([&]() -> int {
    T_Sample Copy;
    const T_Sample &Sample = Api_Sample(*sample, &Copy);
    if (!Reportable(results, count, Sample, options->format))
      return ARCFIT_STATUS_BAD_OPTIONS;
    if (options->format == ARCFIT_FORMAT_SVG) {
      const std::string Svg =
          Picture(results, count, Sample,
                  options->title != nullptr ? options->title : "",
                  options->units != nullptr ? options->units : "");
      *Code = write(context, Svg.data(), Svg.size());
      return *Code == 0 ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_UNWRITTEN;
    }
    Report_Writer Out(write, context);
    const bool Done =
        options->format == ARCFIT_FORMAT_CSV
            ? Csv_Residuals(&Out, results, count, Sample, Code)
            : Written(&Out, results, count, Sample,
                      options->format == ARCFIT_FORMAT_JSON,
                      options->residuals != 0, options->input, Code);
    if (Done) return ARCFIT_STATUS_FITTED;
    if (*Code == ENOMEM) return ARCFIT_STATUS_OUT_OF_MEMORY;
    return ARCFIT_STATUS_UNWRITTEN;
  });
}

}  // extern "C"
