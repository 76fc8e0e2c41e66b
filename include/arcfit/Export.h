/* What the library exports: the public functions, and nothing else. */
#ifndef ARCFIT_EXPORT_H
#define ARCFIT_EXPORT_H

/* Usable from C99 and C++. The library is built with hidden visibility, so
   only what carries ARCFIT_API is exported from a shared build. */
#ifndef ARCFIT_API
#if defined(__GNUC__) || defined(__clang__)
#define ARCFIT_API __attribute__((visibility("default")))
#else
#define ARCFIT_API
#endif
#endif

#endif
