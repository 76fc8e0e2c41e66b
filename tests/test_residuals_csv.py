"""arcfit --residuals-csv against the tool's own JSON and a nearest-circle
search of the test's, for every kind of fit.

Run by CTest: test_residuals_csv.py TOOL
"""
import csv
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv[1]


def circle(cx, cy, r, n, wobble):
    return [(cx + (r + wobble * ((k * 7) % 5 - 2)) * math.cos(2 * math.pi * k / n),
             cy + (r + wobble * ((k * 7) % 5 - 2)) * math.sin(2 * math.pi * k / n))
            for k in range(n)]


def lines(points, header="x,y"):
    return header + "\n" + "".join(f"{x!r},{y!r}\n" for x, y in points)


OUTLIERS = lines(circle(3.0, -2.0, 5.0, 20, 0.001) + [(9.0, 9.0), (3.0, -2.0)])
PLATE = lines(circle(0.0, 0.0, 2.0, 8, 0.0005) + circle(10.0, 0.0, 2.0, 8, 0.0005)
              + [(5.0, 7.0), (12.5, 0.0)])
FEATURES = ("feature;x;y\n"
            + "".join(f"A;{x!r};{y!r}\n" for x, y in circle(1.0, 1.0, 1.0, 6, 0.001))
            + "C;5;5\n"
            + "".join(f'"say ""hi"", 2";{x!r};{y!r}\n'
                      for x, y in circle(-4.0, 0.0, 1.0, 12, 0.001))
            + '"say ""hi"", 2";-2.9;0\n')


def run(arguments, content):
    """(the CSV's rows as dicts, its header, the JSON document) of one run."""
    with tempfile.TemporaryDirectory() as scratch:
        points = os.path.join(scratch, "points.csv")
        with open(points, "w", encoding="utf-8") as f:
            f.write(content)
        table = os.path.join(scratch, "residuals.csv")
        ran = subprocess.run([TOOL, *arguments, "--json", "--residuals",
                              "--residuals-csv", table, points], capture_output=True)
        assert ran.returncode in (0, 1), ran.stderr
        with open(table, "rb") as f:
            text = f.read().decode("utf-8")
    header = text.split("\n", 1)[0]
    return list(csv.DictReader(io.StringIO(text))), header, json.loads(ran.stdout), text


def as_residual(row):
    # The same digits as the JSON, so the same doubles, bit for bit.
    return {"line": int(row["line"]), "x": float(row["x"]), "y": float(row["y"]),
            "deviation": float(row["deviation"])}


class ResidualsCsv(unittest.TestCase):
    def test_one_circle_is_the_json_residuals_digit_for_digit(self):
        rows, header, document, text = run(["-r", "5"], OUTLIERS)
        self.assertEqual(header, "line,x,y,deviation")
        self.assertEqual([as_residual(r) for r in rows], document["residuals"])
        # The JSON's own notation: a whole number keeps its ".0".
        self.assertIn("\n23,3.0,-2.0,", text)
        self.assertTrue(text.endswith("\n"))

    def test_reject_marks_the_inliers_of_every_point(self):
        rows, header, document, _ = run(["-r", "5", "--reject"], OUTLIERS)
        self.assertEqual(header, "line,x,y,deviation,inlier")
        self.assertEqual([as_residual(r) for r in rows], document["residuals"])
        rejected = [int(r["line"]) for r in rows if r["inlier"] == "0"]
        self.assertEqual(rejected, document["rejected_lines"])
        self.assertEqual({r["inlier"] for r in rows}, {"0", "1"})

    def test_circles_name_the_circle_that_took_each_point_or_the_nearest(self):
        rows, header, document, _ = run(["-r", "2", "--circles", "all"], PLATE)
        self.assertEqual(header, "line,x,y,deviation,circle,inlier")
        circles = document["circles"]
        self.assertEqual(len(circles), 2)
        self.assertEqual(len(rows), document["points"])
        for row in rows:
            line = int(row["line"])
            owner = [k for k, c in enumerate(circles) if line in c["lines"]]
            x, y = float(row["x"]), float(row["y"])
            off = [abs(math.hypot(x - c["centre"]["x"], y - c["centre"]["y"]) - 2.0)
                   for c in circles]
            want = owner[0] if owner else off.index(min(off))
            with self.subTest(line=line):
                self.assertEqual(int(row["circle"]), want + 1)
                self.assertEqual(row["inlier"], "1" if owner else "0")
                c = circles[want]["centre"]
                self.assertAlmostEqual(float(row["deviation"]),
                                       math.hypot(x - c["x"], y - c["y"]) - 2.0, places=12)
                if owner:
                    mine = [r for r in circles[want]["residuals"] if r["line"] == line]
                    self.assertEqual([as_residual(row)], mine)
        self.assertEqual(sorted(int(r["line"]) for r in rows if r["inlier"] == "0"),
                         document["unassigned_lines"])

    def test_groups_are_the_fitted_groups_residuals_with_their_names_quoted(self):
        for reject in (False, True):
            with self.subTest(reject=reject):
                arguments = ["-r", "1", "-c", "x,y", "--group", "feature"]
                arguments += ["--reject", "--min-points", "3"] if reject else []
                rows, header, document, text = run(arguments, FEATURES)
                self.assertEqual(header, "line,x,y,deviation,group" + ",inlier" * reject)
                self.assertIn('"say ""hi"", 2"', text)
                expected = [(g["group"], r) for g in document["groups"]
                            for r in g.get("residuals", [])]
                self.assertEqual([(r["group"], as_residual(r)) for r in rows], expected)
                self.assertNotIn("C", {r["group"] for r in rows})  # not fitted
                if reject:
                    for g in document["groups"]:
                        out = [int(r["line"]) for r in rows
                               if r["group"] == g["group"] and r["inlier"] == "0"]
                        self.assertEqual(out, g.get("rejected_lines", []))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
