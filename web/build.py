#!/usr/bin/python3
"""Builds the page: the library and the fitting layer compiled to
WebAssembly by emscripten, with web/Page.cpp as their entry, and everything
the page needs (HTML, CSS, the JavaScript and the WebAssembly module) in one
self-contained file, so that it works from file:// and any static server
and asks nothing of the network once loaded.

    /usr/bin/python3 web/build.py [OUTPUT_DIRECTORY]    (default build-web)

Needs Debian's emscripten, node-acorn (its optimiser, through NODE_PATH),
libfast-float-dev, libfmt-dev and nlohmann-json3-dev. The page runs in one
thread: the layer's reader and groups run on the caller's thread when asked
for one, and WebAssembly threads would need cross-origin isolation headers,
which a file:// page cannot send."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
WEB = TOP / "web"

# The library without its demonstration, and the whole fitting layer, as
# setup.py takes them: a new module of the layer comes in with no change.
SOURCES = sorted(
    str(p)
    for p in [*TOP.glob("src/*.cpp"), *TOP.glob("fit/**/*.cpp")]
    if p.name != "main.cpp"
) + [str(WEB / "Page.cpp")]

# Every printed digit follows from rounding each formula once, in the order
# written (as CMakeLists.txt's arcfit_target_defaults has it). WebAssembly
# has no fused multiply-add, so clang's float_control pragma, which it
# ignores there, has nothing to keep out.
FLAGS = ["-std=c++17", "-O2", "-Wall", "-Wextra", "-Wno-ignored-pragmas", "-ffp-contract=off", "-fno-fast-math",
         "-DNDEBUG"]

LINK = [
    "-sMODULARIZE=1", "-sEXPORT_NAME=createArcfit", "-sSINGLE_FILE=1",
    "-sENVIRONMENT=worker", "-sALLOW_MEMORY_GROWTH=1",
    "-sMAXIMUM_MEMORY=2GB", "-sFILESYSTEM=0",
    "-sEXPORTED_FUNCTIONS=_malloc,_free",
    "-sEXPORTED_RUNTIME_METHODS=cwrap,UTF8ToString",
]

# Third-party headers the layer includes, by themselves: the whole of
# /usr/include would bring the system's C library over emscripten's.
THIRD_PARTY = ["nlohmann", "fast_float", "fmt"]


def version():
    text = (TOP / "CMakeLists.txt").read_text()
    return re.search(r"project\(arcfit VERSION ([0-9]+)\.([0-9]+)\.([0-9]+)",
                     text).groups()


def version_header(directory):
    major, minor, patch = version()
    text = (TOP / "cmake/version.h.in").read_text()
    for name, value in [("PROJECT_VERSION_MAJOR", major),
                        ("PROJECT_VERSION_MINOR", minor),
                        ("PROJECT_VERSION_PATCH", patch),
                        ("PROJECT_VERSION", f"{major}.{minor}.{patch}")]:
        text = text.replace(f"@{name}@", value)
    (directory / "arcfit").mkdir(parents=True, exist_ok=True)
    (directory / "arcfit/version.h").write_text(text)


def third_party(directory):
    for name in THIRD_PARTY:
        source = Path("/usr/include") / name
        if not source.is_dir():
            sys.exit(f"web/build.py: {source} is missing: install "
                     "libfast-float-dev, libfmt-dev and nlohmann-json3-dev")
        (directory / name).symlink_to(source)


def compile_module(out):
    em = shutil.which("em++")
    if em is None:
        sys.exit("web/build.py: em++ is missing: install emscripten")
    env = dict(os.environ)
    env["NODE_PATH"] = "/usr/share/nodejs"  # node-acorn, for -O2
    with tempfile.TemporaryDirectory() as scratch:
        generated = Path(scratch) / "generated"
        vendor = Path(scratch) / "system"
        vendor.mkdir()
        version_header(generated)
        third_party(vendor)
        command = [em, *FLAGS, f"-I{TOP / 'include'}", f"-I{TOP}",
                   f"-I{generated}", "-isystem", str(vendor), *SOURCES,
                   *LINK, "-o", str(out)]
        subprocess.run(command, check=True, env=env)


def page(module):
    # The module and the worker go inside a script element the page reads
    # as text; nothing in them may close it early.
    worker = module + "\n" + (WEB / "worker.js").read_text()
    if re.search(r"</script", worker, re.IGNORECASE):
        sys.exit("web/build.py: the worker's code holds '</script'")
    html = (WEB / "index.html").read_text()
    for mark, text in [("/*STYLE*/", (WEB / "style.css").read_text()),
                       ("/*WORKER*/", worker),
                       ("/*APP*/", (WEB / "app.js").read_text())]:
        html = html.replace(mark, text, 1)
    return html


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else TOP / "build-web")
    out.mkdir(parents=True, exist_ok=True)
    module = out / "arcfit.js"
    compile_module(module)
    html = page(module.read_text())
    (out / "index.html").write_text(html)
    print(f"{out / 'index.html'}: {len(html.encode())} bytes")


if __name__ == "__main__":
    main()
