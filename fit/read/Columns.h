// The columns a read takes: the header line's names, and the choice of the
// x and y columns (--columns) and of the group column (--group).
#ifndef ARCFIT_FIT_READ_COLUMNS_H
#define ARCFIT_FIT_READ_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The names of a header line, in one block of text.
struct T_Header {
  std::string Text;
  std::vector<std::size_t> Ends;
  uint64_t Line = 0;  // 0: there is no header

  std::size_t Count() const { return Ends.size(); }
  std::string_view Name(std::size_t i) const {
    const std::size_t Begin = i == 0 ? 0 : Ends[i - 1];
    return std::string_view(Text).substr(Begin, Ends[i] - Begin);
  }
};

// The group column's index when there is none.
constexpr std::size_t Columns_No_Group = SIZE_MAX;

// The x and y columns of Columns ("" or "A,B", numbers from 1 or names of
// the header), as indices from 0, and the z column too when Z is not NULL
// ("" or "A,B,C"); false with a one-line message.
bool Columns_Choose(const std::string &Columns, const T_Header &Header,
                    std::size_t *X, std::size_t *Y, std::size_t *Z,
                    std::string *Error);

// The group column of Group, Columns_No_Group for ""; neither X, Y nor Z
// (Columns_No_Group without a z column).
bool Columns_Choose_Group(const std::string &Group, const T_Header &Header,
                          std::size_t X, std::size_t Y, std::size_t Z,
                          std::size_t *Index, std::string *Error);

// The weights column of Weights, Columns_No_Group for ""; neither X, Y
// nor Group.
bool Columns_Choose_Weights(const std::string &Weights, const T_Header &Header,
                            std::size_t X, std::size_t Y, std::size_t Group,
                            std::size_t *Index, std::string *Error);

#endif
