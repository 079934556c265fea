#!/usr/bin/python3
"""NetBox 3.1 (and 4.6, 4.7) stand-in for skarnwell's end-to-end tests, demo and benchmarks.

Serves sites, tenants and VLANs of an in-memory data set (datasets.py) over
HTTP/1.1 or HTTPS on loopback, answering like a NetBox 3.1 behind gunicorn
(see captures/ for recorded answers of a real one):

  GET {base}/api/                     API root (no token needed)
  GET {base}/api/status/
  GET {base}/api/dcim/sites/          filters: status (repeatable, OR)
  GET {base}/api/tenancy/tenants/
  GET {base}/api/ipam/vlans/          filters: site_id, site (slug), status
                                      (repeatable, OR), cf_<field> per defined
                                      boolean custom field
  GET .../<id>/                       one object; 404 {"detail":"Not found."}
  every list: limit (0 = max page size), offset, brief; unknown parameters
  are ignored; 4.6 and 4.7 take fields= on lists and objects too.  Repeated site_id, site and status values are ORed; for any
  other parameter the last value wins (so limit=2&...&limit=3 pages by 3).

Operator side (no token, never under /api, not in the request log):
  GET  /_stub/requests                the request log as JSON
  GET  /_stub/reset                   clear log and faults (POST works too)
  GET  /_stub/faults?k=v&...          change some fault knobs, show all
  POST /_stub/faults  {"k": v, ...}   replace all fault knobs

Run `server.py --help` for the command line; in-process use is StubServer.
"""

import argparse
import dataclasses
import gzip
import http.server
import ipaddress
import json
import os
import re
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
from urllib import parse

try:
    from . import datasets, v46
    from .certs import make_expired_cert, make_test_ca, make_wrong_host_cert  # noqa: F401
except ImportError:  # run as a script or imported from this directory
    import datasets
    import v46
    from certs import make_expired_cert, make_test_ca, make_wrong_host_cert  # noqa: F401

DEFAULT_TOKEN = "0123456789abcdef0123456789abcdef01234567"
NETBOX_VERSION = "3.1.11"

_LIST_ALLOW = "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS"
_DETAIL_ALLOW = "GET, PUT, PATCH, DELETE, HEAD, OPTIONS"
_ROOT_ALLOW = "GET, HEAD, OPTIONS"
_ENDPOINTS = {"dcim/sites": "sites", "tenancy/tenants": "tenants", "ipam/vlans": "vlans"}
_ROOT_SECTIONS = ("circuits", "dcim", "extras", "ipam", "plugins", "status", "tenancy",
                  "users", "virtualization", "wireless")
_STATUS_BODY = {
    "django-version": "3.2.25",
    "installed-apps": {"debug_toolbar": "3.8.1", "django_filters": "23.1",
                       "django_prometheus": "2.2.0", "django_rq": "2.7.0",
                       "django_tables2": "2.4.1", "graphiql_debug_toolbar": "0.2.0",
                       "mptt": "0.13.2", "rest_framework": "3.14.0", "social_django": "5.0.0",
                       "taggit": "3.1.0", "timezone_field": "5.0"},
    "netbox-version": NETBOX_VERSION, "plugins": {}, "python-version": "3.11.2",
    "rq-workers-running": 0,
}
_NOT_FOUND_HTML = (b'\n<!doctype html>\n<html lang="en">\n<head>\n  <title>Not Found</title>\n'
                   b'</head>\n<body>\n  <h1>Not Found</h1><p>The requested resource was not '
                   b'found on this server.</p>\n</body>\n</html>\n')
# NullBooleanSelect: the only spellings NetBox's boolean custom-field filter takes
_CF_BOOL = {"True": True, "true": True, "False": False, "false": False, "2": True, "3": False}


@dataclasses.dataclass
class Faults:
    """Knobs that make the stand-in misbehave; all off by default.

    A knob acts on API requests (under /api/) whose path contains `path`
    (any when None) and, when `page` is set, only on that page (1-based,
    from offset and limit) of a list; with `page` unset it acts on every
    matching request, lists and single objects alike.
    """

    path: str | None = None        # e.g. "/ipam/vlans/"
    page: int | None = None        # e.g. 2
    from_page: bool = False        # with page: that page and every later one
    status: int | None = None      # answer this status instead (500: NetBox's JSON error body)
    detail: str | None = None      # with status: NetBox's JSON {"detail": ...} body instead of a page
    html: bool = False             # 200 text/html page instead of JSON
    body: str | None = None        # 200 application/json with this text instead (e.g. "{}")
    count_shift: int = 0           # add this to the "count" a list page announces
    list_change: str | None = None  # the list changes once its first page is answered:
    #   "delete" (its first object goes), "add" (a new object comes before its first),
    #   "add-delete-last" (both a new first object and its last one gone: count unchanged)
    redirects: int = 0             # this many 302 hops before the real answer
    redirect_host: str | None = None  # host name for the hops and the final target
    redirect_status: int = 302
    bad_vid: bool = False          # first VLAN of the answer gets "vid": 70000
    delay: float = 0.0             # seconds before answering
    drop_mid_body: bool = False    # send headers and half the body, then close
    truncate_json: bool = False    # send only the first half of the JSON (honest Content-Length)
    huge_body: int = 0             # pad the JSON with this many bytes of white space
    gzip: bool = False             # gzip when Accept-Encoding allows it (NetBox itself never does)
    cookie: str | None = None      # Set-Cookie value added to answers

    @classmethod
    def parse_value(cls, name, text):
        """Convert a command-line or query-string value for knob `name`."""
        field = {f.name: f for f in dataclasses.fields(cls)}.get(name)
        if field is None:
            raise ValueError(f"unknown fault knob {name!r}")
        kind = field.type.__name__ if isinstance(field.type, type) else str(field.type)
        if text.lower() in ("none", "null", "") and "None" in kind:
            return None
        if kind.startswith("bool"):
            return text.lower() in ("1", "true", "yes", "on")
        if kind.startswith("int"):
            return int(text)
        if kind.startswith("float"):
            return float(text)
        return text


class Answer:
    """One response: status, headers in order, body."""

    def __init__(self, status, body=b"", ctype=None, headers=()):
        self.status = status
        self.body = body
        self.headers = [("Content-Type", ctype)] if ctype else []
        self.headers += list(headers)
        self.json = ctype == "application/json"


def _render(obj):
    """JSON bytes as DRF renders them: compact UTF-8, U+2028/9 escaped."""
    return _escape_separators(datasets.dumps(obj)).encode()


def _escape_separators(text):
    return text.replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")


def _query_pairs(raw):
    return parse.parse_qsl(raw, keep_blank_values=True, errors="replace")


def _multi(pairs):
    out = {}
    for k, v in pairs:
        out.setdefault(k, []).append(v)
    return out


def _page_link(url, limit, offset):
    """The next/previous link of a page the way Django REST framework builds it."""
    scheme, netloc, path, query, frag = parse.urlsplit(url)
    q = parse.parse_qs(query, keep_blank_values=True)
    q["limit"] = [str(limit)]
    if offset is None:
        q.pop("offset", None)
    else:
        q["offset"] = [str(offset)]
    return parse.urlunsplit((scheme, netloc, path, parse.urlencode(sorted(q.items()), doseq=True), frag))


def limit_offset(params, default, maximum):
    """NetBox's limit/offset rules: bad values fall back, limit=0 is the maximum."""
    try:
        limit = int(params["limit"][-1])
        if limit < 0:
            raise ValueError
        if maximum:
            limit = maximum if limit == 0 else min(limit, maximum)
    except (KeyError, ValueError):
        limit = default
    try:
        offset = int(params["offset"][-1])
        if offset < 0:
            raise ValueError
    except (KeyError, ValueError):
        offset = 0
    return limit, offset


class _Router:
    """Maps an API path (below the base path) to a handler."""

    DETAIL = re.compile(r"^/api/(dcim/sites|tenancy/tenants|ipam/vlans)/([^/.]+)/$")
    LIST = re.compile(r"^/api/(dcim/sites|tenancy/tenants|ipam/vlans)/$")

    @classmethod
    def match(cls, path):
        if path == "/api/":
            return ("root", None, None)
        if path == "/api/status/":
            return ("status", None, None)
        m = cls.LIST.match(path)
        if m:
            return ("list", _ENDPOINTS[m.group(1)], None)
        m = cls.DETAIL.match(path)
        if m:
            return ("detail", _ENDPOINTS[m.group(1)], m.group(2))
        return None


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "gunicorn"

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if self.server.stub.verbose:
            sys.stderr.write("netbox-stub: %s - %s\n" % (self.address_string(), fmt % args))

    # ---- connection life ----------------------------------------------

    def setup(self):
        stub = self.server.stub
        self.timeout = stub.idle_timeout
        self.conn_id = stub._connection_opened(self.request)
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if stub.ssl_context is not None:
            self.request.settimeout(stub.idle_timeout)
            try:
                self.request = stub.ssl_context.wrap_socket(self.request, server_side=True)
            except BaseException:
                stub._connection_closed(self)  # finish() is not called when setup() fails
                raise
            stub._connection_opened(self.request, self.conn_id)
        super().setup()

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.stub._connection_closed(self)
            if isinstance(self.request, ssl.SSLSocket):
                try:
                    self.request.close()
                except OSError:
                    pass

    # ---- dispatch -------------------------------------------------------

    def do_GET(self):
        self._dispatch()

    do_HEAD = do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = do_GET

    def _read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            self.close_connection = True  # not worth decoding; answer and hang up
            return b""
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def _dispatch(self):
        stub = self.server.stub
        self.served_s = 0.0  # the cost model's time for this request
        body = self._read_body()
        target = self.path
        if "://" in target.split("?", 1)[0]:  # absolute form
            target = parse.urlunsplit(("", "") + parse.urlsplit(target)[2:])
        path, _, query = target.partition("?")
        if path.startswith("/_stub/") and not path.startswith("/_stub/hop/"):
            self._send(stub._admin(self.command, path, query, body), log=False)
            return
        try:
            answer, faults = stub._answer(self, path, query)
        except Exception:
            # a bug of the stand-in: say so loudly rather than hang up
            text = traceback.format_exc()
            sys.stderr.write("netbox-stub: " + text)
            answer, faults = Answer(500, text.encode(), "text/plain; charset=utf-8"), None
        self._send(answer, faults=faults)

    def _send(self, answer, faults=None, log=True):
        stub = self.server.stub
        body = answer.body
        if faults is not None:
            body = self._apply_body_faults(answer, faults)
        if log:
            stub._record(self, answer.status)
        if faults is not None and faults.delay > 0:
            stub._stopping.wait(faults.delay)
        self.send_response(answer.status)
        if not self.close_connection:
            self.send_header("Connection", "keep-alive")
        for k, v in answer.headers:
            self.send_header(k, v)
        if faults is not None and faults.cookie:
            self.send_header("Set-Cookie", faults.cookie)
        self.send_header("Content-Length", str(len(body)))
        if self.command == "HEAD":
            body = b""
        elif faults is not None and faults.drop_mid_body:
            body = body[: len(body) // 2]
            self.close_connection = True
        # headers and body in one write
        self._headers_buffer += [b"\r\n", body]
        self.flush_headers()
        if faults is not None and faults.drop_mid_body:
            try:
                socket.socket.shutdown(self.connection, socket.SHUT_RDWR)
            except OSError:
                pass

    def _apply_body_faults(self, answer, faults):
        body = answer.body
        if answer.json and faults.huge_body > 0 and body.startswith(b"{"):
            body = b"{" + b" " * faults.huge_body + body[1:]
        if answer.json and faults.truncate_json:
            body = body[: len(body) // 2]
        if faults.gzip and _accepts_gzip(self.headers.get("Accept-Encoding", "")):
            body = gzip.compress(body, mtime=0)
            answer.headers = [(k, v + ", Accept-Encoding" if k == "Vary" else v)
                              for k, v in answer.headers]
            answer.headers.append(("Content-Encoding", "gzip"))
        return body


def _accepts_gzip(header):
    for item in header.split(","):
        name, _, params = item.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            q = params.strip()
            return not re.fullmatch(r"q=0(\.0*)?", q.replace(" ", ""))
    return False


def _negotiate(accept):
    """DRF's choice between its JSON and browsable HTML renderers: the most
    specific media type wins, JSON on a tie; q-values play no part."""
    if not accept:
        return "json"
    found = set()
    for item in accept.split(","):
        mtype, *params = [p.strip() for p in item.split(";")]
        main, _, sub = mtype.partition("/")
        if not main:
            continue
        keys = [p.split("=", 1)[0].strip() for p in params if p]
        prec = 0 if main == "*" else 1 if sub == "*" else 2 if not keys or keys == ["q"] else 3
        for renderer, rmain, rsub in (("json", "application", "json"), ("html", "text", "html")):
            if main in ("*", rmain) and sub in ("*", rsub):
                found.add((prec, renderer == "json", renderer))
    return max(found)[2] if found else None


class _HTTPServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def server_bind(self):
        # skip HTTPServer's reverse name lookup
        http.server.socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        self.stub._connection_failed(sys.exc_info()[1])


class _HTTPServer6(_HTTPServer):
    address_family = socket.AF_INET6


class StubServer:
    """The stand-in, run on a thread of this process.

        with StubServer(dataset=datasets.demo(), page_size=2) as srv:
            urlopen(srv.api_url + "dcim/sites/") ...
            srv.faults.page = 2; srv.faults.status = 500
            srv.requests, srv.connections

    tls: None or (cert_pem, key_pem).  token: one token or a list.
    allow_anonymous: serve requests without credentials (NetBox with
    EXEMPT_VIEW_PERMISSIONS); NetBox's default, kept here, is 403.
    login_required: anonymous requests are refused even with allow_anonymous
    and /api/status/ needs a token too (the API root never does).
    base_path: NetBox's BASE_PATH, e.g. "netbox" serves /netbox/api/.
    log_file: each request is appended to it as one JSON line.
    version: "3.1" (the recorded answers), "4.6" (see v46.py) or "4.7": its
    object shapes, headers, 404 bodies and token rules; tokens then default
    to a v1 and a v2 token (DEFAULT_TOKEN, v46.DEFAULT_TOKEN_V2). 4.6 and 4.7
    (which sends the objects of 4.6 with API-Version 4.7) take fields=: only
    the named top-level keys of each object, in NetBox's order.
    cost_per_request, cost_per_object: seconds a list or object answer takes
    to serve, as a fixed cost per request plus a cost per object in it (a real
    NetBox 3.1: about 0.040 and 0.00055 for VLANs); both 0 by default.
    workers: how many answers the cost model serves at once (gunicorn's
    workers; None: any number).
    """

    def __init__(self, dataset=None, *, token=DEFAULT_TOKEN, host="127.0.0.1", port=0,
                 tls=None, page_size=50, max_page_size=1000, allow_anonymous=False,
                 login_required=False, base_path="", faults=None, log_file=None,
                 idle_timeout=30.0, verbose=False, version="3.1", cost_per_request=0.0,
                 cost_per_object=0.0, workers=None):
        if host != "localhost" and not ipaddress.ip_address(host).is_loopback:
            raise ValueError(f"the stand-in listens on loopback only, not {host!r}")
        if version not in ("3.1", "4.6", "4.7"):
            raise ValueError(f"the stand-in speaks NetBox 3.1, 4.6 or 4.7, not {version!r}")
        self.version = version
        # 4.7 sends the objects of 4.6; both take fields= (NetBox 4.0 and later)
        self.shapes = "3.1" if version == "3.1" else "4.6"
        self.dataset = dataset if dataset is not None else datasets.demo()
        if self.shapes == "4.6" and token is DEFAULT_TOKEN:
            token = [DEFAULT_TOKEN, v46.DEFAULT_TOKEN_V2]
        self.tokens = {token} if isinstance(token, str) else set(token)
        self.host = host
        self.requested_port = port
        self.page_size = page_size
        self.max_page_size = max_page_size
        self.allow_anonymous = allow_anonymous
        self.login_required = login_required
        self.base_path = "/" + base_path.strip("/") if base_path.strip("/") else ""
        self.faults = faults if faults is not None else Faults()
        self.log_file = log_file
        self.idle_timeout = idle_timeout
        self.verbose = verbose
        self.cost_per_request = cost_per_request
        self.cost_per_object = cost_per_object
        self._workers = threading.Semaphore(workers) if workers else None
        self.ssl_context = None
        if tls is not None:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(*tls)
            ctx.set_alpn_protocols(["http/1.1"])
            self.ssl_context = ctx
        self.scheme = "https" if tls is not None else "http"
        self._lock = threading.Lock()
        self._log = []
        self._pending_targets = []
        self._changed_lists = set()
        self._open = {}
        self._conn_seq = 0
        self.connections_accepted = 0
        self.connection_errors = []
        self._stopping = threading.Event()
        self._httpd = None
        self._thread = None
        self.port = None

    # ---- life -------------------------------------------------------------

    def start(self):
        cls = _HTTPServer6 if ":" in self.host else _HTTPServer
        bind = "127.0.0.1" if self.host == "localhost" else self.host
        self._httpd = cls((bind, self.requested_port), _Handler)
        self._httpd.stub = self
        self.port = self._httpd.server_address[1]
        self.dataset.view(self.shapes)  # render once up front
        self._thread = threading.Thread(target=self._httpd.serve_forever,
                                        kwargs={"poll_interval": 0.05},
                                        name="netbox-stub", daemon=True)
        self._thread.start()
        return self

    def stop(self, timeout=5.0):
        if self._httpd is None:
            return
        self._stopping.set()
        self._httpd.shutdown()
        self._httpd.server_close()
        with self._lock:
            open_conns = list(self._open.values())
        for sock, thread in open_conns:
            try:
                socket.socket.shutdown(sock, socket.SHUT_RDWR)
            except OSError:
                pass
        deadline = time.monotonic() + timeout
        for _, thread in open_conns:
            thread.join(max(0.0, deadline - time.monotonic()))
        self._thread.join(max(0.0, deadline - time.monotonic()))
        self._httpd = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def base_url(self):
        """scheme://host:port of the server, without the base path."""
        host = f"[{self.host}]" if ":" in self.host else self.host
        return f"{self.scheme}://{host}:{self.port}"

    @property
    def api_url(self):
        """The API root as a client is configured with it: .../api/"""
        return f"{self.base_url}{self.base_path}/api/"

    # ---- observation --------------------------------------------------------

    @property
    def requests(self):
        """Every request so far: dicts with seq, conn, method, path, query,
        target, version, headers ([name, value] pairs), scheme, status."""
        with self._lock:
            return [dict(e) for e in self._log]

    @property
    def connections(self):
        """Number of distinct TCP connections that carried the logged requests."""
        with self._lock:
            return len({e["conn"] for e in self._log})

    def reset(self):
        """Forget the request log and switch every fault off."""
        with self._lock:
            self._log.clear()
            self._pending_targets.clear()
            self._changed_lists.clear()
            self.connection_errors.clear()
        self.set_faults()

    def set_faults(self, **knobs):
        """Replace all fault knobs: unnamed ones go back to off."""
        fresh = Faults(**knobs)
        for f in dataclasses.fields(Faults):
            setattr(self.faults, f.name, getattr(fresh, f.name))

    def _connection_opened(self, sock, conn_id=None):
        with self._lock:
            if conn_id is None:
                self._conn_seq += 1
                self.connections_accepted += 1
                conn_id = self._conn_seq
            self._open[conn_id] = (sock, threading.current_thread())
        if self._stopping.is_set():
            try:
                socket.socket.shutdown(sock, socket.SHUT_RDWR)
            except OSError:
                pass
        return conn_id

    def _connection_closed(self, handler):
        with self._lock:
            self._open.pop(handler.conn_id, None)

    def _connection_failed(self, exc):
        # TLS handshakes a client gave up on, resets and the like
        with self._lock:
            self.connection_errors.append(f"{type(exc).__name__}: {exc}")
        if self.verbose:
            sys.stderr.write(f"netbox-stub: connection error: {exc!r}\n")

    def _record(self, h, status):
        path, _, query = h.path.partition("?")
        entry = {"conn": h.conn_id, "method": h.command, "path": path, "query": query,
                 "target": h.path, "version": h.request_version,
                 "headers": [[k, v] for k, v in h.headers.items()],
                 "scheme": self.scheme, "status": status,
                 "served_s": getattr(h, "served_s", 0.0)}
        with self._lock:
            entry["seq"] = len(self._log) + 1
            self._log.append(entry)
            if self.log_file:
                with open(self.log_file, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry) + "\n")

    # ---- operator paths ------------------------------------------------------

    def _admin(self, method, path, query, body):
        def ok(obj):
            return Answer(200, _render(obj) + b"\n", "application/json")

        if path == "/_stub/requests":
            return ok(self.requests)
        if path == "/_stub/reset":
            self.reset()
            return ok({"reset": True})
        if path == "/_stub/faults":
            try:
                if method == "POST":
                    self.set_faults(**json.loads(body or b"{}"))
                else:
                    for k, v in _query_pairs(query):
                        setattr(self.faults, k, Faults.parse_value(k, v))
            except (ValueError, TypeError) as e:
                return Answer(400, _render({"error": str(e)}), "application/json")
            return ok(dataclasses.asdict(self.faults))
        return Answer(404, _NOT_FOUND_HTML, "text/html; charset=utf-8")

    # ---- the API ---------------------------------------------------------------

    def _answer(self, h, path, query):
        """Answer one request; returns (Answer, Faults in force or None)."""
        host = h.headers.get("Host") or parse.urlsplit(self.base_url).netloc
        base = f"{self.scheme}://{host}"
        if path.startswith("/_stub/hop/"):
            return self._hop(path, query, host), None

        api_path = parse.unquote(path, errors="replace")  # Django routes the decoded path
        api_path = api_path[len(self.base_path):] if api_path.startswith(self.base_path + "/") else None
        route = _Router.match(api_path) if api_path is not None else None
        params = _multi(_query_pairs(query))

        faults = self._faults_for(path, route, params)
        if faults is not None and faults.redirects > 0:
            target = path + ("?" + query if query else "")
            with self._lock:
                exempt = target in self._pending_targets
                if exempt:
                    self._pending_targets.remove(target)
            if not exempt:
                return self._redirect(faults.redirects, target, host, faults), None
        if faults is not None and faults.status:
            return self._failure(faults.status, faults.detail), faults
        if faults is not None and faults.html:
            return self._html_page("Injected HTML"), faults
        if faults is not None and faults.body is not None:
            return Answer(200, faults.body.encode(), "application/json"), faults

        if route is None:
            if api_path is not None and not path.endswith("/") and _Router.match(api_path + "/"):
                # Django's APPEND_SLASH: relative Location, query kept
                loc = path + "/" + ("?" + query if query else "")
                return Answer(301, b"", "text/html; charset=utf-8",
                              [("Location", loc), ("Vary", "Origin")]), faults
            return Answer(404, _NOT_FOUND_HTML, "text/html; charset=utf-8",
                          [("Vary", "Origin")]), faults

        kind, endpoint, pk = route
        allow = _LIST_ALLOW if kind == "list" else _DETAIL_ALLOW if kind == "detail" else _ROOT_ALLOW
        drf = _DrfAnswer(allow, h.headers.get("Content-Type", ""), h.headers.get("Accept"),
                         self.version)
        if drf.renderer is None:
            return drf(406, {"detail": "Could not satisfy the request Accept header."}), faults

        anonymous_ok = kind == "root" or (kind == "status" and not self.login_required)
        if self.shapes == "4.6":
            denied = v46.authenticate(h.headers.get_all("Authorization") or [], self.tokens,
                                      anonymous_ok or (self.allow_anonymous and not self.login_required))
        else:
            denied = self._authenticate(h.headers.get_all("Authorization") or [], anonymous_ok)
        if denied:
            return drf(403, {"detail": denied}), faults
        if h.command == "OPTIONS":
            return drf(200, {"name": endpoint or kind, "description": "",
                             "renders": ["application/json", "text/html"],
                             "parses": ["application/json"]}), faults
        if h.command not in ("GET", "HEAD"):
            return drf(405, {"detail": f'Method "{h.command}" not allowed.'}), faults

        if kind == "root":
            return drf(200, {s: f"{base}{self.base_path}/api/{s}/" for s in _ROOT_SECTIONS}), faults
        if kind == "status":
            if self.shapes == "4.6":
                release = v46.NETBOX_VERSION if self.version == "4.6" else v46.NETBOX_47_VERSION
                return drf(200, dict(_STATUS_BODY, **{"netbox-version": release})), faults
            return drf(200, _STATUS_BODY), faults

        view = self.dataset.view(self.shapes)
        fields = _fields(params) if self.shapes == "4.6" else None
        url_base = f"{base}{self.base_path}"
        bad_vid = faults is not None and faults.bad_vid and endpoint == "vlans"
        if kind == "detail":
            try:
                entry = view.by_id[endpoint].get(int(pk))
            except ValueError:
                entry = None
            if entry is None:
                detail = v46.not_found(endpoint, pk) if self.shapes == "4.6" else "Not found."
                return drf(404, {"detail": detail}), faults
            self._serving_cost(h, 1, fields)
            text = _only(_maybe_bad_vid(entry.full, entry.obj, bad_vid), fields)
            return drf.raw(200, _with_base(text, url_base)), faults

        entries, errors = _filter(endpoint, view, params)
        if errors:
            return drf(400, errors), faults
        limit, offset = limit_offset(params, self.page_size, self.max_page_size)
        change = faults.list_change if faults is not None else None
        if change:
            with self._lock:
                if endpoint in self._changed_lists:
                    entries = _changed(entries, change, view.by_id[endpoint])
                elif offset == 0:
                    self._changed_lists.add(endpoint)
        count = len(entries)
        page = [] if count == 0 or offset > count else entries[offset:offset + limit] if limit else entries[offset:]
        url = base + path + ("?" + query if query else "")
        nxt = prev = None
        if limit:
            if offset + limit < count:
                nxt = _page_link(url, limit, offset + limit)
            if offset > 0:
                prev = _page_link(url, limit, None if offset - limit <= 0 else offset - limit)
        self._serving_cost(h, len(page), fields)
        brief = bool(params.get("brief", [""])[-1])
        items = []
        for i, e in enumerate(page):
            text = e.brief if brief else e.full
            items.append(_only(_maybe_bad_vid(text, e.obj, bad_vid and i == 0, brief), fields))
        shift = faults.count_shift if faults is not None else 0
        head = '{"count":%d,"next":%s,"previous":%s,"results":[' % (
            count + shift, datasets.dumps(nxt), datasets.dumps(prev))
        return drf.raw(200, _with_base(head + ",".join(items) + "]}", url_base)), faults

    def _serving_cost(self, h, objects, fields=None):
        """The server-cost model: the time a real NetBox spends on an answer
        (logged as "served_s"); with fields= an object costs FIELDS_COST of
        its whole cost; at most `workers` answers are served at once."""
        per_object = self.cost_per_object * (FIELDS_COST if fields is not None else 1.0)
        cost = self.cost_per_request + per_object * objects
        h.served_s = cost
        if cost > 0:
            if self._workers is None:
                self._stopping.wait(cost)
            else:
                with self._workers:
                    self._stopping.wait(cost)

    def _faults_for(self, path, route, params):
        f = self.faults
        if route is None and not path.startswith(self.base_path + "/api"):
            return None
        if f.path is not None and f.path not in path:
            return None
        if f.page is not None:
            if route is None or route[0] != "list":
                return None
            limit, offset = limit_offset(params, self.page_size, self.max_page_size)
            n = offset // limit + 1 if limit else 1
            if n != f.page and not (f.from_page and n > f.page):
                return None
        return dataclasses.replace(f)

    def _hop_location(self, host, faults, path_and_query):
        if faults.redirect_host:
            name = faults.redirect_host
            name = f"[{name}]" if ":" in name else name
            host = f"{name}:{self.port}"
        return f"{self.scheme}://{host}{path_and_query}"

    def _redirect(self, hops, target, host, faults):
        if hops <= 1:
            with self._lock:
                self._pending_targets.append(target)
            loc = self._hop_location(host, faults, target)
        else:
            loc = self._hop_location(host, faults, f"/_stub/hop/{hops - 2}/{faults.redirect_status}{target}")
        return Answer(faults.redirect_status, b"", "text/html; charset=utf-8", [("Location", loc)])

    def _hop(self, path, query, host):
        m = re.match(r"^/_stub/hop/(\d+)/(\d+)(/.*)$", path)
        if not m:
            return Answer(404, _NOT_FOUND_HTML, "text/html; charset=utf-8")
        left, status, target = int(m.group(1)), int(m.group(2)), m.group(3) + ("?" + query if query else "")
        # a hop already runs on the redirect host and stays there
        if left == 0:
            with self._lock:
                self._pending_targets.append(target)
        else:
            target = f"/_stub/hop/{left - 1}/{status}{target}"
        return Answer(status, b"", "text/html; charset=utf-8",
                      [("Location", f"{self.scheme}://{host}{target}")])

    def _failure(self, status, detail=None):
        if detail is not None:
            return Answer(status, _render({"detail": detail}), "application/json")
        if status == 500:
            body = {"error": "Injected server error", "exception": "RuntimeError: injected",
                    "netbox_version": NETBOX_VERSION, "python_version": "3.11.2"}
            return Answer(500, _render(body), "application/json")
        reason = http.server.BaseHTTPRequestHandler.responses.get(status, ("Error",))[0]
        page = f"<html><head><title>{status} {reason}</title></head><body><h1>{status} {reason}</h1></body></html>\n"
        return Answer(status, page.encode(), "text/html; charset=utf-8")

    @staticmethod
    def _html_page(title):
        page = (f"<!DOCTYPE html>\n<html>\n  <head><title>{title} | NetBox</title></head>\n"
                f"  <body><h1>{title}</h1></body>\n</html>\n")
        return Answer(200, page.encode(), "text/html; charset=utf-8",
                      [("Vary", "Accept, Cookie, Origin"), ("X-Frame-Options", "SAMEORIGIN")])

    def _authenticate(self, headers, anonymous_ok):
        """None when the request may go on, else the 403 detail text."""
        parts = headers[0].encode("latin-1", "replace").split() if headers else []
        if not parts or parts[0].lower() != b"token":
            if anonymous_ok or (self.allow_anonymous and not self.login_required):
                return None
            return "Authentication credentials were not provided."
        if len(parts) == 1:
            return "Invalid token header. No credentials provided."
        if len(parts) > 2:
            return "Invalid token header. Token string should not contain spaces."
        try:
            key = parts[1].decode()
        except UnicodeDecodeError:
            return "Invalid token header. Token string should not contain invalid characters."
        return None if key in self.tokens else "Invalid token"


class _DrfAnswer:
    """Builds answers with the headers NetBox's REST views send."""

    def __init__(self, allow, request_ctype, accept, version="3.1"):
        self.allow = allow
        self.version = version
        self.api_version = request_ctype.split(";")[0].strip().lower() == "application/json"
        self.renderer = _negotiate(accept)

    def __call__(self, status, obj):
        return self.raw(status, datasets.dumps(obj))

    def raw(self, status, text):
        """Answer with JSON text (a str)."""
        text = _escape_separators(text)
        if self.version in ("4.6", "4.7"):
            headers = v46.headers(self.allow, self.version)
        else:
            headers = [("Vary", "Accept, Cookie, Origin"), ("Allow", self.allow)]
            if self.api_version:
                headers.append(("API-Version", "3.1"))
            headers += [("X-Content-Type-Options", "nosniff"), ("Referrer-Policy", "same-origin"),
                        ("X-Frame-Options", "SAMEORIGIN")]
        if self.renderer == "html":
            page = ("<!DOCTYPE html>\n<html>\n  <head><title>NetBox REST API</title></head>\n"
                    "  <body><pre>" + text.replace("&", "&amp;").replace("<", "&lt;") +
                    "</pre></body>\n</html>\n")
            return Answer(status, page.encode(), "text/html; charset=utf-8", headers)
        return Answer(status, text.encode(), "application/json", headers)


def _with_base(text, url_base):
    # object URLs are stored as "/api/..." (4.6's display_url as "/..."); a
    # '"url":"/' can only be a key, since quotes inside JSON strings are escaped
    esc = datasets.dumps(url_base)[1:-1]
    text = text.replace('"url":"/', '"url":"' + esc + "/")
    return text.replace('"display_url":"/', '"display_url":"' + esc + "/")


# What one object costs a NetBox 4.7 asked only for some fields, of what it
# costs with all of them: a page of 1000 VLANs takes 0.11 s against 0.42 s,
# 0.04 s of each the request's own.
FIELDS_COST = 0.18


def _fields(params):
    """The top-level names of NetBox 4's fields= (the last one given), or None."""
    values = params.get("fields")
    if not values:
        return None
    return {name.strip() for name in values[-1].split(",") if name.strip()}


def _only(text, fields):
    """An object's JSON with only the named top-level keys, in its own order:
    unknown names are dropped silently, nested objects and custom_fields come
    whole."""
    if fields is None:
        return text
    obj = json.loads(text)
    return datasets.dumps({k: v for k, v in obj.items() if k in fields})


def _changed(entries, change, by_id):
    """A list as it reads after the change of Faults.list_change."""
    if not entries:
        return entries
    if change == "delete":
        return entries[1:]
    first = json.loads(entries[0].full)
    new_id = max(by_id) + 1
    first.update(id=new_id, url=first["url"].rsplit("/", 2)[0] + f"/{new_id}/",
                 name="added", display="added")
    added = datasets._Entry(first, list(json.loads(entries[0].brief)))
    if change == "add":
        return [added] + entries
    if change == "add-delete-last":
        return [added] + entries[:-1]
    raise ValueError(f"unknown list change {change!r}")


def _maybe_bad_vid(text, obj, bad, brief=False):
    if not bad:
        return text
    o = dict(obj, vid=70000)
    if brief:
        o = {k: o[k] for k in ("id", "url", "display", "vid", "name")}
    return datasets.dumps(o)


def _choice_error(value):
    return f"Select a valid choice. {value} is not one of the available choices."


def _filter(endpoint, view, params):
    """Apply NetBox's filters; returns (entries, errors-dict)."""
    entries = view.lists[endpoint]
    errors = {}
    preds = []
    if endpoint == "vlans":
        site_ids = params.get("site_id")
        if site_ids:
            ids = set()
            for v in site_ids:
                try:
                    ids.add(int(v))
                except ValueError:
                    errors["site_id"] = [f"\u201c{v}\u201d is not a valid value."]
                    break
            else:
                for v in site_ids:
                    if str(int(v)) != v or int(v) not in view.by_id["sites"]:
                        errors["site_id"] = [_choice_error(v)]
                        break
            preds.append(lambda o, ids=ids: o["site"] is not None and o["site"]["id"] in ids)
        slugs = params.get("site")
        if slugs:
            for v in slugs:
                if v not in view.site_slugs:
                    errors["site"] = [_choice_error(v)]
                    break
            preds.append(lambda o, s=set(slugs): o["site"] is not None and o["site"]["slug"] in s)
    if endpoint in ("vlans", "sites"):
        statuses = params.get("status")
        if statuses:
            choices = datasets.VLAN_STATUSES if endpoint == "vlans" else datasets.SITE_STATUSES
            for v in statuses:
                if v not in choices:
                    errors["status"] = [_choice_error(v)]
                    break
            preds.append(lambda o, s=set(statuses): o["status"]["value"] in s)
    if endpoint == "vlans":
        for name in view.vlan_fields:
            values = params.get("cf_" + name)
            want = _CF_BOOL.get(values[-1]) if values else None
            if want is not None:
                preds.append(lambda o, n=name, w=want: o["custom_fields"].get(n) is w)
    if errors:
        return [], errors
    if preds:
        entries = [e for e in entries if all(p(e.obj) for p in preds)]
    return entries, None


# ---- command line ------------------------------------------------------------

def main(argv=None):
    ap = argparse.ArgumentParser(description="NetBox 3.1 stand-in for skarnwell's tests.")
    ap.add_argument("--dataset", default="demo",
                    help="demo | demo2 | lab | lab2 | scaled[:sites=N,tenants=N,vlans_per_site=N,"
                         "site_for_vlans=ID|all,both_fields=0|1] | json:PATH")
    ap.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    ap.add_argument("--port", type=int, default=0, help="0 picks a free port")
    ap.add_argument("--token", action="append", help=f"accepted token (repeatable; default {DEFAULT_TOKEN})")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--page-size", type=int, default=50)
    ap.add_argument("--max-page-size", type=int, default=1000)
    ap.add_argument("--allow-anonymous", action="store_true", help="serve requests without a token")
    ap.add_argument("--login-required", action="store_true")
    ap.add_argument("--base-path", default="", help='e.g. "netbox" to serve /netbox/api/')
    ap.add_argument("--netbox-version", default="3.1", choices=("3.1", "4.6", "4.7"),
                    help="answer like this NetBox release")
    ap.add_argument("--fault", action="append", default=[], metavar="KNOB=VALUE",
                    help="set a fault knob at start, e.g. --fault page=2 --fault status=500")
    ap.add_argument("--ready-file", help="write the port number here once listening")
    ap.add_argument("--log-file", help="append every request here as a JSON line")
    ap.add_argument("--make-certs", metavar="DIR",
                    help="write a test CA and server certificate to DIR, print their paths and exit")
    ap.add_argument("--cost-per-request-ms", type=float, default=0.0,
                    help="time each list page or object takes before its objects (NetBox 3.1: 40)")
    ap.add_argument("--cost-per-object-ms", type=float, default=0.0,
                    help="time each object of such an answer adds (NetBox 3.1, VLANs: 0.55)")
    ap.add_argument("--workers", type=int, default=None,
                    help="answers served at once under the cost model (gunicorn workers)")
    ap.add_argument("--verbose", action="store_true")
    a = ap.parse_args(argv)

    if a.make_certs:
        print("\n".join(make_test_ca(a.make_certs)))
        return 0
    if bool(a.tls_cert) != bool(a.tls_key):
        ap.error("--tls-cert and --tls-key go together")
    faults = Faults()
    for item in a.fault:
        k, _, v = item.partition("=")
        try:
            setattr(faults, k, Faults.parse_value(k, v))
        except ValueError as e:
            ap.error(str(e))

    srv = StubServer(datasets.from_arg(a.dataset), token=a.token or DEFAULT_TOKEN, host=a.host,
                     port=a.port, tls=(a.tls_cert, a.tls_key) if a.tls_cert else None,
                     page_size=a.page_size, max_page_size=a.max_page_size,
                     allow_anonymous=a.allow_anonymous, login_required=a.login_required,
                     base_path=a.base_path, faults=faults, log_file=a.log_file, verbose=a.verbose,
                     version=a.netbox_version,
                     cost_per_request=a.cost_per_request_ms / 1e3,
                     cost_per_object=a.cost_per_object_ms / 1e3, workers=a.workers)
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    srv.start()
    if a.ready_file:
        tmp = a.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{srv.port}\n")
        os.replace(tmp, a.ready_file)
    print(srv.port, flush=True)
    while not done.wait(3600):
        pass
    srv.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
