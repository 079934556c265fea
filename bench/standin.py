"""The NetBox stand-in as a separate process on loopback, with its request
log read and cleared over its own /_stub/ paths."""
import json
import os
import subprocess
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SERVER = ROOT / "tests" / "netbox_stub" / "server.py"
PYTHON = "/usr/bin/python3"
TOKEN = "0123456789abcdef0123456789abcdef01234567"
PAGE_SIZE = 50
# A real NetBox 3.1's serving costs: per request before any object, and per
# VLAN serialised.
NETBOX_COST_MS = {"request": 40.0, "object": 0.55}

# Loopback only, never through a proxy.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class StandIn:
    def __init__(self, dataset, workdir, name, costs=False, extra=()):
        self.dataset = dataset
        self.name = name
        self.costs = costs  # the server-cost model of NETBOX_COST_MS
        self.extra = list(extra)  # more of the server's options (its version, its costs)
        self.ready = Path(workdir) / f"{name}.port"
        self.log = Path(workdir) / f"{name}.log"
        self.proc = None
        self.port = None

    def start(self, timeout=120.0):
        self.ready.unlink(missing_ok=True)
        argv = [PYTHON, str(SERVER), "--dataset", self.dataset, "--host", "127.0.0.1",
                "--port", "0", "--page-size", str(PAGE_SIZE), "--ready-file", str(self.ready),
                *self.extra]
        if self.costs:
            argv += ["--cost-per-request-ms", str(NETBOX_COST_MS["request"]),
                     "--cost-per-object-ms", str(NETBOX_COST_MS["object"])]
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(
                argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + timeout
        while not self.ready.exists():
            if self.proc.poll() is not None:
                raise RuntimeError(f"the stand-in {self.name} ended: see {self.log}")
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"the stand-in {self.name} did not start in {timeout:g} s")
            time.sleep(0.05)
        self.port = int(self.ready.read_text())
        return self

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(10)

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    def _get(self, path):
        with _opener.open(self.origin + path, timeout=60) as answer:
            return json.load(answer)

    def reset(self):
        self._get("/_stub/reset")

    def requests(self):
        """The logged API requests since the last reset, in order."""
        return self._get("/_stub/requests")

    def env(self):
        """A clean environment that points skarnwell (and the peer) here."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("SKARNWELL_") and k.lower() not in
               ("qd_nbtoken", "libvirt_default_uri", "http_proxy", "https_proxy", "all_proxy",
                "no_proxy")}
        env.update(SKARNWELL_NBURI=self.origin + "/", QD_NBTOKEN=TOKEN,
                   NO_PROXY="127.0.0.1,localhost", no_proxy="127.0.0.1,localhost")
        return env
