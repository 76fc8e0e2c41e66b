// The record scanner: the fields of one record of delimited text, as
// RFC 4180 quotes them, with comments, blanks and line ends around them.
#ifndef ARCFIT_FIT_READ_SCAN_H
#define ARCFIT_FIT_READ_SCAN_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fit/read/Reader.h"

// The separator of a file split at runs of blanks.
constexpr char Scan_Blanks = ' ';
constexpr std::string_view Scan_Byte_Order_Mark = "\xEF\xBB\xBF";

struct T_Field {
  std::string_view Text;  // trimmed; a quoted field without its quotes
  std::size_t Index;      // from 0
  uint64_t Line;          // where the field starts
  bool Quoted;
};

enum class Scan_Status {
  Record,    // a whole record, the cursor past its line end
  Partial,   // the text ends inside the record, and more is to come
  Bad,       // a quoting error, in the message
  Too_Long,  // the line is longer than Reader_Longest_Line
};

struct T_Cursor {
  std::string_view Text;
  std::size_t Position;
  uint64_t Line;  // of the byte at Position
  bool Final;     // no text follows Text
};

/* bytes and places */

// Blanks surround fields; a tab is a blank unless it separates them. A
// carriage return is one too, so that CRLF ends a line as LF does.
inline bool Scan_Blank(char c, char Separator) {
  return c == ' ' || c == '\r' || (c == '\t' && Separator != '\t');
}

inline bool Scan_Ends_Record(char c) { return c == '\n' || c == '#'; }

// Whether c ends a field of a record split at Separator.
inline bool Scan_Splits(char c, char Separator) {
  return Separator == Scan_Blanks ? Scan_Blank(c, Scan_Blanks)
                                  : c == Separator;
}

// "name:line: " and "name:line: column N: ", the start of a message.
std::string Scan_Where(const std::string &Name, uint64_t Line);
std::string Scan_Where(const std::string &Name, uint64_t Line,
                       std::size_t Column);

/* records */

// The scan of one record: where it started, how far it may go.
struct T_Scanner {
  T_Cursor *Cursor;
  char Separator;
  const std::string &Name;
  std::string *Scratch;  // a quoted field's text
  std::string *Error;
  std::size_t Start;
  // Two bytes beyond the longest line: a carriage return, and one more
  // that shows the line is too long.
  std::size_t Stop;
  std::size_t i;
  uint64_t Line;
  uint64_t Open_Quote = 0;  // the line of a quoted field not yet closed

  T_Scanner(T_Cursor *C, char S, const std::string &N, std::string *Sc,
            std::string *E)
      : Cursor(C),
        Separator(S),
        Name(N),
        Scratch(Sc),
        Error(E),
        Start(C->Position),
        Stop(std::min(C->Text.size(), Start + Reader_Longest_Line + 2)),
        i(Start),
        Line(C->Line) {}

  char At(std::size_t k) const { return Cursor->Text[k]; }
  Scan_Status Long() const;
  Scan_Status Out() const;
  Scan_Status Bad(std::size_t Index, uint64_t At_Line, const char *What) const;
  Scan_Status Quoted(T_Field *F);
  void Plain(T_Field *F);
  Scan_Status Finish();
};

// Scans the record at the cursor and gives each of its fields to Visit.
// Only Record moves the cursor, so a record that comes in pieces is scanned
// again from its start: Visit must keep what it learns until then.
template <class Visitor>
Scan_Status Scan_Record(T_Cursor *Cursor, char Separator,
                        const std::string &Name, std::string *Scratch,
                        std::string *Error, Visitor &&Visit) {
  T_Scanner S(Cursor, Separator, Name, Scratch, Error);
  for (std::size_t Index = 0;; Index++) {
    while (S.i < S.Stop && Scan_Blank(S.At(S.i), Separator)) S.i++;
    const bool End = S.i == S.Stop || Scan_Ends_Record(S.At(S.i));
    if (Separator == Scan_Blanks && End) break;
    T_Field F{{}, Index, S.Line, false};
    if (!End && S.At(S.i) == '"') {
      const Scan_Status Q = S.Quoted(&F);
      if (Q != Scan_Status::Record) return Q;
    } else {
      S.Plain(&F);
    }
    Visit(F);
    if (S.i == S.Stop || Scan_Ends_Record(S.At(S.i))) break;
    if (Separator != Scan_Blanks) S.i++;  // the separator
  }
  return S.Finish();
}

#endif
