// The results of a fit (include/arcfit/fit.h) as the tool writes them:
// lines of text, or one JSON object, through a writer of the caller's.
#ifndef ARCFIT_FIT_REPORT_H
#define ARCFIT_FIT_REPORT_H

#include <arcfit/fit.h>

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fit/Group.h"
#include "fit/Point.h"
#include "fit/Spool.h"
#include "fit/read/Reader.h"

/* where a report goes */

// Text handed to Write (with Context) in chunks of about Chunk bytes, so
// that a report of a million residuals holds one chunk at a time. The
// first write that fails ends the writing; its code is kept.
class Report_Writer {
 public:
  static constexpr std::size_t Chunk = 1 << 16;
  Report_Writer(arcfit_writer Write, void *Context)
      : Write_(Write), Context_(Context), Buffer_(&Own_) {}
  // The text appended to *Into as it is put, and never handed on: a part
  // of a report made apart from the rest.
  explicit Report_Writer(std::string *Into)
      : Write_(nullptr), Context_(nullptr), Buffer_(Into) {}
  Report_Writer(const Report_Writer &) = delete;
  Report_Writer &operator=(const Report_Writer &) = delete;
  void Put(std::string_view Text);
  // What is left handed on: true, or false with *Code the writer's code.
  bool Finish(int *Code);

 private:
  void Flush();
  arcfit_writer Write_;  // null: the text stays in *Buffer_
  void *Context_;
  std::string Own_;
  std::string *Buffer_;
  int Code_ = 0;
};

// A centre of the API as the fitting layer holds one.
T_Point Report_Point(arcfit_point P);

/* what every JSON document begins with */

// "schema", ARCFIT_JSON_SCHEMA, and "input", the input's name as given
// (Input NULL: null; its bytes that are not UTF-8 as U+FFFD): the first
// members of each document, before those of its form.
nlohmann::ordered_json Report_Document(const char *Input);

// The same as the top of a document written by hand: "{", the two members
// as dump(2) writes them, and the comma before the next member.
std::string Report_Document_Opening(const char *Input);

/* one circle: the results of arcfit_fit_circle (kind CIRCLE) */

// The fit of the sample's points, one "name: value" a line. With
// Residuals, each point follows with its line and its deviation
// (Statistics_Deviation about the best centre), each computed as it is
// written. False when a write failed; *Code then holds the writer's code,
// and what follows the failed write is not attempted.
bool Report_Text(Report_Writer *To, const arcfit_fit_result &Fit,
                 const T_Sample &Sample, bool Residuals, int *Code);

// The same as one JSON object, indented by two, with a final newline: the
// layout and the numbers of nlohmann::json's dump(2), beginning with the
// members of Report_Document (Input).
bool Report_Json(Report_Writer *To, const arcfit_fit_result &Fit,
                 const T_Sample &Sample, bool Residuals, const char *Input,
                 int *Code);

/* consensus fits (kinds REJECTING and SEVERAL) */

// "N" or "N (lines a, b, ... and M more)": the lines a text report lists.
std::string Report_Counted_Lines(const std::vector<uint32_t> &Lines);

// The "band: ...", "samples: ..." and "refinement rounds: ..." lines of a
// consensus fit; Drawn names what a sample is ("pairs", "triples").
std::string Report_Consensus_Lines(double Band, double Scale, int32_t Samples,
                                   const char *Drawn, int32_t Rounds,
                                   bool Settled);

// The one circle's fit on its inliers, with all the points counted, then
// its inliers, the rejected points and how the band was chosen; the
// residuals are those of every point.
bool Report_Rejecting_Text(Report_Writer *To, const arcfit_fit_result &Circle,
                           const T_Sample &Sample, bool Residuals, int *Code);
bool Report_Rejecting_Json(Report_Writer *To, const arcfit_fit_result &Circle,
                           const T_Sample &Sample, bool Residuals,
                           const char *Input, int *Code);

// Count circles of one radius: a numbered block for each, its points and
// residuals (those of its own points), and the points no circle took. The
// JSON object is built whole, so it holds the residuals it writes.
bool Report_Circles_Text(Report_Writer *To, const arcfit_fit_result *Circles,
                         std::size_t Count, const T_Sample &Sample,
                         bool Residuals, int *Code);
bool Report_Circles_Json(Report_Writer *To, const arcfit_fit_result *Circles,
                         std::size_t Count, const T_Sample &Sample,
                         bool Residuals, const char *Input, int *Code);

/* many groups (kind GROUP) */

// The groups' results (Fits[g] that of group g, one a name of
// Sample.Group_Names, of one radius): a table with a line of column names,
// then a line a group with its name (quoted, its control bytes and bytes
// beyond ASCII as \xNN, as Reader_Quote shows them), centre, RMS
// deviation, points, warnings and, for a group that could not be fitted,
// the error. With Residuals the points of the fitted groups follow, group
// by group, each with its group.
bool Report_Groups_Text(Report_Writer *To, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const arcfit_fit_result *Fits, bool Residuals,
                        int *Code);

// The same as one JSON object: "groups", an array of the objects
// Report_Json writes, each with "group" first; a group not fitted is
// "group", "points" and "error". Bytes of a name that are not UTF-8 are
// written as U+FFFD.
bool Report_Groups_Json(Report_Writer *To, const T_Sample &Sample,
                        const T_Group_Index &Index,
                        const arcfit_fit_result *Fits, bool Residuals,
                        const char *Input, int *Code);

/* many groups, handed over as they are fitted */

// The report of groups given a few at a time, in their order: byte for
// byte what Report_Groups_Text or _Json writes of them all at once. It
// waits in temporary files until Finish, as the text's table is aligned
// over every group and followed by the groups' other lines, and as the
// caller may yet find that it is not to be written at all.
class Report_Groups_Stream {
 public:
  static constexpr std::size_t Columns = 6;  // of the text's table
  // Input: the JSON document's "input" (Report_Document), copied.
  Report_Groups_Stream(bool Json, bool Residuals, const char *Input);
  Report_Groups_Stream(const Report_Groups_Stream &) = delete;
  Report_Groups_Stream &operator=(const Report_Groups_Stream &) = delete;
  ~Report_Groups_Stream();

  // Makes the temporary files; false, with one line in *Error, when they
  // cannot be had.
  bool Open(std::string *Error);

  // One group's share of the report: made by Write on any thread, then
  // handed to Add in the groups' order. Its strings may be used again for
  // another group: Write empties them first.
  struct T_Piece {
    std::string Body, Forms, Residuals;        // what it adds to each spool
    std::array<std::size_t, Columns> Width{};  // of its table's fields
    bool Weighted = false;                     // its fit was weighed
  };

  // Group Group of Sample (Fit its result) into *Piece. It touches nothing
  // but Piece, so that the groups' pieces may be made at once.
  void Write(const T_Sample &Sample, const T_Group_Index &Index,
             const arcfit_fit_result &Fit, std::size_t Group,
             T_Piece *Piece) const;

  // The next group, as Write made it.
  void Add(const T_Piece &Piece);

  // The whole report through To, the table's lines made on Pool's threads
  // (null: on this one); false with *Code the writer's code, or the errno
  // of a temporary file's failure.
  bool Finish(Report_Writer *To, int *Code, Group_Pool *Pool = nullptr);

 private:
  bool Json_;
  bool Residuals_;
  bool Named_;  // an input's name was given, Input_
  std::string Input_;
  std::size_t Count_ = 0;                     // the groups added
  bool Weighted_ = false;                     // the first group's fit was
  std::array<std::size_t, Columns> Width_{};  // of its columns so far
  // The JSON's elements, or the table's fields; the text's roundness
  // lines; its residuals.
  T_Spool Body_, Forms_, Residuals_File_;
  std::unique_ptr<Report_Writer> Body_Out_, Forms_Out_, Residuals_Out_;
};

#endif
