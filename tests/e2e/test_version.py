"""Version texts of the binary, the debug dump at start-up, and the build
script that records the build's facts."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT, clean_env

SECRET = "s3cr3t-token"
TIMEOUT = 60

# The header of a debug-mode log line.
LOG_HEADER = re.compile(
    rb"^Skarnwell \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} \S+:\d+: \[(DEBUG|ERROR)\] ", re.M)


@pytest.fixture
def detail(run):
    r = run("-V")
    assert r.returncode == 0, r.stderr
    assert r.stderr == b""
    assert r.stdout.endswith(b"\n\n")
    return r.stdout[:-1]


def log_messages(stderr):
    """The (level, message) pairs of a debug-mode log, in order."""
    heads = list(LOG_HEADER.finditer(stderr))
    assert heads and heads[0].start() == 0, stderr
    ends = [h.start() for h in heads[1:]] + [len(stderr)]
    return [(h.group(1), stderr[h.end():end]) for h, end in zip(heads, ends)]


def test_detail_layout(detail):
    lines = detail.decode().split("\n")
    assert lines[1:3] == ["", "===="]
    assert lines[3].startswith("Source Control: ")
    assert lines[4] == "Repo URI: (unknown)"
    assert lines[-1] == ""
    assert re.fullmatch(r"Build Time: \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \+0000 UTC", lines[-4])
    assert lines[-3].startswith("Build Host: ")
    assert re.fullmatch(r"\S+ Version: \S+", lines[-2])
    assert lines.count("====") in (2, 3)  # three with the numbers block of a tagged build


@pytest.mark.parametrize("args,env", [
    (["-v"], {}),
    (["--version"], {}),
    (["-v", "-V"], {}),
    (["-V", "-v"], {}),
    (["-v", "-u", "not a uri"], {}),
    (["-v"], {"SKARNWELL_NBURI": "::bad::"}),
    (["-v"], {"QD_NBTOKEN": SECRET}),
])
def test_short_version(run, detail, args, env):
    r = run(*args, env=clean_env(**env))
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == detail.split(b"\n", 1)[0] + b"\n"


@pytest.mark.parametrize("args", [["-V"], ["--detail"], ["-V", "-u", "not a uri"]])
def test_detail_version(run, detail, args):
    r = run(*args)
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == detail + b"\n"


@pytest.mark.parametrize("args,env", [
    (["-d", "-v"], {"QD_NBTOKEN": SECRET}),
    (["-d", "-v", "-t" + SECRET], {}),
    (["-d", "-V", "--token=" + SECRET], {}),
    (["-v"], {"SKARNWELL_DEBUG": "", "QD_NBTOKEN": SECRET}),
])
def test_debug_dump(run, detail, args, env):
    r = run(*args, env=clean_env(**env))
    assert r.returncode == 0, r.stderr
    short = detail.split(b"\n", 1)[0] + b"\n"
    assert r.stdout == (detail + b"\n" if "-V" in args else short)
    messages = log_messages(r.stderr)
    assert messages[0] == (b"DEBUG", b"Version:\n" + detail + b"\n")
    assert messages[1][0] == b"DEBUG"
    assert messages[1][1].startswith(b"Invoked with args:\n")
    assert SECRET.encode() not in r.stdout + r.stderr


# The build script, run on its own against scratch checkouts.

SCRIPT = ROOT / "cmake" / "BuildInfo.cmake"
VAR = re.compile(r'^const std::string_view (\w+) = "((?:[^"\\]|\\.)*)";$', re.M)
needs_tools = pytest.mark.skipif(not (shutil.which("cmake") and shutil.which("git")),
                                 reason="cmake and git are needed")


def git(repo, *args):
    return subprocess.run(
        ["git", "-c", "user.name=t", "-c", "user.email=t@example.org", "-c", "commit.gpgsign=false",
         "-c", "tag.gpgsign=false", *args], cwd=repo, check=True, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, timeout=TIMEOUT, text=True).stdout.strip()


def commit(repo, name):
    (repo / name).write_text(name)
    git(repo, "add", name)
    git(repo, "commit", "-q", "-m", name)


def gather(source, out, **env):
    """Runs the script; returns (exit status, settings by name, stderr)."""
    base = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    base.update({"USER": "builder", "SUDO_USER": ""})
    base.update(env)
    r = subprocess.run(["cmake", f"-DSOURCE_DIR={source}", f"-DOUTPUT={out}", "-P", str(SCRIPT)],
                       env=base, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=TIMEOUT)
    values = dict(VAR.findall(out.read_text())) if out.exists() else {}
    return r.returncode, values, r.stderr


@pytest.fixture
def repo(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    git(src, "init", "-q")
    commit(src, "a")
    return src


@needs_tools
def test_script_untagged_clean_checkout(repo, tmp_path):
    rc, v, err = gather(repo, tmp_path / "out.cpp", SOURCE_DATE_EPOCH="1700000000",
                        USER='bu"il\\der', SUDO_USER="alice")
    assert rc == 0, err
    assert v["sourceControl"] == "git"
    assert v["version"] == ""
    assert v["commitHash"] == git(repo, "rev-parse", "HEAD")
    assert v["commitShort"] == git(repo, "rev-parse", "--short", "HEAD")
    assert (v["numCommitsAfterTag"], v["isDirty"], v["buildTime"]) == ("0", "0", "1700000000")
    assert (v["buildUser"], v["buildSudoUser"]) == ('bu\\"il\\\\der', "alice")
    assert v["buildHost"] != ""
    assert "repoUri" not in v


@needs_tools
def test_script_tagged_dirty_checkout(repo, tmp_path):
    git(repo, "tag", "v1.2.3")
    commit(repo, "b")
    git(repo, "tag", "-a", "-m", "later", "v1.3.0")
    commit(repo, "c")
    commit(repo, "d")
    (repo / "untracked").write_text("x")
    rc, v, err = gather(repo, tmp_path / "out.cpp")
    assert rc == 0, err
    assert (v["version"], v["numCommitsAfterTag"], v["isDirty"]) == ("v1.3.0", "2", "1")
    assert re.fullmatch(r"\d+", v["buildTime"])


@needs_tools
@pytest.mark.parametrize("where", ["plain directory", "inside another checkout"])
def test_script_outside_a_checkout(tmp_path, repo, where):
    source = tmp_path / "tarball" if where == "plain directory" else repo / "sub"
    source.mkdir()
    rc, v, err = gather(source, tmp_path / "out.cpp", SOURCE_DATE_EPOCH="5")
    assert rc == 0, err
    for name in ("sourceControl", "version", "commitHash", "commitShort", "numCommitsAfterTag",
                 "isDirty"):
        assert v[name] == "", name
    assert (v["buildTime"], v["buildUser"]) == ("5", "builder")


@needs_tools
def test_script_rewrites_only_on_change(repo, tmp_path):
    out = tmp_path / "out.cpp"
    assert gather(repo, out)[0] == 0
    # Mark the time setting and age the file: an unchanged state must keep
    # both, since the time is taken anew only when the state changes.
    first = re.sub(r'buildTime = "\d+"', 'buildTime = "1"', out.read_text())
    out.write_text(first)
    stamp = out.stat().st_mtime_ns - 10**9
    os.utime(out, ns=(stamp, stamp))
    rc, v, _ = gather(repo, out)
    assert (rc, v["buildTime"], out.stat().st_mtime_ns) == (0, "1", stamp)
    commit(repo, "b")
    rc, v, _ = gather(repo, out)
    assert rc == 0
    assert out.read_text() != first
    assert v["commitHash"] == git(repo, "rev-parse", "HEAD")


@needs_tools
@pytest.mark.parametrize("epoch", ["soon", "-5", " 17"])
def test_script_refuses_bad_epoch(repo, tmp_path, epoch):
    rc, v, err = gather(repo, tmp_path / "out.cpp", SOURCE_DATE_EPOCH=epoch)
    assert rc != 0
    assert "SOURCE_DATE_EPOCH" in err
    assert v == {}
