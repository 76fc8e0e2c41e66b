/*
 * Picks the decimal mark an input starts with, reads fields under it and words the failures.
 * Reader_Number does the parsing and is handed a decimal comma as a point.
 */
#include "fit/read/Number.h"

#include <algorithm>

Number_Mark Number_First_Mark(Reader_Decimal Decimal, char Separator) {
  switch (Decimal) {
    case Reader_Decimal::Comma:
      return Number_Mark::Comma;
    case Reader_Decimal::Point:
      return Number_Mark::Point;
    case Reader_Decimal::Detect:
      break;
  }
  // Only a semicolon or tab separator leaves the mark open; otherwise detection starts with the
  // point.
  return Separator == ';' || Separator == '\t' ? Number_Mark::Either
                                               : Number_Mark::Point;
}

Number_Status Number_Read(std::string_view Text, Number_Mark Rule,
                          double *Value, std::string *Scratch) {
  // Under Either, a comma in the field decides for this field alone; Rule itself is not changed.
  const bool Comma =
      Rule == Number_Mark::Comma ||
      (Rule == Number_Mark::Either && Text.find(',') != std::string_view::npos);
  if (!Comma) return Reader_Number(Text, Value);
  // A point next to a decimal comma is refused, so "1.234,5" is no number, while "1,5" is read as
  // 1.5.
  if (Text.find('.') != std::string_view::npos)
    return Number_Status::Not_A_Number;
  Scratch->assign(Text);
  std::replace(Scratch->begin(), Scratch->end(), ',', '.');
  return Reader_Number(*Scratch, Value);
}

const char *Number_Problem(Number_Status Status) {
  switch (Status) {
    case Number_Status::Ok:
      break;
    case Number_Status::Not_A_Number:
      return "is not a number";
    case Number_Status::Not_Finite:
      return "is not a finite number";
    case Number_Status::Out_Of_Range:
      return "is out of double-precision range";
  }
  return nullptr;
}
