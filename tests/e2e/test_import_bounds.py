"""The bounds of the libvirt side of an import: a daemon that stops answering
(during the open, or after it) or a socket that accepts and never answers
ends the run with exit status 5 and a clear error; imports of one network
into one daemon wait for each other (the lock), so that simultaneous runs
report what libvirt holds."""
import fcntl
import os
import queue
import re
import socket
import subprocess
import threading
import uuid
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from conftest import clean_env
from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from netbox_stub import datasets

SITE_A, SITE_B = 7, 8
VLANS_A = {20: "Storage", 30: "Guests"}
VLANS_B = {20: "Storage", 40: "Backup"}
CREATED = b"Network has been created in libvirt."
UPDATED = b"Network has been updated in libvirt."
UNCHANGED = b"Network is unchanged in libvirt."
LV_ERROR = re.compile(rb"virError\(Code=-?\d+, Domain=-?\d+, Message='[^\n]*'\)")
HOLDING = re.compile(rb"Holding the import lock (/\S+)\.")
WAITING = "Waiting for another import of network"
NO_ANSWER = (b"virError(Code=-1, Domain=-1, Message='no answer from the libvirt daemon "
             b"within 2 s of connecting (SKARNWELL_LV_TIMEOUT)')")


def two_sites():
    ds = datasets.Dataset()
    ds.add_site("Lab East", id=SITE_A)
    ds.add_site("Lab West", id=SITE_B)
    n = 1
    for site, vlans in ((SITE_A, VLANS_A), (SITE_B, VLANS_B)):
        for vid, name in vlans.items():
            ds.add_vlan(vid, name, id=n, site=site)
            n += 1
    return ds


@pytest.fixture(scope="module")
def sites(request):
    """The stand-in serving two sites with different VLANs (module-wide)."""
    from netbox_stub.server import StubServer
    from nbfixtures import NetBox, PAGE_SIZE
    srv = StubServer(two_sites(), page_size=PAGE_SIZE).start()
    yield NetBox(srv)
    srv.stop()


@pytest.fixture
def net_name(libvirtd):
    name = f"skw-bounds-{uuid.uuid4().hex[:10]}"
    yield name
    libvirtd.remove_net(name)


@pytest.fixture
def lock_files():
    """Lock files named by the runs' debug lines, removed after the test."""
    paths = set()
    yield paths
    for p in paths:
        try:
            os.unlink(p)
        except OSError:
            pass


def command(skarnwell_bin, site, uri, name):
    """An import with -d; uri None stands for -l alone."""
    lv = ["-l"] if uri is None else [f"--libvirt-uri={uri}"]
    return [skarnwell_bin, "-d", "-s", str(site), *lv, "-n", name]


def start(skarnwell_bin, nb, site, uri, name, stderr=subprocess.PIPE, **env):
    return subprocess.Popen(command(skarnwell_bin, site, uri, name), env=nb.env(**env),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr)


def first_import(skarnwell_bin, nb, daemon, name, lock_files):
    """Imports site A's network; the path of the lock it held."""
    r = subprocess.run(command(skarnwell_bin, SITE_A, daemon.uri, name), env=nb.env(),
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    path = HOLDING.search(r.stderr).group(1).decode()
    lock_files.add(path)
    return path


def lines_of(stream):
    """A queue that gets the stream's lines as they come (bytes), None at its end."""
    q = queue.Queue()

    def pump():
        try:
            for line in iter(stream.readline, b""):
                q.put(line)
        except OSError:  # a pseudo-terminal whose other side closed
            pass
        q.put(None)
    threading.Thread(target=pump, daemon=True).start()
    return q


def wait_for_line(q, text, seen, timeout=60):
    """Collects lines into seen until one holds text; fails at the stream's end."""
    while True:
        line = q.get(timeout=timeout)
        assert line is not None, b"".join(seen)
        seen.append(line)
        if text.encode() in line:
            return


def portgroup_sets(daemon, name):
    """The VLANs of the stored and of the running definition, without the trunk."""
    out = []
    for extra in (["--inactive"], []):
        r = daemon.virsh("net-dumpxml", *extra, name)
        assert r.returncode == 0, r.stderr
        root = ET.fromstring(r.stdout)
        out.append({int(t.get("id")) for pg in root.iter("portgroup")
                    if pg.get("name") != "TRUNKED" for t in pg.iter("tag")})
    return tuple(out)


@pytest.fixture
def silent_socket(tmp_path):
    """A unix socket that accepts every connection and never answers."""
    path = tmp_path / "libvirt-sock"
    srv = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    srv.bind(str(path))
    srv.listen(8)
    held = []

    def accept():
        while True:
            try:
                conn, _ = srv.accept()
            except OSError:
                return
            held.append(conn)
    threading.Thread(target=accept, daemon=True).start()
    yield f"qemu:///system?socket={path}"
    srv.close()
    for c in held:
        c.close()


@pytest.mark.parametrize("case", ["silent socket", "stopped daemon"])
def test_open_without_answer_ends_the_run(request, run, sites, case):
    if case == "silent socket":
        uri = request.getfixturevalue("silent_socket")
        stopped = None
    else:
        stopped = request.getfixturevalue("libvirtd")
        uri = stopped.uri
        stopped.pause()
    try:
        r = run("-s", str(SITE_A), f"--libvirt-uri={uri}",
                env=sites.env(SKARNWELL_LV_TIMEOUT="2"), timeout=60)
    finally:
        if stopped is not None:
            stopped.resume()
    assert r.returncode == 5, r.stdout + r.stderr
    assert CREATED not in r.stdout
    assert b"\x1b[1;30;41mERROR:\x1b[0;0;0m " + NO_ANSWER + b"\n" in r.stdout
    assert b"main: Received error when connecting to Libvirt: " + NO_ANSWER in r.stderr


def test_daemon_stopped_after_the_open(skarnwell_bin, sites, libvirtd, net_name, lock_files):
    # A first import shows the lock file; held by the test, it keeps the second
    # run waiting with its connection open while the daemon is stopped.
    lock_path = first_import(skarnwell_bin, sites, libvirtd, net_name, lock_files)
    before = portgroup_sets(libvirtd, net_name)

    holder = open(lock_path, "rb")
    fcntl.flock(holder, fcntl.LOCK_EX)
    p = start(skarnwell_bin, sites, SITE_B, libvirtd.uri, net_name, SKARNWELL_LV_TIMEOUT="2")
    seen = []
    try:
        lines = lines_of(p.stderr)
        wait_for_line(lines, WAITING, seen)
        libvirtd.pause()
        holder.close()
        out = p.stdout.read()
        p.wait(timeout=60)
        seen.extend(iter(lambda: lines.get(timeout=10), None))
    finally:
        libvirtd.resume()
        holder.close()
        if p.poll() is None:
            p.kill()
    err = b"".join(seen)
    assert p.returncode == 5, out + err
    assert UPDATED not in out
    banner = LV_ERROR.search(err)
    assert banner and b"keepalive" in banner.group(0), err
    assert (b"main: Received error when adding network to/modifying network in Libvirt: "
            + banner.group(0)) in err
    # Nothing was changed: the daemon holds what the first run left.
    assert portgroup_sets(libvirtd, net_name) == before == (set(VLANS_A), set(VLANS_A))


@pytest.mark.parametrize("stderr_kind,released", [
    ("terminal", True),   # says so, waits, then imports
    ("pipe", False),      # gives up after SKARNWELL_LV_LOCK_WAIT, changing nothing
])
def test_a_run_waits_for_another_import(skarnwell_bin, sites, libvirtd, net_name, lock_files,
                                        stderr_kind, released):
    lock_path = first_import(skarnwell_bin, sites, libvirtd, net_name, lock_files)
    holder = open(lock_path, "rb")
    fcntl.flock(holder, fcntl.LOCK_EX)
    # -l alone, with LIBVIRT_DEFAULT_URI, waits on the lock of the explicit URI.
    env = {"LIBVIRT_DEFAULT_URI": libvirtd.uri,
           "SKARNWELL_LV_LOCK_WAIT": "60" if released else "1"}
    master = None
    if stderr_kind == "terminal":
        master, slave = os.openpty()
        p = start(skarnwell_bin, sites, SITE_B, None, net_name, stderr=slave, **env)
        os.close(slave)
        lines = lines_of(os.fdopen(master, "rb", buffering=0))
    else:
        p = start(skarnwell_bin, sites, SITE_B, None, net_name, **env)
        lines = lines_of(p.stderr)
    seen = []
    try:
        if released:
            wait_for_line(lines, WAITING, seen)
            holder.close()
        out = p.stdout.read()
        p.wait(timeout=60)
    finally:
        holder.close()
        if p.poll() is None:
            p.kill()
    try:
        seen.extend(iter(lambda: lines.get(timeout=10), None))
    except (queue.Empty, OSError):
        pass
    err = b"".join(seen)
    assert (f"LvClient.addNet: Waiting for another import of network '{net_name}' ({lock_path}), "
            f"up to {env['SKARNWELL_LV_LOCK_WAIT']} s.").encode() in err
    shown = (f"Waiting for another import of network '{net_name}' to end (up to 60 s)...\r\n"
             .encode())
    if released:
        assert p.returncode == 0, out + err
        assert UPDATED in out
        assert shown in err
        assert portgroup_sets(libvirtd, net_name) == (set(VLANS_B), set(VLANS_B))
    else:
        assert p.returncode == 5, out + err
        assert b"to end (up to" not in err  # standard error is no terminal
        assert (f"another import of network '{net_name}' into '{libvirtd.uri}' still runs after "
                f"1 s (SKARNWELL_LV_LOCK_WAIT; lock file {lock_path})").encode() in err
        assert portgroup_sets(libvirtd, net_name) == (set(VLANS_A), set(VLANS_A))


HELD_AT = re.compile(rb"^Skarnwell (\S+ \S+) .*Holding the import lock", re.M)
VLANS = {SITE_A: set(VLANS_A), SITE_B: set(VLANS_B)}


def expected_banner(before, vlans):
    if before is None:
        return CREATED
    return UNCHANGED if before == vlans else UPDATED


def test_simultaneous_pairs_are_serialised(skarnwell_bin, sites, libvirtd, lock_files):
    # 20 networks, each imported by two runs at once with different VLAN sets,
    # half of them already holding site A's. The lock orders each pair (the
    # time each run's log says it took the lock): the first run's banner
    # follows from what libvirt held, the second's from what the first left,
    # and libvirt stores and runs the second one's definition, autostarted.
    names = [f"skw-pair-{uuid.uuid4().hex[:8]}-{i}" for i in range(20)]
    before = {}
    runs = []
    try:
        for i, name in enumerate(names):
            before[name] = None
            if i % 2:
                first_import(skarnwell_bin, sites, libvirtd, name, lock_files)
                before[name] = VLANS[SITE_A]
        for name in names:
            for site in (SITE_A, SITE_B):
                runs.append((name, site, start(skarnwell_bin, sites, site, libvirtd.uri, name)))
        pairs = {}
        for name, site, p in runs:
            out, err = p.communicate(timeout=300)
            assert p.returncode == 0, out + err
            lock_files.update(m.decode() for m in HOLDING.findall(err))
            held_at = HELD_AT.search(err).group(1)
            pairs.setdefault(name, []).append((held_at, site, out))
        for name, pair in pairs.items():
            state = before[name]
            for _, site, out in sorted(pair):
                banner = expected_banner(state, VLANS[site])
                assert banner in out, (name, site, state, out)
                state = VLANS[site]
            assert portgroup_sets(libvirtd, name) == (state, state), name
            info = libvirtd.net_info(name)
            assert (info["Active"], info["Persistent"], info["Autostart"]) == \
                ("yes", "yes", "yes"), name
    finally:
        for _, _, p in runs:
            if p.poll() is None:
                p.kill()
        for name in names:
            libvirtd.remove_net(name)
