/*
 * Holds a stream of bytes in a temporary file until a writer is ready to take them. Spool_Open
 * makes the file, Spool_Write appends to it through stdio, and Spool_Replay flushes, rewinds and
 * reads it back, so the writes come before the replay.
 */
#include "fit/Spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "fit/read/Reader.h"

T_Spool Spool_Open(std::string *Error) {
  const char *Folder = std::getenv("TMPDIR");
  const std::string Where =
      Folder != nullptr && *Folder != '\0' ? Folder : "/tmp";
  const std::string Name = Where + "/arcfit-XXXXXX";
  // mkstemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> Template(Name.begin(), Name.end());
  Template.push_back('\0');
  const int Descriptor = mkstemp(Template.data());
  if (Descriptor < 0) {
    *Error = "cannot make a temporary file in '" +
             Reader_Quote(Where, std::string::npos) +
             "': " + std::strerror(errno);
    return nullptr;
  }
  (void)unlink(Template.data());
  T_Spool File(fdopen(Descriptor, "w+b"));
  if (File == nullptr) {
    *Error =
        std::string("cannot open a temporary file: ") + std::strerror(errno);
    (void)close(Descriptor);
  }
  return File;
}

int Spool_Write(void *File, const char *Bytes, std::size_t Size) {
  // Cleared so that an old errno is not reported; EIO stands in when stdio sets none, as 0 would
  // mean success.
  errno = 0;
  if (std::fwrite(Bytes, 1, Size, static_cast<std::FILE *>(File)) == Size)
    return 0;
  return errno != 0 ? errno : EIO;
}

int Spool_Replay(std::FILE *File,
                 int (*Write)(void *, const char *, std::size_t),
                 void *Context) {
  errno = 0;
  if (std::fflush(File) != 0 || std::fseek(File, 0, SEEK_SET) != 0)
    return errno != 0 ? errno : EIO;
  std::vector<char> Block(std::size_t{1} << 16);
  for (;;) {
    const std::size_t Got = std::fread(Block.data(), 1, Block.size(), File);
    if (Got > 0) {
      const int Code = Write(Context, Block.data(), Got);
      if (Code != 0) return Code;
    }
    // A short block is the end or a read error. 100000 bytes arrive as 65536 and 34464.
    if (Got < Block.size()) return std::ferror(File) != 0 ? EIO : 0;
  }
}
