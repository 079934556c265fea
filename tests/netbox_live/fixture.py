"""The pytest fixture of the live tier: one real NetBox for the whole session.

    from netbox_live.fixture import live_netbox   # in a test module

`live_netbox` is a `Live`: `.nb` (the LiveNetBox), `.url` (its API root),
`.env(token, **extra)` (a clean environment for the binary), `.serving(**settings)`
(a context manager that serves NetBox with other settings and restores the
defaults after), `.requests()` (what gunicorn served since the last
`.reset()`), `.api` (a REST client with the admin's token, for NetBox's own
answers). Without a prerequisite the tier is skipped with one line saying
why, and fails instead under CI=true.
"""
import contextlib
import os
import sys

import pytest

from . import dataset
from .server import LiveNetBox, Unavailable


def _clean_env(**extra):
    # imported here: the end-to-end conftest is on sys.path once pytest runs it
    from conftest import clean_env  # noqa: PLC0415
    return clean_env(**extra)


class Live:
    def __init__(self, nb):
        self.nb = nb
        self.ca_file = None
        self.api = dataset.Api(nb.api_url())

    @property
    def url(self):
        return self.nb.api_url()

    def env(self, token=dataset.V1_TOKEN, **extra):
        values = {"SKARNWELL_NBURI": self.url, "QD_NBTOKEN": token}
        if self.ca_file:
            values["SSL_CERT_FILE"] = self.ca_file
        values.update(extra)
        return _clean_env(**values)

    @contextlib.contextmanager
    def serving(self, **settings):
        """NetBox served with these settings (PAGINATE_COUNT=2, BASE_PATH="netbox")."""
        self.nb.restart(**settings)
        try:
            yield self
        finally:
            self.nb.restart()

    def requests(self):
        return self.nb.access_log()

    def reset(self):
        self.nb.reset_log()


def _unavailable(reason):
    if os.environ.get("CI") == "true":
        pytest.fail(f"live NetBox tier: {reason}", pytrace=False)
    pytest.skip(f"live NetBox tier: {reason}")


@pytest.fixture(scope="session")
def live_netbox():
    if os.environ.get("SKARNWELL_SANITIZED") == "1":
        pytest.skip("live NetBox tier: runs with the normal build only")
    nb = LiveNetBox(log=lambda m: print(m, file=sys.stderr))
    try:
        try:
            nb.set_up()
        except Unavailable as e:
            _unavailable(str(e))
        nb.start()
        dataset.load(nb)
        nb.reset_log()
        yield Live(nb)
    finally:
        nb.stop()
