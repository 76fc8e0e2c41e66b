// Points read for the tests, the benchmarks and the fuzz targets: a whole
// file's text, and the reader with the columns chosen and the rest as by
// default. The tool reads through Reader_Read.
#ifndef ARCFIT_TESTS_READING_H
#define ARCFIT_TESTS_READING_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fit/read/Reader.h"

// The whole content of a file, or of standard input for "-".
inline bool Reader_Load(const std::string &Path, std::string *Text,
                        std::string *Error) {
  const bool Standard = Path == "-";
  FILE *File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    *Error =
        "cannot open '" + Reader_Quote(Path) + "': " + std::strerror(errno);
    return false;
  }
  Text->clear();
  char Buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(Buffer, 1, sizeof Buffer, File)) > 0)
    Text->append(Buffer, n);
  const bool Failed = std::ferror(File) != 0;
  const int Code = errno;
  if (!Standard) (void)std::fclose(File);
  if (Failed) {
    *Error = "cannot read '" + Reader_Quote(Standard ? "<stdin>" : Path) +
             "': " + std::strerror(Code);
    return false;
  }
  return true;
}

// Reader_Parse with the columns chosen and the decimal mark detected.
inline bool Reader_Parse(std::string_view Text, const std::string &Name,
                         const std::string &Columns, T_Sample *Sample,
                         std::string *Error) {
  T_Reader_Options Options;
  Options.Columns = Columns;
  return Reader_Parse(Text, Name, Options, Sample, Error);
}

#endif
