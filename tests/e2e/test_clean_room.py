"""scripts/clean-room: its arguments and its refusals, each of which must come before it
makes a root, mounts or runs anything (the full run takes half an hour and is not here)."""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "clean-room"
NOBODY = 65534
AS_ROOT = os.geteuid() == 0


def write_exe(path, text):
    path.write_text(text)
    path.chmod(0o755)


@pytest.fixture
def box():
    """A folder anyone may read, with a copy of the script, an empty pyenv and a bin/
    holding a debootstrap stand-in that leaves a mark when it is run."""
    d = Path(tempfile.mkdtemp(prefix="skarnwell-clean-room-"))
    d.chmod(0o755)
    shutil.copy(SCRIPT, d / "clean-room")
    (d / "clean-room").chmod(0o755)
    (d / "pyenv" / "versions").mkdir(parents=True)
    (d / "bin").mkdir()
    write_exe(d / "bin" / "debootstrap", f"#!/bin/sh\ntouch '{d}/debootstrap-ran'\nexit 99\n")
    yield d
    shutil.rmtree(d)


def run(box, *args, path=None, nobody=False, **env):
    environ = {"PATH": path or f"{box}/bin:/usr/bin:/bin", "HOME": str(box),
               "PYENV_ROOT": str(box / "pyenv"), **env}
    cmd = [str(box / "clean-room"), *args]
    if nobody and AS_ROOT:
        cmd = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *cmd]
    return subprocess.run(cmd, env=environ, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL, cwd=box)


def test_help_names_every_option(box):
    r = run(box, "--help")
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("Usage: scripts/clean-room [--keep] [--root DIR] [--mirror URL]\n")
    for option in ("--keep", "--root DIR", "--mirror URL", "--live-python PATH", "--no-live"):
        assert f"\n  {option} " in r.stdout


@pytest.mark.parametrize("args,message", [
    (["--bogus"], "unknown option --bogus (see --help)"),
    (["--root"], "--root needs a value (see --help)"),
    (["--live-python"], "--live-python needs a value (see --help)"),
    (["HEAD", "HEAD~1"], "one COMMIT only (see --help)"),
    (["--no-live", "--live-python", "/x"], "--live-python and --no-live exclude each other"),
])
def test_wrong_arguments_are_refused_with_status_2(box, args, message):
    r = run(box, *args)
    assert (r.returncode, r.stderr) == (2, f"clean-room: {message}\n")


def test_refuses_without_root(box):
    r = run(box, "--no-live", nobody=True)
    assert (r.returncode, r.stderr) == (2, "clean-room: needs root (debootstrap, chroot and mounts)\n")


needs_root = pytest.mark.skipif(not AS_ROOT, reason="the checks after the one for root need root")


@needs_root
def test_refuses_without_debootstrap_and_installs_nothing(box):
    # /usr/bin has bash and id, and no debootstrap (Debian keeps it in /usr/sbin).
    r = run(box, "--no-live", path="/usr/bin")
    assert (r.returncode, r.stderr) == (
        2, "clean-room: debootstrap is not installed: apt install debootstrap\n")


@needs_root
@pytest.mark.parametrize("python,message", [
    # Nothing found: SKARNWELL_LIVE_PYTHON is unset and pyenv has no versions.
    (None, "no Python 3.12 or newer for the live NetBox tier, which fails under CI=true "
           "(Debian 12 has 3.11): give --live-python PATH, or --no-live"),
    ("#!/bin/sh\nexit 1\n", "--live-python {py} is not Python 3.12 or newer"),
    ("#!/bin/sh\nexit 0\n", "--live-python {py} is not Python 3.12 or newer"),
    # A Python of the system's own folders would lend the root this machine's /usr.
    ("#!/bin/sh\necho /usr\n", "{py} lives in /usr, not in a folder of its own (such as pyenv's) "
                               "that can be lent to the root"),
    # Only the installation folder is lent: the binary must be in it.
    ("#!/bin/sh\necho /opt/py312\n", "{py} is not inside its installation folder /opt/py312"),
])
def test_refuses_a_python_it_cannot_lend(box, python, message):
    args, py = [], box / "python3"
    if python is not None:
        write_exe(py, python)
        args = ["--live-python", str(py)]
    r = run(box, *args, "--root", str(box / "root"))
    assert (r.returncode, r.stderr) == (2, f"clean-room: {message.format(py=py)}\n")
    assert not (box / "root").exists() and not (box / "debootstrap-ran").exists()


@needs_root
def test_refuses_a_folder_it_did_not_make(box):
    # The copy of the script finds this repository through its own folder: use the real one.
    (box / "root").mkdir()
    (box / "root" / "keep-me").write_text("")
    r = subprocess.run([str(SCRIPT), "--no-live", "--root", str(box / "root")],
                       env={"PATH": f"{box}/bin:/usr/bin:/bin", "HOME": str(box)},
                       capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert (r.returncode, r.stderr) == (
        2, f"clean-room: {box}/root exists and is not a root made by scripts/clean-room\n")
    assert (box / "root" / "keep-me").exists() and not (box / "debootstrap-ran").exists()
