// Points from text: one point a line, as measuring machines, scanners and
// spreadsheets export them.
#ifndef ARCFIT_FIT_READER_H
#define ARCFIT_FIT_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fit/Point.h"

// The points read, each with the line of the input it came from.
struct T_Sample {
  std::vector<T_Point> Points;
  std::vector<uint32_t> Lines;
};

enum class Number_Status { Ok, Not_A_Number, Not_Finite, Out_Of_Range };

// A decimal or exponent-notation number, read independently of the locale,
// correctly rounded to double precision; an optional leading '+' is taken.
// The whole text must be the number. Out_Of_Range: beyond the largest
// double, or so small that it would round to zero. *Value is written only
// for Ok.
Number_Status Reader_Number(std::string_view Text, double *Value);

// Text safe to show in a one-line message: control bytes and bytes above
// 0x7e escaped as \xNN, and at most about 40 characters.
std::string Reader_Quote(std::string_view Text);

// Parses the whole text. Fields are separated by commas, semicolons, tabs
// or runs of spaces; '#' starts a comment; blank lines are skipped; CRLF
// and a UTF-8 byte-order mark are accepted. When the first line that is not
// blank or a comment has a non-empty field that is not a number, it is a header
// that names the columns. Columns is "" (the first two) or "A,B", each a
// 1-based number or a header name. Name is the input's name in messages. On an
// error, nothing is kept in Sample and Error holds one line: a bad column
// choice is reported as such, a bad line as "name:line: column c: ...".
bool Reader_Parse(std::string_view Text, const std::string &Name,
                  const std::string &Columns, T_Sample *Sample,
                  std::string *Error);

// The whole content of a file, or of standard input for "-".
bool Reader_Load(const std::string &Path, std::string *Text,
                 std::string *Error);

#endif
