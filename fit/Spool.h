// Temporary files that hold what a streamed run writes until it is known
// to stand: anonymous, removed from their folder as soon as they are made.
#ifndef ARCFIT_FIT_SPOOL_H
#define ARCFIT_FIT_SPOOL_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

struct T_Spool_Closer {
  void operator()(std::FILE *File) const { (void)std::fclose(File); }
};
using T_Spool = std::unique_ptr<std::FILE, T_Spool_Closer>;

// A new empty temporary file open for reading and writing, in the folder
// TMPDIR names, else /tmp; its name is removed at once, so that nothing is
// left behind however the program ends. Null, with one line in *Error,
// when none can be made.
T_Spool Spool_Open(std::string *Error);

// Writes Size bytes to the spool (a FILE *, as an arcfit_writer's
// context); 0, or the errno of the failure.
int Spool_Write(void *File, const char *Bytes, std::size_t Size);

// The spool's bytes from its start, handed to Write (an arcfit_writer)
// block by block; 0, or the code of the first failure (the writer's, or
// the errno of reading the spool).
int Spool_Replay(std::FILE *File,
                 int (*Write)(void *, const char *, std::size_t),
                 void *Context);

#endif
