// Helpers for the tests that run programs: files, a scratch directory,
// shell words and a command's output.
#ifndef ARCFIT_TESTS_PROGRAMS_H
#define ARCFIT_TESTS_PROGRAMS_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

inline std::string Slurp(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

inline void Spill(const std::string &Path, const std::string &Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// A scratch directory of the test's own, removed with all it holds.
class Scratch {
 public:
  Scratch() {
    char Pattern[] = "/tmp/arcfit-test-XXXXXX";
    const char *Made = mkdtemp(Pattern);
    EXPECT_NE(Made, nullptr);
    Path_ = Made != nullptr ? Made : "";
  }
  ~Scratch() {
    std::error_code Ignored;
    if (!Path_.empty()) std::filesystem::remove_all(Path_, Ignored);
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  std::string File(const std::string &Name) const { return Path_ + "/" + Name; }

 private:
  std::string Path_;
};

// Text for a single-quoted shell word.
inline std::string Quoted(const std::string &Text) {
  std::string Out = "'";
  for (char c : Text)
    Out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return Out + "'";
}

struct Ran {
  int Status = -1;
  std::string Out;
};

// Runs a shell command, collecting its standard output and exit status.
inline Ran Shell(const std::string &Command) {
  Ran Result;
  FILE *Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Result;
  char Buffer[4096];
  std::size_t n;
  while ((n = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    Result.Out.append(Buffer, n);
  const int Status = pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

#endif
