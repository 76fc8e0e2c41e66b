/*
 * Places a coordinate in a clamped cell, and a count over joined ranges in the order.
 */
#include "fit/Grid.h"

#include <cmath>

int64_t Grid_Cell_Of(double Coordinate, double Side, int64_t Limit) {
  const double Cell = std::floor(Coordinate / Side);
  // The negated test also sends NaN to -Limit, before the cast.
  if (!(Cell > -static_cast<double>(Limit))) return -Limit;
  if (!(Cell < static_cast<double>(Limit))) return Limit;
  return static_cast<int64_t>(Cell);
}

std::size_t Grid_Position(const T_Grid_Ranges &R, std::size_t Position) {
  for (const auto &Range : R.Of) {
    const std::size_t Size = Range.second - Range.first;
    if (Position < Size) return Range.first + Position;
    Position -= Size;
  }
  return R.Of.back().second - 1;
}
