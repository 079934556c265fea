"""The command line end to end: the help listing, parse errors, the version
switches and the report of options that fail validation. Nothing here gets as
far as NetBox: every run ends at or before validation."""
import fcntl
import os
import re
import struct
import subprocess
import termios
from pathlib import Path

import pytest

from conftest import TOKEN, clean_env

DEFAULT_NBURI = "https://netbox.example.org/"

HELP = b"""Usage:
  skarnwell [OPTIONS]

Application Options:
  -v, --version          Print the version and exit.
  -V, --detail           Print detailed version info and exit.
  -d, --debug            If specified, enable debug output. This will probably
                         not be useful to you. [$SKARNWELL_DEBUG]
  -u, --netbox-uri=      Specify the DCIM/NetBox URI. (default:
                         https://netbox.example.org/) [$SKARNWELL_NBURI]
  -t, --token=           Specify the DCIM/NetBox token to use. If specified but
                         empty, you will be securely prompted. If not
                         specified, the env var will be checked -- if it is not
                         found, an error will be raised. [$QD_NBTOKEN]
  -k, --token-file=      Read the DCIM/NetBox token from this file: its content
                         without one trailing line break. It must be a regular
                         file (or a symbolic link to one) of at most 4 KiB,
                         owned by root or the user running the tool and neither
                         readable nor writable by other users, in a folder that
                         other users cannot write to. [$QD_NBTOKEN_FILE]
  -a, --active-only      If specified, only list active sites/only add active
                         VLANs. [$SKARNWELL_ACTIVEONLY]
  -s, --site-id=         Specify the site ID. If unspecified, no network
                         definition will be generated and site IDs will be
                         listed instead. [$SKARNWELL_SID]
  -T, --tenant-id=       If specified, restrict the VLANs only to this tenant
                         ID. If specified but no tenant ID is provided, tenant
                         IDs will be listed instead. [$SKARNWELL_TID]
  -p, --pubcloud-only    If specified, only include Public Cloud VLANs in the
                         network definition. [$SKARNWELL_PUBONLY]
  -l, --libvirt-uri=     If specified, attempt to import the network definition
                         directly into a libvirt instance. If specified but
                         empty (and no LIBVIRT_DEFAULT_URI env var is set), the
                         local qemu:///system URI will be used; otherwise
                         connect to the specified URI
                         (https://libvirt.org/uri.html). [$SKARNWELL_LVURI]
  -D, --diff             If specified with a libvirt URI, show what importing
                         the network definition would change in libvirt, and
                         change nothing. [$SKARNWELL_DIFF]
  -n, --libvirt-netname= The name of the network will automatically be
                         generated. However, it can be explicitly specified
                         instead if desired. [$SKARNWELL_LVNM]
  -b, --libvirt-bridge=  The name of the hypervisor's OVS bridge interface that
                         the network should bridge with. You most likely do not
                         want to change this. (default: obr0)
                         [$SKARNWELL_LVIFACE]
  -o, --outfile=         If specified, write the network definition to this
                         file instead of STDOUT (unless applying directly to a
                         libvirt). [$SKARNWELL_OUTFILE]

Help Options:
  -h, --help             Show this help message

"""

BANNER = b"\x1b[1;30;41mERROR:\x1b[0;0;0m "
PLAIN = rb"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "
LOG_HEAD = rb"Skarnwell \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} "
VALIDATING = b"main: Received error when validating args: "


def failed(field, tag):
    return (f"Key: 'Args.{field}' Error:Field validation for '{field}' failed on the "
            f"'{tag}' tag").encode()


@pytest.fixture(scope="module")
def default_nburi(skarnwell_bin):
    cache = Path(skarnwell_bin).parent / "CMakeCache.txt"
    if cache.exists():
        m = re.search(r"^SKARNWELL_NETBOX_URI:STRING=(.*)$", cache.read_text(), re.M)
        if m:
            return m.group(1)
    return DEFAULT_NBURI


def needs_default_nburi(uri):
    if uri != DEFAULT_NBURI:
        pytest.skip(f"built with another NetBox URI default ({uri})")


# -- Help ---------------------------------------------------------------------

@pytest.mark.parametrize("args", [
    ["-h"],
    ["--help"],
    ["-s", "5", "-T", "-l", "--help"],
    ["-dvh"],
    ["-h", "--no-such-option"],
])
def test_help_is_printed_alone(run, default_nburi, args):
    needs_default_nburi(default_nburi)
    # A failing environment value does not stop the help either.
    r = run(*args, input=b"", env=clean_env(SKARNWELL_DEBUG="yes"))
    assert (r.returncode, r.stdout, r.stderr) == (0, HELP, b"")


def test_help_names_the_invoked_program(run, default_nburi):
    needs_default_nburi(default_nburi)
    r = run("-h", input=b"", argv0="/opt/tools/netgen")
    assert r.returncode == 0
    assert r.stdout == HELP.replace(b"  skarnwell [OPTIONS]", b"  netgen [OPTIONS]")


def run_on_terminal(binary, columns, *args):
    """Runs with standard input on a pseudo-terminal of the given width;
    nothing is read from the terminal, so nothing can block on it."""
    master, slave = os.openpty()
    try:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        return subprocess.run([binary, *args], stdin=slave, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=clean_env(), timeout=60)
    finally:
        os.close(slave)
        os.close(master)


DEBUG_ONE_LINE = (b"  -d, --debug            If specified, enable debug output. This will "
                  b"probably not be useful to you. [$SKARNWELL_DEBUG]\n")


@pytest.mark.parametrize("columns, one_line", [(120, True), (119, False)])
def test_help_wraps_to_the_terminal_width(skarnwell_bin, columns, one_line):
    r = run_on_terminal(skarnwell_bin, columns, "--help")
    assert r.returncode == 0
    assert (DEBUG_ONE_LINE in r.stdout) == one_line
    assert max(len(line) for line in r.stdout.splitlines()) < columns


def test_help_on_a_terminal_without_width_uses_80(skarnwell_bin, default_nburi):
    needs_default_nburi(default_nburi)
    r = run_on_terminal(skarnwell_bin, 0, "-h")
    assert (r.returncode, r.stdout) == (0, HELP)


# -- Parse errors -------------------------------------------------------------
# The parser's messages are the unit tests' (options_test.cpp); these rows show
# how the program reports one: exit 2, nothing on standard output, the message
# and then the same message as a plain error line on standard error.

@pytest.mark.parametrize("args, env, message", [
    (["-x"], {}, "unknown flag `x'"),
    ([], {"SKARNWELL_DEBUG": "yes"},
     "invalid argument for flag `-d, --debug' (expected bool): \"yes\" is not a boolean"),
    # An error ends the parse before a later help option.
    (["-x", "-h"], {}, "unknown flag `x'"),
])
def test_parse_error(run, args, env, message):
    r = run(*args, input=b"", env=clean_env(QD_NBTOKEN=TOKEN, **env))
    assert r.returncode == 2
    assert r.stdout == b""
    msg = re.escape(message.encode())
    assert re.fullmatch(msg + b"\n" + PLAIN + msg + b"\n", r.stderr), r.stderr


def test_huge_invalid_utf8_value_is_refused_cleanly(run):
    r = run("-s", b"\xff" * 100_000, input=b"")
    assert r.returncode == 2
    assert r.stderr.startswith(b"invalid argument for flag `-s, --site-id' (expected uint64): ")


# -- Version switches ---------------------------------------------------------

def test_version_switches_skip_validation(run):
    # No token and an unusable NetBox URI: validation would fail, but comes later.
    env = clean_env(SKARNWELL_NBURI="not a uri", LIBVIRT_DEFAULT_URI="")
    short = run("-v", "-l", input=b"", env=env)
    assert (short.returncode, short.stderr) == (0, b"")
    assert short.stdout.endswith(b"\n") and short.stdout.strip()
    both = run("-v", "-V", input=b"", env=env)
    assert (both.returncode, both.stdout) == (0, short.stdout)
    detail = run("--detail", input=b"", env=env)
    assert detail.returncode == 0
    assert detail.stdout.startswith(short.stdout)


# -- Validation ---------------------------------------------------------------

@pytest.mark.parametrize("args, env, report, warning", [
    ([], {}, failed("NbToken", "required"), b""),
    (["-s", "5"], {"SKARNWELL_NBURI": "netbox.example.org"}, failed("NbUri", "uri")
     + b"\n" + failed("NbToken", "required"), b""),
    # An empty libvirt URI takes LIBVIRT_DEFAULT_URI, even when that is empty.
    (["-l"], {"QD_NBTOKEN": TOKEN, "LIBVIRT_DEFAULT_URI": ""}, failed("LvUri", "uri"), b""),
    ([], {"QD_NBTOKEN": TOKEN, "SKARNWELL_LVURI": "", "LIBVIRT_DEFAULT_URI": "no uri"},
     failed("LvUri", "uri"), b""),
    (["--libvirt-uri=qemu"], {"QD_NBTOKEN": TOKEN}, failed("LvUri", "uri"), b""),
    # A preview needs a libvirt to compare with.
    (["-s", "5", "--diff"], {"QD_NBTOKEN": TOKEN}, failed("Diff", "excluded_without"), b""),
    (["-s", "5"], {"QD_NBTOKEN": TOKEN, "SKARNWELL_DIFF": ""}, failed("Diff", "excluded_without"),
     b""),
    # Leftover words after "--" are not options; the parser names them.
    (["--", "-h", "-t"], {}, failed("NbToken", "required"),
     b"warning: ignoring extra arguments `-h', `-t'\n"),
])
def test_validation_report(run, args, env, report, warning):
    r = run(*args, input=b"", env=clean_env(**env))
    assert r.returncode == 2
    assert r.stdout == BANNER + report + b"\n"
    assert re.fullmatch(re.escape(warning) + LOG_HEAD + rb"\[ERROR\] " +
                        re.escape(VALIDATING + report) + b"\n", r.stderr), r.stderr


def test_validation_report_in_debug_mode(run):
    report = failed("NbToken", "required")
    r = run("-d", input=b"")
    assert r.returncode == 2
    assert r.stdout == b""
    # The debug dumps come first; the run ends with the log line (with its
    # source location) and the plain error line.
    tail = (LOG_HEAD + rb"/\S+:\d+: \[ERROR\] " + re.escape(VALIDATING + report) + b"\n" +
            PLAIN + re.escape(report) + b"\n")
    assert re.search(b"(?:^|\n)" + tail + b"$", r.stderr), r.stderr
    assert r.stderr.count(b"[ERROR]") == 1
