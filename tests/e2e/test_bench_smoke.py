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


def test_quick_run_prints_and_writes_the_table(skarnwell_bin, tmp_path):
    results, work = tmp_path / "out" / "results.md", tmp_path / "work"
    committed = stamp(COMMITTED)
    res = bench("--bin", skarnwell_bin, "--results", str(results), "--work-dir", str(work))
    assert res.returncode == 0, res.stderr

    text = results.read_text()
    assert res.stdout == text + "\n"
    assert stamp(COMMITTED) == committed
    for row in ("| W1: definition of a site with 230 VLANs (5 VLAN pages) | skarnwell |",
                "|  | curl |", "|  | Python peer |", "| W2/2: ", "| W3: site listing of 120 "
                "sites (3 pages) | skarnwell |", "| W4: -v (start-up cost) | skarnwell |",
                "| W1 TCP connections | 1 | 1 | yes |", "| W4 CPU time / curl --version |"):
        assert row in text
    for key in ("W1", "W2", "W3", "W5"):
        assert f"- {key}: the Python peer's output is byte-identical to skarnwell's." in text
    # W5: the default page size against SKARNWELL_PAGE_SIZE=1000 on the costly stand-in.
    for row in ("| W5: definition of a site with 230 VLANs, NetBox's serving costs (5 VLAN "
                "pages, 1 with SKARNWELL_PAGE_SIZE=1000) | skarnwell |",
                "|  | skarnwell, SKARNWELL_PAGE_SIZE=1000 |",
                "| W5 wall time, SKARNWELL_PAGE_SIZE=1000 / Python peer |",
                '- W5: skarnwell made 6 requests, and 2 as "skarnwell, SKARNWELL_PAGE_SIZE=1000"; '
                "that run's output is byte-identical to the plain run's."):
        assert row in text

    # curl got the tool's own URL list, and the outputs it was checked by are kept.
    curl = (work / "W1.curl").read_text()
    assert curl.count('url = "http://127.0.0.1:') == 6
    assert "/api/dcim/sites/1/" in curl and "offset=200" in curl
    tool = (work / "W1.skarnwell.out").read_bytes()
    assert tool.endswith(b"</network>\n") and tool.count(b"<portgroup ") == 231
    assert (work / "W1.peer.out").read_bytes() == tool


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
