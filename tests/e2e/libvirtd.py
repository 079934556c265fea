"""A private libvirt daemon for the end-to-end import tests.

The daemon runs as root in its own mount and network namespaces: tmpfs over
libvirt's state folders, a temporary copy of /etc/libvirt (without its qemu/
and storage/ folders) bound over /etc/libvirt, and its sockets in a temporary
folder. Nothing it stores outlives it, and the host's network is not touched;
it runs beside a libvirtd of the host's own, or another private one.
Clients reach it with qemu:///system?socket=<dir>/libvirt-sock.

Its configuration holds a network hook (libvirt reads hooks only when the
daemon starts), switched per case with set_hook(): "refuse" makes every start
of a network fail, "refuse once" the next one, "slow SECONDS" delays every
start, "" lets starts be.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

LIBVIRTD = "/usr/sbin/libvirtd"
STATE_DIRS = ("/run/libvirt", "/var/lib/libvirt", "/var/cache/libvirt", "/var/log/libvirt")
START_TIMEOUT = 30
STOP_TIMEOUT = 30
VIRSH_TIMEOUT = 30

_INNER = """set -e
for d in {state}; do mount -t tmpfs -o mode=0755 tmpfs "$d"; done
mount --bind "$1/etc" /etc/libvirt
exec {libvirtd} --config "$1/libvirtd.conf" --pid-file "$1/libvirtd.pid"
"""


_HOOK = r"""#!/bin/sh
# libvirt calls: network NAME OPERATION SUB-OPERATION EXTRA, with the XML on stdin.
cat >/dev/null
[ "$2" = start ] || exit 0
mode=$(cat '{mode}' 2>/dev/null)
case "$mode" in
  refuse) echo "start refused by the test hook" >&2; exit 1 ;;
  refuse\ once) : >'{mode}'; echo "start refused by the test hook" >&2; exit 1 ;;
  slow\ *) sleep "${{mode#slow }}" ;;
esac
exit 0
"""


def unavailable_reason():
    """Why a private daemon cannot run here, or None."""
    if os.geteuid() != 0:
        return "a private libvirt daemon needs root"
    if not os.access(LIBVIRTD, os.X_OK):
        return f"{LIBVIRTD} is not installed"
    for tool in ("virsh", "unshare", "useradd", "groupadd"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    return None


def _ensure_qemu_account():
    # The QEMU driver refuses to start without its user and groups
    # ("Failed to parse group 'libvirt-qemu'"); a fresh machine has none of them.
    for group in ("kvm", "libvirt", "libvirt-qemu"):
        if subprocess.run(["getent", "group", group], capture_output=True, timeout=10).returncode:
            subprocess.run(["groupadd", "--system", group], check=True, timeout=30)
    if subprocess.run(["getent", "passwd", "libvirt-qemu"], capture_output=True,
                      timeout=10).returncode:
        subprocess.run(["useradd", "--system", "--no-create-home", "--gid", "libvirt-qemu",
                        "--groups", "kvm", "--shell", "/usr/sbin/nologin", "libvirt-qemu"],
                       check=True, timeout=30)


class Libvirtd:
    """One private daemon; start() and stop() it, talk to it with virsh()."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="skarnwell-libvirtd-"))
        self.sock_dir = self.root / "sock"
        self.uri = f"qemu:///system?socket={self.sock_dir}/libvirt-sock"
        self.proc = None
        self._made_dirs = []

    def _prepare(self):
        self.sock_dir.mkdir()
        shutil.copytree("/etc/libvirt", self.root / "etc", symlinks=True,
                        ignore=lambda d, names: [n for n in names if d == "/etc/libvirt"
                                                 and n in ("qemu", "storage")])
        hooks = self.root / "etc" / "hooks"
        hooks.mkdir(exist_ok=True)
        for old in hooks.iterdir():
            if old.is_file():
                old.unlink()
        self.hook_mode = self.root / "hook-mode"
        self.hook_mode.write_text("")
        (hooks / "network").write_text(_HOOK.format(mode=self.hook_mode))
        (hooks / "network").chmod(0o755)
        (self.root / "libvirtd.conf").write_text(
            f'unix_sock_dir = "{self.sock_dir}"\n'
            'auth_unix_rw = "none"\n'
            'auth_unix_ro = "none"\n')
        (self.root / "inner.sh").write_text(
            _INNER.format(state=" ".join(STATE_DIRS), libvirtd=LIBVIRTD))
        # Mount points must exist; those made here are removed again in stop().
        for d in STATE_DIRS:
            if not os.path.isdir(d):
                os.makedirs(d)
                self._made_dirs.append(d)

    def pause(self):
        """Stops the daemon with SIGSTOP and returns once every thread of it has
        stopped, so that no call gets an answer after this returns."""
        os.kill(self.proc.pid, signal.SIGSTOP)
        deadline = time.monotonic() + STOP_TIMEOUT
        while not self._all_stopped():
            if time.monotonic() > deadline:
                raise RuntimeError("libvirtd did not stop on SIGSTOP")
            time.sleep(0.001)

    def resume(self):
        os.kill(self.proc.pid, signal.SIGCONT)

    def _all_stopped(self):
        for stat in Path(f"/proc/{self.proc.pid}/task").glob("*/stat"):
            try:
                state = stat.read_text().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                continue
            if state not in ("T", "t"):
                return False
        return True

    def set_hook(self, mode):
        """What the network hook does to the next starts: "refuse", "refuse once",
        "slow SECONDS" or ""."""
        self.hook_mode.write_text(mode)

    def log(self):
        try:
            return (self.root / "libvirtd.log").read_text(errors="replace")
        except OSError:
            return ""

    def start(self):
        _ensure_qemu_account()
        self._prepare()
        with open(self.root / "libvirtd.log", "wb") as log:
            self.proc = subprocess.Popen(
                ["unshare", "--mount", "--propagation", "private", "--net",
                 "sh", str(self.root / "inner.sh"), str(self.root)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"libvirtd exited with {self.proc.returncode}:\n{self.log()}")
            if (self.sock_dir / "libvirt-sock").exists() and \
                    self.virsh("net-list", "--all", timeout=10).returncode == 0:
                return self
            time.sleep(0.2)
        raise RuntimeError(f"libvirtd did not answer within {START_TIMEOUT}s:\n{self.log()}")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=STOP_TIMEOUT)
        for d in reversed(self._made_dirs):
            try:
                os.rmdir(d)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)

    def virsh(self, *args, timeout=VIRSH_TIMEOUT):
        """Runs virsh against the daemon; a CompletedProcess with text output."""
        return subprocess.run(["virsh", "-c", self.uri, *args], capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)

    def net_info(self, name):
        """net-info of a network as a dict, or None when the daemon has none of that name."""
        r = self.virsh("net-info", name)
        if r.returncode != 0:
            return None
        info = {}
        for line in r.stdout.splitlines():
            key, sep, value = line.partition(":")
            if sep:
                info[key.strip()] = value.strip()
        return info

    def remove_net(self, name):
        """Stops and undefines a network; a network that is not there is fine."""
        self.virsh("net-destroy", name)
        self.virsh("net-undefine", name)


@pytest.fixture(scope="module")
def libvirtd():
    """A private daemon for the tests of one module; skipped where it cannot
    run, except in CI, where that is a failure."""
    reason = unavailable_reason()
    if reason is not None:
        if os.environ.get("CI"):
            pytest.fail(f"libvirt daemon tests cannot run in CI: {reason}")
        pytest.skip(reason)
    daemon = Libvirtd()
    try:
        daemon.start()
    except Exception:
        daemon.stop()
        raise
    yield daemon
    daemon.stop()
