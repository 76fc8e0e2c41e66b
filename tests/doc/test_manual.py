"""The manual page, --help and the README against fit.h and the tool.

Every default and bound they state must be the value of its macro in
include/arcfit/fit.h, the options --help lists must be the page's and the
tool's, and the page's examples must print what the tool prints.

Run by CTest: test_manual.py TOOL PAGE FIT_H README EXAMPLES
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL, PAGE, FIT_H, README, EXAMPLES = sys.argv[1:6]

# The macros each option's description must state, and no other number
# but the lower bound 1 where the option has one.
OPTION_MACROS = {
    "--max-iterations": ["MAX_ITERATIONS_MOST", "MAX_ITERATIONS_DEFAULT"],
    "--circles": ["CIRCLES_MOST"],
    "--seed": ["SEED_DEFAULT"],
    "--min-points": ["MIN_POINTS_FEWEST", "MIN_POINTS_MOST", "MIN_POINTS_DEFAULT"],
    "--threads": ["THREADS_MOST"],
}
LOWER_BOUND_ONE = {"--max-iterations", "--circles", "--threads"}

# Sentences of the README that state a macro's value; each must be there.
README_STATES = [
    (r"`--max-iterations` bounds each stage \((\d+) steps\)", "MAX_ITERATIONS_DEFAULT"),
    (r"splitmix64 from seed (\d+)", "SEED_DEFAULT"),
    (r"`--min-points` inliers \((\d+) by default\)", "MIN_POINTS_DEFAULT"),
    (r"inliers \(default (\d+): the", "MIN_POINTS_DEFAULT"),
    (r"a `--min-points` below (\d+)", "MIN_POINTS_FEWEST"),
]
# Stated where the README has them at all (the Python module's signatures).
README_MAY_STATE = [(r"max_iterations=(\d+)", "MAX_ITERATIONS_DEFAULT")]


def manual_text():
    """The README and the manuals beside it in doc/, as one text."""
    docs = sorted(glob.glob(os.path.join(os.path.dirname(README), "doc", "*.md")))
    return "\n".join(read(path) for path in [README] + docs)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def macros():
    values = {}
    for m in re.finditer(r"^#define ARCFIT_([A-Z0-9_]+) +\(?(-?\d+)\)?", read(FIT_H), re.M):
        values[m.group(1)] = int(m.group(2))
    return values


def help_text():
    return subprocess.run([TOOL, "--help"], capture_output=True, text=True, check=True).stdout


def help_entries(text):
    """{option name: description} of the help's "  -x, --name ARG" entries."""
    entries, name = {}, None
    for line in text.splitlines():
        head = re.match(r"^  (?:-[a-z], )?(--[a-z-]+|FILE)\b", line)
        if head:
            name = head.group(1)
            entries[name] = ""
        elif name and line.startswith("        "):
            entries[name] += " " + line.strip()
        else:
            name = None
    return entries


def unroff(text):
    """Roff source as plain words: fonts dropped, escapes read."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def page_entries(page):
    """{option name: description} of the OPTIONS section's .TP entries."""
    section = page.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    entries = {}
    for m in re.finditer(r"^\.TP\n(.*)\n((?:[^.\n].*\n?)+)", section, re.M):
        head = re.match(r"(?:-[a-z], )?(--[a-z-]+|FILE)\b", unroff(m.group(1)))
        entries[head.group(1)] = unroff(m.group(2)).replace("\n", " ")
    return entries


def numbers(text):
    return sorted(int(n) for n in re.findall(r"(?<![\w.-])\d+(?!\w|\.\d)", text))


class Numbers(unittest.TestCase):
    def setUp(self):
        self.values = macros()
        self.help = help_text()
        self.page = read(PAGE)

    def expected(self, option):
        wanted = [self.values[m] for m in OPTION_MACROS[option]]
        return sorted(wanted + ([1] if option in LOWER_BOUND_ONE else []))

    def test_fit_h_has_every_macro_named_here(self):
        for names in OPTION_MACROS.values():
            for name in names:
                self.assertIn(name, self.values)

    def test_help_and_page_state_the_macros_and_no_other_number(self):
        for where, entries in (("--help", help_entries(self.help)),
                               ("the page", page_entries(self.page))):
            for option in OPTION_MACROS:
                with self.subTest(where=where, option=option):
                    self.assertIn(option, entries)
                    self.assertEqual(numbers(entries[option]), self.expected(option),
                                     entries[option])

    def test_the_page_states_max_iterations_default(self):
        precision = unroff(self.page.split("\n.SH PRECISION\n", 1)[1].split("\n.SH ", 1)[0])
        m = re.search(r"--max-iterations\s+steps \((\d+) by default\)", precision)
        self.assertIsNotNone(m, "PRECISION no longer states the default")
        self.assertEqual(int(m.group(1)), self.values["MAX_ITERATIONS_DEFAULT"])

    def test_readme_states_the_macros(self):
        readme = re.sub(r"\s+", " ", manual_text())
        for pattern, name in README_STATES:
            with self.subTest(pattern=pattern):
                found = re.findall(pattern.replace(" ", r"\s+"), readme)
                self.assertTrue(found, f"README: no sentence matches {pattern}")
                self.assertEqual({int(n) for n in found}, {self.values[name]})
        for pattern, name in README_MAY_STATE:
            for n in re.findall(pattern, readme):
                self.assertEqual(int(n), self.values[name], pattern)

    def test_no_placeholder_is_left(self):
        self.assertNotRegex(self.page, r"@[A-Z_]+@")
        self.assertNotRegex(self.help, r"@[A-Z_]+@")


class Options(unittest.TestCase):
    def test_help_and_page_list_the_same_options(self):
        self.assertEqual(sorted(help_entries(help_text())), sorted(page_entries(read(PAGE))))

    def test_help_says_what_an_option_takes(self):
        for word in ("TEXT", "INT", "UINT", "FLOAT"):
            self.assertNotRegex(help_text(), rf"\b{word}\b")

    def test_the_tool_takes_every_option_of_the_help(self):
        for option in help_entries(help_text()):
            if option == "FILE":
                continue
            with self.subTest(option=option):
                run = subprocess.run([TOOL, "-r", "1", option], capture_output=True, text=True,
                                     stdin=subprocess.DEVNULL)
                self.assertNotIn("not expected", run.stderr)

    def test_help_fits_a_terminal(self):
        for line in help_text().splitlines():
            self.assertLessEqual(len(line), 79, line)


class Examples(unittest.TestCase):
    def test_each_example_prints_what_the_page_shows(self):
        page = read(PAGE)
        blocks = re.findall(r'^\.\\" example:.*\n(?:\..*\n)*?\.nf\n(.*)\n\.fi\n'
                            r'(?:\..*\n)*?\.\\" output\n(?:\..*\n)*?\.nf\n((?:.*\n)*?)\.fi\n',
                            page, re.M)
        self.assertGreaterEqual(len(blocks), 2)
        with tempfile.TemporaryDirectory() as scratch:
            shutil.copytree(EXAMPLES, os.path.join(scratch, "examples"))
            for command, shown in blocks:
                words = unroff(command).split()
                with self.subTest(command=" ".join(words)):
                    self.assertEqual(words[0], "arcfit")
                    run = subprocess.run([TOOL] + words[1:], cwd=scratch, capture_output=True,
                                         text=True)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(run.stdout, unroff(shown))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
