// A sample's circles as the tool and the page fit them: one circle or
// several, as the options ask, with the sample's lines and weights, and
// each warning told as the tool says it.
#include <string>

#include "fit/api/Api.h"

namespace {

// Each warning of Result through Tell, About after "warning: ".
void Tell_Warnings(const arcfit_fit_result &Result, const std::string &About,
                   arcfit_teller Tell, void *Context) {
  if (Tell == nullptr) return;
  for (std::size_t k = 0; k < Result.warning_count; k++)
    Tell(Context,
         ("warning: " + About + Result.warnings[k].text).c_str());
}

// Several circles into *Results, their warnings told.
int Fit_Several(const arcfit_sample &Sample, const arcfit_fit_options &Options,
                arcfit_fit_result **Results, std::size_t *Count,
                arcfit_teller Tell, void *Context, char *Message,
                std::size_t Size) {
  const int Status = arcfit_fit_circles(Sample.xy, Sample.n, &Options,
                                        Results, Count, Message, Size);
  for (std::size_t k = 0; k < *Count; k++)
    Tell_Warnings((*Results)[k], "circle " + std::to_string(k + 1) + ": ",
                  Tell, Context);
  return Status;
}

// One circle, as an array of one; its warnings told, fitted or not.
int Fit_One(const arcfit_sample &Sample, const arcfit_fit_options &Options,
            arcfit_fit_result **Results, std::size_t *Count,
            arcfit_teller Tell, void *Context, char *Message,
            std::size_t Size) {
  auto *One = new arcfit_fit_result[1]();
  const int Status = arcfit_fit_circle(Sample.xy, Sample.n, &Options, One);
  *Results = One;
  *Count = 1;
  Tell_Warnings(*One, "", Tell, Context);
  if (Status != ARCFIT_STATUS_FITTED) Api_Copy(One->error, Message, Size);
  return Status;
}

}  // namespace

extern "C" {

int arcfit_fit_sample(const arcfit_sample *sample,
                      const arcfit_fit_options *options,
                      arcfit_fit_result **results, std::size_t *count,
                      arcfit_teller tell, void *tell_context, char *message,
                      std::size_t size) {
  Api_Copy("", message, size);
  if (results == nullptr || count == nullptr) return ARCFIT_STATUS_BAD_OPTIONS;
  *results = nullptr;
  *count = 0;
  if (sample == nullptr || options == nullptr) {
    Api_Copy(sample == nullptr ? "sample: NULL" : "options: NULL", message,
             size);
    return ARCFIT_STATUS_BAD_OPTIONS;
  }
  arcfit_fit_options Options = *options;
  Options.lines = sample->lines;
  Options.weights = sample->weights;
  const int Status = Api_Guard([&]() -> int {
    return Options.circles != 0
               ? Fit_Several(*sample, Options, results, count, tell,
                             tell_context, message, size)
               : Fit_One(*sample, Options, results, count, tell,
                         tell_context, message, size);
  });
  if (Status == ARCFIT_STATUS_FITTED) return Status;
  arcfit_fit_results_free(*results, *count);
  *results = nullptr;
  *count = 0;
  if (Status == ARCFIT_STATUS_OUT_OF_MEMORY)
    Api_Copy("out of memory", message, size);
  return Status;
}

}  // extern "C"
