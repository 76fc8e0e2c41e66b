/*
 * Formats doubles as report text, with either the shortest digits or a fixed count of significant
 * ones.
 */
#include "fit/report/Text.h"

#include "fit/Chars.h"

#include <cstdio>
#include <nlohmann/json.hpp>

std::string Text_Shortest(double Value) {
  char Text[Chars_Longest];
  return std::string(Text, Chars_Shortest(Value, Text));
}

std::string Text_Precise(double Value) {
  // A finite value needs at most 18 characters, as in -1.2345678901e-300, so nothing is cut.
  char Text[64];
  (void)std::snprintf(Text, sizeof Text, "%.11g", Value);
  return Text;
}

std::string Text_Rounded(double Value) {
  char Text[64];
  (void)std::snprintf(Text, sizeof Text, "%.6g", Value);
  return Text;
}

std::string Text_Json_Number(double Value) {
  // NaN and the infinities come out as null.
  return nlohmann::json(Value).dump();
}

std::string Text_Pair(T_Point P) {
  return Text_Shortest(P.X) + ", " + Text_Shortest(P.Y);
}
