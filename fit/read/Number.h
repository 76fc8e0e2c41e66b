// A field as a number, its decimal mark as the input has settled it.
#ifndef ARCFIT_FIT_READ_NUMBER_H
#define ARCFIT_FIT_READ_NUMBER_H

#include <string>
#include <string_view>

#include "fit/read/Reader.h"

// The decimal mark of the numbers: Either until the first number with a
// mark decides it, in a file whose separator leaves both possible.
enum class Number_Mark { Either, Comma, Point };

// The mark the numbers start with, as Decimal and the separator allow.
Number_Mark Number_First_Mark(Reader_Decimal Decimal, char Separator);

// Text as a number, its comma read as a decimal comma by Rule; Scratch
// holds a copy with a point in the comma's place.
Number_Status Number_Read(std::string_view Text, Number_Mark Rule,
                          double *Value, std::string *Scratch);

// What is wrong with a number, for a message; nullptr for Ok.
const char *Number_Problem(Number_Status Status);

#endif
