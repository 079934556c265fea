"""Fixtures that put a NetBox stand-in in front of the binary.

Registered for every end-to-end test by tests/e2e/conftest.py; importable as
`from nbfixtures import ...` for helpers.

  netbox        the stand-in over HTTP with the demo data set, page size 2
  netbox_tls    the same over HTTPS, certificate from a CA made for the session
  netbox_ca     that CA: (ca_pem, cert_pem, key_pem)
  make_netbox   factory: make_netbox(dataset=None, tls=False, **StubServer kwargs);
                tls=True or a (cert, key) pair signed by netbox_ca
  canned_http   factory for a server that answers every GET with one fixed answer

Each stand-in is a `NetBox`: `.srv` (the StubServer), `.url` (its API root),
`.env(**extra)` (a clean environment pointing the binary at it, token set, the
CA trusted for HTTPS), `.api_requests()` (the logged requests under /api/).
"""
import http.server
import socket
import sys
import threading
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from conftest import TOKEN, clean_env  # noqa: E402
from netbox_stub import datasets  # noqa: E402
from netbox_stub.server import StubServer  # noqa: E402
from netbox_stub.certs import make_test_ca  # noqa: E402

PAGE_SIZE = 2


class NetBox:
    def __init__(self, srv, ca_file=None):
        self.srv = srv
        self.ca_file = ca_file

    @property
    def url(self):
        return self.srv.api_url

    @property
    def port(self):
        return self.srv.port

    def env(self, token=TOKEN, **extra):
        """A clean environment for the binary: NetBox URI, token, trusted CA."""
        values = {"SKARNWELL_NBURI": self.url, "QD_NBTOKEN": token}
        if self.ca_file:
            values["SSL_CERT_FILE"] = self.ca_file
        values.update(extra)
        return clean_env(**values)

    def api_requests(self):
        return [r for r in self.srv.requests if "/api/" in r["path"]]


def header(request, name):
    """The value of a logged request's header, or None."""
    for k, v in request["headers"]:
        if k.lower() == name.lower():
            return v
    return None


@pytest.fixture(scope="session")
def netbox_ca(tmp_path_factory):
    return make_test_ca(str(tmp_path_factory.mktemp("netbox-ca")))


@pytest.fixture
def make_netbox(netbox_ca):
    started = []

    def _make(dataset=None, tls=False, **kw):
        kw.setdefault("page_size", PAGE_SIZE)
        ca = None
        if tls:
            # True: a certificate for the loopback names; or a (cert, key) pair
            ca, cert, key = netbox_ca
            kw["tls"] = (cert, key) if tls is True else tls
        srv = StubServer(dataset if dataset is not None else datasets.demo(), **kw).start()
        started.append(srv)
        return NetBox(srv, ca)

    yield _make
    for srv in started:
        srv.stop()


@pytest.fixture
def netbox(make_netbox):
    return make_netbox()


@pytest.fixture
def netbox_tls(make_netbox):
    return make_netbox(tls=True)


class _CannedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        status, ctype, body = self.server.answer
        self.send_response(status)
        if ctype is not None:
            self.send_header("Content-Type", ctype)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture
def loopback_http():
    """loopback_http(handler_class, **attributes) -> base URL of a threaded
    loopback server whose server object carries the given attributes; every
    server is shut down after the test."""
    servers = []

    def _start(handler, **attributes):
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        httpd.daemon_threads = True
        for name, value in attributes.items():
            setattr(httpd, name, value)
        threading.Thread(target=httpd.serve_forever, kwargs={"poll_interval": 0.05},
                         daemon=True).start()
        servers.append(httpd)
        return f"http://127.0.0.1:{httpd.server_address[1]}/"

    yield _start
    for httpd in servers:
        httpd.shutdown()
        httpd.server_close()


@pytest.fixture
def canned_http(loopback_http):
    """canned_http(status, content_type, body) -> API root URL of a loopback
    server that gives that answer to every GET."""
    def _start(status, ctype, body):
        body = body if isinstance(body, bytes) else body.encode()
        return loopback_http(_CannedHandler, answer=(status, ctype, body)) + "api/"

    return _start


def free_port():
    """A loopback port with nothing listening on it (closed again at once)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


__all__ = ["NetBox", "PAGE_SIZE", "TOKEN", "header", "free_port"]
