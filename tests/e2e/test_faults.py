"""Faults of the outside world, end to end: a slow NetBox, refused
and failing answers, huge answers, an unwritable out-file and a standard
output nobody reads. Each case wants its exact exit status and text."""
import os
import re
import subprocess

import pytest

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "


def error_lines(stderr):
    return re.findall(r"^Skarnwell .*?\[ERROR\] (.*)$", stderr.decode(), re.M)


def test_slow_answer_is_waited_for(run, netbox):
    netbox.srv.set_faults(path="/dcim/sites/1/", delay=2)
    res = run("-s", "1", env=netbox.env(), timeout=60)
    assert res.returncode == 0, res.stderr
    assert res.stdout.startswith(b"<network>") and res.stdout.endswith(b"</network>\n")
    assert error_lines(res.stderr) == []


@pytest.mark.parametrize("status, reason", [(401, "Unauthorized"),
                                            (500, "Internal Server Error")])
@pytest.mark.parametrize("args, path, who, main", [
    ([], "dcim/sites/", "NbClient.getSites", "printing sites"),
    (["-s", "1"], "dcim/sites/1/", "NbClient.getSite", "fetching site ID '1'"),
])
def test_failing_answer(run, netbox, status, reason, args, path, who, main):
    netbox.srv.set_faults(status=status)
    res = run(*args, env=netbox.env(), timeout=30)
    assert res.returncode == 3
    text = f"NetBox answered '{status} {reason}' for '{path}'"
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    lines = error_lines(res.stderr)
    assert lines[0] == f"{who}: Received non-success HTTP status '{status} {reason}' when " \
        f"fetching '{path}':"
    assert lines[-1] == f"main: Received error when {main}: {text}"


# A site answer padded to just under the 32 MiB an answer may take is read
# in full; one beyond it fails before the rest of it is taken.
@pytest.mark.parametrize("padding", [31 << 20, 50 << 20])
def test_huge_answer(run, netbox, padding):
    netbox.srv.set_faults(path="/dcim/sites/1/", huge_body=padding)
    res = run("-s", "1", env=netbox.env(), timeout=120)
    if padding < 32 << 20:
        assert res.returncode == 0, res.stderr[-2000:]
        assert b"Amsterdam" in res.stdout and res.stdout.endswith(b"</network>\n")
        return
    assert res.returncode == 3, res.stderr[-2000:]
    text = f"NetBox's answer for '{netbox.url}dcim/sites/1/' is too large: more than 32 MiB"
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert error_lines(res.stderr)[-1] == f"main: Received error when fetching site ID '1': {text}"


@pytest.fixture
def blocker(tmp_path):
    """A regular file where a directory would have to be."""
    f = tmp_path / "file"
    f.write_text("x")
    return f


@pytest.mark.parametrize("target, step, value, cause", [
    ("/dev/full", "writing file", "/dev/full", "write /dev/full: no space left on device"),
    ("{blocker}/sub/net.xml", "ensuring parent directory", "{blocker}/sub",
     "mkdir {blocker}: not a directory"),
    ("{tmp}", "writing file", "{tmp}", "open {tmp}: is a directory"),
])
def test_unwritable_out_file(run, netbox, tmp_path, blocker, target, step, value, cause):
    names = dict(blocker=blocker, tmp=tmp_path)
    target, value, cause = (s.format(**names) for s in (target, value, cause))
    res = run("-s", "5", f"--outfile={target}", env=netbox.env(), timeout=30)
    assert res.returncode == 6
    assert res.stdout.decode() == ERROR_BANNER + cause + "\n"
    assert error_lines(res.stderr)[-1] == f"main: Received error when {step} '{value}': {cause}"
    assert blocker.read_text() == "x"


@pytest.mark.parametrize("args, code", [
    (["-s", "1"], 0),   # the definition
    ([], 0),            # the site listing
    (["-s", "1", "-T"], 0),  # the tenant listing
    (["-s", "99"], 3),  # the error banner
])
def test_closed_standard_output(skarnwell_bin, netbox, args, code):
    r, w = os.pipe()
    os.close(r)
    try:
        res = subprocess.run([skarnwell_bin, *args], env=netbox.env(), stdout=w,
                             stderr=subprocess.PIPE, timeout=30)
    finally:
        os.close(w)
    assert res.returncode == code, res.stderr
