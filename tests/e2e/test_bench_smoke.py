"""bench/run keeps working: one quick round on tiny data, its table and files
written where it is told, never over bench/results.md."""
import re
import subprocess
from pathlib import Path

from conftest import ROOT, clean_env

BENCH = ROOT / "bench" / "run"
COMMITTED = ROOT / "bench" / "results.md"


def bench(*args, timeout=120):
    return subprocess.run(["/usr/bin/python3", str(BENCH), "--quick", "--no-build", *args],
                          env=clean_env(), capture_output=True, text=True, timeout=timeout)


def stamp(path):
    return path.stat().st_mtime_ns if path.exists() else None


def table(text, heading):
    """The body rows of the table under `## heading`, as lists of cells."""
    section = text.split(f"\n## {heading}\n", 1)[1].split("\n## ", 1)[0]
    rows = [line.strip().strip("|").split("|") for line in section.splitlines()
            if line.startswith("|")]
    return [[cell.strip() for cell in row] for row in rows[2:]]


def test_quick_run_prints_and_writes_the_table(skarnwell_bin, tmp_path):
    results, work = tmp_path / "out" / "results.md", tmp_path / "work"
    committed = stamp(COMMITTED)
    res = bench("--bin", skarnwell_bin, "--results", str(results), "--work-dir", str(work))
    assert res.returncode == 0, res.stderr

    text = results.read_text()
    assert res.stdout == text + "\n"
    assert stamp(COMMITTED) == committed

    # One row of figures for every program of every workload, in order.
    medians, key = [], None
    for label, program, *figures in table(text, "Medians"):
        key = label.split(":", 1)[0] if label else key
        medians.append((key, program))
        assert len(figures) == 5 and all(float(f) >= 0 for f in figures), (label, program)
    assert medians == [
        ("W1", "skarnwell"), ("W1", "curl"), ("W1", "Python peer"),
        ("W2", "skarnwell"), ("W2", "curl"), ("W2", "Python peer"),
        ("W2/2", "skarnwell"), ("W2/2", "curl"),
        ("W3", "skarnwell"), ("W3", "curl"), ("W3", "Python peer"),
        ("W4", "skarnwell"), ("W4", "curl"),
        ("W5", "skarnwell"), ("W5", "skarnwell, SKARNWELL_PAGE_SIZE=1000"), ("W5", "Python peer")]
    targets = {what: (measured, limit) for what, measured, limit, _ in table(text, "Targets")}
    assert targets["W1 TCP connections"] == ("1", "1")

    # curl got the tool's own URL list, and the outputs compared are kept.
    curl = (work / "W1.curl").read_text()
    assert curl.count('url = "http://127.0.0.1:') == 6
    assert "/api/dcim/sites/1/" in curl and "offset=200" in curl
    tool = (work / "W1.skarnwell.out").read_bytes()
    assert tool.endswith(b"</network>\n") and tool.count(b"<portgroup ") == 231
    for key, other in (("W1", "peer"), ("W2", "peer"), ("W3", "peer"), ("W5", "peer"),
                       ("W5", "skarnwell-SKARNWELL_PAGE_SIZE-1000")):
        out = (work / f"{key}.skarnwell.out").read_bytes()
        assert out and (work / f"{key}.{other}.out").read_bytes() == out, (key, other)


def test_only_runs_the_named_workloads(skarnwell_bin, tmp_path):
    results = tmp_path / "results.md"
    res = bench("--bin", skarnwell_bin, "--results", str(results), "--only", "W4")
    assert res.returncode == 0, res.stderr
    # Its medians and its two targets, nothing of the others.
    keys = re.findall(r"^\| (W\d[^: ]*)", results.read_text(), re.M)
    assert keys == ["W4", "W4", "W4"]
    assert bench("--only", "W9").returncode == 2


def test_failing_program_stops_the_run_without_results(tmp_path):
    results, work = tmp_path / "results.md", tmp_path / "work"
    res = bench("--bin", "/bin/false", "--results", str(results), "--work-dir", str(work),
                timeout=60)
    assert res.returncode == 1
    assert "exit status 1" in res.stderr and f"kept in {work}" in res.stderr
    assert not results.exists()


def test_fleet_figures_of_a_300_vlan_site_replace_only_their_section(skarnwell_bin, tmp_path):
    results = tmp_path / "results.md"
    results.write_text("# Benchmark results\n\n## Speed tricks\n\nkept\n\n## Fleet\n\nold figures\n"
                       "\n## Fast reads\n\nkept too\n")
    res = subprocess.run(["/usr/bin/python3", str(ROOT / "bench" / "fleet"), "--bin",
                          skarnwell_bin, "--results", str(results), "--sites", "300"],
                         env=clean_env(), capture_output=True, text=True, timeout=120)
    assert res.returncode == 0, res.stderr
    text = results.read_text()
    # The cost model's figures: 7 requests a run by default (the site, 6 VLAN pages), 2 with
    # pages of 1000; fields= makes the VLANs a NetBox 4.7 serves cheaper, not a 3.1's.
    assert table(text, "Fleet") == [
        ["300 VLANs", "3.1", "28 / 1.8", "8 / 1.0", "8 / 1.0"],
        ["300 VLANs", "4.7", "28 / 1.6", "8 / 0.8", "8 / 0.4"]]
    assert "old figures" not in text
    assert "\n## Speed tricks\n\nkept\n" in text and "\n## Fast reads\n\nkept too\n" in text
