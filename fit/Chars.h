// Doubles to and from text, the same on every platform the layer is built
// for: correctly rounded reading, and the shortest text that reads back.
// Some standard libraries (the WebAssembly one among them) lack
// std::from_chars and std::to_chars for double; these give their results.
#ifndef ARCFIT_FIT_CHARS_H
#define ARCFIT_FIT_CHARS_H

#include <cstddef>

enum class Chars_Status {
  Ok,
  Not_A_Number,  // no number at First
  Out_Of_Range   // beyond the largest double, or rounding to zero
};

struct T_Chars_Read {
  const char *End;  // after the number; First when there is none
  Chars_Status Status;
};

// The number at First (no leading blanks or '+'), as std::from_chars reads
// one in the general format: decimal or exponent notation, "inf",
// "infinity" and "nan" in any case. *Value is written only for Ok.
T_Chars_Read Chars_Read(const char *First, const char *Last, double *Value);

// The longest text Chars_Shortest writes, without a terminator.
constexpr std::size_t Chars_Longest = 32;

// The shortest text that reads back as Value, in fixed or exponent
// notation, whichever is shorter (fixed on a tie), as std::to_chars writes
// it ("0.1", "1e+22", "-1.5e-07", "inf", "nan"); into Text, which holds
// Chars_Longest bytes. Returns the end of what it wrote.
char *Chars_Shortest(double Value, char *Text);

#endif
