// The reports of the C API: the tool's text, JSON and picture of the
// results of one call, written through the caller's writer.
#include <cerrno>
#include <string>
#include <vector>

#include "fit/api/Api.h"
#include "fit/circle/Suspects.h"
#include "fit/report/Report.h"
#include "fit/report/Svg.h"

namespace {

std::vector<T_Consensus> Circles_Of(const arcfit_fit_result *Results,
                                    std::size_t Count) {
  std::vector<T_Consensus> Circles;
  for (std::size_t k = 0; k < Count; k++)
    Circles.push_back(*Api_Storage(&Results[k])->Circle);
  return Circles;
}

std::string Picture(const arcfit_fit_result *Results, std::size_t Count,
                    const T_Sample &Sample, const std::string &Title,
                    const std::string &Units) {
  const T_Api_Result &First = *Api_Storage(Results);
  if (Results->kind == ARCFIT_KIND_CIRCLE)
    return Svg_Picture(Sample.Points, First.Circle->Fit, Results->radius, Title,
                       Units);
  return Svg_Consensus(Sample.Points, Circles_Of(Results, Count),
                       Results->radius, Title, Units);
}

// The text or JSON report on Out.
bool Written(std::FILE *Out, const arcfit_fit_result *Results,
             std::size_t Count, const T_Sample &Sample, bool Json,
             bool Residuals, int *Code) {
  const double Radius = Results->radius;
  const T_Api_Result &First = *Api_Storage(Results);
  switch (Results->kind) {
    case ARCFIT_KIND_CIRCLE:
      return Json ? Report_Json(Out, First.Circle->Fit, Radius, Sample,
                                Residuals, Suspects_Lines(First.Circle->Suspects, Sample.Lines),
                                Code)
                  : Report_Text(Out, First.Circle->Fit, Radius, Sample,
                                Residuals, Code);
    case ARCFIT_KIND_REJECTING:
      return Json ? Report_Rejecting_Json(Out, *First.Circle, Radius, Sample,
                                          Residuals, Code)
                  : Report_Rejecting_Text(Out, *First.Circle, Radius, Sample,
                                          Residuals, Code);
    case ARCFIT_KIND_SEVERAL: {
      const std::vector<T_Consensus> Circles = Circles_Of(Results, Count);
      return Json ? Report_Circles_Json(Out, Circles, Radius, Sample,
                                        Residuals, Code)
                  : Report_Circles_Text(Out, Circles, Radius, Sample,
                                        Residuals, Code);
    }
    default: break;
  }
  std::vector<const T_Group_Fit *> Fits;
  Fits.reserve(Count);
  for (std::size_t g = 0; g < Count; g++)
    Fits.push_back(Api_Storage(&Results[g])->Group.get());
  const T_Group_Index Index = Group_Index(Sample);
  return Json ? Report_Groups_Json(Out, Sample, Index, Fits, Radius,
                                   Residuals, Code)
              : Report_Groups_Text(Out, Sample, Index, Fits, Radius,
                                   Residuals, Code);
}

// Whether the results can be reported together: of this library, of one
// kind and radius, fitted where the kind has no place for a failure, and
// as many groups as the sample names.
bool Reportable(const arcfit_fit_result *Results, std::size_t Count,
                const T_Sample &Sample, int Format) {
  if (Results == nullptr || Count == 0) return false;
  for (std::size_t k = 0; k < Count; k++) {
    const arcfit_fit_result &R = Results[k];
    if (R.storage_ == nullptr || R.kind != Results->kind ||
        !(R.radius == Results->radius))
      return false;
    const T_Api_Result &S = *Api_Storage(&R);
    if (R.kind == ARCFIT_KIND_GROUP ? S.Group == nullptr : S.Circle == nullptr)
      return false;
    if (R.kind != ARCFIT_KIND_GROUP && R.status != ARCFIT_STATUS_FITTED)
      return false;
  }
  if (Results->kind == ARCFIT_KIND_GROUP)
    return Format != ARCFIT_FORMAT_SVG && Count == Sample.Group_Names.size() &&
           Sample.Group_Of.size() == Sample.Points.size();
  return Results->kind == ARCFIT_KIND_SEVERAL || Count == 1;
}

}  // namespace

int Api_Hand_On(void *Context, const char *Bytes, std::size_t Size) {
  const auto *W = static_cast<const T_Api_Writer *>(Context);
  return W->Write(W->Context, Bytes, Size);
}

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
    T_Api_Writer Writer{write, context};
    if (options->format == ARCFIT_FORMAT_SVG) {
      const std::string Svg =
          Picture(results, count, Sample,
                  options->title != nullptr ? options->title : "",
                  options->units != nullptr ? options->units : "");
      *Code = write(context, Svg.data(), Svg.size());
      return *Code == 0 ? ARCFIT_STATUS_FITTED : ARCFIT_STATUS_UNWRITTEN;
    }
    const Api_Stream Out(Api_Hand_On, &Writer);
    const bool Done =
        Written(Out.File(), results, count, Sample,
                options->format == ARCFIT_FORMAT_JSON, options->residuals != 0,
                Code);
    if (Done) return ARCFIT_STATUS_FITTED;
    if (*Code == ENOMEM) return ARCFIT_STATUS_OUT_OF_MEMORY;
    return ARCFIT_STATUS_UNWRITTEN;
  });
}

}  // extern "C"
