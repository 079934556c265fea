"""What NetBox sends cannot take over the operator's terminal: on a terminal
the listings show control characters as "?", piped output keeps the bytes;
and no line on standard error or in a banner is ended or forged by a CR or
LF from outside."""
import os
import pty
import re
import subprocess

import pytest

from conftest import clean_env
from netbox_stub import datasets

# Clears the screen, rings the bell, returns to the start of the line, and a
# C1 CSI (U+009B) that some terminals act on.
HOSTILE = "Evil\x1b[2J\x07\rX\u009b31m\x7fY"
SHOWN = "Evil?[2J??X?31m?Y"


def hostile_dataset():
    ds = datasets.Dataset()
    ds.add_site(HOSTILE, id=1, facility="Hall\x1b]0;title\x07 7")
    ds.add_tenant("Tenant\x1bc", id=3, description="first\x1b[1A\r\n  second\x07")
    ds.add_vlan(10, "V10", id=1, site=1, tenant=3)
    return ds


def on_terminal(binary, args, env):
    """Runs the binary with standard output on a pseudo-terminal; returns its
    status and what it wrote there, with the terminal's CR LF turned back."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([binary, *args], stdout=slave, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, env=env)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the other side closed
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    proc.wait(timeout=30)
    return proc.returncode, out.replace(b"\r\n", b"\n")


@pytest.mark.parametrize("args, shown, raw", [
    ([], [f"Name:\x1b[0;0;0m {SHOWN}\n", "Facility:\x1b[0;0;0m Hall?]0;title? 7\n"],
     [f"Name:\x1b[0;0;0m {HOSTILE}\n", "Facility:\x1b[0;0;0m Hall\x1b]0;title\x07 7\n"]),
    (["-s", "1", "-T"],
     ["Name:\x1b[0;0;0m Tenant?c\n", "Description:\x1b[0;0;0m first?[1A\n\tsecond?\n"],
     ["Name:\x1b[0;0;0m Tenant\x1bc\n", "Description:\x1b[0;0;0m first\x1b[1A\n\tsecond\x07\n"]),
])
def test_listings_show_control_characters_as_question_marks_on_a_terminal(
        run, make_netbox, skarnwell_bin, args, shown, raw):
    nb = make_netbox(hostile_dataset())
    status, out = on_terminal(skarnwell_bin, args, nb.env())
    assert status == 0
    text = out.decode()
    for line in shown:
        assert line in text
    # Only the listing's own bold on and off remain as escapes.
    assert set(re.findall(r"\x1b\[[0-9;]*m", text)) == {"\x1b[1m", "\x1b[0;0;0m"}
    assert not re.search(r"[\x00-\x08\x0b-\x1f\x7f\u0080-\u009f]",
                         re.sub(r"\x1b\[(1|0;0;0)m", "", text))

    piped = run(*args, env=nb.env(), timeout=30)
    assert piped.returncode == 0
    for line in raw:
        assert line in piped.stdout.decode()


FORGED = "Token expired\r\nSkarnwell 2030/01/01 00:00:00.000000 [ERROR] forged"


def assert_lines_are_whole(stream):
    """No carriage return, and no line that the outside text began."""
    assert b"\r" not in stream
    for line in stream.decode().splitlines():
        assert not line.startswith(("Skarnwell 2030/", "Skarnwell forged")), line


@pytest.mark.parametrize("debug", [False, True])
def test_a_server_text_with_cr_lf_stays_on_its_line(run, netbox, debug):
    netbox.srv.set_faults(path="/dcim/sites/", status=403, detail=FORGED)
    res = run(*(["-d"] if debug else []), env=netbox.env(), timeout=30)
    assert res.returncode == 3
    escaped = FORGED.replace("\r", "\\r").replace("\n", "\\n")
    text = f"NetBox answered '403 Forbidden' for 'dcim/sites/': {escaped}"
    assert_lines_are_whole(res.stderr)
    assert f"main: Received error when printing sites: {text}\n" in res.stderr.decode()
    if debug:
        assert res.stdout == b""
        assert f" {text}\n" in res.stderr.decode()
    else:
        assert res.stdout.decode() == f"\x1b[1;30;41mERROR:\x1b[0;0;0m {text}\n"


@pytest.mark.parametrize("debug", [False, True])
def test_a_next_link_and_a_name_with_cr_lf_stay_on_their_lines(run, canned_http, debug):
    page = ('{"count":2,"next":"http://127.0.0.1:1/api/dcim/sites/?x=\\r\\nSkarnwell forged",'
            '"results":[{"id":1,"name":"A\\r\\nSkarnwell forged"}]}')
    url = canned_http(200, "application/json", page)
    env = clean_env(SKARNWELL_NBURI=url, QD_NBTOKEN="t" * 40)
    res = run(*(["-d"] if debug else []), env=env, timeout=30)
    assert res.returncode == 3
    assert_lines_are_whole(res.stderr)
    assert "Skarnwell forged" in res.stderr.decode() + res.stdout.decode()
    if not debug:
        assert res.stdout.startswith(b"\x1b[1;30;41mERROR:") and res.stdout.count(b"\n") == 1


def test_a_preview_shows_names_as_the_listings_do(run, make_netbox, skarnwell_bin):
    # The XML writer has made the VLAN's control character U+FFFD, and those
    # of the network's name, which libvirt gets so; a tab, a carriage return,
    # DEL and C1 characters survive it. libvirt's test driver needs no daemon.
    written = HOSTILE.replace("\x1b", "\ufffd").replace("\x07", "\ufffd")
    ds = datasets.Dataset()
    ds.add_site(HOSTILE, id=1)
    ds.add_vlan(10, "Tab\there", id=1, site=1)
    nb = make_netbox(ds)
    args = ["-s", "1", "--libvirt-uri=test:///default", "--diff"]
    status, out = on_terminal(skarnwell_bin, args, nb.env())
    assert status == 0
    assert out.decode() == ("network 'Evil\ufffd[2J\ufffd?X?31m?Y_Cloud' would be created:\n"
                            "+ portgroup 'Tab?here (10)' (VLAN 10)\n"
                            "+ portgroup 'TRUNKED' (trunk, VLAN 10)\n")
    piped = run(*args, env=nb.env(), timeout=30)
    assert piped.returncode == 0
    assert piped.stdout.decode().split("\n")[:2] == [
        f"network '{written}_Cloud' would be created:", "+ portgroup 'Tab\there (10)' (VLAN 10)"]
