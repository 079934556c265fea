"""The NetBox client against the stand-in: what goes on the wire, paging,
redirects, TLS, and every kind of bad answer."""
import http.server
import os
import re
import shutil
import subprocess

import pytest

from nbfixtures import TOKEN, free_port, header
from netbox_stub import datasets
from netbox_stub.certs import make_expired_cert, make_wrong_host_cert

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "
SITE_NOT_FOUND = ("Site ID not found. Try without the -s/--site-id argument/SKARNWELL_SID env "
                  "var to view a list of valid site IDs.")


def nb_run(run, *args, env, token=TOKEN):
    """Runs the binary and checks that the token shows up nowhere."""
    res = run(*args, env=env, timeout=30)
    for stream in (res.stdout, res.stderr):
        assert token.strip().encode() not in stream or not token.strip()
    return res


def log_messages(stderr):
    """The messages of the diagnostic lines, without their headers."""
    return [m.group(1) for m in re.finditer(r"^Skarnwell .*?\[(?:DEBUG|ERROR)\] (.*)$",
                                            stderr.decode(), re.M)]


def queries(nb, path):
    return [r["query"] for r in nb.api_requests() if r["path"] == path]


# ---- requests and paging ---------------------------------------------------------------


def test_site_listing_pages_through_next_links_on_one_connection(run, netbox):
    res = nb_run(run, "-d", env=netbox.env())
    assert res.returncode == 0, res.stderr
    assert queries(netbox, "/api/dcim/sites/") == ["", "limit=2&offset=2", "limit=2&offset=4"]
    assert netbox.srv.connections == 1
    base = f"http://127.0.0.1:{netbox.port}/api/dcim/sites/"
    msgs = [m for m in log_messages(res.stderr) if m.startswith("NbClient.")]
    assert msgs == [
        "NbClient.connect: Connected/configured.",
        "NbClient.getSites: Fetching URL 'dcim/sites/'.",
        f'NbClient.getSites: Next URL: "{base}?limit=2&offset=2"',
        f"NbClient.getSites: Fetching URL '{base}?limit=2&offset=2'.",
        f'NbClient.getSites: Next URL: "{base}?limit=2&offset=4"',
        f"NbClient.getSites: Fetching URL '{base}?limit=2&offset=4'.",
        "NbClient.getSites: Next URL: <nil>",
    ]


@pytest.mark.parametrize("args, path, first", [
    (["-a"], "/api/dcim/sites/", "status=active"),
    (["-s", "1", "-a", "-p"], "/api/ipam/vlans/", "cf__pubcloud_vlan=True&site_id=1&status=active"),
    (["-s", "1"], "/api/ipam/vlans/", "site_id=1"),
])
def test_filters_go_on_every_page(run, make_netbox, args, path, first):
    # The public-cloud VLANs of site 1 (two) take two pages of one.
    netbox = make_netbox(datasets.demo(both_fields=True), page_size=1 if "-p" in args else 2)
    res = nb_run(run, *args, env=netbox.env())
    assert res.returncode == 0, res.stderr
    got = queries(netbox, path)
    assert len(got) >= 2
    assert got[0] == first
    # Each later page: the previous page's next link, which keeps the
    # filters, so none is added again.
    size = netbox.srv.page_size
    for i in range(1, len(got)):
        pairs = [p for p in got[i - 1].split("&") if p.split("=")[0] not in ("limit", "offset")]
        pairs += [f"limit={size}", f"offset={size * i}"]
        assert got[i] == "&".join(sorted(pairs, key=lambda p: p.split("=")[0]))
    assert all(q.count(p) == 1 for q in got for p in first.split("&"))


def test_definition_fetches_site_then_vlans_on_one_connection(run, netbox):
    res = nb_run(run, "-s", "1", "-T1", env=netbox.env())
    assert res.returncode == 0, res.stderr
    paths = [r["path"] for r in netbox.api_requests()]
    assert paths == ["/api/dcim/sites/1/", "/api/tenancy/tenants/1/"] + ["/api/ipam/vlans/"] * 4
    assert netbox.srv.connections == 1


@pytest.mark.parametrize("token, sent", [
    (TOKEN, "Token " + TOKEN),
    ("  " + TOKEN + " ", "Token   " + TOKEN + " "),
    ("   ", None),  # blank; an empty one would be asked for at the prompt
    ("\t", None),
])
def test_headers(run, make_netbox, token, sent):
    nb = make_netbox(allow_anonymous=True)
    res = nb_run(run, env=nb.env(token=token), token=token)
    assert res.returncode == 0, res.stderr
    reqs = nb.api_requests()
    assert reqs
    for r in reqs:
        assert header(r, "Authorization") == sent
        assert header(r, "Accept") == "application/json"
        assert header(r, "User-Agent").startswith("libcurl/")
        assert "skarnwell" not in header(r, "User-Agent").lower()


@pytest.mark.parametrize("uri_suffix", ["", "/", "//", "/api", "/api/", "/api//"])
def test_base_path_normalisation(run, make_netbox, uri_suffix):
    nb = make_netbox(base_path="netbox")
    base = f"http://127.0.0.1:{nb.port}/netbox"
    res = nb_run(run, "-s", "5", env=nb.env(SKARNWELL_NBURI=base + uri_suffix))
    assert res.returncode == 0, res.stderr
    assert nb.api_requests()[0]["path"] == "/netbox/api/dcim/sites/5/"


def test_gzip_and_cookies(run, netbox):
    netbox.srv.set_faults(gzip=True, cookie="sessionid=abc123; Path=/")
    res = nb_run(run, env=netbox.env())
    assert res.returncode == 0, res.stderr
    assert b"Amsterdam DC1" in res.stdout
    reqs = netbox.api_requests()
    assert "gzip" in header(reqs[0], "Accept-Encoding")
    assert header(reqs[0], "Cookie") is None
    assert all(header(r, "Cookie") == "sessionid=abc123" for r in reqs[1:])


# ---- not found ---------------------------------------------------------------------------


def test_site_404_is_not_found(run, netbox):
    res = nb_run(run, "-s", "99", env=netbox.env())
    assert res.returncode == 3
    assert res.stdout.decode() == ERROR_BANNER + SITE_NOT_FOUND + "\n"
    assert log_messages(res.stderr) == [
        "NbClient.getSite: Received non-success HTTP status '404 Not Found' when fetching "
        "'dcim/sites/99/':"]
    assert '{"detail":"Not found."}' in res.stderr.decode()


# ---- redirects --------------------------------------------------------------------------


@pytest.mark.parametrize("hops", [1, 10])
def test_redirects_on_the_same_host_keep_the_token(run, netbox, hops):
    netbox.srv.set_faults(path="/dcim/sites/", redirects=hops)
    res = nb_run(run, "-s", "5", env=netbox.env())
    assert res.returncode == 0, res.stderr
    reqs = netbox.srv.requests
    assert len(reqs) == hops + 1 + 1  # the hops, the site, one page of VLANs
    assert all(header(r, "Authorization") == "Token " + TOKEN for r in reqs)


def test_eleventh_redirect_fails(run, netbox):
    netbox.srv.set_faults(path="/dcim/sites/", redirects=11)
    res = nb_run(run, "-s", "5", env=netbox.env())
    assert res.returncode == 3
    out = res.stdout.decode()
    assert out.startswith(ERROR_BANNER + 'Get "http://127.0.0.1:')
    assert out.endswith('": stopped after 10 redirects\n')
    assert len(netbox.srv.requests) == 11
    assert "main: Received error when fetching site ID '5': Get " in res.stderr.decode()


def test_redirect_to_another_host_drops_the_token(run, netbox):
    netbox.srv.set_faults(path="/dcim/sites/", redirects=2, redirect_host="localhost")
    res = nb_run(run, "-s", "5", env=netbox.env())
    # NetBox refuses the request without credentials.
    assert res.returncode == 3
    assert res.stdout.decode() == (ERROR_BANNER + "NetBox answered '403 Forbidden' for "
                                   "'dcim/sites/5/': Authentication credentials were not "
                                   "provided.\n")
    reqs = netbox.srv.requests
    assert [header(r, "Host").split(":")[0] for r in reqs] == ["127.0.0.1", "localhost",
                                                              "localhost"]
    assert header(reqs[0], "Authorization") == "Token " + TOKEN
    assert [header(r, "Authorization") for r in reqs[1:]] == [None, None]
    assert "403 Forbidden" in res.stderr.decode()


# ---- transport and decoding failures -------------------------------------------------------


def test_refused_connection(run, netbox):
    port = free_port()
    res = nb_run(run, env=netbox.env(SKARNWELL_NBURI=f"http://127.0.0.1:{port}"))
    assert res.returncode == 3
    out = res.stdout.decode()
    assert out.startswith(ERROR_BANNER + f'Get "http://127.0.0.1:{port}/api/dcim/sites/": ')
    msgs = log_messages(res.stderr)
    assert msgs[0].startswith(f"NbClient.getSites: Received error when fetching 'dcim/sites/': "
                              f'Get "http://127.0.0.1:{port}/api/dcim/sites/": ')
    assert msgs[1].startswith("NbClient.PrintSites: Received error when fetching sites: Get ")
    assert msgs[2].startswith("main: Received error when printing sites: Get ")


@pytest.mark.parametrize("fault", [dict(drop_mid_body=True), dict(truncate_json=True),
                                   dict(bad_vid=True)])
def test_broken_vlan_page_fails_the_run(run, netbox, fault):
    netbox.srv.set_faults(path="/ipam/vlans/", page=2, **fault)
    res = nb_run(run, "-s", "1", env=netbox.env())
    assert res.returncode == 3
    assert res.stdout.decode().startswith(ERROR_BANNER)
    assert "main: Received error when fetching VLANs: " in res.stderr.decode()
    assert "NbClient.getVlans: Received error when fetching 'http://127.0.0.1:" in \
        res.stderr.decode()


def test_unsupported_scheme(run, netbox):
    res = nb_run(run, env=netbox.env(SKARNWELL_NBURI="ftp://127.0.0.1/"))
    if res.returncode == 2:
        pytest.skip("the option validation refuses this URI before any request")
    assert res.returncode == 3
    assert res.stdout.decode() == (ERROR_BANNER + 'Get "ftp://127.0.0.1/api/dcim/sites/": '
                                   'unsupported protocol scheme "ftp"\n')


DEEP = "[" * 100000 + "]" * 100000


@pytest.mark.parametrize("status, ctype, body, code, stdout", [
    # Decoding errors.
    (200, "application/json", '{"results":' + DEEP + "}", 3, None),
    (200, "application/json", b'{"results":[{"id":1,"name":"\xff\xfe"}]}', 3, None),
    (200, "application/json", '{"count":1e99999,"results":[]}', 3, None),
    (200, "application/json", '{"results":[{"id":"1"}]}', 3, None),
    (200, "application/json", '{"results":[{"id":1}', 3, None),
    (200, "application/json", "", 3, None),
    (200, "application/json; charset=utf-8", '{"results":[{"id":1,"vlan_count":-1}]}', 3, None),
    # Not JSON by their type, or nothing: NetBox's answer is unusable.
    (200, "text/html; charset=utf-8", "<html><body>Login</body></html>", 3,
     "NetBox answered with 'text/html; charset=utf-8', not JSON, for 'dcim/sites/'"),
    (200, None, '{"results":[{"id":1}]}', 3,
     "NetBox answered with no Content-Type, not JSON, for 'dcim/sites/'"),
    (204, "application/json", "", 3, "NetBox answered '204 No Content', not JSON, for 'dcim/sites/'"),
    # A JSON null, another value than an object, or a page without its list:
    # the query fails.
    (200, "application/json", "null", 3, "NetBox's answer for 'dcim/sites/' has no results list"),
    (200, "application/json", "[1,2,3]", 3,
     "NetBox's answer for 'dcim/sites/' has no results list"),
    (200, "application/json", '{"count":0,"next":null}', 3,
     "NetBox's answer for 'dcim/sites/' has no results list"),
])
def test_hostile_or_odd_answers(run, canned_http, status, ctype, body, code, stdout):
    url = canned_http(status, ctype, body)
    env = {k: v for k, v in os.environ.items() if k in ("PATH", "HOME", "LANG")}
    env.update(SKARNWELL_NBURI=url, QD_NBTOKEN=TOKEN)
    res = nb_run(run, env=env)
    assert res.returncode == code, res.stderr
    if stdout is None or code == 3:
        assert res.stdout.decode().startswith(ERROR_BANNER)
        assert "NbClient.getSites: Received error when fetching 'dcim/sites/': " in \
            res.stderr.decode()
    if stdout is not None:
        assert res.stdout.decode() == (ERROR_BANNER + stdout + "\n" if code == 3 else stdout)


# ---- TLS ---------------------------------------------------------------------------------


def test_https_with_a_trusted_ca(run, netbox_tls):
    res = nb_run(run, "-s", "1", env=netbox_tls.env())
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode().startswith("<network>")
    assert {r["scheme"] for r in netbox_tls.srv.requests} == {"https"}
    assert netbox_tls.srv.connections == 1


def test_https_ca_from_a_directory(run, netbox_tls, tmp_path):
    shutil.copy(netbox_tls.ca_file, tmp_path / "ca.pem")
    subprocess.run(["openssl", "rehash", str(tmp_path)], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    res = nb_run(run, env=netbox_tls.env(SSL_CERT_FILE="", SSL_CERT_DIR=str(tmp_path)))
    assert res.returncode == 0, res.stderr
    assert b"Amsterdam DC1" in res.stdout


# A certificate the client must refuse: the transport error, with the URL it
# was for, on the error banner and in the run flow's line; no request reaches
# the server. An expired one and one for another host are signed by the
# trusted CA; the good loopback certificate is refused when no CA is trusted.
@pytest.mark.parametrize("make_cert, trust, cause", [
    (None, dict(SSL_CERT_FILE="", SSL_CERT_DIR=""), None),
    (make_expired_cert, {}, "expired"),
    (make_wrong_host_cert, {}, None),
], ids=["untrusted", "expired", "wrong host"])
def test_https_refused_certificate(run, make_netbox, netbox_ca, make_cert, trust, cause):
    nb = make_netbox(tls=make_cert(os.path.dirname(netbox_ca[0])) if make_cert else True)
    res = nb_run(run, "-s", "1", env=nb.env(**trust))
    assert res.returncode == 3
    out = res.stdout.decode()
    url = f"https://127.0.0.1:{nb.port}/api/dcim/sites/1/"
    assert out.startswith(f'{ERROR_BANNER}Get "{url}": ') and out.endswith("\n"), out
    assert cause is None or cause in out, out
    assert log_messages(res.stderr)[-1] == \
        "main: Received error when fetching site ID '1': " + out[len(ERROR_BANNER):-1]
    assert nb.srv.requests == []


def test_https_demo2_pubcloud_definition(run, make_netbox):
    nb = make_netbox(datasets.demo(both_fields=True), tls=True)
    res = nb_run(run, "-s", "1", "-p", env=nb.env())
    assert res.returncode == 0, res.stderr
    assert re.findall(r'<portgroup name="([^"]*)"', res.stdout.decode())[:2] == [
        "Users (100)", "Transit (4094)"]
    assert queries(nb, "/api/ipam/vlans/") == ["cf__pubcloud_vlan=True&site_id=1"]


# ---- the request sequence ------------------------------------------------------------------


class _PagesHandler(http.server.BaseHTTPRequestHandler):
    """Serves self.server.pages (path -> JSON text with {root} for the
    server's own root URL) and logs (path, client port) of every request."""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.path.split("?")[0]
        self.server.log.append((path, self.client_address[1]))
        text = self.server.pages.get(path)
        body = (text or '{"detail":"Not found."}').replace(
            "{root}", f"http://127.0.0.1:{self.server.server_address[1]}").encode()
        self.send_response(200 if text else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def _site(n):
    return '{"id":%d,"name":"Site %d","status":{"value":"active","label":"Active"}}' % (n, n)


def _page(next_link, *sites, count=9):
    nxt = "null" if next_link is None else '"{root}%s"' % next_link
    return '{"count":%d,"next":%s,"previous":null,"results":[%s]}' % (
        count, nxt, ",".join(_site(n) for n in sites))


# Each case: the pages served, the paths asked for (in order), the listed ids.
SEQUENCES = {
    # The second "next" key is the one the decoded page holds: the first one
    # is never asked for.
    "next link as decoded": (
        {"/api/dcim/sites/": '{"count":2,"next":"{root}/api/decoy/","next":"{root}/api/p2/",'
                             '"previous":null,"results":[' + _site(1) + ']}',
         "/api/decoy/": _page(None, 9),
         "/api/p2/": _page(None, 2, count=2)},
        ["/api/dcim/sites/", "/api/p2/"], ["1", "2"]),
    # An empty page ends the site list: the page its link names is not asked for.
    "empty page ends the sites": (
        {"/api/dcim/sites/": _page("/api/p2/", 1, count=1),
         "/api/p2/": _page("/api/p3/", count=1),
         "/api/p3/": _page(None, 3)},
        ["/api/dcim/sites/", "/api/p2/"], ["1"]),
    "three pages": (
        {"/api/dcim/sites/": _page("/api/p2/", 1, count=3),
         "/api/p2/": _page("/api/p3/", 2, count=3),
         "/api/p3/": _page(None, 3, count=3)},
        ["/api/dcim/sites/", "/api/p2/", "/api/p3/"], ["1", "2", "3"]),
}


@pytest.mark.parametrize("case", SEQUENCES)
def test_requests_follow_the_decoded_pages(run, loopback_http, case):
    pages, asked, ids = SEQUENCES[case]
    log = []
    root = loopback_http(_PagesHandler, pages=pages, log=log) + "api/"
    res = nb_run(run, env={"PATH": os.environ["PATH"], "SKARNWELL_NBURI": root,
                           "QD_NBTOKEN": TOKEN})
    assert res.returncode == 0, res.stderr
    assert re.findall(r"SITE ID:\x1b\[0;0;0m (\d+)", res.stdout.decode()) == ids
    assert [p for p, _ in log] == asked
    assert len({port for _, port in log}) == 1


def test_a_broken_page_fails_before_any_further_request(run, loopback_http):
    log = []
    root = loopback_http(_PagesHandler, log=log, pages={
        "/api/dcim/sites/": '{"count":2,"next":"{root}/api/p2/","previous":null,"results":[{"id":',
        "/api/p2/": _page(None, 2),
    }) + "api/"
    res = nb_run(run, env={"PATH": os.environ["PATH"], "SKARNWELL_NBURI": root,
                           "QD_NBTOKEN": TOKEN})
    assert res.returncode == 3
    assert res.stdout.decode().startswith(ERROR_BANNER)
    assert "NbClient.getSites: Received error when fetching 'dcim/sites/': invalid JSON" in \
        res.stderr.decode()
    assert [p for p, _ in log] == ["/api/dcim/sites/"]
