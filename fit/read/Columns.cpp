/*
 * Turns the text of the column options into field indices from 0, checked against the header and
 * against each other. A choice goes through Resolve, which takes a run of digits as a number from
 * 1 and looks anything else up among the header's names. The coordinates have to be settled first,
 * then the group, since the later choices are given the earlier indices and refuse to share them.
 * A failure returns false with one line in *Error; an index may already be written by then, so the
 * indices count only after true.
 */
#include "fit/read/Columns.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "fit/read/Reader.h"

namespace {

constexpr std::size_t Listed_Names = 8;  // more would make a message a page

// Empty or signed text is not a number here: the middle part of "2,,3" and "-1" are both treated
// as names.
bool Digits(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// Strips spaces only, so a tab stays part of the name. The result is a view into the caller's
// text.
std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

// ASCII letters only, whatever the locale; other bytes, as in UTF-8 names, have to match exactly.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal reads as many characters of B as A has.
bool Same_But_Case(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

// The first few of Items, each as Show gives it, then how many more.
template <class Shower>
std::string Listed(std::size_t Count, Shower &&Show) {
  std::string List;
  for (std::size_t i = 0; i < Count && i < Listed_Names; i++)
    List += (i == 0 ? "" : ", ") + Show(i);
  // With 10 items, eight are shown and then "and 2 more".
  if (Count > Listed_Names)
    List += ", and " + std::to_string(Count - Listed_Names) + " more";
  return List;
}

// The columns named Choice: those named exactly so, or else those whose
// names differ from it in the case of letters only.
std::vector<std::size_t> Named(const T_Header &Header,
                               std::string_view Choice) {
  std::vector<std::size_t> Exact;
  std::vector<std::size_t> Loose;
  for (std::size_t i = 0; i < Header.Count(); i++) {
    if (Header.Name(i) == Choice)
      Exact.push_back(i);
    else if (Exact.empty() && Same_But_Case(Header.Name(i), Choice))
      Loose.push_back(i);
  }
  // One exact match discards the loose ones: for the names "X" and "x", the choice "x" gives the
  // second column alone, while without an exact match both "X" and "x" would leave a choice of "x"
  // ambiguous only if their case differed from it.
  return Exact.empty() ? Loose : Exact;
}

bool Resolve_Name(std::string_view Choice, const std::string &Option,
                  const T_Header &Header, std::size_t *Index,
                  std::string *Error) {
  const std::vector<std::size_t> Found = Named(Header, Choice);
  if (Found.size() == 1) {
    *Index = Found[0];
    return true;
  }
  if (Found.empty()) {
    *Error =
        Option + ": no column named '" + Reader_Quote(Choice) +
        "'; the header names: " + Listed(Header.Count(), [&](std::size_t i) {
          return Reader_Quote(Header.Name(i));
        });
    return false;
  }
  *Error = Option + ": more than one column is named '" + Reader_Quote(Choice) +
           "': " + Listed(Found.size(), [&](std::size_t i) {
             // Positions are shown from 1, as the options take them, so a column with a duplicated
             // name can still be chosen by its number.
             return std::to_string(Found[i] + 1) + " '" +
                    Reader_Quote(Header.Name(Found[i])) + "'";
           });
  return false;
}

// Resolves one column of an option (--columns, --group) to an index from 0.
bool Resolve(std::string_view Choice, const std::string &Option,
             const T_Header &Header, std::size_t *Index, std::string *Error) {
  // Digits are tried before names, so a column headed "2024" is reached by its position and not by
  // that name.
  if (Digits(Choice)) {
    // A number too large for the type comes back as an error code. Zero is refused as well, since
    // subtracting 1 from it would wrap around to a huge index.
    unsigned long Number = 0;
    const auto Result =
        std::from_chars(Choice.data(), Choice.data() + Choice.size(), Number);
    // Any column a line may have: a line's own length bounds its fields.
    if (Result.ec != std::errc() || Number == 0) {
      *Error = Option + ": column " + Reader_Quote(Choice) +
               " is not a column number (columns count from 1)";
      return false;
    }
    *Index = Number - 1;
    // Without a header the number of fields is not known here, so any number from 1 passes. With
    // three names, 3 gives index 2 and passes, while 4 gives index 3 and fails.
    if (Header.Line == 0 || *Index < Header.Count()) return true;
    *Error = Option + ": no column " + std::to_string(Number) +
             "; the header on line " + std::to_string(Header.Line) + " names " +
             std::to_string(Header.Count());
    return false;
  }
  if (Header.Line == 0) {
    *Error = Option + ": '" + Reader_Quote(Choice) +
             "' is a column name, but the input has no header line";
    return false;
  }
  return Resolve_Name(Choice, Option, Header, Index, Error);
}

}  // namespace

bool Columns_Choose(const std::string &Columns, const T_Header &Header,
                    std::size_t *X, std::size_t *Y, std::size_t *Z,
                    std::string *Error) {
  std::size_t *const Index[3] = {X, Y, Z};
  const std::size_t Count = Z != nullptr ? 3 : 2;
  if (Columns.empty()) {
    // The defaults are columns 1, 2 and, with a z column, 3. They go through Resolve too, so a
    // header with too few names is still refused.
    for (std::size_t k = 0; k < Count; k++)
      if (!Resolve(std::to_string(k + 1), "--columns", Header, Index[k], Error))
        return false;
    return true;
  }
  std::vector<std::string_view> Parts;
  const std::string_view All(Columns);
  for (std::size_t Begin = 0;;) {
    const std::size_t Comma = All.find(',', Begin);
    // After the last comma the length runs past the end, and substr cuts it to what is left. "2,
    // 3" gives "2" and "3"; "2," gives "2" and an empty part.
    Parts.push_back(Trim(All.substr(Begin, Comma - Begin)));
    if (Comma == std::string_view::npos) break;
    Begin = Comma + 1;
  }
  if (Parts.size() != Count) {
    *Error = std::string("--columns wants ") +
             (Count == 3 ? "three columns, as in 2,3,4 or x,y,z"
                         : "two columns, as in 2,3 or x,y") +
             "; got '" + Reader_Quote(Columns) + "'";
    return false;
  }
  static const char *const Axes[3] = {"x", "y", "z"};
  for (std::size_t k = 0; k < Count; k++) {
    if (!Resolve(Parts[k], "--columns", Header, Index[k], Error)) return false;
    // Indices are compared, not texts, so a column given once by number and once by name is caught
    // too.
    for (std::size_t j = 0; j < k; j++)
      if (*Index[j] == *Index[k]) {
        *Error = std::string("--columns: ") + Axes[j] + " and " + Axes[k] +
                 " are the same column";
        return false;
      }
  }
  return true;
}

namespace {

// The column of an option (--group, --weights) that names one, none for
// ""; not one of Taken (x, y and a third, Columns_No_Group for none),
// named by Names.
bool Choose_One(const std::string &Choice, const char *Option,
                const T_Header &Header, const std::size_t (&Taken)[3],
                const char *const (&Names)[3], std::size_t *Index,
                std::string *Error) {
  *Index = Columns_No_Group;
  if (Choice.empty()) return true;
  // The whole text is one choice, not split at commas, so a name containing a comma can be given
  // here.
  if (!Resolve(Trim(Choice), Option, Header, Index, Error)) return false;
  // A slot without a column holds Columns_No_Group, which no resolved index equals, so it never
  // clashes.
  for (int k = 0; k < 3; k++)
    if (*Index == Taken[k]) {
      *Error = std::string(Option) + ": column " +
               std::to_string(*Index + 1) + " is the " + Names[k] + " column";
      return false;
    }
  return true;
}

}  // namespace

bool Columns_Choose_Group(const std::string &Group, const T_Header &Header,
                          std::size_t X, std::size_t Y, std::size_t Z,
                          std::size_t *Index, std::string *Error) {
  return Choose_One(Group, "--group", Header, {X, Y, Z}, {"x", "y", "z"},
                    Index, Error);
}

// Needs the index that the group choice gave; without a group column only x and y can clash.
bool Columns_Choose_Weights(const std::string &Weights, const T_Header &Header,
                            std::size_t X, std::size_t Y, std::size_t Group,
                            std::size_t *Index, std::string *Error) {
  return Choose_One(Weights, "--weights", Header, {X, Y, Group},
                    {"x", "y", "group"}, Index, Error);
}

