"""A real NetBox on loopback for the live tier (see README.md of this directory).

`LiveNetBox` sets up NetBox `VERSION` from PyPI in a virtual environment under
the cache folder (reused while the version matches), a private PostgreSQL
cluster and Redis on free loopback ports, and serves NetBox with gunicorn;
`restart(**settings)` serves it again with another configuration (a changed
PAGINATE_COUNT or BASE_PATH), `tls()` puts nginx with TLS in front of it.
Everything it starts it stops again by pid in `stop()`, which is safe to call
more than once and after a failed start.

Run from a shell, it sets up the cache (`--prepare`) or serves NetBox until
interrupted (`--serve`), printing its API root and tokens.
"""
import ctypes
import fcntl
import json
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

VERSION = "4.7.3"
PG_BIN = Path("/usr/lib/postgresql/15/bin")
REDIS = "/usr/bin/redis-server"
NGINX = "/usr/sbin/nginx"
START_TIMEOUT = 120
STOP_TIMEOUT = 20
UPGRADE_TIMEOUT = 1800
PIP_TIMEOUT = 1800
ACCESS_FORMAT = '%(m)s %(U)s %(q)s %(s)s %({authorization}i)s'
LOG_MARK = "skarnwell-log-mark"
PR_SET_PDEATHSIG = 1


class Unavailable(Exception):
    """A prerequisite of the live tier is missing: the text says which."""


def cache_root():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(base) / "skarnwell-tests" / f"netbox-{VERSION}"


def _python_ok(path):
    try:
        r = subprocess.run([path, "-c", "import sys; print(sys.version_info >= (3, 12))"],
                           capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
    except OSError:
        return False
    return r.returncode == 0 and r.stdout.strip() == "True"


def find_python():
    """Python 3.12 or newer: SKARNWELL_LIVE_PYTHON, python3.12/3.13 on PATH, pyenv's."""
    wanted = os.environ.get("SKARNWELL_LIVE_PYTHON")
    if wanted:
        if _python_ok(wanted):
            return wanted
        raise Unavailable(f"SKARNWELL_LIVE_PYTHON={wanted} is not Python 3.12 or newer")
    candidates = [shutil.which(n) for n in ("python3.12", "python3.13")]
    pyenv = Path(os.environ.get("PYENV_ROOT") or Path.home() / ".pyenv") / "versions"
    if pyenv.is_dir():
        for d in sorted(pyenv.iterdir(), reverse=True):
            candidates += [str(d / "bin" / "python3")]
    for c in candidates:
        if c and _python_ok(c):
            return c
    raise Unavailable("no Python 3.12 or newer (set SKARNWELL_LIVE_PYTHON; Debian 12 ships 3.11)")


def prerequisites():
    """Raise Unavailable naming the first missing server binary."""
    for tool in (PG_BIN / "initdb", PG_BIN / "postgres", REDIS, NGINX, "openssl"):
        if shutil.which(str(tool)) is None:
            raise Unavailable(f"{tool} is not installed (scripts/install-deps)")
    if os.geteuid() == 0:
        try:
            pwd.getpwnam("postgres")
        except KeyError:
            raise Unavailable("no postgres account to run PostgreSQL as (PostgreSQL refuses root)")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _as_postgres():
    """Popen/run keyword arguments that run a PostgreSQL binary as its account under root."""
    if os.geteuid() != 0:
        return {}
    return {"user": "postgres", "group": "postgres", "extra_groups": []}


def _chown_postgres(path):
    if os.geteuid() == 0:
        subprocess.run(["chown", "-R", "postgres:postgres", str(path)], check=True, timeout=60)


def _end_with_parent():
    """In a child before exec: SIGTERM when the process that started it ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _config_text(settings):
    lines = ["# Written by tests/netbox_live/server.py for one test run."]
    lines += [f"{k} = {v!r}" for k, v in settings.items()]
    return "\n".join(lines) + "\n"


class LiveNetBox:
    """One NetBox: set_up() once, start(), restart(...) as needed, stop() always."""

    def __init__(self, log=print, workers=1):
        self.log = log
        self.workers = workers  # gunicorn's; access_log() needs the one of the tests
        self.cache = cache_root()
        self.venv = self.cache / "venv"
        self.root = self.cache / "root"
        self.template = self.cache / "pgdata"
        self.run_dir = None
        self.procs = {}
        self.settings = {}
        self.http_port = None
        self.tls_port = None
        self.pg_port = None
        self.redis_port = None
        self.marks = 0

    # ---- the cache --------------------------------------------------------

    def _ready(self, path):
        return (path / ".skarnwell-ready").is_file()

    def _mark(self, path):
        (path / ".skarnwell-ready").write_text(VERSION + "\n")

    def set_up(self):
        """Install and migrate into the cache unless it is there already (one session at a
        time: a second one waits for the first's set-up)."""
        prerequisites()
        self.cache.parent.mkdir(parents=True, exist_ok=True)
        with open(self.cache.parent / f".netbox-{VERSION}.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.environ.get("SKARNWELL_LIVE_COLD") == "1" and self.cache.exists():
                self.log(f"netbox_live: cold set-up, removing {self.cache}")
                shutil.rmtree(self.cache)
            self.cache.mkdir(exist_ok=True)
            if not self._ready(self.venv):
                self._install()
            if not self._ready(self.template):
                self._migrate()

    def _install(self):
        python = find_python()
        shutil.rmtree(self.venv, ignore_errors=True)
        self.log(f"netbox_live: installing netbox=={VERSION} with {python}")
        subprocess.run([python, "-m", "venv", str(self.venv)], check=True, timeout=300,
                       stdin=subprocess.DEVNULL)
        r = subprocess.run([str(self.venv / "bin" / "pip"), "install", "-q",
                            "--disable-pip-version-check", "--retries", "2",
                            f"netbox=={VERSION}", "gunicorn"],
                           capture_output=True, text=True, timeout=PIP_TIMEOUT,
                           stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            last = (r.stderr or r.stdout).strip().splitlines()[-1:] or ["no output"]
            raise Unavailable(f"pip could not install netbox=={VERSION}: {last[0]}")
        shutil.rmtree(self.root, ignore_errors=True)
        subprocess.run([str(self.venv / "bin" / "netbox"), "setup", "--target", str(self.root)],
                       check=True, timeout=120, stdin=subprocess.DEVNULL, capture_output=True)
        self._mark(self.venv)

    def _migrate(self):
        """A cluster with the migrated, empty database, kept as the template of every run."""
        self.log("netbox_live: migrating a new database (some minutes)")
        shutil.rmtree(self.template, ignore_errors=True)
        self._new_run_dir()
        try:
            pgdata = self.run_dir / "pgdata"
            pgdata.mkdir(mode=0o700)
            _chown_postgres(pgdata)
            subprocess.run([str(PG_BIN / "initdb"), "-A", "trust", "-U", "postgres", "-E", "UTF8",
                            "--locale=C", "-D", str(pgdata)], check=True, timeout=300,
                           capture_output=True, stdin=subprocess.DEVNULL, **_as_postgres())
            self._start_databases()
            self._psql("CREATE ROLE netbox LOGIN", "CREATE DATABASE netbox OWNER netbox",
                       db="postgres")
            self._psql("GRANT CREATE ON SCHEMA public TO netbox", db="netbox")
            self._write_config()
            r = subprocess.run([str(self.venv / "bin" / "netbox"), "upgrade", "--no-input"],
                               env=self._env(), capture_output=True, text=True,
                               timeout=UPGRADE_TIMEOUT, stdin=subprocess.DEVNULL)
            if r.returncode != 0:
                raise RuntimeError(f"netbox upgrade failed:\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}")
            self._stop("postgres")
            shutil.copytree(pgdata, self.template, symlinks=True)
            self._mark(self.template)
        finally:
            self.stop()

    # ---- one run ----------------------------------------------------------

    def _new_run_dir(self):
        self.run_dir = Path(tempfile.mkdtemp(prefix="skarnwell-netbox-"))
        self.run_dir.chmod(0o755)  # the postgres account reaches its data folder
        (self.run_dir / "sock").mkdir(mode=0o777)
        (self.run_dir / "sock").chmod(0o777)
        (self.run_dir / "conf").mkdir()

    def _env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("SKARNWELL_")}
        env.update(NETBOX_ROOT=str(self.root), NETBOX_CONFIGURATION="live_configuration",
                   PYTHONPATH=str(self.run_dir / "conf"), PYTHONDONTWRITEBYTECODE="1")
        return env

    def _spawn(self, name, argv, **kw):
        out = open(self.run_dir / f"{name}.log", "ab")
        kw.setdefault("env", self._env())
        self.procs[name] = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT, start_new_session=True,
                                            preexec_fn=_end_with_parent, **kw)
        out.close()

    def _wait_for(self, name, ready):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.procs[name].poll() is not None:
                raise RuntimeError(f"{name} ended at start:\n{self.tail(name)}")
            if ready():
                return
            time.sleep(0.2)
        raise RuntimeError(f"{name} did not become ready in {START_TIMEOUT} s:\n{self.tail(name)}")

    def tail(self, name, lines=40):
        try:
            text = (self.run_dir / f"{name}.log").read_text(errors="replace")
        except OSError:
            return ""
        return "\n".join(text.splitlines()[-lines:])

    def _start_databases(self):
        self.pg_port, self.redis_port = free_port(), free_port()
        sock = self.run_dir / "sock"
        self._spawn("postgres", [str(PG_BIN / "postgres"), "-D", str(self.run_dir / "pgdata"),
                                 "-p", str(self.pg_port), "-h", "127.0.0.1", "-k", str(sock),
                                 "-c", "fsync=off", "-c", "synchronous_commit=off",
                                 "-c", "full_page_writes=off"],
                    cwd=str(self.run_dir), **_as_postgres())
        self._spawn("redis", [REDIS, "--port", str(self.redis_port), "--bind", "127.0.0.1",
                              "--save", "", "--appendonly", "no", "--dir", str(self.run_dir)])

        def pg_ready():
            r = subprocess.run([str(PG_BIN / "pg_isready"), "-h", "127.0.0.1", "-p",
                                str(self.pg_port)], capture_output=True, timeout=10)
            return r.returncode == 0

        self._wait_for("postgres", pg_ready)
        self._wait_for("redis", lambda: self._connects(self.redis_port))

    @staticmethod
    def _connects(port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            return False

    def _psql(self, *statements, db):
        for sql in statements:
            subprocess.run([str(PG_BIN.parent / "bin" / "psql"), "-h", "127.0.0.1", "-p",
                            str(self.pg_port), "-U", "postgres", "-d", db, "-v", "ON_ERROR_STOP=1",
                            "-qc", sql], check=True, capture_output=True, timeout=60,
                           stdin=subprocess.DEVNULL)

    def _write_config(self, **overrides):
        redis = {"HOST": "127.0.0.1", "PORT": self.redis_port, "USERNAME": "", "PASSWORD": "",
                 "SSL": False}
        settings = {
            "ALLOWED_HOSTS": ["*"],
            "DATABASES": {"default": {"ENGINE": "django.db.backends.postgresql", "NAME": "netbox",
                                      "USER": "netbox", "PASSWORD": "", "HOST": "127.0.0.1",
                                      "PORT": str(self.pg_port), "CONN_MAX_AGE": 300}},
            "REDIS": {"tasks": dict(redis, DATABASE=0), "caching": dict(redis, DATABASE=1)},
            "SECRET_KEY": "skarnwell-live-tier-" + "k" * 40,
            "API_TOKEN_PEPPERS": {1: "skarnwell-live-tier-pepper-" + "p" * 30},
            "PAGINATE_COUNT": 50,
            "MAX_PAGE_SIZE": 1000,
            "BASE_PATH": "",
        }
        settings.update(overrides)
        self.settings = settings
        (self.run_dir / "conf" / "live_configuration.py").write_text(_config_text(settings))

    def start(self, http_port=None):
        """Serve the migrated, empty NetBox (call set_up() first), on http_port if it is free."""
        self._new_run_dir()
        pgdata = self.run_dir / "pgdata"
        shutil.copytree(self.template, pgdata, symlinks=True)
        (pgdata / ".skarnwell-ready").unlink()
        (pgdata / "postmaster.pid").unlink(missing_ok=True)
        _chown_postgres(pgdata)
        pgdata.chmod(0o700)
        self._start_databases()
        self.http_port = http_port if http_port and not self._connects(http_port) else free_port()
        self.restart()

    def restart(self, **overrides):
        """Serve NetBox again with these settings over the defaults (PAGINATE_COUNT=2, ...)."""
        self._stop("gunicorn")
        self._write_config(**overrides)
        log = self.run_dir / "access.log"
        log.write_text("")
        # One worker with one thread by default (keep-alive, as NetBox's own example's
        # threads): requests are served and logged one after another, which access_log()
        # relies on. More workers (the benchmark's) serve requests at once.
        self._spawn("gunicorn", [str(self.venv / "bin" / "gunicorn"), "--bind",
                                 f"127.0.0.1:{self.http_port}", "--workers", str(self.workers),
                                 "--worker-class", "gthread", "--threads", "1", "--timeout", "120",
                                 "--access-logfile", str(log), "--access-logformat", ACCESS_FORMAT,
                                 "netbox.wsgi"])
        self._wait_for("gunicorn", lambda: self._answers(self.api_url("http") + "status/"))
        log.write_text("")

    @staticmethod
    def _answers(url):
        try:
            with urllib.request.urlopen(url, timeout=5):
                return True
        except urllib.error.HTTPError as e:
            return e.code < 500
        except OSError:
            return False

    def tls(self, cert, key):
        """Put nginx with this certificate in front of gunicorn; returns its API root."""
        self._stop("nginx")
        self.tls_port = free_port()
        conf = self.run_dir / "nginx.conf"
        d = self.run_dir
        user = "user root;\n" if os.geteuid() == 0 else ""
        conf.write_text(f"""{user}worker_processes 1;
pid {d}/nginx.pid;
error_log {d}/nginx-error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {d}/nginx-body;
  proxy_temp_path {d}/nginx-proxy;
  fastcgi_temp_path {d}/nginx-fastcgi;
  uwsgi_temp_path {d}/nginx-uwsgi;
  scgi_temp_path {d}/nginx-scgi;
  server {{
    listen 127.0.0.1:{self.tls_port} ssl;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    location / {{
      proxy_pass http://127.0.0.1:{self.http_port};
      proxy_set_header Host $http_host;
      proxy_set_header X-Forwarded-Proto https;
    }}
  }}
}}
""")
        self._spawn("nginx", [NGINX, "-c", str(conf), "-p", str(d), "-g", "daemon off;"])
        self._wait_for("nginx", lambda: self._connects(self.tls_port))
        return self.api_url("https")

    def api_url(self, scheme="http"):
        port = self.tls_port if scheme == "https" else self.http_port
        base = self.settings.get("BASE_PATH", "").strip("/")
        return f"{scheme}://127.0.0.1:{port}/" + (f"{base}/" if base else "") + "api/"

    # ---- what the server saw ------------------------------------------------

    def access_log(self):
        """The requests gunicorn served since the last reset: (method, path, query, status,
        authorization). Its one thread logs each request before it serves the next, so once a
        marked request of our own is in the log, every request before it is too."""
        self.marks += 1
        mark = f"{LOG_MARK}={self.marks}"
        self._answers(f"{self.api_url('http')}status/?{mark}")
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            lines = (self.run_dir / "access.log").read_text().splitlines()
            if any(f" {mark} " in line for line in lines) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        out = []
        for line in lines:
            method, path, query, status, auth = line.split(" ", 4)
            if not query.startswith(LOG_MARK):
                out.append((method, path, query, int(status), auth))
        return out

    def reset_log(self):
        (self.run_dir / "access.log").write_text("")

    def nbshell(self, code, timeout=300):
        """Run Python code in NetBox's shell; returns its standard output."""
        r = subprocess.run([str(self.venv / "bin" / "netbox"), "nbshell", "-c", code],
                           env=self._env(), capture_output=True, text=True, timeout=timeout,
                           stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            raise RuntimeError(f"nbshell failed:\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}")
        return r.stdout

    # ---- stopping -----------------------------------------------------------

    def _stop(self, name):
        proc = self.procs.pop(name, None)
        if proc is None or proc.poll() is not None:
            return
        try:
            os.killpg(proc.pid, signal.SIGTERM)  # the group this start made, by its id
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=STOP_TIMEOUT)

    def stop(self):
        """Stop everything this object started, newest first, and remove the run folder."""
        for name in ("nginx", "gunicorn", "redis", "postgres"):
            try:
                self._stop(name)
            except (OSError, subprocess.TimeoutExpired) as e:
                self.log(f"netbox_live: could not stop {name}: {e}")
        if self.run_dir is not None and not os.environ.get("SKARNWELL_LIVE_KEEP"):
            shutil.rmtree(self.run_dir, ignore_errors=True)
            self.run_dir = None


def main(argv):
    def interrupted(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    nb = LiveNetBox(log=lambda m: print(m, file=sys.stderr))
    try:
        nb.set_up()
        if "--serve" in argv:
            sys.path.insert(0, str(Path(__file__).resolve().parent))
            import dataset  # noqa: PLC0415
            nb.start()
            tokens = dataset.load(nb)
            print(json.dumps({"api": nb.api_url(), "run_dir": str(nb.run_dir), **tokens}),
                  flush=True)
            signal.pause()
    except KeyboardInterrupt:
        pass
    except Unavailable as e:
        print(f"netbox_live: {e}", file=sys.stderr)
        return 77
    finally:
        nb.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
