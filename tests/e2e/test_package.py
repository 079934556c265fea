"""Installing: `cmake --install` lays the files out under a prefix, and the
Debian package that `cpack -G DEB` makes carries the right fields and files,
and its program and manual page work where the package puts them."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import clean_env

MAN = "share/man/man1/skarnwell.1.gz"
COMPLETION = "share/bash-completion/completions/skarnwell"
ZSH_COMPLETION = "share/zsh/vendor-completions/_skarnwell"
FISH_COMPLETION = "share/fish/vendor_completions.d/skarnwell.fish"
SERVICE = "lib/systemd/system/skarnwell-sync@.service"
TIMER = "lib/systemd/system/skarnwell-sync@.timer"
EXAMPLE = "share/doc/skarnwell/examples/skarnwell-sync.conf"
TMPFILES = "lib/tmpfiles.d/skarnwell.conf"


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
    assert files == sorted(["bin/skarnwell", COMPLETION, FISH_COMPLETION, MAN, ZSH_COMPLETION,
                            SERVICE, TIMER, EXAMPLE, TMPFILES])
    # The service runs the binary where this prefix has it.
    assert f"\nExecStart={tmp_path}/bin/skarnwell " in (tmp_path / SERVICE).read_text()
    assert os.access(tmp_path / "bin/skarnwell", os.X_OK)
    assert "complete -o default -F _skarnwell skarnwell" in (tmp_path / COMPLETION).read_text()
    for path in (ZSH_COMPLETION, FISH_COMPLETION):
        assert (tmp_path / path).read_bytes() == \
            (build_dir / "completion" / Path(path).name).read_bytes(), path
    assert sh(str(tmp_path / "bin/skarnwell"), "-v", env=clean_env(), timeout=10).strip()


def test_debian_package(build_dir, skarnwell_bin, tmp_path):
    if os.environ.get("SKARNWELL_SANITIZED") == "1":
        pytest.skip("sanitizer build: the package is tested with the normal build only")
    if shutil.which("dpkg-deb") is None or shutil.which("cpack") is None:
        pytest.skip("not a Debian machine: no dpkg-deb")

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
    for path in ("./usr/bin/skarnwell", "./usr/" + MAN, "./usr/" + COMPLETION,
                 "./usr/" + ZSH_COMPLETION, "./usr/" + FISH_COMPLETION, "./usr/" + SERVICE,
                 "./usr/" + TIMER, "./usr/" + EXAMPLE, "./usr/" + TMPFILES):
        assert path in contents

    # The package's files, unpacked into a root of their own: the machine's
    # packages stay as they are.
    root = tmp_path / "root"
    sh("dpkg-deb", "-x", str(deb), str(root))
    packaged = root / "usr/bin/skarnwell"
    assert os.access(packaged, os.X_OK)
    assert "\nExecStart=/usr/bin/skarnwell " in (root / "usr" / SERVICE).read_text()
    # Nothing is enabled or started on install: the maintainer scripts only
    # tell a running systemd of the units.
    control = tmp_path / "control"
    sh("dpkg-deb", "-e", str(deb), str(control))
    for script in ("postinst", "postrm"):
        calls = [line.split() for line in (control / script).read_text().splitlines()
                 if "systemctl" in line and not line.lstrip().startswith("#")]
        assert calls == [["systemctl", "--system", "daemon-reload", ">/dev/null", "||", "true"]]
    # The lock folder is made on install as at boot, by the package's own line.
    made = [line.split() for line in (control / "postinst").read_text().splitlines()
            if "systemd-tmpfiles" in line and not line.lstrip().startswith("#")]
    assert made[-1] == ["systemd-tmpfiles", "--create", "skarnwell.conf", ">/dev/null", "||",
                        "true"], made
    for option in ("-v", "-h"):
        assert sh(str(packaged), option, env=clean_env(), timeout=10) == \
            sh(skarnwell_bin, option, env=clean_env(), timeout=10), option
    man = ["man", "-l"]
    page = sh(*man, str(root / "usr" / MAN), env=clean_env(MANWIDTH="80"), timeout=30)
    assert "EXIT STATUS" in page, page[:400]
    assert page == sh(*man, str(build_dir / "skarnwell.1"), env=clean_env(MANWIDTH="80"),
                      timeout=30)
    assert "complete -o default -F _skarnwell skarnwell" in (root / "usr" / COMPLETION).read_text()
    # Where Debian's zsh and fish look, each file as the build wrote it.
    for path in (ZSH_COMPLETION, FISH_COMPLETION):
        assert (root / "usr" / path).read_bytes() == \
            (build_dir / "completion" / Path(path).name).read_bytes(), path
    env = clean_env(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                    XDG_DATA_HOME=str(tmp_path / "data"))
    zsh_dirs = sh("zsh", "-fc", "print -l $fpath", env=env, timeout=30).split()
    fish_dirs = sh("fish", "-c", "printf '%s\\n' $fish_complete_path", env=env, timeout=30).split()
    assert "/" + str(Path("usr", ZSH_COMPLETION).parent) in zsh_dirs
    assert "/" + str(Path("usr", FISH_COMPLETION).parent) in fish_dirs
    # fish finds the packaged file by the name of the packaged command.
    fish_dir = root / "usr" / Path(FISH_COMPLETION).parent
    env["PATH"] = f"{packaged.parent}:{env['PATH']}"
    listed = sh("fish", "--no-config", "-c",
                f"set fish_complete_path {fish_dir}; complete -C 'skarnwell --pubc'", env=env,
                timeout=30)
    assert listed.startswith("--pubcloud-only\t"), listed
