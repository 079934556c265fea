"""Self-tests of the NetBox stand-in.

The main check replays the recorded requests of a real NetBox 3.1 (captures/)
against the stand-in serving the same data, and wants the same status, the
same headers (bar Date, Server, Connection) and the same body bytes.
"""

import gzip
import http.client
import json
import os
import shlex
import signal
import socket
import ssl
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import urlsplit

import pytest

from . import datasets, v46
from .server import DEFAULT_TOKEN, StubServer
from .certs import make_expired_cert, make_test_ca, make_wrong_host_cert

HERE = Path(__file__).parent
CAPTURES = HERE / "captures"
TIMEOUT = 10
AUTH = {"Authorization": f"Token {DEFAULT_TOKEN}", "Accept": "application/json"}


def request(port, target, headers=AUTH, method="GET", conn=None, tls=None):
    """One request; returns (status, headers as list, body bytes)."""
    own = conn is None
    if own:
        if tls:
            conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=TIMEOUT, context=tls)
        else:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    try:
        conn.putrequest(method, target, skip_host="Host" in headers, skip_accept_encoding=True)
        for k, v in headers.items():
            conn.putheader(k, v)
        conn.endheaders()
        resp = conn.getresponse()
        return resp.status, resp.getheaders(), resp.read()
    finally:
        if own:
            conn.close()


def get_json(port, target, **kw):
    status, _, body = request(port, target, **kw)
    assert status == 200, body
    return json.loads(body)


# ---- replay of the recorded answers -------------------------------------------

def _capture(name):
    """(host, target, headers, follow, expected responses) of one capture."""
    args = shlex.split((CAPTURES / f"{name}.request").read_text())
    headers, url, follow, it = {}, None, False, iter(args[1:])
    for a in it:
        if a == "-H":
            k, v = next(it).split(":", 1)
            headers[k] = v.lstrip(" ")
        elif a == "-L":
            follow = True
        elif a.startswith("http"):
            url = urlsplit(a)
    headers.setdefault("Accept", "*/*")  # what curl sends by itself
    headers["Host"] = url.netloc
    target = url.path + ("?" + url.query if url.query else "")
    blocks = (CAPTURES / f"{name}.headers").read_bytes().decode().strip("\r\n").split("\r\n\r\n")
    expected = []
    for block in blocks:
        status_line, *lines = block.split("\r\n")
        expected.append((int(status_line.split()[1]), [tuple(l.split(": ", 1)) for l in lines]))
    return target, headers, follow, expected


def _comparable(headers):
    return sorted((k, v) for k, v in headers if k not in ("Date", "Server", "Connection"))


@pytest.fixture(scope="module")
def lab_servers():
    """Stand-ins serving the recorded lab, keyed by (second custom field, login required)."""
    servers = {}

    def get(both_fields, login_required):
        key = (both_fields, login_required)
        if key not in servers:
            servers[key] = StubServer(datasets.lab(both_fields), page_size=2,
                                      login_required=login_required).start()
        return servers[key]

    yield get
    for srv in servers.values():
        srv.stop()


@pytest.mark.parametrize("name", sorted(p.stem for p in CAPTURES.glob("*.request")))
def test_answers_like_recorded_netbox(name, lab_servers):
    number = int(name.split("-")[0])
    # from capture 71 on the second custom field exists; 101-105 ran with LOGIN_REQUIRED
    srv = lab_servers(number >= 71, 101 <= number <= 105)
    target, headers, follow, expected = _capture(name)
    body_expected = (CAPTURES / f"{name}.body").read_bytes()
    for i, (status, want_headers) in enumerate(expected):
        got_status, got_headers, body = request(srv.port, target, headers)
        assert got_status == status
        assert _comparable(got_headers) == _comparable(want_headers)
        if i < len(expected) - 1:
            assert follow and body == b""
            target = dict(got_headers)["Location"]
    assert body == body_expected


# ---- paging the way skarnwell's client does -------------------------------------

def test_client_paging_repeats_filters_and_keeps_one_connection():
    ds = datasets.scaled(sites=30, tenants=7, vlans_per_site=130, site_for_vlans=3)
    with StubServer(ds) as srv:
        conn = http.client.HTTPConnection("127.0.0.1", srv.port, timeout=TIMEOUT)
        filters = "site_id=3&status=active"
        url, pages, vlans = f"/api/ipam/vlans/?{filters}", [], []
        while url:
            page = get_json(srv.port, url, conn=conn)
            pages.append(page)
            vlans += page["results"]
            url = page["next"] and page["next"] + "&" + filters
        conn.close()

        assert [p["next"] for p in pages] == [
            f"{srv.base_url}/api/ipam/vlans/?limit=50&offset=50&site_id=3&status=active",
            f"{srv.base_url}/api/ipam/vlans/?limit=50&offset=100&site_id=3&site_id=3&status=active&status=active",
            None]
        active = [v for v in range(1, 131) if v % 9]
        assert {p["count"] for p in pages} == {len(active)}
        assert sorted(v["vid"] for v in vlans) == active
        assert len({v["id"] for v in vlans}) == len(active)
        # grouped VLANs come first, as NetBox orders by (site, group, vid)
        assert [v["vid"] for v in vlans[:3]] == [11, 22, 33]
        assert srv.connections == 1 and len(srv.requests) == 3


def test_scaled_objects_have_the_recorded_shape():
    """Generated objects carry exactly the keys of the recorded ones."""
    recorded = {
        "sites": json.loads((CAPTURES / "09-site-1.body").read_text()),
        "tenants": json.loads((CAPTURES / "21-tenants-p1.body").read_text())["results"][0],
        "vlans": json.loads((CAPTURES / "27-vlans-site1-p1.body").read_text())["results"][0],
    }
    view = datasets.scaled(sites=8, tenants=3, vlans_per_site=12).view()
    for kind, want in recorded.items():
        for entry in view.lists[kind]:
            obj = json.loads(entry.full)
            assert list(obj) == list(want)
            for k, v in obj.items():
                if isinstance(v, dict) and isinstance(want[k], dict) and k != "custom_fields":
                    assert list(v) == list(want[k]), (kind, k)


# ---- fault knobs ------------------------------------------------------------------

VLANS_P1 = "/api/ipam/vlans/?site_id=1"
VLANS_P2 = "/api/ipam/vlans/?limit=2&offset=2&site_id=1"


def _normal(port, target):
    return request(port, target)[2]


@pytest.mark.parametrize("knobs, target, check", [
    ({"path": "/ipam/vlans/", "page": 2, "status": 500}, VLANS_P2,
     lambda st, h, b, normal: st == 500 and h["Content-Type"] == "application/json"
     and "error" in json.loads(b)),
    ({"path": "/ipam/vlans/", "page": 2, "status": 500}, VLANS_P1,
     lambda st, h, b, normal: st == 200 and b == normal),
    ({"path": "/ipam/vlans/", "status": 500}, "/api/dcim/sites/",
     lambda st, h, b, normal: st == 200 and b == normal),
    ({"html": True}, VLANS_P1,
     lambda st, h, b, normal: st == 200 and h["Content-Type"] == "text/html; charset=utf-8"
     and b.startswith(b"<!DOCTYPE html>")),
    ({"bad_vid": True}, VLANS_P2,
     lambda st, h, b, normal: [v["vid"] for v in json.loads(b)["results"]] == [70000, 20]),
    ({"bad_vid": True}, "/api/ipam/vlans/5/",
     lambda st, h, b, normal: json.loads(b)["vid"] == 70000),
    ({"truncate_json": True}, VLANS_P1,
     lambda st, h, b, normal: st == 200 and normal.startswith(b) and len(b) < len(normal)),
    ({"huge_body": 3 << 20}, VLANS_P1,
     lambda st, h, b, normal: len(b) > 3 << 20 and json.loads(b) == json.loads(normal)),
    ({"gzip": True}, VLANS_P1,
     lambda st, h, b, normal: h["Content-Encoding"] == "gzip" and gzip.decompress(b) == normal),
    ({"path": "/ipam/vlans/", "page": 2, "body": "{}"}, VLANS_P2,
     lambda st, h, b, normal: st == 200 and h["Content-Type"] == "application/json"
     and b == b"{}"),
    ({"count_shift": -1}, VLANS_P2,
     lambda st, h, b, normal: json.loads(b)["count"] == json.loads(normal)["count"] - 1
     and json.loads(b)["results"] == json.loads(normal)["results"]),
    ({"delay": 0.01, "cookie": "sessionid=abc; Path=/"}, VLANS_P1,
     lambda st, h, b, normal: b == normal and h["Set-Cookie"] == "sessionid=abc; Path=/"),
])
def test_fault_knobs(knobs, target, check):
    with StubServer(datasets.lab(), page_size=2) as srv:
        normal = _normal(srv.port, target)
        srv.set_faults(**knobs)
        headers = dict(AUTH, **({"Accept-Encoding": "gzip"} if knobs.get("gzip") else {}))
        status, got, body = request(srv.port, target, headers)
        assert check(status, dict(got), body, normal)


def test_gzip_only_when_asked():
    with StubServer(datasets.lab(), page_size=2) as srv:
        srv.faults.gzip = True
        for encoding, compressed in (("gzip", True), ("gzip;q=0", False), ("identity", False)):
            _, headers, body = request(srv.port, VLANS_P1, dict(AUTH, **{"Accept-Encoding": encoding}))
            assert ("Content-Encoding", "gzip") in headers if compressed else body.startswith(b"{")


def test_drop_mid_body_breaks_the_read():
    with StubServer(datasets.lab(), page_size=2) as srv:
        srv.faults.drop_mid_body = True
        with pytest.raises(http.client.IncompleteRead):
            request(srv.port, VLANS_P1)


def test_redirect_chain_to_other_host_name():
    with StubServer(datasets.lab()) as srv:
        srv.set_faults(redirects=3, redirect_host="localhost")
        target, headers, hops = "/api/dcim/sites/1/?brief=1", dict(AUTH), []
        while True:
            status, got, body = request(srv.port, target, headers)
            if status != 302:
                break
            loc = urlsplit(dict(got)["Location"])
            hops.append(loc.netloc)
            headers["Host"] = loc.netloc
            target = loc.path + ("?" + loc.query if loc.query else "")
        assert status == 200 and hops == [f"localhost:{srv.port}"] * 3
        assert json.loads(body)["url"] == f"http://localhost:{srv.port}/api/dcim/sites/1/"
        assert [r["status"] for r in srv.requests] == [302, 302, 302, 200]
        # the fault stays on for the next request
        assert request(srv.port, "/api/dcim/sites/1/")[0] == 302


# ---- operator side, options, life ------------------------------------------------------

def test_admin_paths_set_faults_show_log_and_reset():
    with StubServer(datasets.lab()) as srv:
        status, _, body = request(srv.port, "/_stub/faults?page=1&status=503&path=/dcim/", {})
        assert status == 200 and json.loads(body)["status"] == 503
        assert request(srv.port, "/api/dcim/sites/")[0] == 503
        assert request(srv.port, "/api/tenancy/tenants/", {"Authorization": "Token nope"})[0] == 403
        log = get_json(srv.port, "/_stub/requests", headers={})
        assert [(r["path"], r["query"], r["status"]) for r in log] == [
            ("/api/dcim/sites/", "", 503), ("/api/tenancy/tenants/", "", 403)]
        assert ["Authorization", "Token nope"] in log[1]["headers"]
        assert log[0]["conn"] != log[1]["conn"] and srv.connections == 2
        request(srv.port, "/_stub/reset", {}, method="POST")
        assert srv.requests == [] and srv.faults.status is None


@pytest.mark.parametrize("options, target, headers, status", [
    ({}, "/api/dcim/sites/1/", {}, 403),
    ({"allow_anonymous": True}, "/api/dcim/sites/1/", {}, 200),
    ({"allow_anonymous": True, "login_required": True}, "/api/dcim/sites/1/", {}, 403),
    ({"allow_anonymous": True}, "/api/dcim/sites/1/", {"Authorization": "Token bad"}, 403),
    ({"token": ["first", "second"]}, "/api/dcim/sites/1/", {"Authorization": "Token second"}, 200),
    ({"base_path": "netbox"}, "/netbox/api/dcim/sites/1/", AUTH, 200),
    ({"base_path": "netbox"}, "/api/dcim/sites/1/", AUTH, 404),
    ({}, "/api/dcim/devices/", AUTH, 404),
    ({}, "/api/dcim/sites/", dict(AUTH, Accept="image/png"), 406),
    ({}, "/api/dcim/sites/", dict(AUTH, Accept="text/html, application/json"), 200),
])
def test_server_options(options, target, headers, status):
    with StubServer(datasets.lab(), **options) as srv:
        got, got_headers, body = request(srv.port, target, headers)
        assert got == status
        if got == 200:
            assert dict(got_headers)["Content-Type"] == "application/json"
            assert json.loads(body)["url" if "/1/" in target else "count"]
        if got == 200 and "base_path" in options:
            assert json.loads(body)["url"] == f"{srv.base_url}/netbox/api/dcim/sites/1/"


def test_serving_cost_per_request_and_per_object(monkeypatch):
    with StubServer(datasets.lab(), cost_per_request=0.04, cost_per_object=0.001) as srv:
        waits = []
        monkeypatch.setattr(srv._stopping, "wait", lambda t=None: waits.append(round(t, 6)))
        assert len(get_json(srv.port, "/api/ipam/vlans/?limit=3")["results"]) == 3
        get_json(srv.port, "/api/dcim/sites/1/")
        get_json(srv.port, "/api/")  # neither a list nor an object: no cost
        request(srv.port, "/api/dcim/sites/999/")  # not served: no cost
        assert waits == [0.043, 0.041]
    with StubServer(datasets.lab()) as srv:  # off by default
        monkeypatch.setattr(srv._stopping, "wait", lambda t=None: pytest.fail("waited"))
        get_json(srv.port, "/api/ipam/vlans/")


@pytest.fixture(scope="module")
def certs(tmp_path_factory):
    d = tmp_path_factory.mktemp("certs")
    ca, cert, key = make_test_ca(d)
    return {"ca": ca, "good": (cert, key), "expired": make_expired_cert(d),
            "wrong host": make_wrong_host_cert(d)}


@pytest.mark.parametrize("kind, error", [
    ("good", None), ("expired", "certificate has expired"), ("wrong host", "mismatch")])
def test_tls_with_test_ca(certs, kind, error):
    ctx = ssl.create_default_context(cafile=certs["ca"])
    with StubServer(datasets.lab(), tls=certs[kind], page_size=2) as srv:
        if error is None:
            page = get_json(srv.port, "/api/dcim/sites/", tls=ctx)
            assert page["next"] == f"https://127.0.0.1:{srv.port}/api/dcim/sites/?limit=2&offset=2"
            assert srv.base_url.startswith("https://") and srv.requests[0]["scheme"] == "https"
        else:
            with pytest.raises(ssl.SSLCertVerificationError) as e:
                request(srv.port, "/api/", tls=ctx)
            assert error in e.value.verify_message
            assert srv.requests == []


def test_stop_closes_idle_keep_alive_connections():
    srv = StubServer(datasets.lab()).start()
    sock = socket.create_connection(("127.0.0.1", srv.port), timeout=TIMEOUT)
    sock.sendall(b"GET /api/ HTTP/1.1\r\nHost: x\r\n\r\n")
    reply = b""
    while b"}" not in reply:
        reply += sock.recv(65536)
    assert b"Connection: keep-alive" in reply
    srv.stop()
    assert sock.recv(1) == b""
    sock.close()


def test_command_line_serves_until_sigterm(tmp_path):
    ready, log = tmp_path / "port", tmp_path / "log.jsonl"
    proc = subprocess.Popen(
        [sys.executable, str(HERE / "server.py"), "--dataset",
         "scaled:sites=3,tenants=2,vlans_per_site=5", "--token", "t0k", "--page-size", "2",
         "--ready-file", str(ready), "--log-file", str(log), "--fault", "bad_vid=true"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 30
        while not ready.exists():
            assert proc.poll() is None and time.monotonic() < deadline, proc.stderr.read()
            time.sleep(0.05)
        port = int(ready.read_text())
        page = get_json(port, "/api/ipam/vlans/?site_id=1", headers={"Authorization": "Token t0k"})
        assert page["count"] == 5 and page["results"][0]["vid"] == 70000
        assert json.loads(log.read_text().splitlines()[0])["query"] == "site_id=1"
        proc.send_signal(signal.SIGTERM)
        out, _ = proc.communicate(timeout=TIMEOUT)
        assert proc.returncode == 0 and out.decode().strip() == str(port)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate(timeout=TIMEOUT)


# ---- NetBox 4.6 -------------------------------------------------------------------------

SHAPES46 = HERE / "shapes46"  # answers of NetBox 4.6 (derived from its source)


def same_keys(got, want):
    """The same keys in the same order, and so for every nested object that
    both have (a reference may be null on one side); custom fields are the
    data set's own."""
    assert list(got) == list(want)
    for k, v in got.items():
        if k != "custom_fields" and isinstance(v, dict) and isinstance(want[k], dict):
            same_keys(v, want[k])


@pytest.mark.parametrize("sample, target, pick", [
    ("site-1-full.json", "/api/dcim/sites/1/", lambda o: o),
    ("tenant-1.json", "/api/tenancy/tenants/1/", lambda o: o),
    ("vlans-site1-p1.json", "/api/ipam/vlans/?site_id=1", lambda o: o["results"][0]),
])
def test_46_objects_have_netbox_46_keys(sample, target, pick):
    want = pick(json.loads((SHAPES46 / sample).read_text()))
    with StubServer(datasets.demo(both_fields=True), version="4.6") as srv:
        status, headers, body = request(srv.port, target)
        got = pick(json.loads(body))
    assert status == 200 and dict(headers)["API-Version"] == "4.6"
    same_keys(got, want)
    assert got["display_url"].startswith(srv.base_url + "/") and "/api/" not in got["display_url"]


@pytest.mark.parametrize("authorization, status, detail", [
    (f"Token {DEFAULT_TOKEN}", 200, None),
    (f"Bearer {v46.DEFAULT_TOKEN_V2}", 200, None),
    (f"Token {v46.DEFAULT_TOKEN_V2}", 200, None),  # the prefix tells the version
    (None, 403, "Authentication credentials were not provided."),
    ("Token 0000000000000000000000000000000000000000", 403, "Invalid v1 token"),
    ("Bearer nbt_K7dQ2mXw9LpA.wrong", 403, "Invalid v2 token"),
    ("Bearer nbt_nodot", 403, "Invalid authorization header: Could not parse key from v2 token. "
     "Did you mean to use 'Token' instead of 'Bearer'?"),
    ("Bearer a b", 403, 'Invalid authorization header: Must be in the form "Bearer <key>.<token>" '
     'or "Token <token>"'),
])
def test_46_token_rules(authorization, status, detail):
    headers = {"Accept": "application/json"}
    if authorization:
        headers["Authorization"] = authorization
    with StubServer(datasets.lab(), version="4.6") as srv:
        got, _, body = request(srv.port, "/api/dcim/sites/", headers)
    assert got == status
    if detail is not None:
        assert json.loads(body) == {"detail": detail}


@pytest.mark.parametrize("version, target, detail", [
    ("3.1", "/api/dcim/sites/99/", "Not found."),
    ("4.6", "/api/dcim/sites/99/", "No Site matches the given query."),
    ("4.6", "/api/tenancy/tenants/99/", "No Tenant matches the given query."),
    ("4.6", "/api/dcim/sites/x/", "Not found."),
])
def test_404_bodies(version, target, detail):
    with StubServer(datasets.lab(), version=version) as srv:
        status, _, body = request(srv.port, target)
    assert status == 404 and json.loads(body) == {"detail": detail}


def test_status_fault_with_netbox_detail():
    with StubServer(datasets.lab(), page_size=2) as srv:
        srv.set_faults(path="/ipam/vlans/", page=2, status=403, detail="Token expired")
        assert request(srv.port, "/api/ipam/vlans/?site_id=1")[0] == 200
        status, headers, body = request(srv.port, "/api/ipam/vlans/?limit=2&offset=2&site_id=1")
    assert status == 403 and dict(headers)["Content-Type"] == "application/json"
    assert json.loads(body) == {"detail": "Token expired"}


# What NetBox 4.x does with fields=: only the named top-level keys, in its own
# order; unknown names dropped (all unknown: {}); nested objects and
# custom_fields whole; the envelope and the next link (with fields=) kept.
@pytest.mark.parametrize("version", ["4.6", "4.7"])
@pytest.mark.parametrize("fields, keys", [
    ("vid,id,name", ["id", "vid", "name"]),
    ("id,nonsense", ["id"]),
    ("nonsense", []),
    ("id,tenant,custom_fields", ["id", "tenant", "custom_fields"]),
])
def test_4x_answers_only_the_fields_asked_for(version, fields, keys):
    with StubServer(datasets.demo(both_fields=True), version=version, page_size=2) as srv:
        page = get_json(srv.port, f"/api/ipam/vlans/?site_id=1&fields={fields}")
        one = get_json(srv.port, f"/api/ipam/vlans/2/?fields={fields}")
        full = get_json(srv.port, "/api/ipam/vlans/2/")
    assert page["count"] == 8 and page["previous"] is None
    assert "fields=" in page["next"] and "offset=2" in page["next"]
    assert [list(r) for r in page["results"]] == [keys, keys]
    assert one == {k: full[k] for k in keys}


@pytest.mark.parametrize("version, api_version", [("3.1", None), ("4.6", "4.6"), ("4.7", "4.7")])
def test_api_version_header_and_fields_by_release(version, api_version):
    with StubServer(datasets.lab(), version=version) as srv:
        status, headers, body = request(srv.port, "/api/dcim/sites/?fields=id")
    assert status == 200 and dict(headers).get("API-Version") == api_version
    results = json.loads(body)["results"]
    assert all(list(r) == ["id"] for r in results) == (version != "3.1")


def test_limit_zero_and_beyond_are_the_maximum_page_size():
    with StubServer(datasets.demo(), version="4.7", max_page_size=3) as srv:
        for limit in ("0", "1000"):
            page = get_json(srv.port, f"/api/ipam/vlans/?site_id=1&limit={limit}")
            assert len(page["results"]) == 3 and "limit=3&offset=3" in page["next"]


def test_a_list_that_changes_once_its_first_page_is_answered():
    with StubServer(datasets.demo(), page_size=2) as srv:
        srv.set_faults(path="/ipam/vlans/", list_change="delete")
        first = get_json(srv.port, "/api/ipam/vlans/?site_id=1")
        second = get_json(srv.port, "/api/ipam/vlans/?site_id=1&limit=2&offset=2")
    assert (first["count"], second["count"]) == (8, 7)
    assert [r["id"] for r in first["results"] + second["results"]] == [2, 4, 7, 6]
