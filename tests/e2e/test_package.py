"""Installing: `cmake --install` lays the files out under a prefix, and the
Debian package that `cpack -G DEB` makes installs, works and removes cleanly."""
import fcntl
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import clean_env

MAN = "share/man/man1/skarnwell.1.gz"
COMPLETION = "share/bash-completion/completions/skarnwell"


@pytest.fixture(scope="module")
def build_dir():
    build = os.environ.get("SKARNWELL_BUILD_DIR")
    if not build:
        pytest.skip("SKARNWELL_BUILD_DIR is not set (CTest sets it)")
    return Path(build)


def sh(*cmd, timeout=300, **kw):
    r = subprocess.run(cmd, capture_output=True, timeout=timeout, **kw)
    assert r.returncode == 0, f"{cmd}: {r.stdout.decode()}{r.stderr.decode()}"
    return r.stdout.decode()


def test_install_layout(build_dir, tmp_path):
    sh("cmake", "--install", str(build_dir), "--prefix", str(tmp_path))
    files = sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*") if p.is_file())
    assert files == ["bin/skarnwell", COMPLETION, MAN]
    assert os.access(tmp_path / "bin/skarnwell", os.X_OK)
    assert "complete -o default -F _skarnwell skarnwell" in (tmp_path / COMPLETION).read_text()
    assert sh(str(tmp_path / "bin/skarnwell"), "-v", env=clean_env(), timeout=10).strip()


def installed_version():
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "skarnwell"],
                       capture_output=True, timeout=30)
    text = r.stdout.decode()
    return text.split()[-1] if r.returncode == 0 and "ok installed" in text else None


@pytest.fixture
def package_lock():
    """One package test on the machine at a time (other checkouts may run theirs)."""
    with open("/tmp/skarnwell-package-test.lock", "w") as f:
        deadline = time.monotonic() + 900
        while True:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    pytest.fail("another package test held the lock for 15 minutes")
                time.sleep(1)
        yield


def test_debian_package(build_dir, tmp_path, package_lock):
    if os.environ.get("SKARNWELL_SANITIZED") == "1":
        pytest.skip("sanitizer build: the package is tested with the normal build only")
    if shutil.which("dpkg") is None or shutil.which("apt-get") is None:
        pytest.skip("not a Debian machine: no dpkg or apt-get")
    if os.geteuid() != 0:
        pytest.skip("installing a package needs root")
    if installed_version() is not None:
        pytest.skip("a skarnwell package is already installed here; not replacing it")

    sh("cpack", "-G", "DEB", "-B", str(tmp_path), cwd=build_dir)
    debs = list(tmp_path.glob("skarnwell_*.deb"))
    assert len(debs) == 1, debs
    deb = debs[0]
    version = (build_dir / "package-version").read_text().strip()
    assert deb.name == f"skarnwell_{version}_{sh('dpkg', '--print-architecture').strip()}.deb"

    fields = sh("dpkg-deb", "-f", str(deb), "Package", "Version", "Depends", "Maintainer")
    assert f"Version: {version}" in fields
    depends = {d.split()[0] for d in fields.split("Depends:")[1].splitlines()[0].split(",")}
    assert {"libvirt0", "libcurl4"} <= depends
    assert any(d.startswith("libsimdjson") for d in depends), depends
    assert any(d.startswith("libfmt") for d in depends), depends
    contents = sh("dpkg-deb", "-c", str(deb))
    for path in ("./usr/bin/skarnwell", "./usr/" + MAN, "./usr/" + COMPLETION):
        assert path in contents

    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    apt = ["apt-get", "-o", "DPkg::Lock::Timeout=120", "-y", "-qq", "--no-install-recommends"]
    sh(*apt, "install", str(deb), env=env, timeout=600)
    try:
        assert installed_version() == version
        assert sh("/usr/bin/skarnwell", "-v", env=clean_env(), timeout=10).strip()
        assert sh("man", "-w", "skarnwell", timeout=30).strip() == "/usr/" + MAN
        assert Path("/usr/" + COMPLETION).is_file()
    finally:
        sh(*apt, "remove", "skarnwell", env=env, timeout=300)
    assert installed_version() is None
    assert not Path("/usr/bin/skarnwell").exists()
