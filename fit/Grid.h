// The grid that finds a point's neighbours, in the plane or in space:
// cells of one side, each a range of an order of the points by cell, found
// by its key; the points about a place as the ranges of the cells about
// it.
#ifndef ARCFIT_FIT_GRID_H
#define ARCFIT_FIT_GRID_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Each cell's range of the order of the points, by its key.
using T_Grid_Cells =
    std::unordered_map<uint64_t, std::pair<std::size_t, std::size_t>>;

// The number of the cell of side Side that holds Coordinate along one
// axis, clamped to [-Limit, Limit]: a grid with points in many of its
// cells is never so wide, and a key has room for every number within.
int64_t Grid_Cell_Of(double Coordinate, double Side, int64_t Limit);

// Points of the cells about a place, as ranges of the grid's order.
struct T_Grid_Ranges {
  std::vector<std::pair<std::size_t, std::size_t>> Of;
  std::size_t Total = 0;
};

// The place in the grid's order of the point at Position of the ranges'
// points, counted in order (the last point at or beyond their total).
std::size_t Grid_Position(const T_Grid_Ranges &R, std::size_t Position);

#endif
