"""A hostile or broken NetBox for skarnwell's end-to-end tests.

Where the stand-in in server.py answers like a NetBox, this server answers the
site list (and anything else) the way a misconfigured proxy or an attacker
would: "next" links that lead to other hosts, down to plain http or round in
circles, a token in a link or in the status line, answers that never come,
stall half-way or trickle, compressed bombs that decode to gigabytes or to
nothing at all, and small pages whose parse and records would take gigabytes. Each server
runs one scenario; every request it gets is logged with its Host and
Authorization headers, so a test can see where the token went.

    srv = HostileServer("next-to", peer="http://127.0.0.2:PORT").start()
    srv.api_url     # "http://127.0.0.1:PORT/api/"
    srv.requests    # [{"host": ..., "path": ..., "query": ..., "auth": ...}, ...]
    srv.stop()

Python standard library only, except python3-brotli for the brotli bomb (the
zstd frames are made by hand).
Loopback only.
"""

import http.server
import json
import ssl
import struct
import threading
import zlib
from urllib import parse

MIB = 1 << 20


def site(n):
    return {"id": n, "url": f"/api/dcim/sites/{n}/", "display": f"Site {n}", "name": f"Site {n}",
            "slug": f"site-{n}"}


def page(next_link, *ids, count=99):
    return {"count": count, "next": next_link, "previous": None,
            "results": [site(i) for i in ids]}


_SITES = {}


def many_sites(count, first=1):
    """The JSON text of `count` sites from id `first` on, joined by commas (made once)."""
    if (count, first) not in _SITES:
        _SITES[count, first] = ",".join(json.dumps(site(i))
                                        for i in range(first, first + count)).encode()
    return _SITES[count, first]


def _gzip(chunks):
    """The chunks gzip-compressed, as they go."""
    z = zlib.compressobj(6, zlib.DEFLATED, 31)
    for c in chunks:
        yield z.compress(c)
    yield z.flush()


def _repeated(head, item, size, tail):
    """head, then `item` repeated to about `size` bytes, then tail; a MiB at a
    time."""
    yield head
    block = item * (MIB // len(item))
    for _ in range(max(1, size // len(block))):
        yield block
    yield tail


def _zstd_frame(window_log, chunks):
    """A zstd frame whose window is 2**window_log bytes, holding the chunks
    in raw blocks of at most 128 KiB (no compressor needed)."""
    yield struct.pack("<IBB", 0xFD2FB528, 0, (window_log - 10) << 3)
    for c in chunks:
        for at in range(0, len(c), 128 << 10):
            part = c[at:at + (128 << 10)]
            yield struct.pack("<I", len(part) << 3)[:3] + part
    yield b"\x01\x00\x00"  # an empty last block


def _spaces():
    """Endless blank JSON padding, a MiB at a time, after the start of a page."""
    yield b'{"count":1,"next":null,"previous":null,"results":['
    block = b" " * MIB
    while True:
        yield block


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        srv = self.server.hostile
        path, _, query = self.path.partition("?")
        with srv.lock:
            srv.requests.append({"host": self.headers.get("Host"), "path": path, "query": query,
                                 "auth": self.headers.get("Authorization")})
        getattr(self, "scenario_" + srv.scenario.replace("-", "_"))(srv, path, parse.parse_qs(query))

    # ---- answers ---------------------------------------------------------

    def send_json(self, obj, status=200, reason=None):
        body = json.dumps(obj).encode()
        self.send_response(status, reason)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_pages(self, srv, query, links):
        """Page n (from ?page=n, 1 without) links to links[n], or ends; the
        count is that of the pages up to the first without a link."""
        n = int(query.get("page", ["1"])[0])
        self.send_json(page(links.get(n), 2 * n - 1, 2 * n, count=2 * (len(links) + 1)))

    def stream(self, chunks, encoding=None):
        """Sends the chunks until the client hangs up; no length, closes."""
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            for c in chunks:
                if c:
                    self.wfile.write(c)
        except OSError:
            pass

    # ---- scenarios: where "next" leads -------------------------------------

    def scenario_next_to(self, srv, path, query):
        # page 1 leads to the peer (another host, or plain http); the peer's
        # own pages end there
        self.send_pages(srv, query, {1: srv.peer + "api/dcim/sites/?page=2"})

    def scenario_subdomain(self, srv, path, query):
        self.send_pages(srv, query, {1: srv.url_for("api." + srv.name) + "api/dcim/sites/?page=2"})

    def scenario_self_loop(self, srv, path, query):
        self.send_pages(srv, query, {1: srv.base + "api/dcim/sites/?page=2",
                                     2: srv.base + "api/dcim/sites/?page=2"})

    def scenario_cycle(self, srv, path, query):
        # 1 -> 2 -> 3 -> the first request again, spelt as an absolute URL
        self.send_pages(srv, query, {1: srv.base + "api/dcim/sites/?page=2",
                                     2: srv.base + "api/dcim/sites/?page=3",
                                     3: srv.base + "api/dcim/sites/"})

    def scenario_fragment_loop(self, srv, path, query):
        # page 2 again and again, with a counter in the fragment
        self.send_pages(srv, query, {1: srv.base + "api/dcim/sites/?page=2#1",
                                     2: srv.base + "api/dcim/sites/?page=2#2",
                                     3: srv.base + "api/dcim/sites/?page=2#3"})

    def scenario_secret_link(self, srv, path, query):
        # a link that carries the token and a password; what it leads to fails
        if "page" in query:
            self.send_json({"detail": "Broken."}, 500)
        else:
            self.send_pages(srv, query, {1: srv.peer + f"api/dcim/sites/?page=2&token={srv.secret}"})

    def scenario_secret_reason(self, srv, path, query):
        self.send_json({"detail": "No."}, 403, f"Forbidden for {srv.secret}")

    # ---- scenarios: answers that are not what they claim to be -------------

    def scenario_root_array(self, srv, path, query):
        self.send_json([])

    def scenario_script_next(self, srv, path, query):
        self.send_pages(srv, query, {1: "javascript:alert(1)"})

    def scenario_null_entries(self, srv, path, query):
        self.send_json({"count": 3, "next": None, "previous": None,
                        "results": [None, site(1), None]})

    def scenario_long_header(self, srv, path, query):
        # one header line of a MiB, more than libcurl takes
        self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Long: " + b"x" * MIB + b"\r\n"
                         b"Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}")
        self.close_connection = True

    def scenario_cookie_flood(self, srv, path, query):
        # every page sets 50 new cookies of 4 KB, and links to the next one
        n = int(query.get("page", ["1"])[0])
        body = json.dumps(page(srv.base + f"api/dcim/sites/?page={n + 1}", n, count=None)).encode()
        self.send_response(200)
        for k in range(50):
            self.send_header("Set-Cookie", f"p{n}c{k}={'v' * 4000}; Path=/")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def scenario_endless_continue(self, srv, path, query):
        # informational answers that never give way to the answer
        try:
            while not srv.stopping.is_set():
                self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n" * 1000)
        except OSError:
            pass
        self.close_connection = True

    # ---- scenarios: texts that would forge lines or flood the terminal -----

    def send_refusal(self, body, ctype, reason=None, encoding=None):
        self.send_response(403, reason)
        self.send_header("Content-Type", ctype)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def scenario_huge_detail(self, srv, path, query):
        # a 20 MiB "detail", 20 KiB on the wire
        body = json.dumps({"detail": "D" * (20 * MIB)}).encode()
        z = zlib.compressobj(9, zlib.DEFLATED, 31)
        self.send_refusal(z.compress(body) + z.flush(), "application/json", encoding="gzip")

    def scenario_escape_reason(self, srv, path, query):
        # a reason phrase that would rewrite the terminal and its title
        self.send_refusal(b'{"detail": "x\\u001b[2Jy"}', "application/json",
                          reason="A\x1bE\x1b[2KB\x1b]0;title\x07")

    def scenario_forged_body(self, srv, path, query):
        self.send_refusal(b"no\r\nSkarnwell 2030/01/01 00:00:00.000000 [ERROR] main: forged\n",
                          "text/plain")

    def scenario_secret_at_cut(self, srv, path, query):
        # the token right where a body of 1 MiB is cut
        body = b"x" * (MIB - 20) + srv.secret.encode() + b"y" * 100 + b"\n"
        self.send_refusal(body, "text/plain")

    def scenario_redirect(self, srv, path, query):
        self.send_response(302)
        self.send_header("Location", srv.peer + "api/dcim/sites/")
        self.send_header("Content-Length", "0")
        self.end_headers()

    # ---- scenarios: answers that never end ---------------------------------

    def scenario_endless(self, srv, path, query):
        # page after page of 50,000 sites, each linking to the next
        n = int(query.get("page", ["1"])[0])
        head = json.dumps({"count": 1 << 40, "next": srv.base + f"api/dcim/sites/?page={n + 1}",
                           "previous": None})
        sites = many_sites(50000, 1 + 50000 * (n - 1))
        body = head[:-1].encode() + b', "results": [' + sites + b"]}"
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            self.close_connection = True

    def scenario_no_answer(self, srv, path, query):
        srv.stopping.wait()
        self.close_connection = True

    def scenario_stalled_body(self, srv, path, query):
        body = json.dumps(page(None, 1, 2, count=2)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:10])
        self.wfile.flush()
        srv.stopping.wait()
        self.close_connection = True

    def scenario_trickle(self, srv, path, query):
        # slow but moving: one byte every `srv.gap` seconds
        body = b'{"next":null,"results":[]}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.trickle(body, srv)
        self.close_connection = True

    def scenario_gzip_bomb(self, srv, path, query):
        z = zlib.compressobj(6, zlib.DEFLATED, 31)
        self.stream(_bomb(srv.bomb_bytes, z.compress, z.flush), "gzip")

    def scenario_brotli_bomb(self, srv, path, query):
        import brotli
        c = brotli.Compressor(quality=1)
        self.stream(_bomb(srv.bomb_bytes, c.process, c.finish), "br")

    def scenario_plain_bomb(self, srv, path, query):
        self.stream(_bomb(srv.bomb_bytes, bytes, lambda: b""))

    # ---- scenarios: small answers that parse or read into much memory ------

    def scenario_empty_objects(self, srv, path, query):
        # results: `{},{},...` to bomb_bytes
        self.stream(_gzip(_repeated(b'{"count":1,"next":null,"previous":null,"results":[',
                                    b"{},", srv.bomb_bytes, b"{}]}")), "gzip")

    def scenario_nulls(self, srv, path, query):
        self.stream(_gzip(_repeated(b'{"count":1,"next":null,"previous":null,"results":[',
                                    b"null,", srv.bomb_bytes, b"null]}")), "gzip")

    def scenario_unread_zeros(self, srv, path, query):
        # `0,0,...` in an array nothing reads, then an empty page
        self.stream(_gzip(_repeated(b'{"unread":[', b"0,", srv.bomb_bytes,
                                    b'0],"count":0,"next":null,"previous":null,"results":[]}')),
                    "gzip")

    def scenario_zstd_window(self, srv, path, query):
        # a valid answer of bomb_bytes in a frame that names a 128 MiB window
        self.stream(_zstd_frame(27, _bomb(srv.bomb_bytes, bytes, lambda: b"]}")), "zstd")

    # ---- scenarios: answers that decode to nothing, endlessly --------------

    def scenario_empty_gzip_blocks(self, srv, path, query):
        # a gzip header, then empty stored blocks that are never the last
        block = b"\x00\x00\x00\xff\xff" * (MIB // 5)
        self.stream(_endless(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", block), "gzip")

    def scenario_zstd_skippable(self, srv, path, query):
        frame = struct.pack("<II", 0x184D2A50, MIB - 8) + bytes(MIB - 8)
        self.stream(_endless(b"", frame), "zstd")

    # ---- scenarios: slow bytes the client must count -----------------------

    def scenario_header_trickle(self, srv, path, query):
        # a header line trickled one byte every `gap` seconds, then the page
        body = json.dumps(page(None, 1, 2, count=2)).encode()
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         b"Content-Length: %d\r\n" % len(body))
        self.trickle(b"X-Slow: " + b"x" * srv.trickle_bytes + b"\r\n\r\n", srv)
        self.wfile.write(body)
        self.close_connection = True

    def scenario_chunk_trickle(self, srv, path, query):
        # the page in one chunk whose extension is trickled
        body = json.dumps(page(None, 1, 2, count=2)).encode()
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\n")
        self.trickle(b"%x;slow=" % len(body) + b"x" * srv.trickle_bytes + b"\r\n", srv)
        self.wfile.write(body + b"\r\n0\r\n\r\n")
        self.close_connection = True

    def scenario_endless_chunk_extension(self, srv, path, query):
        # a chunk whose extension never ends: bytes that neither decode to
        # anything nor count as the body's
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\n10;")
        self.close_connection = True
        block = b"x" * (64 << 10)
        try:
            while not srv.stopping.wait(0.05):  # 1.3 MB/s: busy, not hogging
                self.wfile.write(block)
        except OSError:
            pass

    def trickle(self, data, srv):
        """Sends data one byte every `srv.gap` seconds."""
        self.wfile.flush()
        for i in range(len(data)):
            if srv.stopping.wait(srv.gap):
                return
            self.wfile.write(data[i:i + 1])
            self.wfile.flush()


def _endless(head, block):
    yield head
    while True:
        yield block


def _bomb(size, encode, finish):
    """A page padded to `size` bytes, encoded as it goes: the server never
    holds more than a MiB of it."""
    sent = 0
    for block in _spaces():
        yield encode(block)
        sent += len(block)
        if sent >= size:
            yield finish()
            return


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def get_request(self):
        sock, addr = super().get_request()
        if self.hostile.tls is not None:
            sock = self.hostile.tls.wrap_socket(sock, server_side=True)
        return sock, addr


class HostileServer:
    """One scenario on a loopback address; see the module text."""

    def __init__(self, scenario, *, host="127.0.0.1", name=None, tls=None, peer="", secret="",
                 gap=2.0, bomb_bytes=1 << 30, trickle_bytes=0):
        self.scenario = scenario
        self.host = host
        self.name = name or host  # the host name put into URLs
        self.peer = peer
        self.secret = secret
        self.gap = gap
        self.bomb_bytes = bomb_bytes
        self.trickle_bytes = trickle_bytes
        self.tls = None
        if tls is not None:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*tls)
        self.lock = threading.Lock()
        self.requests = []
        self.stopping = threading.Event()
        self._httpd = None

    def start(self):
        self._httpd = _Server((self.host, 0), _Handler)
        self._httpd.hostile = self
        threading.Thread(target=self._httpd.serve_forever, kwargs={"poll_interval": 0.05},
                         daemon=True).start()
        return self

    def stop(self):
        self.stopping.set()
        if self._httpd is not None:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._httpd = None

    @property
    def port(self):
        return self._httpd.server_address[1]

    def url_for(self, name):
        return f"{'https' if self.tls else 'http'}://{name}:{self.port}/"

    @property
    def base(self):
        return self.url_for(self.name)

    @property
    def api_url(self):
        return self.base + "api/"
