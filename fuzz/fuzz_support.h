// Helpers shared by the fuzz targets: reading the input, exact comparison
// and reporting a broken property.
#ifndef ARCFIT_FUZZ_SUPPORT_H
#define ARCFIT_FUZZ_SUPPORT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads the input front to back; past its end every read gives zeros, so
// any input decodes to some case.
struct Reader {
  const uint8_t *pData;
  std::size_t nLeft;

  uint8_t Byte() {
    if (nLeft == 0) return 0;
    nLeft--;
    return *pData++;
  }
  uint32_t Word() {
    uint32_t Value = 0;
    for (int i = 0; i < 4; i++)
      Value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return Value;
  }
  float Float() {
    const uint32_t Value = Word();
    float Result;
    std::memcpy(&Result, &Value, sizeof Result);
    return Result;
  }
  // Half of the time any bits; otherwise a short fixed-point number of
  // moderate size, so that ordinary measurements are common too.
  float Number(bool Raw) {
    if (Raw) return Float();
    const auto Mantissa = static_cast<int16_t>(Byte() | (Byte() << 8));
    const int Exponent = Byte() % 48 - 32;
    return std::ldexp(static_cast<float>(Mantissa), Exponent);
  }
  bool Empty() const { return nLeft == 0; }
};

inline uint32_t Bits(float Value) {
  uint32_t Word;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

// Bit for bit, except that any NaN matches any NaN: the sign and payload of
// a NaN are not specified by the arithmetic.
inline bool Same(float A, float B) {
  return Bits(A) == Bits(B) || (std::isnan(A) && std::isnan(B));
}

// Equal values, where +0 and -0 are equal, or both NaN.
inline bool Equal(float A, float B) {
  return A == B || (std::isnan(A) && std::isnan(B));
}

// A message of one line, printable ASCII, as the programs print them.
inline bool One_Printable_Line(const std::string &Text) {
  if (Text.empty()) return false;
  for (char c : Text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

[[noreturn]] inline void Broken(const char *What, int Line) {
  std::fprintf(stderr, "property broken at line %d: %s\n", Line, What);
  std::abort();
}

#define REQUIRE(Condition) \
  ((Condition) ? (void)0 : Broken(#Condition, __LINE__))

#endif
