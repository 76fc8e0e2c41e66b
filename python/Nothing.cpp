// The library for ctypes has no code of its own: it is libarcfit.a, whole.
