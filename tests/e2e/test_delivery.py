"""Delivering the definition and the listings: a standard output that does
not take them, an out-file that is replaced whole, and words the run ignores."""
import os
import re
import resource
import signal
import subprocess

import pytest

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "
NO_SPACE = "write standard output: no space left on device"


def error_lines(stderr):
    return re.findall(r"^Skarnwell .*?\[ERROR\] (.*)$", stderr.decode(), re.M)


@pytest.mark.parametrize("args, writer", [
    (["-s", "1"], None),
    ([], "NbClient.PrintSites: Received error when writing sites"),
    (["-s", "1", "-T"], "NbClient.PrintTenants: Received error when writing tenants"),
])
@pytest.mark.parametrize("debug", [False, True], ids=["banner", "debug"])
def test_full_standard_output(skarnwell_bin, netbox, args, writer, debug):
    with open("/dev/full", "wb") as full:
        res = subprocess.run([skarnwell_bin, *args, *(["-d"] if debug else [])],
                             env=netbox.env(), stdout=full, stderr=subprocess.PIPE, timeout=30)
    assert res.returncode == 6, res.stderr
    want = ([f"{writer}: {NO_SPACE}"] if writer else []) + \
        [f"main: Received error when writing to standard output: {NO_SPACE}"]
    assert error_lines(res.stderr) == want
    # The plain error line of debug mode goes to standard error.
    plain = re.findall(rf"^\d{{4}}/\d\d/\d\d \d\d:\d\d:\d\d {NO_SPACE}$", res.stderr.decode(), re.M)
    assert len(plain) == (1 if debug else 0), res.stderr


def run_limited(skarnwell_bin, args, env, max_bytes):
    """Runs with a file size limit, so that writing a file fails part-way."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (max_bytes, max_bytes))
    return subprocess.run([skarnwell_bin, *args], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=30, preexec_fn=limit)


@pytest.mark.parametrize("via_link", [False, True], ids=["file", "symlink"])
def test_out_file_is_replaced_whole(skarnwell_bin, run, netbox, tmp_path, via_link):
    nets = tmp_path / "nets"
    nets.mkdir()
    target = nets / "chicago.xml"
    target.write_text("<network>old</network>")
    target.chmod(0o604)
    written = tmp_path / "link.xml" if via_link else target
    if via_link:
        written.symlink_to(target)

    # A write that fails part-way leaves the old file and nothing else.
    res = run_limited(skarnwell_bin, ["-s", "5", f"--outfile={written}"], netbox.env(), 64)
    assert res.returncode == 6, res.stderr
    cause = f"write {target}: file too large"
    assert res.stdout.decode() == ERROR_BANNER + cause + "\n"
    assert error_lines(res.stderr)[-1] == \
        f"main: Received error when writing file '{written}': {cause}"
    assert target.read_text() == "<network>old</network>"
    assert os.listdir(nets) == ["chicago.xml"]

    inode = target.stat().st_ino
    res = run("-s", "5", f"--outfile={written}", env=netbox.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    assert target.read_text().startswith("<network>\n  <name>Chicago")
    assert target.stat().st_ino != inode
    assert target.stat().st_mode & 0o7777 == 0o604
    assert os.listdir(nets) == ["chicago.xml"]
    assert written.is_symlink() == via_link


def test_leftover_words_are_named(run, netbox, tmp_path):
    res = run("-s", "5", "-o", "net.xml", env=netbox.env(), cwd=tmp_path, timeout=30)
    assert res.returncode == 0, res.stderr
    assert res.stdout.startswith(b"<network>") and res.stdout.endswith(b"</network>\n")
    assert list(tmp_path.iterdir()) == []
    assert res.stderr.decode().splitlines() == [
        "warning: ignoring extra argument `net.xml' (an option's optional value must be "
        "attached: -oPATH or --outfile=PATH)"]

    # The help shows alone.
    res = run("-s", "5", "-o", "net.xml", "-h", env=netbox.env(), cwd=tmp_path, timeout=30)
    assert res.returncode == 0
    assert res.stdout.startswith(b"Usage:")
    assert res.stderr == b""
