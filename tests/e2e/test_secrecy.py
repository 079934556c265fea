"""The NetBox token never leaves the process except in the Authorization
header: not on standard output or error, not in a written file, not in the
definition given to libvirt, in every mode and failure, debug mode or not."""
import fcntl
import http.server
import os
import re

import pytest

from nbfixtures import free_port
from netbox_stub.certs import make_expired_cert

SECRET = "skw-Secret-5f0c2a9e71d3b8"

MODES = {
    "sites": [],
    "tenants": ["-s", "1", "-T"],
    "print": ["-s", "1"],
    "file": ["-s", "1", "--outfile={tmp}/out/net.xml"],
    "import": ["-s", "1", "--libvirt-uri=test:///default"],
}

# Each fault: how it changes the stand-in (knobs), where the binary is sent
# (uri: "refused" or None), the TLS certificate ("expired", "untrusted" or
# None) and extra arguments.
FAULTS = {
    "none": {},
    "wrong token": dict(token="not-" + SECRET),
    "token not fit for a header": dict(token=SECRET + "\r\nX-Injected: 1"),
    "401": dict(knobs=dict(status=401)),
    "500": dict(knobs=dict(status=500)),
    "html": dict(knobs=dict(html=True)),
    "truncated": dict(knobs=dict(truncate_json=True)),
    "closed mid-body": dict(knobs=dict(drop_mid_body=True)),
    "redirect to another host": dict(knobs=dict(redirects=1, redirect_host="localhost")),
    "refused": dict(uri="refused"),
    "untrusted certificate": dict(tls="untrusted"),
    "expired certificate": dict(tls="expired"),
    "full out-file": dict(args=["--outfile=/dev/full"]),
    "libvirt absent": dict(args=["--libvirt-uri=qemu:///system?socket={tmp}/absent/sock"]),
}


@pytest.fixture(scope="module")
def expired_pair(tmp_path_factory):
    return make_expired_cert(str(tmp_path_factory.mktemp("expired")))


def leaks(data):
    return SECRET.encode() in data


def written_files(root):
    for dirpath, _, names in os.walk(root):
        for n in names:
            yield os.path.join(dirpath, n)


@pytest.mark.parametrize("debug", [False, True], ids=["quiet", "debug"])
@pytest.mark.parametrize("fault", FAULTS)
@pytest.mark.parametrize("mode", MODES)
def test_token_is_never_shown(run, make_netbox, expired_pair, tmp_path, mode, fault, debug):
    f = FAULTS[fault]
    tls = f.get("tls")
    nb = make_netbox(token=SECRET, tls={None: False, "untrusted": True,
                                        "expired": expired_pair}[tls])
    nb.srv.set_faults(**f.get("knobs", {}))
    env = nb.env(token=f.get("token", SECRET))
    if tls == "untrusted":
        env.update(SSL_CERT_FILE="", SSL_CERT_DIR="")
    if f.get("uri") == "refused":
        env["SKARNWELL_NBURI"] = f"http://127.0.0.1:{free_port()}/"
    args = [a.format(tmp=tmp_path) for a in MODES[mode] + f.get("args", [])]
    if debug:
        args.append("-d")
    res = run(*args, env=env, timeout=60)
    assert res.returncode >= 0, "killed by a signal"
    assert not leaks(res.stdout), res.stdout
    assert not leaks(res.stderr), res.stderr
    for path in written_files(tmp_path):
        with open(path, "rb") as fh:
            assert not leaks(fh.read()), path


@pytest.mark.parametrize("how", ["environment", "option", "option with equals"])
def test_options_dump_shows_only_presence(run, netbox, how):
    env = netbox.env(token=SECRET if how == "environment" else None)
    args = {"environment": [], "option": ["-t", SECRET],
            "option with equals": [f"--token={SECRET}"]}[how]
    res = run("-d", *args, env=env, timeout=30)
    assert not leaks(res.stdout + res.stderr)
    dump = res.stderr.decode()
    assert re.search(r"^  NbToken: \(present, withheld\),$", dump, re.M), dump


# A password that ends the URL's authority early by the URI grammar ("/", "?",
# "#", a blank) is still the user's password: the dump and every error hide it.
@pytest.mark.parametrize("password", ["pa/ss", "pa?ss", "12#34", "pa ss"])
@pytest.mark.parametrize("option", ["-u", "-l"])
def test_url_password_that_ends_the_authority_is_not_shown(run, netbox, option, password):
    url = {"-u": f"https://user:{password}@nb.example/api/",
           "-l": f"qemu+ssh://root:{password}@hv.example/system"}[option]
    res = run("-d", f"-t{SECRET}", "-s", "1", f"{option}={url}", "-D", env=netbox.env(),
              timeout=30)
    shown = (res.stdout + res.stderr).decode(errors="replace")
    assert password not in shown
    host = url.split("@")[1]
    assert f":***@{host}" in shown


# A URL the "uri" rule passes, so that the run goes on to NetBox and every error
# about the request repeats it: a password of the characters a URI's userinfo
# may hold as they are (its sub-delims), and the forms libcurl reads with
# userinfo though one slash, none or backslashes follow the scheme (it connects
# to the host after the "@"). The dump and every error hide the password.
@pytest.mark.parametrize("scheme, password", [
    ("http://", "pa(ss)"), ("http://", "pa;ss"), ("http://", "pa!$&*+,=ss"),
    ("http://", "pa%27ss"), ("http://", "pa'ss"),
    ("http:/", "pa55word"), ("HTTPS:/", "pa55word"), ("http:", "pa55word"),
    ("http:\\\\", "pa55word"),
])
@pytest.mark.parametrize("debug", [False, True], ids=["quiet", "debug"])
def test_url_password_is_not_shown_in_errors(run, scheme, password, debug):
    url = f"{scheme}user:{password}@127.0.0.1:{free_port()}/"
    args = ["-d"] if debug else []
    res = run(*args, f"--netbox-uri={url}", "-tx", timeout=30)
    assert res.returncode == 3, res.stderr
    shown = (res.stdout + res.stderr).decode(errors="replace")
    assert "Failed to connect to 127.0.0.1" in shown
    assert password not in shown, shown
    assert "user:***@127.0.0.1:" in shown


# The token written into a URL option itself is masked in the dump as in errors.
def test_token_inside_a_url_option_is_not_dumped(run):
    res = run("-d", f"-t{SECRET}", f"-u=http://127.0.0.1:{free_port()}/?token={SECRET}",
              timeout=30)
    assert not leaks(res.stdout + res.stderr)
    assert 'NbUri: "http://127.0.0.1:' in res.stderr.decode()


# A URI given as the word after -l, whose value must be attached, is left over
# and named in a warning: its password stays hidden there too.
def test_left_over_uri_hides_its_password(run):
    res = run("-l", "qemu+ssh://root:pa55word@hv.example/system", "-tx", "-v", timeout=30)
    warning = res.stderr.decode(errors="replace")
    assert "ignoring extra argument" in warning
    assert "pa55word" not in warning, warning


# The token in effect, typed again as a word the parser leaves over, is
# withheld in the warning as the word after -t is.
@pytest.mark.parametrize("args", [["-s", "1", "-T", SECRET], [f"--token={SECRET}", "-T", SECRET]],
                         ids=["token from the environment", "token from the option"])
def test_left_over_token_is_not_shown(run, netbox, args):
    env = netbox.env(token=SECRET if "-s" in args else None)
    res = run(*args, "-v", env=env, timeout=30)
    warning = res.stderr.decode(errors="replace")
    assert "ignoring extra argument" in warning
    assert not leaks(res.stdout + res.stderr), warning


# An import that gives up waiting for another one names the libvirt URI: every
# line of that error hides the URI's password.
@pytest.mark.parametrize("password", ["pa55word", "pa'55word"])
def test_lock_wait_error_hides_the_libvirt_password(run, netbox, password):
    uri = f"test://user:{password}@/default"
    args = ["-s", "1", f"--libvirt-uri={uri}"]
    first = run("-d", *args, env=netbox.env(), timeout=60)
    assert first.returncode == 0, first.stderr
    lock_path = re.search(rb"Holding the import lock (/\S+)\.", first.stderr).group(1)
    try:
        with open(lock_path, "rb") as holder:
            fcntl.flock(holder, fcntl.LOCK_EX)
            res = run(*args, env=netbox.env(SKARNWELL_LV_LOCK_WAIT="1"), timeout=60)
    finally:
        os.unlink(lock_path)
    assert res.returncode == 5, res.stderr
    shown = (res.stdout + res.stderr).decode(errors="replace")
    assert "still runs after 1 s" in shown
    assert password not in shown, shown


class _EchoHandler(http.server.BaseHTTPRequestHandler):
    """Fails every request with a page that repeats the request's headers, as a
    server's debug page or a misconfigured proxy would."""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = f"<pre>{self.requestline}\n{self.headers}</pre>".encode()
        self.send_response(self.server.status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture
def echo_server(loopback_http):
    return lambda status: loopback_http(_EchoHandler, status=status)


@pytest.mark.parametrize("status", [401, 500])
@pytest.mark.parametrize("args", [[], ["-s", "1"]], ids=["listing", "site"])
def test_answer_that_repeats_the_token(run, netbox, echo_server, status, args):
    env = netbox.env(token=SECRET, SKARNWELL_NBURI=echo_server(status))
    res = run("-d", *args, env=env, timeout=30)
    assert not leaks(res.stdout + res.stderr), res.stderr
    # The rest of the answer is still logged.
    assert b"GET /api/dcim/sites/" in res.stderr
