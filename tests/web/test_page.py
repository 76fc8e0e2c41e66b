"""The page in a real browser: Debian's Chromium, headless, driven through
chromedriver by Selenium. It fits what the tool fits and shows what the
tool prints, byte for byte.

    ARCFIT_PAGE=build-web/index.html ARCFIT_TOOL=build/arcfit \
        /usr/bin/python3 -m pytest tests/web
"""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

TOP = Path(__file__).resolve().parents[2]
PAGE = Path(os.environ.get("ARCFIT_PAGE", TOP / "build-web/index.html")).resolve()
TOOL = os.environ.get("ARCFIT_TOOL", str(TOP / "build/arcfit"))
EXAMPLES = TOP / "examples"


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = os.environ.get("ARCFIT_CHROMIUM") or shutil.which(name)
        if found:
            return found
    pytest.fail("no Chromium: install Debian's chromium and chromium-driver")


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = chromium()
    profile = tempfile.mkdtemp(prefix="arcfit-chromium-")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}",
                 "--allow-file-access-from-files"):
        options.add_argument(flag)
    # Chromium will not start as root with its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.set_window_size(1280, 1600)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def open_page(browser):
    browser.get(PAGE.as_uri())
    WebDriverWait(browser, 10).until(
        lambda b: b.find_element(By.ID, "fit").is_enabled())


def fit(browser, radius, points=None, file=None, **options):
    open_page(browser)
    if points is not None:
        area = browser.find_element(By.ID, "points")
        # Pasted text: set as a user's paste would leave it.
        browser.execute_script(
            "arguments[0].value = arguments[1];"
            "arguments[0].dispatchEvent(new Event('input'));", area, points)
    if file is not None:
        browser.find_element(By.ID, "file").send_keys(str(file))
        WebDriverWait(browser, 10).until(
            lambda b: b.find_element(By.ID, "file-name").text)
    browser.find_element(By.ID, "radius").send_keys(radius)
    for name, value in options.items():
        element = browser.find_element(By.ID, name.replace("_", "-"))
        if value is True:
            element.click()
        else:
            element.send_keys(value)
    started = time.monotonic()
    browser.find_element(By.ID, "fit").click()
    WebDriverWait(browser, 60, poll_frequency=0.02).until(
        lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-state")
        in ("fitted", "failed"))
    return time.monotonic() - started


def text_of(browser, element_id):
    return browser.find_element(By.ID, element_id).get_property("textContent")


def tool(*arguments, stdin=None):
    return subprocess.run([TOOL, *arguments], input=stdin, capture_output=True,
                          text=True)


def test_the_bore_example_reports_what_the_tool_prints(browser):
    points = (EXAMPLES / "bore-arc.csv").read_text()
    fit(browser, "12.5", points=points)
    expected = tool("--radius", "12.5", str(EXAMPLES / "bore-arc.csv"))
    assert expected.returncode == 0
    assert text_of(browser, "report") == expected.stdout
    centre = expected.stdout.splitlines()[0].removeprefix("centre: ")
    assert text_of(browser, "centre") == centre
    assert text_of(browser, "error") == ""
    assert browser.find_element(By.CSS_SELECTOR, "#picture img")


def test_the_survey_export_chosen_as_a_file_reads_by_its_header(browser):
    path = EXAMPLES / "survey-curve.csv"
    fit(browser, "250", file=path, columns="Easting,Northing")
    expected = tool("--radius", "250", "--columns", "Easting,Northing", str(path))
    assert text_of(browser, "report") == expected.stdout


def test_a_bad_line_shows_the_tool_message(browser):
    points = "1,2\n3,4\nl.25,5\n"
    fit(browser, "1", points=points)
    expected = tool("--radius", "1", "-", stdin=points)
    assert expected.returncode == 2
    message = expected.stderr.strip().removeprefix("arcfit: ").replace("<stdin>", "<points>")
    assert text_of(browser, "error") == message
    assert text_of(browser, "report") == ""


def test_warnings_are_listed_as_the_tool_says_them(browser):
    points = "".join(f"{25 * c:.6f} {25 * s:.6f}\n" for c, s in
                     [(1, 0), (0.9998, 0.02), (0.9992, 0.04), (0.9982, 0.06)])
    fit(browser, "12.5", points=points)
    expected = tool("--radius", "12.5", "-", stdin=points)
    said = [line.removeprefix("arcfit: ") for line in expected.stderr.splitlines()]
    shown = [item.get_property("textContent")
             for item in browser.find_elements(By.CSS_SELECTOR, "#warnings li")]
    assert shown == said and said


def test_points_off_the_circle_are_rejected_as_the_tool_rejects_them(browser):
    lines = [f"{10 + 5 * c:.6f},{20 + 5 * s:.6f}" for c, s in
             [(1, 0), (0, 1), (-1, 0), (0, -1), (0.6, 0.8), (-0.8, 0.6), (0.8, -0.6)]]
    points = "\n".join(lines + ["13,21", "40,40"]) + "\n"
    fit(browser, "5", points=points, reject=True)
    expected = tool("--radius", "5", "--reject", "-", stdin=points)
    assert text_of(browser, "report") == expected.stdout


def test_roundness_and_minimax_as_the_tool_reports_them(browser):
    path = EXAMPLES / "ring-lobed.csv"
    fit(browser, "25", file=path, roundness=True, minimax=True)
    expected = tool("--radius", "25", "--roundness", "--minimax", str(path))
    assert "roundness minimum zone" in expected.stdout
    assert text_of(browser, "report") == expected.stdout


def test_a_hundred_thousand_points_fit(browser, tmp_path):
    import math
    path = tmp_path / "many.csv"
    with path.open("w") as out:
        for i in range(100_000):
            a = 2 * math.pi * i / 100_000
            out.write(f"{3 + 25 * math.cos(a):.5f},{-4 + 25 * math.sin(a):.5f}\n")
    seconds = fit(browser, "25", file=path)
    assert text_of(browser, "error") == ""
    expected = tool("--radius", "25", str(path))
    assert text_of(browser, "report") == expected.stdout
    body = browser.find_element(By.TAG_NAME, "body")
    print(f"100000 points: {body.get_attribute('data-seconds')} s from the click "
          f"until shown, {body.get_attribute('data-fit-seconds')} s in the worker")


# Points on a circle of radius 5 about (10, 20), two far off it: a consensus
# fit's points.
CLUTTERED = "\n".join(
    [f"{10 + 5 * c:.6f},{20 + 5 * s:.6f}" for c, s in
     [(1, 0), (0, 1), (-1, 0), (0, -1), (0.6, 0.8), (-0.8, 0.6), (0.8, -0.6), (-0.6, -0.8)]]
    + ["13,21", "40,40"]) + "\n"


# The page's inputs as text, read as the tool reads its options: what fits
# shows the tool's report of the same options, what does not the check's
# message. A seed is decimal digits alone, as the tool takes it.
@pytest.mark.parametrize("inputs, flags, error", [
    ({"radius": "abc"}, None, "radius: 'nan' is not a positive finite number"),
    ({"circles": "all"}, ["--circles", "all"], ""),
    ({"circles": "2"}, ["--circles", "2"], ""),
    ({"circles": "0"}, None, "circles: '-2' is neither a whole number of at least 1 nor 'all'"),
    ({"circles": "1.5"}, None, "circles: '-2' is neither a whole number of at least 1 nor 'all'"),
    ({"reject": True, "band": "0.05"}, ["--reject", "--band", "0.05"], ""),
    ({"reject": True, "band": "0"}, None, "band: 'nan' is not a positive finite number"),
    ({"reject": True, "band": "x"}, None, "band: 'nan' is not a positive finite number"),
    ({"reject": True, "min_points": "6"}, ["--reject", "--min-points", "6"], ""),
    ({"reject": True, "min_points": "2.5"}, None, "min_points: Value 0 not in range 3 to 1073741824"),
    ({"reject": True, "min_points": "x"}, None, "min_points: Value 0 not in range 3 to 1073741824"),
    ({"reject": True, "seed": "77"}, ["--reject", "--seed", "77"], ""),
    ({"reject": True, "seed": "18446744073709551615"}, ["--reject", "--seed", "18446744073709551615"], ""),
    ({"reject": True, "seed": "1e3"}, None, "seed: '1e3' is not a whole number from 0 to 18446744073709551615"),
    ({"reject": True, "seed": "abc"}, None, "seed: 'abc' is not a whole number from 0 to 18446744073709551615"),
    ({"reject": True, "seed": "-1"}, None, "seed: '-1' is not a whole number from 0 to 18446744073709551615"),
    ({"reject": True, "seed": "18446744073709551616"}, None,
     "seed: '18446744073709551616' is not a whole number from 0 to 18446744073709551615"),
])
def test_the_options_read_as_the_tool_reads_them(browser, inputs, flags, error):
    inputs = dict(inputs)
    radius = inputs.pop("radius", "5")
    fit(browser, radius, points=CLUTTERED, **inputs)
    assert text_of(browser, "error") == error
    if flags is None:
        assert text_of(browser, "report") == ""
        return
    expected = tool("--radius", radius, *flags, "-", stdin=CLUTTERED)
    assert expected.returncode == 0, expected.stderr
    assert text_of(browser, "report") == expected.stdout
