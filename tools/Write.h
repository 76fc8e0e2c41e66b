// What the tool writes beside its report: one-line messages on standard
// error, whole files replaced atomically, and standard output.
#ifndef ARCFIT_TOOLS_WRITE_H
#define ARCFIT_TOOLS_WRITE_H

#include <cstddef>
#include <functional>
#include <string>

/* messages */

// "arcfit: " and Message up to its first newline on standard error, with
// one write call, so that two processes appending to one log never
// interleave within a line. Control bytes and bytes beyond ASCII are shown
// as \xNN: a message that echoes an argument must not hand the terminal a
// command. It allocates nothing, so it can tell of a failure to allocate
// (a longer message is cut).
void Write_Message(const char *Message);

// Write_Message, then false, for a step to return.
bool Write_Failure(const std::string &Message);

// An argument echoed in a message is shown up to about this many
// characters, then "...".
constexpr std::size_t Write_Shown = 40;

// Text safe in a one-line message (arcfit_quote), cut after about Longest
// characters; ARCFIT_QUOTE_WHOLE shows it whole.
std::string Write_Quoted(const std::string &Text,
                         std::size_t Longest = Write_Shown);

// strerror(Code), or "write error" for 0.
std::string Write_Reason(int Code);

/* files */

// Content on standard output, flushed; What names it in the message when
// it cannot be written.
bool Write_Standard_Output(const std::string &Content, const char *What);

// Size bytes at Next into the file descriptor, whole; 0, or the errno of
// the failure.
int Write_All(int File, const char *Next, std::size_t Size);

// What writes a file's content into the descriptor it is given, as it is
// made: 0, or the errno that stopped it.
using Write_Filler = std::function<int(int File)>;

// Content into Path: a regular file (or a name for one) is replaced once
// Content is complete on the disk, by way of a file beside it, so a failed
// run leaves the old file as it was; a file that is there keeps its mode,
// and one its owner may not write (0444) is refused, not replaced; a link
// keeps its place and its file is replaced, also when that file is not
// there yet; a device or a pipe is written as it is. False, with the
// message said, when it could not be written.
bool Write_File(const std::string &Path, const std::string &Content);

// The same, with the content written by Content as it is made, so that a
// long one is never held whole.
bool Write_File(const std::string &Path, const Write_Filler &Content);

// Whether the two name the same file, by any name or link; standard input
// ("-") is the file it reads, when it reads one.
bool Write_Same_File(const std::string &Input, const std::string &Path);

#endif
