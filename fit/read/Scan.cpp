#include "fit/read/Scan.h"

std::string Scan_Where(const std::string &Name, uint64_t Line) {
  return Name + ":" + std::to_string(Line) + ": ";
}

std::string Scan_Where(const std::string &Name, uint64_t Line,
                       std::size_t Column) {
  return Scan_Where(Name, Line) + "column " + std::to_string(Column + 1) +
         ": ";
}

// The limit is a record's: a quoted field's line breaks make one record
// of many lines, none of which need be long.
Scan_Status T_Scanner::Long() const {
  const std::string From = std::to_string(Cursor->Line);
  if (Open_Quote != 0)
    *Error = Name + ": the quoted field from line " +
             std::to_string(Open_Quote) +
             " runs on past 1 MiB without its closing quote (a record, "
             "with the line breaks in its quoted fields, is at most 1 MiB)";
  else if (Line != Cursor->Line)
    *Error = Name + ": the record of lines " + From + " to " +
             std::to_string(Line) +
             " is longer than 1 MiB (a record, with the line breaks in its "
             "quoted fields, is at most 1 MiB)";
  else
    *Error = Name + ": line " + From + " is longer than 1 MiB";
  return Scan_Status::Too_Long;
}

// At Stop: the end of the record, or of what can be seen of it.
Scan_Status T_Scanner::Out() const {
  if (Stop - Start > Reader_Longest_Line + 1) return Long();
  return Cursor->Final ? Scan_Status::Record : Scan_Status::Partial;
}

Scan_Status T_Scanner::Bad(std::size_t Index, uint64_t At_Line,
                           const char *What) const {
  *Error = Scan_Where(Name, At_Line, Index) + What;
  return Scan_Status::Bad;
}

// The quoted field from the quote at i, up to the separator after it.
Scan_Status T_Scanner::Quoted(T_Field *F) {
  F->Quoted = true;
  Open_Quote = Line;
  Scratch->clear();
  for (i++;; i++) {
    if (i == Stop) {
      const Scan_Status S = Out();
      return S != Scan_Status::Record
                 ? S
                 : Bad(F->Index, F->Line, "the quoted field does not end");
    }
    if (At(i) == '"') {
      if (i + 1 == Stop && Out() == Scan_Status::Partial)
        return Scan_Status::Partial;
      if (i + 1 == Stop || At(i + 1) != '"') break;
      i++;  // a doubled quote stands for one
    } else if (At(i) == '\n') {
      Line++;
    }
    Scratch->push_back(At(i));
  }
  Open_Quote = 0;
  const std::size_t After = ++i;
  while (i < Stop && Scan_Blank(At(i), Separator)) i++;
  if (i < Stop && !Scan_Ends_Record(At(i)) &&
      !(Separator == Scan_Blanks ? i > After : Scan_Splits(At(i), Separator)))
    return Bad(F->Index, Line, "text after the closing quote");
  F->Text = *Scratch;
  return Scan_Status::Record;
}

void T_Scanner::Plain(T_Field *F) {
  const std::size_t Begin = i;
  while (i < Stop && !Scan_Ends_Record(At(i)) && !Scan_Splits(At(i), Separator))
    i++;
  std::size_t End = i;
  while (End > Begin && Scan_Blank(At(End - 1), Separator)) End--;
  F->Text = Cursor->Text.substr(Begin, End - Begin);
}

// Past the comment and the line end, once the last field is read.
Scan_Status T_Scanner::Finish() {
  while (i < Stop && At(i) != '\n') i++;
  if (i == Stop) {
    const Scan_Status S = Out();
    if (S != Scan_Status::Record) return S;
  }
  const bool Return = i > Start && At(i - 1) == '\r';
  if (i - Start - (Return ? 1 : 0) > Reader_Longest_Line) return Long();
  if (i < Stop) {
    i++;
    Line++;
  }
  Cursor->Position = i;
  Cursor->Line = Line;
  return Scan_Status::Record;
}
