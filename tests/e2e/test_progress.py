"""The progress line of slow list queries, on a pseudo-terminal: it shows
while a slow list is read, and nothing of it stays on the screen (checked on
a terminal emulator); never on a fast list, a pipe, a dumb terminal or with
the debug log."""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios

import pytest

from conftest import clean_env
from netbox_stub import datasets

pyte = pytest.importorskip("pyte")

ERROR_BANNER = "ERROR: "


def run_on_pty(binary, args, env, timeout=120, columns=None):
    """Runs the binary with standard output and error on one pseudo-terminal
    (of that many columns, if given); returns its status and all it wrote
    there."""
    master, slave = pty.openpty()
    if columns is not None:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    p = subprocess.Popen([binary, *args], env=env, stdin=subprocess.DEVNULL, stdout=slave,
                         stderr=slave, close_fds=True)
    os.close(slave)
    data = b""
    while True:
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            p.kill()
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's last writer has gone
            break
        if not chunk:
            break
        data += chunk
    os.close(master)
    return p.wait(timeout=timeout), data


def screen_of(data, columns=400):
    screen = pyte.Screen(columns, 60)
    pyte.ByteStream(screen).feed(data)
    return [line.rstrip() for line in screen.display]


@pytest.fixture
def slow_netbox(make_netbox):
    """4094 VLANs at site 1, 50 a page, each request taking 40 ms: about 3.5 s."""
    return make_netbox(datasets.scaled(sites=3, tenants=3), page_size=50, cost_per_request=0.04)


# The pages of a list one after another, and (SKARNWELL_FAST) read at once.
@pytest.mark.parametrize("fast", [{}, {"SKARNWELL_FAST": "1", "SKARNWELL_PAGE_SIZE": "50"}],
                         ids=["pages in turn", "pages at once"])
def test_a_slow_list_shows_progress_and_leaves_nothing(skarnwell_bin, slow_netbox, tmp_path,
                                                       fast):
    out = tmp_path / "net.xml"
    rc, data = run_on_pty(skarnwell_bin, ["-s", "1", f"--outfile={out}"],
                          slow_netbox.env(TERM="xterm", **fast))
    assert rc == 0, data
    text = data.decode()
    assert "\rReading VLANs of site 1: " in text and " of 4094\x1b[K" in text, text[:300]
    assert text.endswith("\r\x1b[K"), text[-100:]
    assert all(line == "" for line in screen_of(data)), screen_of(data)
    assert out.stat().st_size > 0


def test_on_a_narrow_terminal_the_line_is_cut_to_its_width(skarnwell_bin, slow_netbox,
                                                           tmp_path):
    """A line that wrapped would leave its first part on the screen."""
    rc, data = run_on_pty(skarnwell_bin, ["-s", "1", f"--outfile={tmp_path / 'n.xml'}"],
                          slow_netbox.env(TERM="xterm"), columns=20)
    assert rc == 0, data
    drawn = re.findall(rb"\r([^\r\x1b]*)\x1b\[K", data)
    assert b"Reading VLANs of si" in drawn, drawn[:5]
    assert max(len(line) for line in drawn) == 19, drawn[:5]
    assert all(line == "" for line in screen_of(data, columns=20)), screen_of(data, columns=20)


def test_an_error_after_progress_starts_on_a_clean_line(skarnwell_bin, slow_netbox):
    slow_netbox.srv.set_faults(path="/ipam/vlans/", page=40, status=500)
    rc, data = run_on_pty(skarnwell_bin, ["-s", "1"], slow_netbox.env(TERM="xterm"))
    assert rc == 3
    assert "Reading VLANs of site 1: " in data.decode()
    shown = [line for line in screen_of(data) if line]
    assert "Reading" not in "".join(shown), shown
    # each line of the log and the banner starts where a line starts
    assert any(line.startswith("Skarnwell ") and "[ERROR] main: Received error when fetching VLANs"
               in line for line in shown), shown
    assert [line for line in shown if "ERROR: " in line] == [
        line for line in shown if line.startswith(ERROR_BANNER + "NetBox answered '500")], shown


@pytest.mark.parametrize("case", ["fast list", "dumb terminal", "debug log"])
def test_no_progress_where_it_does_not_belong(skarnwell_bin, make_netbox, slow_netbox, tmp_path,
                                              case):
    nb, args, term = slow_netbox, ["-s", "1", f"--outfile={tmp_path / 'n.xml'}"], "xterm"
    if case == "fast list":
        nb = make_netbox()
    elif case == "dumb terminal":
        term = "dumb"
    else:
        args.append("-d")
    rc, data = run_on_pty(skarnwell_bin, args, nb.env(TERM=term))
    assert rc == 0, data[-2000:]
    assert b"Reading" not in data


def test_no_progress_on_a_pipe(run, slow_netbox, tmp_path):
    res = run("-s", "1", f"--outfile={tmp_path / 'n.xml'}", env=slow_netbox.env(TERM="xterm"))
    assert res.returncode == 0
    assert res.stderr == b"" and res.stdout == b""
