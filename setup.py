"""Builds arcfit's Python extension from the library's and the fitting
layer's C++ sources directly, with the floating-point flags the CMake build
gives them, so that `pip install --no-build-isolation .` needs no CMake and
nothing beyond Debian's python3-setuptools and pybind11."""

import re
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, ParallelCompile, build_ext
from setuptools import setup

TOP = Path(__file__).resolve().parent

# The library without its demonstration, and the whole fitting layer: a new
# module of the layer comes in with no change here.
SOURCES = sorted(
    str(p.relative_to(TOP))
    for p in [*TOP.glob("src/*.cpp"), *TOP.glob("fit/**/*.cpp")]
    if p.name != "main.cpp"
) + ["python/Module.cpp"]

# The version is the project's, as CMakeLists.txt gives it.
VERSION = re.search(
    r"project\(arcfit VERSION ([0-9.]+)", (TOP / "CMakeLists.txt").read_text()
).group(1)

# Every printed digit follows from rounding each formula once, in the order
# written: a fused multiply-add or a reordered sum changes it (as in
# CMakeLists.txt's arcfit_target_defaults).
FLOATING_POINT = ["-ffp-contract=off", "-fno-fast-math"]


class Build(build_ext):
    """g++'s SLP vectorizer was seen to keep a stored single-precision
    intermediate in double precision; the CMake build turns it off for the
    library, and so does this one."""

    def build_extensions(self):
        compiler = " ".join(self.compiler.compiler_so)
        if "clang" not in compiler:
            for extension in self.extensions:
                extension.extra_compile_args.append("-fno-tree-slp-vectorize")
        super().build_extensions()


BUILD = "build-python"
(TOP / BUILD).mkdir(exist_ok=True)

# arcfit/version.h, as CMake's configure_file writes it from the same
# template.
MAJOR, MINOR, PATCH = VERSION.split(".")
GENERATED = TOP / BUILD / "include"
(GENERATED / "arcfit").mkdir(parents=True, exist_ok=True)
HEADER = (TOP / "cmake" / "version.h.in").read_text()
for name, value in [
    ("PROJECT_VERSION_MAJOR", MAJOR),
    ("PROJECT_VERSION_MINOR", MINOR),
    ("PROJECT_VERSION_PATCH", PATCH),
    ("PROJECT_VERSION", VERSION),
]:
    HEADER = HEADER.replace(f"@{name}@", value)
(GENERATED / "arcfit" / "version.h").write_text(HEADER)

ParallelCompile("ARCFIT_BUILD_JOBS").install()

setup(
    version=VERSION,
    ext_modules=[
        Pybind11Extension(
            "arcfit._arcfit",
            SOURCES,
            include_dirs=["include", f"{BUILD}/include", "."],
            cxx_std=17,
            extra_compile_args=FLOATING_POINT,
        )
    ],
    cmdclass={"build_ext": Build},
    # Out of the source tree, beside the CMake builds: build-*/ is ignored.
    options={"build": {"build_base": BUILD}, "egg_info": {"egg_base": BUILD}},
)
