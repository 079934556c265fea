"""Shared fixtures of the end-to-end tests: they run the built binary."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))

TOKEN = "0123456789abcdef0123456789abcdef01234567"


def _binary():
    b = os.environ.get("SKARNWELL_BIN")
    if b:
        return b
    return str(ROOT / "build" / "skarnwell")


@pytest.fixture(scope="session")
def skarnwell_bin():
    b = _binary()
    if not os.access(b, os.X_OK):
        pytest.fail(f"binary not built: {b}")
    return b


def clean_env(**extra):
    """An environment without any of the tool's variables, plus extra ones."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("SKARNWELL_") and k not in
           ("QD_NBTOKEN", "QD_NBTOKEN_FILE", "NO_COLOR", "LIBVIRT_DEFAULT_URI", "http_proxy", "https_proxy", "HTTP_PROXY",
            "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy")}
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


@pytest.fixture
def run(skarnwell_bin):
    """run(*args, env=None, input=None, timeout=60) -> CompletedProcess with bytes."""
    def _run(*args, env=None, input=None, timeout=60, cwd=None, argv0=None):
        cmd = [argv0 if argv0 is not None else skarnwell_bin, *args]
        return subprocess.run(cmd, executable=skarnwell_bin,
                              env=clean_env() if env is None else env, input=input,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              cwd=cwd)
    return _run


# The NetBox stand-in fixtures, shared by every end-to-end test. Imported last:
# the module reads TOKEN and clean_env from here.
from nbfixtures import (  # noqa: E402,F401
    canned_http, loopback_http, make_netbox, netbox, netbox_ca, netbox_tls)
