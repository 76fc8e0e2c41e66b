// Floating point compiled as written, whatever flags a build passes.
//
// Every printed digit follows from rounding each formula once, in the order
// written. Plain optimized builds break that in two ways. g++ 12's SLP
// vectorizer keeps a stored single-precision intermediate (the chord
// midpoint of Arcfit_2_Points) in double precision, at -O2 already. Where
// the target has a fused multiply-add (-march=native), g++ fuses a * b + c
// into one rounding anywhere unless told otherwise, clang within a
// statement. So every function of the library that computes in floating
// point carries ARCFIT_EXACT, and each source file, for clang, sets for all
// of its code:
//
//   #pragma float_control(precise, on)
//   #pragma clang fp contract(off)
//
// The CMake build passes the same settings for the whole library as well.
// -ffast-math cannot be undone here, as it folds the NaN tests of <cmath>:
// it is refused. Nor can clang 14's -ffp-contract=fast, which fuses in the
// code generator whatever the pragma says.
#ifndef ARCFIT_SRC_EXACT_H
#define ARCFIT_SRC_EXACT_H

#if defined(__FAST_MATH__) || \
    (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error \
    "arcfit computes with NaN and exact rounding: build it without -ffast-math"
#endif

// -DARCFIT_EXACT= removes the attribute, to show what it prevents.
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
