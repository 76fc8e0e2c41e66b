// Floating point compiled as written, whatever flags a build passes.
//
// Every printed digit follows from rounding each formula once, in the order
// written. Three things an optimizer does by default break that: g++ 12's
// SLP vectorizer was seen to keep a stored single-precision intermediate
// (the chord midpoint of Arcfit_2_Points) in double precision; g++ fuses
// a * b + c into one rounding unless told otherwise, clang within a
// statement. So every function of the library that computes in floating
// point carries ARCFIT_EXACT, and each source file, for clang, turns
// contraction off for all of its code:
//
//   #pragma float_control(precise, on)
//   #pragma clang fp contract(off)
//
// The CMake build passes the same settings for the whole library as well.
// -ffast-math cannot be undone here: it folds the NaN tests of <cmath> and,
// for clang 14, fuses in the code generator whatever the pragma says. It is
// refused instead.
#ifndef ARCFIT_SRC_EXACT_H
#define ARCFIT_SRC_EXACT_H

#if defined(__FAST_MATH__) || \
    (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error \
    "arcfit computes with NaN and exact rounding: build it without -ffast-math"
#endif

// Defined empty on the command line, it removes the attribute, to show what
// the attribute prevents.
#ifndef ARCFIT_EXACT
#if defined(__GNUC__) && !defined(__clang__)
#define ARCFIT_EXACT \
  __attribute__((    \
      optimize("no-tree-slp-vectorize", "fp-contract=off", "no-fast-math")))
#else
#define ARCFIT_EXACT
#endif
#endif

#endif
