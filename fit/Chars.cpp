#include "fit/Chars.h"

#include <cmath>
#include <cstring>

// fmt as headers alone, so nothing links libfmt (its CMake target says so
// too, for the build).
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fast_float/fast_float.h>
#include <fmt/format.h>

namespace {

// Whether the digits of the number's significand in [First, End) hold one
// that is not 0: a number that reads as 0 without being 0 rounded to zero.
bool Nonzero_Significand(const char *First, const char *End) {
  for (const char *c = First; c < End && *c != 'e' && *c != 'E'; c++)
    if (*c >= '1' && *c <= '9') return true;
  return false;
}

bool Spells_Infinity(const char *First) {
  const char *c = *First == '-' ? First + 1 : First;
  return (*c == 'i' || *c == 'I');
}

// The significant digits of a shortest text and the exponent of its first
// digit: 1.25e+03 and 1250 both give "125" and 3.
struct T_Digits {
  char Digits[24];
  int Count = 0;
  int Exponent = 0;
};

// The exponent after an 'e', "+22" or "-07", which ends at Last.
int Exponent_Of(const char *First, const char *Last) {
  const bool Negative = First < Last && *First == '-';
  int Value = 0;
  for (const char *c = First; c < Last; c++)
    if (*c >= '0' && *c <= '9') Value = Value * 10 + (*c - '0');
  return Negative ? -Value : Value;
}

T_Digits Digits_Of(const char *First, const char *Last) {
  T_Digits D;
  int Before = -1;  // digits before the decimal point, once it is met
  const char *c = First;
  for (; c < Last && *c != 'e'; c++) {
    if (*c == '.')
      Before = D.Count;
    else if (D.Count > 0 || *c != '0')
      D.Digits[D.Count++] = *c;
    else if (Before >= 0)
      D.Exponent--;  // a zero after the point, before the first digit
  }
  // The digits read d1 d2 ... with the point after Before of them.
  if (Before < 0) Before = D.Count;
  D.Exponent += Before - 1;
  if (c < Last) D.Exponent += Exponent_Of(c + 1, Last);
  while (D.Count > 1 && D.Digits[D.Count - 1] == '0') D.Count--;
  return D;
}

char *Put(char *Out, const char *Text, int Count) {
  std::memcpy(Out, Text, static_cast<std::size_t>(Count));
  return Out + Count;
}

char *Put_Zeros(char *Out, int Count) {
  for (int i = 0; i < Count; i++) *Out++ = '0';
  return Out;
}

// d.ddde+XX, with at least two digits of exponent.
char *Scientific(const T_Digits &D, char *Out) {
  *Out++ = D.Digits[0];
  if (D.Count > 1) {
    *Out++ = '.';
    Out = Put(Out, D.Digits + 1, D.Count - 1);
  }
  *Out++ = 'e';
  *Out++ = D.Exponent < 0 ? '-' : '+';
  const int X = D.Exponent < 0 ? -D.Exponent : D.Exponent;
  if (X >= 100) *Out++ = static_cast<char>('0' + X / 100);
  *Out++ = static_cast<char>('0' + X / 10 % 10);
  *Out++ = static_cast<char>('0' + X % 10);
  return Out;
}

int Fixed_Length(const T_Digits &D) {
  if (D.Exponent < 0) return 2 - D.Exponent - 1 + D.Count;
  if (D.Count - 1 <= D.Exponent) return D.Exponent + 1;
  return D.Count + 1;
}

int Scientific_Length(const T_Digits &D) {
  const int X = D.Exponent < 0 ? -D.Exponent : D.Exponent;
  return D.Count + (D.Count > 1 ? 1 : 0) + 2 + (X >= 100 ? 3 : 2);
}

// A whole number is written with all its digits, as printf's %f writes
// it, not with the shortest digits padded with zeros.
char *Fixed(const T_Digits &D, double Size, char *Out) {
  if (D.Exponent < 0) {
    *Out++ = '0';
    *Out++ = '.';
    Out = Put_Zeros(Out, -D.Exponent - 1);
    return Put(Out, D.Digits, D.Count);
  }
  if (D.Count - 1 <= D.Exponent) return fmt::format_to(Out, "{:.0f}", Size);
  Out = Put(Out, D.Digits, D.Exponent + 1);
  *Out++ = '.';
  return Put(Out, D.Digits + D.Exponent + 1, D.Count - D.Exponent - 1);
}

}  // namespace

T_Chars_Read Chars_Read(const char *First, const char *Last, double *Value) {
  double Read = 0.0;
  const auto Parsed = fast_float::from_chars(First, Last, Read);
  if (Parsed.ec != std::errc() || Parsed.ptr == First)
    return {First, Chars_Status::Not_A_Number};
  // The parser gives the nearest double where std::from_chars reports
  // the range: infinity for a number too large, zero for one too small.
  const bool Overflow = std::isinf(Read) && !Spells_Infinity(First);
  const bool Underflow = Read == 0.0 && Nonzero_Significand(First, Parsed.ptr);
  if (Overflow || Underflow) return {Parsed.ptr, Chars_Status::Out_Of_Range};
  *Value = Read;
  return {Parsed.ptr, Chars_Status::Ok};
}

char *Chars_Shortest(double Value, char *Text) {
  char *Out = Text;
  if (std::signbit(Value) && !std::isnan(Value)) *Out++ = '-';
  const double Size = std::fabs(Value);
  if (std::isnan(Value)) return Put(Out, std::signbit(Value) ? "-nan" : "nan", std::signbit(Value) ? 4 : 3);
  if (std::isinf(Size)) return Put(Out, "inf", 3);
  if (Size == 0.0) return Put(Out, "0", 1);
  char Shortest[Chars_Longest];
  const char *End = fmt::format_to(Shortest, "{}", Size);
  const T_Digits D = Digits_Of(Shortest, End);
  return Fixed_Length(D) <= Scientific_Length(D) ? Fixed(D, Size, Out)
                                                 : Scientific(D, Out);
}
