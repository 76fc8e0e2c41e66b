#include "fit/Point.h"

#include <algorithm>

namespace {

bool Same(T_Point P, T_Point Q) { return P.X == Q.X && P.Y == Q.Y; }

}  // namespace

int Point_Distinct(const std::vector<T_Point> &Points, int Limit) {
  std::vector<T_Point> Seen;
  for (T_Point P : Points) {
    if (static_cast<int>(Seen.size()) >= Limit) break;
    if (std::none_of(Seen.begin(), Seen.end(),
                     [P](T_Point Q) { return Same(P, Q); }))
      Seen.push_back(P);
  }
  return static_cast<int>(Seen.size());
}
