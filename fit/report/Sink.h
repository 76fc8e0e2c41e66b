// A stream the reports write in pieces: the first write that fails ends
// the writing, and its errno is kept for the message.
#ifndef ARCFIT_FIT_REPORT_SINK_H
#define ARCFIT_FIT_REPORT_SINK_H

#include <cerrno>
#include <cstdio>
#include <string_view>

class Report_Sink {
 public:
  explicit Report_Sink(std::FILE *File) : File_(File) {}
  void Put(std::string_view Text) {
    if (Failed_ || Text.empty()) return;
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), File_) != Text.size())
      Fail();
  }
  // Flushes; false, with *Code the failed write's errno (0 when it set
  // none), when a write failed.
  bool Finish(int *Code) {
    if (!Failed_) {
      errno = 0;
      if (std::fflush(File_) != 0) Fail();
    }
    if (Failed_) *Code = Code_;
    return !Failed_;
  }

 private:
  void Fail() {
    Failed_ = true;
    Code_ = errno;
  }
  std::FILE *File_;
  bool Failed_ = false;
  int Code_ = 0;
};

#endif
