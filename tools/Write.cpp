#include "Write.h"

#include <arcfit/fit.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The longest message line said whole: longer ones are cut.
constexpr std::size_t Longest_Message = 4096;

// All of Content into File and flushed; when not, errno says why (0 when
// the stream does not know).
bool Put(FILE *File, const std::string &Content) {
  errno = 0;
  return std::fwrite(Content.data(), 1, Content.size(), File) ==
             Content.size() &&
         std::fflush(File) == 0;
}

bool Cannot_Write(const std::string &Path, int Code) {
  return Write_Failure("cannot write '" + Write_Quoted(Path) + "': " +
                       Write_Reason(Code));
}

// A device or a pipe is written as it is: there is nothing to replace.
bool Write_In_Place(const std::string &Path, const Write_Filler &Content) {
  const int File = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (File < 0) return Cannot_Write(Path, errno);
  int Code = Content(File);
  if (close(File) != 0 && Code == 0) Code = errno;
  return Code == 0 || Cannot_Write(Path, Code);
}

std::string Directory_Of(const std::string &Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// Links followed as the system follows them, and as many at most.
constexpr int Most_Links = 40;

// The file a link names, so that the link stays and its file is replaced,
// also when that file does not exist yet (a dangling link); the path
// itself when it is no link. Empty for a loop of links.
std::string Resolved(const std::string &Path) {
  std::string Target = Path;
  for (int i = 0; i < Most_Links; i++) {
    struct stat Link {};
    if (lstat(Target.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode))
      return Target;
    std::string Named(static_cast<std::size_t>(Link.st_size) + 1, '\0');
    const ssize_t Size = readlink(Target.c_str(), Named.data(), Named.size());
    if (Size < 0 || static_cast<std::size_t>(Size) >= Named.size())
      return Target;
    Named.resize(static_cast<std::size_t>(Size));
    if (Named.front() == '/') {
      Target = Named;
      continue;
    }
    std::string Joined = Directory_Of(Target);
    Joined += '/';
    Joined += Named;
    Target = std::move(Joined);
  }
  return "";
}

// The mode open() gives a new file: mkstemp's own is 0600.
mode_t New_File_Mode() {
  const mode_t Mask = umask(0);
  (void)umask(Mask);
  return 0666 & ~Mask;
}

// Content into the open file, with Mode, on the disk; 0, or the errno of
// the failure.
int Fill(int File, const Write_Filler &Content, mode_t Mode) {
  if (fchmod(File, Mode) != 0) return errno;
  const int Code = Content(File);
  if (Code != 0) return Code;
  return fsync(File) != 0 ? errno : 0;
}

}  // namespace

void Write_Message(const char *Message) {
  // Room for every byte escaped, the prefix and the newline.
  static char Line[8 + 4 * Longest_Message + 2];
  std::size_t Used = 0;
  for (const char *c = "arcfit: "; *c != '\0'; c++) Line[Used++] = *c;
  std::size_t Taken = 0;
  for (const char *c = Message; *c != '\0' && *c != '\n'; c++) {
    if (Taken++ == Longest_Message) break;
    const auto Byte = static_cast<unsigned char>(*c);
    if (Byte >= 0x20 && Byte <= 0x7e) {
      Line[Used++] = static_cast<char>(Byte);
      continue;
    }
    const char *const Hex = "0123456789abcdef";
    Line[Used++] = '\\';
    Line[Used++] = 'x';
    Line[Used++] = Hex[Byte >> 4];
    Line[Used++] = Hex[Byte & 0xf];
  }
  Line[Used++] = '\n';
  (void)Write_All(STDERR_FILENO, Line, Used);
}

bool Write_Failure(const std::string &Message) {
  Write_Message(Message.c_str());
  return false;
}

std::string Write_Quoted(const std::string &Text, std::size_t Longest) {
  std::string Quoted(
      arcfit_quote(Text.data(), Text.size(), Longest, nullptr, 0), '\0');
  (void)arcfit_quote(Text.data(), Text.size(), Longest, Quoted.data(),
                     Quoted.size() + 1);
  return Quoted;
}

std::string Write_Reason(int Code) {
  return Code != 0 ? std::strerror(Code) : "write error";
}

bool Write_Standard_Output(const std::string &Content, const char *What) {
  if (Put(stdout, Content)) return true;
  const int Code = errno;
  return Write_Failure(std::string("cannot write the ") + What + ": " +
                       Write_Reason(Code));
}

int Write_All(int File, const char *Next, std::size_t Size) {
  for (std::size_t Left = Size; Left > 0;) {
    const ssize_t Wrote = write(File, Next, Left);
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote <= 0) return Wrote < 0 ? errno : EIO;
    Next += Wrote;
    Left -= static_cast<std::size_t>(Wrote);
  }
  return 0;
}

bool Write_File(const std::string &Path, const std::string &Content) {
  return Write_File(Path, [&Content](int File) {
    return Write_All(File, Content.data(), Content.size());
  });
}

bool Write_File(const std::string &Path, const Write_Filler &Content) {
  struct stat Old {};
  if (stat(Path.c_str(), &Old) == 0 && !S_ISREG(Old.st_mode))
    return Write_In_Place(Path, Content);
  const std::string Target = Resolved(Path);
  if (Target.empty()) return Cannot_Write(Path, ELOOP);
  // A file that is there keeps its mode, and one its owner made read-only
  // is not replaced behind its back: writing it in place would fail.
  mode_t Mode = New_File_Mode();
  if (stat(Target.c_str(), &Old) == 0) {
    if (access(Target.c_str(), W_OK) != 0) return Cannot_Write(Path, errno);
    Mode = Old.st_mode & 07777;
  }
  std::string Temporary = Directory_Of(Target) + "/.arcfit-XXXXXX";
  const int File = mkstemp(Temporary.data());
  if (File < 0) return Cannot_Write(Path, errno);
  int Code = Fill(File, Content, Mode);
  if (close(File) != 0 && Code == 0) Code = errno;
  if (Code == 0 && std::rename(Temporary.c_str(), Target.c_str()) != 0)
    Code = errno;
  if (Code == 0) return true;
  (void)unlink(Temporary.c_str());
  return Cannot_Write(Path, Code);
}

bool Write_Same_File(const std::string &Input, const std::string &Path) {
  struct stat In {};
  struct stat Out {};
  const bool Read = Input == "-" ? fstat(STDIN_FILENO, &In) == 0
                                 : stat(Input.c_str(), &In) == 0;
  return Read && stat(Path.c_str(), &Out) == 0 && In.st_dev == Out.st_dev &&
         In.st_ino == Out.st_ino;
}
