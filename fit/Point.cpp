#include "fit/Point.h"

#include <algorithm>
#include <array>

namespace {

bool Same(T_Point P, T_Point Q) { return P.X == Q.X && P.Y == Q.Y; }

// Up to Limit distinct points go to Seen, which has room for them.
int Count_Distinct(const std::vector<T_Point> &Points, int Limit,
                   T_Point *Seen) {
  int Count = 0;
  for (T_Point P : Points) {
    if (Count >= Limit) break;
    if (std::none_of(Seen, Seen + Count, [P](T_Point Q) { return Same(P, Q); }))
      Seen[Count++] = P;
  }
  return Count;
}

}  // namespace

// The fit asks for two or three, held on the stack: at ten points a heap
// block costs more than the comparisons.
int Point_Distinct(const std::vector<T_Point> &Points, int Limit) {
  std::array<T_Point, 8> Few{};
  if (Limit <= static_cast<int>(Few.size()))
    return Count_Distinct(Points, Limit, Few.data());
  std::vector<T_Point> Seen(static_cast<std::size_t>(Limit));
  return Count_Distinct(Points, Limit, Seen.data());
}
