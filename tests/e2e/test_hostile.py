"""Hostile and broken NetBox servers (tests/netbox_stub/hostile.py): every run
ends, within a wall-clock cap and under a memory cap, with exit status 3 and a
clear error; nothing but the error reaches standard output; the token goes
only to the NetBox host and its subdomains, never down to plain http, and
never shows in any line, nor does a password in a URL."""
import os
import re
import subprocess
import threading
import time
from dataclasses import dataclass

import pytest

from conftest import clean_env
from nbfixtures import free_port
from netbox_stub.hostile import HostileServer

SECRET = "skw-Hostile-7c1e94d20b5a"
PASSWORD = "pa55-Hostile-w0rd"
# prlimit --as cannot work with the sanitizers' shadow memory.
SANITIZED = os.environ.get("SKARNWELL_SANITIZED") == "1"
MIB = 1 << 20
AS_CAP = 512 * MIB
RSS_BOUND_MIB = 400


@dataclass
class Outcome:
    rc: int
    out: bytes
    err: bytes
    rss_mib: float

    @property
    def text(self):
        return (self.out + self.err).decode(errors="replace")

    def errors(self):
        return re.findall(r"^Skarnwell .*?\[ERROR\] (.*)$", self.err.decode(), re.M)


def run_capped(binary, args, env, wall=60, as_cap=AS_CAP):
    """Runs the binary under the memory cap; kills it after `wall` seconds.
    Returns its status, output and peak resident size."""
    cmd = [binary, *args]
    if not SANITIZED:
        cmd = ["prlimit", f"--as={as_cap}", "--", *cmd]
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    got = {}
    readers = [threading.Thread(target=lambda f=f: got.__setitem__(f, f.read()))
               for f in (p.stdout, p.stderr)]
    for r in readers:
        r.start()
    deadline = time.monotonic() + wall
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            p.kill()
            pid, status, usage = os.wait4(p.pid, 0)
            break
        time.sleep(0.05)
    p.returncode = os.waitstatus_to_exitcode(status)
    for r in readers:
        r.join()
    return Outcome(p.returncode, got[p.stdout], got[p.stderr], usage.ru_maxrss / 1024)


@pytest.fixture
def hostile(netbox_ca):
    """hostile(scenario, tls=False, **HostileServer kwargs) -> a started server."""
    started = []

    def _start(scenario, tls=False, **kw):
        srv = HostileServer(scenario, tls=netbox_ca[1:] if tls else None, **kw).start()
        started.append(srv)
        return srv

    yield _start
    for srv in started:
        srv.stop()


@pytest.fixture
def env_for(netbox_ca):
    def _env(srv, token=SECRET):
        return clean_env(SKARNWELL_NBURI=srv.api_url, QD_NBTOKEN=token, SSL_CERT_FILE=netbox_ca[0])

    return _env


# Where "next" leads. Each case: the scenario, whether the NetBox speaks
# https, the peer ("other": plain http on 127.0.0.2; "plain": plain http on
# 127.0.0.1; "name": a name that ends in the NetBox's address, which
# resolves wherever its owner wants), the error text ({peer}: the peer's base
# URL, {base}: the server's) and how many requests reach the server.
NEXT_CASES = {
    "next link to another host": (
        "next-to", False, "other",
        "NetBox's next link leads to another host, '127.0.0.2' ('{peer}api/dcim/sites/?page=2'); "
        "the token goes only to '127.0.0.1'. Check the proxy in front of NetBox (it must pass "
        "the Host header on) and NetBox's ALLOWED_HOSTS and BASE_PATH settings", 1),
    "next link to a name ending in the address": (
        "next-to", False, "name",
        "NetBox's next link leads to another host, '1.127.0.0.1' "
        "('{peer}api/dcim/sites/?page=2'); the token goes only to '127.0.0.1'. Check the proxy "
        "in front of NetBox (it must pass the Host header on) and NetBox's ALLOWED_HOSTS and "
        "BASE_PATH settings", 1),
    "next link from https down to http": (
        "next-to", True, "plain",
        "NetBox's next link leads from https down to plain http ('{peer}api/dcim/sites/?page=2'), "
        "where the token is not sent; check that the proxy in front of NetBox passes "
        "X-Forwarded-Proto on to it", 1),
    "redirect from https down to http": (
        "redirect", True, "plain",
        "Get \"{base}api/dcim/sites/\": redirected from https to plain http "
        "(\"{peer}api/dcim/sites/\"), where the token is not sent; check that the proxy in front "
        "of NetBox passes X-Forwarded-Proto on to it", 1),
    "next link to itself": (
        "self-loop", False, None, "NetBox paging loops back to '{base}api/dcim/sites/?page=2'", 2),
    "cycle back to the first page": (
        "cycle", False, None, "NetBox paging loops back to '{base}api/dcim/sites/'", 3),
    "a counter in the fragment": (
        "fragment-loop", False, None,
        "NetBox paging loops back to '{base}api/dcim/sites/?page=2#2'", 2),
}


@pytest.mark.parametrize("case", NEXT_CASES)
def test_next_links_and_redirects_the_token_may_not_follow(hostile, env_for, skarnwell_bin, case):
    scenario, tls, peer_kind, text, requests = NEXT_CASES[case]
    peer = None
    if peer_kind:
        peer = hostile("next-to", host="127.0.0.2" if peer_kind == "other" else "127.0.0.1",
                       name="1.127.0.0.1" if peer_kind == "name" else None)
    srv = hostile(scenario, tls=tls, peer=peer.base if peer else "")
    res = run_capped(skarnwell_bin, ["-d"], env_for(srv), wall=30)
    assert res.rc == 3, res.text
    assert res.out == b""
    want = text.format(peer=peer.base if peer else "", base=srv.base)
    assert res.errors()[-1] == f"main: Received error when printing sites: {want}", res.text
    assert len(srv.requests) == requests
    assert all(r["auth"] == f"Token {SECRET}" for r in srv.requests)
    if peer:
        assert peer.requests == [], "the peer was asked"


def test_next_link_to_a_subdomain_is_followed_with_the_token(hostile, env_for, skarnwell_bin):
    srv = hostile("subdomain", name="localhost")
    res = run_capped(skarnwell_bin, [], env_for(srv), wall=30)
    assert res.rc == 0, res.text
    assert [r["host"] for r in srv.requests] == [f"localhost:{srv.port}",
                                                 f"api.localhost:{srv.port}"]
    assert all(r["auth"] == f"Token {SECRET}" for r in srv.requests)
    assert b"Site 4" in res.out


# Secrets in what the server sends back: a next link that carries the token
# and a password (followed on the same host, or failing to connect), and a
# status line whose reason phrase repeats the token.
SECRET_CASES = {
    "in a next link that fails": (
        "secret-link", "same",
        "NetBox answered '500 Internal Server Error' for "
        "'http://user:***@127.0.0.1:{port}/api/dcim/sites/?page=2&token=***': Broken."),
    "in a next link that cannot connect": (
        "secret-link", "closed",
        "Get \"http://user:***@127.0.0.1:{port}/api/dcim/sites/?page=2&token=***\": "),
    "in the reason phrase": (
        "secret-reason", None, "NetBox answered '403 Forbidden for ***' for 'dcim/sites/': No."),
}


@pytest.mark.parametrize("debug", [False, True], ids=["quiet", "debug"])
@pytest.mark.parametrize("case", SECRET_CASES)
def test_secrets_from_the_server_are_masked(hostile, env_for, skarnwell_bin, case, debug):
    scenario, link_to, text = SECRET_CASES[case]
    srv = hostile(scenario, secret=SECRET)
    port = {"same": srv.port, "closed": free_port(), None: 0}[link_to]
    srv.peer = f"http://user:{PASSWORD}@127.0.0.1:{port}/"
    res = run_capped(skarnwell_bin, ["-d"] if debug else [], env_for(srv), wall=30)
    assert res.rc == 3, res.text
    assert SECRET not in res.text and PASSWORD not in res.text, res.text
    want = text.format(port=port)
    assert want in res.text
    if debug:
        assert res.out == b""
        if link_to:
            # the debug lines show the link, masked
            assert f"Next URL: \"http://user:***@127.0.0.1:{port}/api/dcim/sites/?page=2" \
                   f"&token=***\"" in res.text
    else:
        assert res.out.decode().startswith("\x1b[1;30;41mERROR:\x1b[0;0;0m ")
        assert want in res.out.decode()


# Answers that are not what a list query needs, each failing it with its own
# error ({url}: the request's URL) and nothing on standard output.
ANSWER_CASES = {
    "a list answered []": (
        "root-array", "NetBox's answer for 'dcim/sites/' has no results list"),
    "a next link that is no URL": (
        "script-next", "NetBox's next link is not an http or https URL ('javascript:alert(1)')"),
    "null in place of objects": (
        "null-entries", "NetBox's list of 3 holds 2 null entries in place of objects"),
    "a header line of a MiB": (
        "long-header", 'Get "{url}": a header line of the answer is longer than 100 KiB'),
    "endless 100 Continue": ("endless-continue", 'Get "{url}": Too large response headers: '),
}


@pytest.mark.parametrize("case", ANSWER_CASES)
def test_an_answer_that_is_no_page_fails_the_list(hostile, env_for, skarnwell_bin, case):
    scenario, text = ANSWER_CASES[case]
    srv = hostile(scenario)
    res = run_capped(skarnwell_bin, ["-d"], env_for(srv), wall=30)
    assert res.rc == 3, res.text
    assert res.out == b""
    want = "main: Received error when printing sites: " + text.format(
        url=srv.api_url + "dcim/sites/")
    assert res.errors()[-1].startswith(want), res.text
    assert len(srv.requests) == 1


def test_cookies_beyond_a_mib_fail_the_run(hostile, env_for, skarnwell_bin):
    # 200 KB of new cookies a page: the sixth page takes them past 1 MiB,
    # where they would otherwise grow page after page.
    srv = hostile("cookie-flood")
    res = run_capped(skarnwell_bin, ["-d"], env_for(srv), wall=60)
    assert res.rc == 3, res.text
    assert res.out == b""
    assert res.errors()[-1] == (f'main: Received error when printing sites: Get "{srv.api_url}'
                                f'dcim/sites/?page=6": NetBox\'s cookies take more than 1 MiB'), \
        res.text
    assert len(srv.requests) == 6


# Answers in time or not. Each case: the scenario, the seconds between the
# bytes it trickles, and the error that ends the run ({url}: the request's
# URL), or None when the run succeeds. A byte of an unfinished header line
# or of a chunk's extension counts as much as one of the body.
TIMED_CASES = {
    "stalled body": ("stalled-body", 2.5, 'Get "{url}": no data from NetBox for 60 s'),
    "no answer": ("no-answer", 2.5, 'Get "{url}": no data from NetBox for 60 s'),
    "slow body": ("trickle", 2.5, None),
    "body past the deadline": ("trickle", 50,
                               'Get "{url}": no complete answer from NetBox within 300 s'),
    "slow header line": ("header-trickle", 10, None),
    "slow chunk extension": ("chunk-trickle", 10, None),
    "endless chunk extension": ("endless-chunk-extension", 0,
                                'Get "{url}": no complete answer from NetBox within 300 s'),
}


def test_silence_and_the_deadline_fail_a_request_and_slow_bytes_do_not(hostile, env_for,
                                                                         skarnwell_bin):
    """Run side by side: about 5 minutes in all, the deadline's."""
    servers = {name: hostile(scenario, gap=gap) for name, (scenario, gap, _) in TIMED_CASES.items()}
    results = {}
    threads = [threading.Thread(target=lambda n=n: results.__setitem__(
        n, run_capped(skarnwell_bin, ["-d"], env_for(servers[n]), wall=360)))
        for n in TIMED_CASES]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, (_, _, text) in TIMED_CASES.items():
        res = results[name]
        assert res.rc == (3 if text else 0), (name, res.text)
        if text:
            want = text.format(url=servers[name].api_url + "dcim/sites/")
            assert res.errors()[-1] == f"main: Received error when printing sites: {want}", \
                (name, res.text)
            assert res.out == b""
        assert len(servers[name].requests) == 1, name


@pytest.mark.parametrize("scenario,size", [("gzip-bomb", 1 << 30), ("brotli-bomb", 4 << 30),
                                           ("plain-bomb", 1 << 30)])
def test_an_answer_beyond_32_mib_fails_within_bounded_memory(hostile, env_for, skarnwell_bin,
                                                             scenario, size):
    if scenario == "brotli-bomb":
        pytest.importorskip("brotli")
    srv = hostile(scenario, bomb_bytes=size)
    res = run_capped(skarnwell_bin, [], env_for(srv), wall=120)
    print(f"\npeak RSS {res.rss_mib:.0f} MiB: {scenario}")
    assert res.rc == 3, res.text
    assert res.errors()[-1] == (f"main: Received error when printing sites: NetBox's answer for "
                                f"'{srv.api_url}dcim/sites/' is too large: more than 32 MiB"), \
        res.text
    if not SANITIZED:
        assert res.rss_mib < RSS_BOUND_MIB, res.rss_mib


# Small answers that would take much memory or never end. Each case: the
# scenario, its size (the decoded bytes it pads to), and the error ({url}: the
# request's URL), or None when the run succeeds.
TOO_LARGE = "NetBox's answer for '{}' is too large: more than {}"
AMPLIFICATION_CASES = {
    "16 MiB of {} in results": ("empty-objects", 16 * MIB,
                                TOO_LARGE.format("dcim/sites/", "64 MiB of records")),
    "16 MiB of null in results": ("nulls", 16 * MIB,
                                  TOO_LARGE.format("dcim/sites/", "64 MiB of records")),
    "255 MiB of 0 in an unread array": ("unread-zeros", 255 * MIB,
                                        TOO_LARGE.format("{url}", "32 MiB")),
    "30 MiB of 0 in an unread array": ("unread-zeros", 30 * MIB, None),
    "zstd with a 128 MiB window": (
        "zstd-window", 200 * MIB,
        'Get "{url}": NetBox answered in \'zstd\' encoding, which was not asked for'),
    "endless zstd skippable frames": (
        "zstd-skippable", 0,
        'Get "{url}": NetBox answered in \'zstd\' encoding, which was not asked for'),
    "endless empty gzip blocks": ("empty-gzip-blocks", 0,
                                  TOO_LARGE.format("{url}", "33 MiB received")),
}


@pytest.mark.parametrize("case", AMPLIFICATION_CASES)
def test_an_answer_that_amplifies_fails_within_bounded_memory(hostile, env_for, skarnwell_bin,
                                                              case, record_property):
    scenario, size, text = AMPLIFICATION_CASES[case]
    srv = hostile(scenario, bomb_bytes=size)
    res = run_capped(skarnwell_bin, ["-d"], env_for(srv), wall=120)
    record_property("peak_rss_mib", round(res.rss_mib))
    print(f"\npeak RSS {res.rss_mib:.0f} MiB: {case}")
    if text:
        assert res.rc == 3, res.text
        want = text.format(url=srv.api_url + "dcim/sites/")
        assert res.errors()[-1] == f"main: Received error when printing sites: {want}", res.text
        assert res.out == b""
    else:
        assert res.rc == 0, res.text
        assert res.errors() == [], res.text
    if not SANITIZED:
        assert res.rss_mib < RSS_BOUND_MIB, res.rss_mib


@pytest.mark.skipif(SANITIZED, reason="needs the memory cap")
@pytest.mark.parametrize("debug", [False, True], ids=["quiet", "debug"])
def test_running_out_of_memory_is_a_fatal_report(hostile, env_for, skarnwell_bin, debug):
    # Under the usual cap the records' bound ends this list first, on its
    # third page of 50,000 sites; a tighter cap runs out of memory before.
    srv = hostile("endless")
    res = run_capped(skarnwell_bin, ["-d"] if debug else [], env_for(srv), wall=120,
                     as_cap=192 * MIB)
    assert res.rc == 3, res.text
    assert res.errors()[-1] == "main: Received error when printing sites: out of memory"
    if debug:
        assert res.out == b""
        assert res.err.decode().endswith(" out of memory\n")
    else:
        assert res.out == b"\x1b[1;30;41mERROR:\x1b[0;0;0m out of memory\n"


def test_passwords_in_the_uris_are_masked(netbox, skarnwell_bin):
    nb_uri = netbox.url.replace("http://", f"http://user:{PASSWORD}@")
    lv_uri = f"qemu+tcp://user:{PASSWORD}@127.0.0.1:{free_port()}/system"
    res = run_capped(skarnwell_bin, ["-d", "-s", "1", f"--libvirt-uri={lv_uri}"],
                     netbox.env(SKARNWELL_NBURI=nb_uri), wall=30)
    assert res.rc == 5, res.text
    assert PASSWORD not in res.text, res.text
    assert f'  NbUri: "{nb_uri.replace(PASSWORD, "***")}",' in res.text
    assert f'  LvUri: "{lv_uri.replace(PASSWORD, "***")}",' in res.text
