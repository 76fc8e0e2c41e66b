// Doubles to and from text against the standard library's std::to_chars
// and std::from_chars, which the platforms the tool is built for have and
// the page's does not.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "fit/Chars.h"

namespace {

// With no format given, to_chars writes the shortest text that reads back as the same double. It
// adds no terminator, so the string is built from the returned end pointer.
std::string Standard(double Value) {
  char Text[64];
  return std::string(Text, std::to_chars(Text, Text + sizeof Text, Value).ptr);
}

std::string Ours(double Value) {
  char Text[Chars_Longest];
  return std::string(Text, Chars_Shortest(Value, Text));
}

// Copying the bytes reinterprets the bits without breaking aliasing rules; every pattern is
// allowed, so subnormals, infinities and NaNs come out too.
double From_Bits(uint64_t Bits) {
  double Value = 0.0;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

TEST(Chars, ShortestAsTheStandardWritesItOnItsBoundaries) {
  const double Cases[] = {
      0.1, 1e22, 1e21, 1e15, 1e16, 123456789012345680.0, 9007199254740993.0,
      1e-5, 1e-4, 1.5e-7, 100, 5e-324, 2.2250738585072014e-308,
      std::numeric_limits<double>::max(), 589634.2897878906, 0.001, 12.5,
      -0.0, 0.0, std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), 6087041284893529088.0};
  for (double V : Cases) {
    // Comparing texts rather than values lets NaN match itself and keeps -0 apart from 0.
    EXPECT_EQ(Ours(V), Standard(V)) << V;
    EXPECT_EQ(Ours(-V), Standard(-V)) << V;
  }
}

TEST(Chars, ShortestAsTheStandardWritesItForRandomDoubles) {
  std::mt19937_64 Random(7);
  for (int i = 0; i < 200000; i++) {
    const double Any = From_Bits(Random());
    // The top 53 bits scaled by 2^-53 give a fraction in [0, 1), then a power from 10^-20 to 10^19
    // is applied. The remainder is cast to int before 20 is subtracted, since unsigned 3 - 20
    // would wrap.
    const double Decimal =
        std::ldexp(static_cast<double>(Random() >> 11), -53) *
        std::pow(10.0, static_cast<int>(Random() % 40) - 20);
    ASSERT_EQ(Ours(Any), Standard(Any));
    ASSERT_EQ(Ours(Decimal), Standard(Decimal));
  }
}

struct T_Read_Case {
  const char *Text;
  Chars_Status Status;
  std::ptrdiff_t Length;  // what the number takes of the text
};

// As std::from_chars reads, with its errc as Chars_Status.
T_Read_Case Standard_Read(const char *Text, double *Value) {
  const char *End = Text + std::strlen(Text);
  const auto R = std::from_chars(Text, End, *Value);
  const Chars_Status S = R.ec == std::errc() ? Chars_Status::Ok
                         : R.ec == std::errc::result_out_of_range
                             ? Chars_Status::Out_Of_Range
                             : Chars_Status::Not_A_Number;
  // When nothing parses, from_chars returns its start, so Length is 0; an out-of-range number
  // still counts in full, 5 for "1e400".
  return {Text, S, R.ptr - Text};
}

TEST(Chars, ReadsAsTheStandardReads) {
  // Half the smallest subnormal lies between the two 2.47e-324 texts, so the first rounds up to
  // 5e-324 and the second down to zero. "1e" stops after the 1, and from_chars takes no leading
  // plus.
  const char *Texts[] = {"1e400",   "-1e400",  "1e-400", "0e-400", "0.0000e999",
                         "inf",     "-Infinity", "nan",  "NaN",    "1e",
                         "abc",     ".5",      "5.",     "-",      "0x10",
                         "1e-320",  "2.4703282292062328e-324",
                         "2.4703282292062327e-324", "12.5;3", "1,25",
                         "-0",      "00012",   "1e+5x",  "+1"};
  for (const char *Text : Texts) {
    double Expected = 7.0;
    double Got = 7.0;
    const T_Read_Case S = Standard_Read(Text, &Expected);
    const T_Chars_Read R =
        Chars_Read(Text, Text + std::strlen(Text), &Got);
    EXPECT_EQ(R.Status, S.Status) << Text;
    EXPECT_EQ(R.End - Text, S.Length) << Text;
    if (S.Status == Chars_Status::Ok) {
      // Bytes are compared because == would accept 0 for -0 and reject equal NaNs.
      EXPECT_EQ(std::memcmp(&Got, &Expected, sizeof Got), 0) << Text;
    }
  }
}

TEST(Chars, ReadsBackWhatItWrites) {
  std::mt19937_64 Random(11);
  for (int i = 0; i < 200000; i++) {
    const double V = From_Bits(Random());
    // The text of a NaN need not carry its payload bits, so the byte comparison below holds only
    // for finite values.
    if (!std::isfinite(V)) continue;
    char Text[Chars_Longest];
    char *End = Chars_Shortest(V, Text);
    double Back = 0.0;
    ASSERT_EQ(Chars_Read(Text, End, &Back).Status, Chars_Status::Ok);
    ASSERT_EQ(std::memcmp(&Back, &V, sizeof V), 0);
  }
}

}  // namespace
