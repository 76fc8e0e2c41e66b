// A FILE whose writes go to a caller's callback (glibc's fopencookie), so
// that the fitting layer's reports and traces reach the C API's writers.
#include <cerrno>
#include <cstdio>
#include <new>

#include "fit/api/Api.h"

Api_Stream::Api_Stream(Api_Sink Sink, void *Context)
    : Sink_(Sink), Context_(Context) {
  cookie_io_functions_t Functions{};
  Functions.write = &Api_Stream::Write;
  File_ = fopencookie(this, "w", Functions);
  if (File_ == nullptr) throw std::bad_alloc();
  (void)std::setvbuf(File_, Buffer_, _IOFBF, sizeof Buffer_);
}

Api_Stream::~Api_Stream() { (void)std::fclose(File_); }

ssize_t Api_Stream::Write(void *Cookie, const char *Bytes, std::size_t Size) {
  const auto *Stream = static_cast<const Api_Stream *>(Cookie);
  const int Code = Stream->Sink_(Stream->Context_, Bytes, Size);
  if (Code == 0) return static_cast<ssize_t>(Size);
  errno = Code;
  return -1;
}
