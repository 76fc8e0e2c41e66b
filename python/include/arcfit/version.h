/* arcfit/version.h for the Python module until the C API's build writes
   its own: arcfit/fit.h includes it, and the module takes none of it (its
   version is ARCFIT_VERSION, given by the build). This directory is
   searched after every other (-idirafter), so the C API's header, once
   there, is the one found. */
#ifndef ARCFIT_PYTHON_VERSION_H
#define ARCFIT_PYTHON_VERSION_H
#endif
