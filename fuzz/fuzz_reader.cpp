// The tool's reader with any bytes and any column choice: it either keeps
// finite points from increasing lines, or refuses with one printable line;
// and the points it keeps, written back out with the shortest digits,
// read back as the same doubles, bit for bit.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fit/Reader.h"
#include "fuzz_support.h"

namespace {

bool One_Printable_Line(const std::string &Text) {
  if (Text.empty()) return false;
  for (char c : Text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

uint64_t Bits(double Value) {
  uint64_t Word = 0;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

void Write(double Value, std::string *Out) {
  char Text[32];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  Out->append(Text, Result.ptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, std::size_t Size) {
  // The first bytes, up to a NUL, choose the columns; the rest is the text.
  const std::string_view All(reinterpret_cast<const char *>(Data), Size);
  const std::size_t Split = All.find('\0');
  const std::string Columns(Split == std::string_view::npos || Split > 16
                                ? std::string_view()
                                : All.substr(0, Split));
  const std::string_view Text = Split == std::string_view::npos || Split > 16
                                    ? All
                                    : All.substr(Split + 1);
  T_Sample Sample;
  std::string Error;
  if (!Reader_Parse(Text, "in", Columns, &Sample, &Error)) {
    REQUIRE(One_Printable_Line(Error));
    REQUIRE(Sample.Points.empty() && Sample.Lines.empty());
    return 0;
  }
  REQUIRE(Sample.Points.size() == Sample.Lines.size());
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    REQUIRE(std::isfinite(Sample.Points[i].X));
    REQUIRE(std::isfinite(Sample.Points[i].Y));
    REQUIRE(Sample.Lines[i] >= 1);
    if (i > 0) REQUIRE(Sample.Lines[i] > Sample.Lines[i - 1]);
  }

  std::string Again;
  for (const T_Point &P : Sample.Points) {
    Write(P.X, &Again);
    Again += ',';
    Write(P.Y, &Again);
    Again += '\n';
  }
  T_Sample Back;
  REQUIRE(Reader_Parse(Again, "again", "", &Back, &Error));
  REQUIRE(Back.Points.size() == Sample.Points.size());
  for (std::size_t i = 0; i < Back.Points.size(); i++) {
    REQUIRE(Bits(Back.Points[i].X) == Bits(Sample.Points[i].X));
    REQUIRE(Bits(Back.Points[i].Y) == Bits(Sample.Points[i].Y));
    REQUIRE(Back.Lines[i] == i + 1);
  }
  return 0;
}
