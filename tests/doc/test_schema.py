"""Every JSON form of the tool against doc/arcfit.schema.json.

The tool runs on small fixtures in each form (--json, with --residuals,
--reject, --circles, --group, with and without --reject), and each document
must validate; documents with a member removed, mistyped or added must not,
so the schema is known to be strict where the form is fixed.

Run by CTest: test_schema.py TOOL SCHEMA EXAMPLES
"""
import copy
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

import jsonschema

TOOL, SCHEMA, EXAMPLES = sys.argv[1:4]


def circle(cx, cy, r, n, start=0.0, span=360.0, wobble=0.0):
    """n points on a circle, each off it by wobble times a fixed pattern."""
    points = []
    for k in range(n):
        a = math.radians(start + span * k / n)
        d = r + wobble * ((k * 7) % 5 - 2)
        points.append((cx + d * math.cos(a), cy + d * math.sin(a)))
    return points


def csv(points, header="x,y"):
    return header + "\n" + "".join(f"{x!r},{y!r}\n" for x, y in points)


def sphere_in_clutter():
    """A cap of 60 points on a sphere of radius 1 about (10, 20, 30), each
    off it by a fixed pattern, among 60 points of a plane below it."""
    lines = []
    for k in range(60):
        z = 1 - 0.9 * k / 60
        a = k * 2.399963
        d = 1 + 0.001 * ((k * 7) % 5 - 2)
        s = math.sqrt(1 - z * z)
        lines.append((10 + d * s * math.cos(a), 20 + d * s * math.sin(a), 30 + d * z))
    for k in range(60):
        lines.append((8 + 0.5 * (k % 8), 18 + 0.5 * (k // 8), 28.5 + 0.0007 * (k % 3)))
    return "".join(f"{x!r} {y!r} {z!r}\n" for x, y, z in lines).encode()


# Files written for the tests: (name, content as bytes).
OUTLIERS = circle(3.0, -2.0, 5.0, 20, wobble=0.001) + [(9.0, 9.0), (3.0, -2.0)]
PLATE = (circle(0.0, 0.0, 2.0, 8, wobble=0.0005) + circle(10.0, 0.0, 2.0, 8, wobble=0.0005)
         + [(5.0, 7.0)])
# A hole of radius 2 beside one of 2.2, which the fit tries and sets aside.
TWO_SIZES = circle(0.0, 0.0, 2.0, 40, wobble=0.001) + circle(10.0, 0.0, 2.2, 60, wobble=0.001)
FEATURES = (
    b"feature;x;y\n"
    + b"".join(b"A;%r;%r\n" % p for p in circle(1.0, 1.0, 1.0, 6, wobble=0.001))
    + b"".join(b"bore 2;%r;%r\n" % p for p in circle(11.0, 11.0, 1.0, 6, wobble=0.001))
    + b"C;5;5\n"
    + b"\xff\xfename;0;1\n\xff\xfename;1;0\n"
    + b"".join(b"D;%r;%r\n" % p for p in circle(-4.0, 0.0, 1.0, 12, wobble=0.001))
    + b"D;9;9\n")
FILES = {
    "two.csv": b"0 1\n1 0\n",
    "exact.csv": b"0,1\n1,0\n2,1\n1,2\n",
    "outliers.csv": csv(OUTLIERS).encode(),
    "plate.csv": csv(PLATE).encode(),
    "two-sizes.csv": csv(TWO_SIZES).encode(),
    "features.csv": FEATURES,
    "three.csv": b"1 0 0\n0 1 0\n0 0 1\n",
    # A name JSON must escape, with a byte that is not UTF-8.
    b'a "quoted"\\ name\t\xff.csv': b"0,1\n1,0\n2,1\n1,2\n",
    "sphere-clutter.txt": sphere_in_clutter(),
    "targets.txt": b"".join(b"t%d %s" % (g, line) for g in (1, 2)
                            for line in sphere_in_clutter().splitlines(True))
    + b"lone 0 0 0\n",
    "weighted.csv": b"x,y,w,g\n" + b"".join(
        b"%r,%r,%d,A\n" % (x, y, 1 + k % 3)
        for k, (x, y) in enumerate(circle(3.0, -2.0, 5.0, 20, wobble=0.001))),
}
ODD_NAME = b'a "quoted"\\ name\t\xff.csv'

BORE = os.path.join(os.path.abspath(EXAMPLES), "bore-arc.csv")
SURVEY = os.path.join(os.path.abspath(EXAMPLES), "survey-curve.csv")
SPHERE = os.path.join(os.path.abspath(EXAMPLES), "sphere-target.txt")
HOLE = os.path.join(os.path.abspath(EXAMPLES), "inclined-hole.csv")
PIPE = os.path.join(os.path.abspath(EXAMPLES), "pipe-patch.txt")

# Each form: a name and the arguments, with file names from FILES.
FORMS = [
    ("bore arc", ["-r", "12.5", "--json", BORE]),
    ("bore arc with residuals", ["-r", "12.5", "--json", "--residuals", BORE]),
    ("survey curve", ["-r", "250", "-c", "Easting,Northing", "-j", SURVEY]),
    ("two points: no uncertainty, no free fit", ["-r", "1", "--json", "two.csv"]),
    ("exact square with residuals", ["-r", "1", "--json", "--residuals", "exact.csv"]),
    ("reject", ["-r", "5", "--reject", "--json", "outliers.csv"]),
    ("reject with residuals and a band", ["-r", "5", "--reject", "--band", "0.01", "--json",
                                          "--residuals", "outliers.csv"]),
    ("circles", ["-r", "2", "--circles", "all", "--json", "plate.csv"]),
    ("circles with residuals", ["-r", "2", "--circles", "2", "--json", "--residuals",
                                "plate.csv"]),
    ("circles with one set aside", ["-r", "2", "--circles", "all", "--json",
                                    "two-sizes.csv"]),
    ("groups", ["-r", "1", "-c", "x,y", "--group", "feature", "--json", "features.csv"]),
    ("groups with residuals", ["-r", "1", "-c", "x,y", "--group", "feature", "--json",
                               "--residuals", "features.csv"]),
    ("groups rejecting", ["-r", "1", "-c", "x,y", "--group", "feature", "--reject",
                          "--min-points", "3", "--json", "features.csv"]),
    ("weighted", ["-r", "5", "--weights", "w", "--json", "weighted.csv"]),
    ("weighted groups", ["-r", "5", "--weights", "w", "--group", "g", "--json",
                         "weighted.csv"]),
    ("weighted circles", ["-r", "5", "--weights", "w", "--circles", "1", "--json",
                          "weighted.csv"]),
    ("sphere", ["--shape", "sphere", "-r", "0.0725", "--json", SPHERE]),
    ("circle in space with residuals", ["--shape", "circle3d", "-r", "6", "--json",
                                        "--residuals", HOLE]),
    ("cylinder", ["--shape", "cylinder", "-r", "0.15", "--json", PIPE]),
    ("sphere of three points: no uncertainty", ["--shape", "sphere", "-r", "1", "--json",
                                                "three.csv"]),
    ("standard input", ["-r", "1", "--json", "-"]),
    ("a name to escape", ["-r", "1", "--json", ODD_NAME]),
    ("sphere rejecting", ["--shape", "sphere", "-r", "1", "--reject", "--json",
                          "sphere-clutter.txt"]),
    ("sphere groups rejecting", ["--shape", "sphere", "-r", "1", "--reject", "-c", "2,3,4",
                                 "--group", "1", "--json", "targets.txt"]),
    ("cylinder groups with residuals", ["--shape", "cylinder", "-r", "1", "-c", "2,3,4",
                                        "--group", "1", "--json", "--residuals",
                                        "targets.txt"]),
    ("sphere rejecting with residuals and a band",
     ["--shape", "sphere", "-r", "1", "--reject", "--band", "0.01", "--json", "--residuals",
      "sphere-clutter.txt"]),
]
# The forms that read standard input, and the file they are given.
STDIN = {"standard input": "exact.csv"}


def run_forms():
    """{form name: document} for every form, run in a scratch directory."""
    documents = {}
    with tempfile.TemporaryDirectory() as scratch:
        for name, content in FILES.items():
            with open(os.path.join(os.fsencode(scratch), os.fsencode(name)), "wb") as f:
                f.write(content)
        for name, arguments in FORMS:
            given = FILES[STDIN[name]] if name in STDIN else None
            run = subprocess.run([TOOL] + arguments, cwd=scratch, capture_output=True,
                                 input=given)
            # A group that cannot be fitted gives status 1, and its document.
            if run.returncode not in (0, 1) or not run.stdout:
                raise AssertionError(f"{name}: status {run.returncode}: {run.stderr!r}")
            documents[name] = json.loads(run.stdout)
    return documents


with open(SCHEMA, encoding="utf-8") as f:
    SCHEMA_DOCUMENT = json.load(f)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA_DOCUMENT)
DOCUMENTS = run_forms()


def errors(document):
    return [e.message for e in VALIDATOR.iter_errors(document)]


class Forms(unittest.TestCase):
    def test_the_schema_is_a_draft_2020_12_schema(self):
        jsonschema.Draft202012Validator.check_schema(SCHEMA_DOCUMENT)

    def test_every_form_validates(self):
        for name, document in DOCUMENTS.items():
            with self.subTest(form=name):
                self.assertEqual(errors(document), [])

    def test_the_fixtures_reach_the_forms_they_are_for(self):
        # Otherwise a pass above would not cover the nulls and the variants.
        two = DOCUMENTS["two points: no uncertainty, no free fit"]
        self.assertIsNone(two["standard_uncertainty"])
        self.assertIsNone(two["free_fit"])
        self.assertIsNone(DOCUMENTS["reject with residuals and a band"]["consensus"]["scale"])
        self.assertIsNotNone(DOCUMENTS["reject"]["consensus"]["scale"])
        self.assertTrue(DOCUMENTS["reject"]["rejected_lines"])
        self.assertEqual(len(DOCUMENTS["circles"]["circles"]), 2)
        self.assertTrue(DOCUMENTS["circles"]["unassigned_lines"])
        set_aside = DOCUMENTS["circles with one set aside"]
        self.assertEqual(len(set_aside["circles"]), 1)
        self.assertEqual([r["reason"] for r in set_aside["rejected"]], ["radius"])
        groups = DOCUMENTS["groups"]["groups"]
        self.assertIn("error", groups[2])
        self.assertIn("\ufffd", groups[3]["group"])
        self.assertIn("inliers", DOCUMENTS["groups rejecting"]["groups"][4])
        self.assertIn("residuals", DOCUMENTS["groups with residuals"]["groups"][0])
        self.assertIn("residuals", DOCUMENTS["circles with residuals"]["circles"][0])
        three = DOCUMENTS["sphere of three points: no uncertainty"]
        self.assertIsNone(three["standard_uncertainty"])
        self.assertIsNone(three["covariance"])
        self.assertIsNotNone(DOCUMENTS["cylinder"]["other"])
        self.assertIn("residuals", DOCUMENTS["circle in space with residuals"])
        rejecting = DOCUMENTS["sphere rejecting"]
        self.assertEqual(rejecting["inliers"], 60)
        self.assertEqual(rejecting["rejected_lines"], list(range(61, 121)))
        self.assertIsNotNone(rejecting["consensus"]["scale"])
        targets = DOCUMENTS["sphere groups rejecting"]["groups"]
        self.assertEqual([g["group"] for g in targets], ["t1", "t2", "lone"])
        self.assertEqual(targets[1]["inliers"], 60)
        self.assertEqual(targets[1]["rejected_lines"], list(range(181, 241)))
        self.assertIn("error", targets[2])
        self.assertIn("residuals", DOCUMENTS["cylinder groups with residuals"]["groups"][0])
        self.assertIn("axis", DOCUMENTS["cylinder groups with residuals"]["groups"][0])
        banded = DOCUMENTS["sphere rejecting with residuals and a band"]
        self.assertIsNone(banded["consensus"]["scale"])
        self.assertEqual(len(banded["residuals"]), 120)
        self.assertIs(DOCUMENTS["weighted"]["weighted"], True)
        self.assertIs(DOCUMENTS["weighted groups"]["groups"][0]["weighted"], True)
        self.assertIs(DOCUMENTS["weighted circles"]["circles"][0]["weighted"], True)
        self.assertNotIn("weighted", DOCUMENTS["bore arc"])

    def test_every_document_begins_with_its_schema_and_its_input(self):
        # The input as given on the command line: a path, or "-".
        for (name, arguments), document in zip(FORMS, DOCUMENTS.values()):
            with self.subTest(form=name):
                self.assertEqual(list(document)[:2], ["schema", "input"])
                self.assertEqual(document["schema"], SCHEMA_DOCUMENT["$id"])
                given = arguments[-1]
                if isinstance(given, bytes):
                    given = given.decode("utf-8", "replace")
                self.assertEqual(document["input"], given)

    def test_the_odd_name_is_escaped_and_its_stray_byte_replaced(self):
        self.assertEqual(DOCUMENTS["a name to escape"]["input"], 'a "quoted"\\ name\t\ufffd.csv')

    def test_schema_and_input_are_required_and_typed(self):
        # null stands for points handed to the library with no name.
        for name, document in DOCUMENTS.items():
            with self.subTest(form=name):
                self.assertEqual(errors(dict(document, input=None)), [])
                for wrong in ({"schema": "arcfit/1"}, {"schema": None}, {"input": 1}):
                    self.assertNotEqual(errors(dict(document, **wrong)), [], wrong)
                for member in ("schema", "input"):
                    self.assertNotEqual(
                        errors({k: v for k, v in document.items() if k != member}), [], member)


def removed(path):
    def change(document):
        *parents, last = path
        for key in parents:
            document = document[key]
        del document[last]
    return change


def replaced(path, value):
    def change(document):
        *parents, last = path
        for key in parents:
            document = document[key]
        document[last] = value
    return change


# (form, what is wrong, the change): each must make the document invalid.
MUTATIONS = [
    ("bore arc", "no centre", removed(["centre"])),
    ("bore arc", "no centre's y", removed(["centre", "y"])),
    ("bore arc", "points as text", replaced(["points"], "25")),
    ("weighted", "weighted false", replaced(["weighted"], False)),
    ("weighted", "weighted as text", replaced(["weighted"], "yes")),
    ("bore arc", "a member of no form", replaced(["colour"], "red")),
    ("bore arc", "rms null", replaced(["deviation", "rms"], None)),
    ("bore arc", "no peak-to-valley", removed(["deviation", "peak_to_valley"])),
    ("bore arc", "steps of another kind", replaced(["steps", "double"], 1)),
    ("bore arc", "no free radius", removed(["free_fit", "radius"])),
    ("bore arc", "ambiguous as a number", replaced(["ambiguous"], 0)),
    ("bore arc", "no warnings", removed(["warnings"])),
    ("bore arc", "a line 0", replaced(["suspect_lines"], [0])),
    ("bore arc", "rejected lines without a consensus", replaced(["rejected_lines"], [])),
    ("bore arc with residuals", "a residual without its line",
     removed(["residuals", 0, "line"])),
    ("bore arc with residuals", "a residual's deviation as text",
     replaced(["residuals", 0, "deviation"], "0.001")),
    ("reject", "no consensus", removed(["consensus"])),
    ("reject", "the scale as text", replaced(["consensus", "scale"], "0.1")),
    ("reject", "inliers as lines", replaced(["inliers"], [1, 2])),
    ("circles", "no unassigned lines", removed(["unassigned_lines"])),
    ("circles", "a circle without its lines", removed(["circles", 0, "lines"])),
    ("circles", "no circle", replaced(["circles"], [])),
    ("circles", "no list of those set aside", removed(["rejected"])),
    ("circles with one set aside", "a reason of no kind",
     replaced(["rejected", 0, "reason"], "wobbly")),
    ("circles with one set aside", "one set aside without its reason",
     removed(["rejected", 0, "why"])),
    ("circles with one set aside", "one set aside as a circle",
     replaced(["rejected", 0, "lines"], [1, 2])),
    ("groups", "a failed group without its error", removed(["groups", 2, "error"])),
    ("groups", "a failed group with a centre",
     replaced(["groups", 2, "centre"], {"x": 0, "y": 0})),
    ("groups", "a group without its name", removed(["groups", 0, "group"])),
    ("groups rejecting", "inliers without rejected lines",
     removed(["groups", 4, "rejected_lines"])),
    ("sphere", "no centre", removed(["centre"])),
    ("sphere", "a centre without z", removed(["centre", "z"])),
    ("sphere", "a normal", replaced(["normal"], {"x": 0, "y": 0, "z": 1})),
    ("sphere", "a direction's covariance", replaced(["direction_covariance"], None)),
    ("sphere", "a covariance of a circle in the plane",
     replaced(["covariance"], [[1, 0], [0, 1]])),
    ("sphere", "a shape of no kind", replaced(["shape"], "cone")),
    ("circle in space with residuals", "no normal", removed(["normal"])),
    ("circle in space with residuals", "a residual without z",
     removed(["residuals", 0, "z"])),
    ("circle in space with residuals", "no direction covariance",
     removed(["direction_covariance"])),
    ("sphere rejecting", "inliers without a consensus", removed(["consensus"])),
    ("sphere rejecting", "a consensus without its rejected lines", removed(["rejected_lines"])),
    ("sphere rejecting", "samples as text", replaced(["consensus", "samples"], "4")),
    ("sphere groups rejecting", "a group without its name", removed(["groups", 0, "group"])),
    ("sphere groups rejecting", "no shape", removed(["shape"])),
    ("sphere groups rejecting", "a group of a circle in the plane",
     replaced(["groups", 0, "centre"], {"x": 0, "y": 0})),
    ("sphere groups rejecting", "a failed group with a centre",
     replaced(["groups", 2, "centre"], {"x": 0, "y": 0, "z": 0})),
    ("sphere", "a consensus without inliers",
     replaced(["consensus"], {"band": 1, "scale": None, "samples": 1, "rounds": 1,
                              "settled": True})),
    ("cylinder", "a centre beside the axis", replaced(["centre"], {"x": 0, "y": 0, "z": 0})),
    ("cylinder", "an axis without its direction", removed(["axis", "direction"])),
    ("cylinder", "a free fit without its axis", removed(["free_fit", "axis"])),
    ("cylinder", "the other without its rms", removed(["other", "rms"])),
]


class Mutations(unittest.TestCase):
    def test_each_mutation_is_caught(self):
        for form, what, change in MUTATIONS:
            with self.subTest(form=form, mutation=what):
                document = copy.deepcopy(DOCUMENTS[form])
                change(document)
                self.assertNotEqual(errors(document), [], what)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
