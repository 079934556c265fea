"""What a server says is shown as data: each text it sends (a reason phrase,
a detail, a body) is cut and escaped wherever it appears, so that it cannot
flood the terminal, drive it, or forge a line of the log; the token is masked
before anything is cut."""
import re
import subprocess

import pytest

from conftest import clean_env
from netbox_stub.hostile import HostileServer

SECRET = "skw-Texts-41d5e0c2b7a9f3e1d0c4"
BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "
LOG_LINE = re.compile(r"^Skarnwell \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} ")


@pytest.fixture
def run_against(skarnwell_bin):
    started = []

    def _run(scenario, *args):
        srv = HostileServer(scenario, secret=SECRET).start()
        started.append(srv)
        env = clean_env(SKARNWELL_NBURI=srv.api_url, QD_NBTOKEN=SECRET)
        return subprocess.run([skarnwell_bin, *args], env=env, capture_output=True, timeout=60)

    yield _run
    for srv in started:
        srv.stop()


def log_lines(err):
    return [l for l in err.decode(errors="replace").split("\n") if LOG_LINE.match(l)]


@pytest.mark.parametrize("debug", [False, True], ids=["quiet", "debug"])
def test_a_huge_detail_is_cut_everywhere(run_against, debug):
    res = run_against("huge-detail", *(["-d"] if debug else []))
    assert res.returncode == 3
    want = ("NetBox answered '403 Forbidden' for 'dcim/sites/': " + "D" * 1024 +
            f" [{20 * 1024 * 1024 - 1024} more bytes not shown]")
    if debug:
        assert res.stdout == b""
    else:
        assert res.stdout.decode() == BANNER + want + "\n"
    assert log_lines(res.stderr)[-1].endswith("main: Received error when printing sites: " + want)
    # the body under its line is cut at 1 MiB
    assert len(res.stderr) < (1 << 20) + 16 * 1024, len(res.stderr)
    assert res.stderr.decode().count(" more bytes not shown]") >= 2


@pytest.mark.parametrize("debug", [False, True], ids=["quiet", "debug"])
def test_control_characters_from_the_server_are_escaped(run_against, debug):
    res = run_against("escape-reason", *(["-d"] if debug else []))
    assert res.returncode == 3
    want = ("NetBox answered '403 A\\x1bE\\x1b[2KB\\x1b]0;title\\a' for 'dcim/sites/': "
            "x\\x1b[2Jy")
    shown = res.stderr if debug else res.stdout
    text = shown.decode()
    assert want in text
    assert "\x07" not in text
    # the only escape characters are those of the banner's own colours
    assert text.replace(BANNER, "").count("\x1b") == 0
    assert "\x1b" not in res.stderr.decode()


def test_a_body_cannot_forge_a_log_line(run_against):
    res = run_against("forged-body", "-d")
    assert res.returncode == 3
    err = res.stderr.decode()
    assert not any("forged" in l for l in log_lines(res.stderr)), err
    assert "\n  no\\r\n  Skarnwell 2030/01/01 00:00:00.000000 [ERROR] main: forged\n" in err


def test_the_token_is_masked_before_the_body_is_cut(run_against):
    res = run_against("secret-at-cut", "-d")
    assert res.returncode == 3
    text = (res.stdout + res.stderr).decode()
    assert SECRET[:8] not in text
    assert "x***yyyyyy" in text and " more bytes not shown]" in text
