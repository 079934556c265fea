"""The manual page that the build writes: it renders cleanly and says what
the help says about every option (both come from the one option table), and
its examples are command lines that the program accepts."""
import gzip
import os
import re
import shlex
import subprocess
from pathlib import Path

import pytest

from conftest import clean_env

EXIT_CODES = [str(c) for c in range(7)]
OTHER_VARIABLES = ["QD_NBTOKEN", "NO_COLOR", "LIBVIRT_DEFAULT_URI", "SKARNWELL_PAGE_SIZE",
                   "SKARNWELL_LV_TIMEOUT", "SKARNWELL_LV_LOCK_WAIT", "SKARNWELL_FAST", "SSL_CERT_FILE",
                   "SSL_CERT_DIR", "https_proxy", "HTTPS_PROXY", "http_proxy", "NO_PROXY",
                   "no_proxy"]


@pytest.fixture(scope="module")
def page_path():
    build = os.environ.get("SKARNWELL_BUILD_DIR")
    if not build:
        pytest.skip("SKARNWELL_BUILD_DIR is not set (CTest sets it)")
    path = Path(build) / "skarnwell.1"
    assert path.is_file(), f"{path} was not built"
    return path


@pytest.fixture(scope="module")
def roff(page_path):
    return page_path.read_text()


def plain(text):
    """Roff text as it reads: fonts dropped, escapes resolved."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return (text.replace(r"\-", "-").replace(r"\&", "").replace(r"\(lq", '"')
            .replace(r"\(rq", '"').replace(r"\(dq", '"').replace(r"\e", "\\"))


def sections(roff):
    """Section name -> its lines."""
    out, name = {}, None
    for line in roff.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip('"')
            out[name] = []
        elif name:
            out[name].append(line)
    return out


def entries(lines):
    """The .TP entries of a section: (tag, body lines) with the roff resolved."""
    out = []
    for i, line in enumerate(lines):
        if line == ".TP":
            body = []
            for b in lines[i + 2:]:
                if b in (".TP", ".PP") or b.startswith(".SH"):
                    break
                if not b.startswith("."):
                    body.append(plain(b))
            out.append((plain(lines[i + 1]), body))
    return out


def help_options(run):
    """Each option line of --help: (short, long, takes a value, description,
    default or None, variable or None)."""
    r = run("--help")
    assert r.returncode == 0
    blocks, current = [], None
    for line in r.stdout.decode().splitlines():
        m = re.match(r"  (-\w), --([\w-]+)(=?)\s+(.*)", line)
        if m:
            current = list(m.groups())
            blocks.append(current)
        elif current and line.startswith(" " * 10):
            current[3] += " " + line.strip()
        else:
            current = None
    out = []
    for short, long_, eq, text in blocks:
        var = re.search(r" \[\$(\w+)\]$", text)
        text = text[:var.start()] if var else text
        default = re.search(r" \(default: (.*)\)$", text)
        text = text[:default.start()] if default else text
        out.append((short, long_, eq == "=", text, default and default.group(1),
                    var and var.group(1)))
    return out


def test_every_option_as_the_help_has_it(run, roff):
    opts = help_options(run)
    assert len(opts) == 16
    by_long = {}
    for tag, body in entries(sections(roff)["OPTIONS"]):
        m = re.match(r"(-\w)(?: (\w+)|\[(\w+)\])?, --([\w-]+)", tag)
        assert m, tag
        by_long[m.group(4)] = (m.group(1), bool(m.group(2) or m.group(3)), body)
    assert sorted(by_long) == sorted(o[1] for o in opts)
    for short, long_, takes_value, text, default, var in opts:
        m_short, m_value, body = by_long[long_]
        assert (m_short, m_value) == (short, takes_value), long_
        assert body[0] == text, long_
        if long_ == "help":
            continue
        assert f"Environment: {var or 'none'}" in body, long_
        want_default = default or ("not set" if takes_value else "off")
        assert f"Default: {want_default}" in body, long_


def test_exit_statuses_and_environment(run, roff):
    s = sections(roff)
    assert [tag for tag, _ in entries(s["EXIT STATUS"])] == EXIT_CODES
    names = set()
    for tag, _ in entries(s["ENVIRONMENT"]):
        names.update(n.strip() for n in tag.split(","))
    table_vars = {o[5] for o in help_options(run) if o[5]}
    assert table_vars | set(OTHER_VARIABLES) <= names
    files = plain(" ".join(s["FILES"]))
    assert "0640" in files and "0750" in files


def test_examples_are_accepted(run, roff):
    commands = []
    in_block = False
    for line in sections(roff)["EXAMPLES"]:
        in_block = (in_block or line == ".nf") and line != ".fi"
        if in_block and line.startswith("skarnwell "):
            commands.append(shlex.split(plain(line))[1:])
    assert len(commands) >= 4
    for words in commands:
        # -v ends the run right after a successful parse, before any prompt
        # or NetBox request.
        r = run(*words, "-v", timeout=10)
        assert (r.returncode, r.stderr) == (0, b""), words


@pytest.mark.parametrize("width", ["80", "40"])
def test_renders_without_warnings(page_path, width):
    env = clean_env(MANWIDTH=width, LANG="C.UTF-8")
    r = subprocess.run(["man", "--warnings", "-l", str(page_path)], env=env,
                       capture_output=True, timeout=30)
    assert r.returncode == 0 and r.stderr == b"", r.stderr.decode()
    text = r.stdout.decode()
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"):
        assert heading in text


def test_compressed_copy_matches(page_path):
    assert gzip.decompress(page_path.with_suffix(".1.gz").read_bytes()) == page_path.read_bytes()
