"""Importing a site's network definition into libvirt.

The cases against a real daemon use a private libvirtd (libvirtd.py); they
skip where it cannot run. The others need only the client library.
"""
import re
import shutil
import subprocess
import threading
import time
import uuid
import xml.etree.ElementTree as ET

import pytest

from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from netbox_stub import datasets

SITE = 7
UPLOADING = b"Uploading network definition to Libvirt."
CREATED = b"Network has been created in libvirt."
UPDATED = b"Network has been updated in libvirt."
STARTED = b"Network has been started in libvirt."
MARKED = b"Network has been marked for autostart in libvirt."
UNCHANGED = b"Network is unchanged in libvirt."
LV_ERROR = re.compile(rb"virError\(Code=-?\d+, Domain=-?\d+, Message='.*'\)")


def lab_east():
    ds = datasets.Dataset()
    ds.add_site("Lab East", id=SITE)
    ds.add_vlan(20, "Storage", id=1, site=SITE)
    ds.add_vlan(30, "Guests", id=2, site=SITE)
    return ds


@pytest.fixture
def site(make_netbox):
    """The stand-in serving one site with two VLANs; edit .srv.dataset to change them."""
    return make_netbox(lab_east())


def add_vlan(nb, vid, name, id):
    nb.srv.dataset.add_vlan(vid, name, id=id, site=SITE)
    nb.srv.dataset.changed()


def import_net(run, nb, uri, *extra):
    return run("-d", "-s", str(SITE), f"--libvirt-uri={uri}", *extra, env=nb.env(), timeout=60)


@pytest.fixture
def net_name(libvirtd):
    """A network name of its own for one test; the network is removed afterwards."""
    name = f"skw-e2e-{uuid.uuid4().hex[:10]}"
    yield name
    libvirtd.remove_net(name)


def portgroups(daemon, name):
    """The running definition's portgroups: name -> VLAN tags."""
    r = daemon.virsh("net-dumpxml", name)
    assert r.returncode == 0, r.stderr
    root = ET.fromstring(r.stdout)
    return {pg.get("name"): [int(t.get("id")) for t in pg.iter("tag")]
            for pg in root.iter("portgroup")}


def assert_imported(r, banner=CREATED):
    assert r.returncode == 0, r.stdout + r.stderr
    assert UPLOADING in r.stdout and banner in r.stdout
    assert b"[ERROR]" not in r.stderr, r.stderr


def test_binary_does_not_link_libvirt_or_libxml2(skarnwell_bin):
    if shutil.which("ldd") is None:
        pytest.skip("ldd is not installed")
    r = subprocess.run(["ldd", skarnwell_bin], capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    assert "libvirt" not in r.stdout and "libxml2" not in r.stdout


@pytest.mark.parametrize("case", ["no socket", "broken library"])
def test_import_failures_without_daemon(run, site, tmp_path, case):
    env = site.env()
    uri = "test:///default"
    if case == "no socket":
        uri = f"qemu:///system?socket={tmp_path}/absent/libvirt-sock"
    else:
        # A libvirt.so.0 that the loader finds first and cannot load.
        (tmp_path / "libvirt.so.0").write_bytes(b"")
        env["LD_LIBRARY_PATH"] = str(tmp_path)
    r = run("-s", str(SITE), f"--libvirt-uri={uri}", env=env, timeout=60)
    assert r.returncode == 5, r.stdout + r.stderr
    assert UPLOADING in r.stdout and CREATED not in r.stdout
    banner = LV_ERROR.search(r.stdout)
    assert banner, r.stdout
    assert b"main: Received error when connecting to Libvirt: " + banner.group(0) in r.stderr
    if case == "broken library":
        assert banner.group(0).startswith(
            b"virError(Code=-1, Domain=-1, Message='cannot load libvirt.so.0: ")
    else:
        assert b"Failed to connect socket" in banner.group(0)


def test_import_into_test_driver(run, site):
    # Works wherever the client library is installed, daemon or not.
    r = import_net(run, site, "test:///default")
    assert_imported(r)
    assert b"LvClient.addNet: Network does not previously exist." in r.stderr


def test_first_import(run, site, libvirtd, net_name):
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert_imported(r)
    assert b"LvClient.addNet: Network does not previously exist." in r.stderr
    assert b"Stopping to restart" not in r.stderr

    info = libvirtd.net_info(net_name)
    assert info is not None
    assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "yes", "yes")
    assert info["Bridge"] == "obr0"
    assert portgroups(libvirtd, net_name) == {
        "Storage (20)": [20], "Guests (30)": [30], "TRUNKED": [20, 30]}


@pytest.mark.parametrize("running", [True, False], ids=["running", "stopped"])
def test_reimport_runs_the_changed_definition(run, site, libvirtd, net_name, running):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    first_uuid = libvirtd.virsh("net-uuid", net_name).stdout.strip()
    if not running:
        assert libvirtd.virsh("net-destroy", net_name).returncode == 0
        assert libvirtd.net_info(net_name)["Active"] == "no"

    add_vlan(site, 40, "Backup", 3)
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert_imported(r, UPDATED)
    assert b"does not previously exist" not in r.stderr
    # A running network takes the new portgroups without a restart.
    assert b"Stopping to restart." not in r.stderr
    live = f"LvClient.addNet: Changing 2 portgroups of network '{net_name}' while it runs."
    assert (live.encode() in r.stderr) == running, r.stderr

    info = libvirtd.net_info(net_name)
    assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "yes", "yes")
    assert info["UUID"] == first_uuid
    assert portgroups(libvirtd, net_name) == {
        "Storage (20)": [20], "Guests (30)": [30], "Backup (40)": [40],
        "TRUNKED": [20, 30, 40]}
    listed = libvirtd.virsh("net-list", "--all", "--name").stdout.split()
    assert listed.count(net_name) == 1


def test_definition_the_daemon_rejects(run, site, libvirtd):
    name = "skw/e2e"
    r = import_net(run, site, libvirtd.uri, "-n", name)
    assert r.returncode == 5, r.stdout + r.stderr
    assert UPLOADING in r.stdout and CREATED not in r.stdout
    assert b"LvClient.addNet: Received error when creating network from XML: virError(" in r.stderr
    assert b"main: Received error when adding network to/modifying network in Libvirt: " \
        b"virError(" in r.stderr
    listed = libvirtd.virsh("net-list", "--all", "--name").stdout.split()
    assert name not in listed


@pytest.mark.parametrize("fault", [dict(body="{}"), dict(page=2, body="{}"),
                                   dict(page=2, count_shift=1)],
                         ids=["VLAN list {}", "VLAN page 2 {}", "list changed"])
def test_a_broken_vlan_list_leaves_the_live_network_alone(run, site, libvirtd, net_name, fault):
    # A proxy's "{}" for the VLAN list must not replace the network with one
    # without portgroups, nor a list cut short with fewer of them.
    add_vlan(site, 40, "Backup", 3)
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    before = libvirtd.virsh("net-dumpxml", net_name).stdout
    site.srv.set_faults(path="/ipam/vlans/", **fault)
    r = run("-d", "-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name,
            env=site.env(SKARNWELL_PAGE_SIZE="2"), timeout=60)
    assert r.returncode == 3, r.stdout + r.stderr
    assert r.stdout == b"" and UPLOADING not in r.stderr
    assert libvirtd.virsh("net-dumpxml", net_name).stdout == before
    assert libvirtd.net_info(net_name)["Active"] == "yes"


class NetEvents:
    """The lifecycle events of the daemon's networks while it runs, from
    `virsh net-event --loop`. A marker network defined and undefined at the
    start and at the end brackets what happened in between: the events of one
    connection arrive in order."""

    def __init__(self, daemon, tmp_path):
        self.daemon = daemon
        self.lines = []
        self._seen = threading.Condition()
        self._marks = 0
        self._xml = tmp_path / "marker.xml"
        self.proc = subprocess.Popen(
            ["virsh", "-c", daemon.uri, "net-event", "--loop", "--event", "lifecycle"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
            text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self._begin = self._mark()

    def _read(self):
        for line in self.proc.stdout:
            with self._seen:
                self.lines.append(line.strip())
                self._seen.notify_all()

    def _mark(self):
        """Defines and undefines a marker network; its index in the lines once
        its last event has arrived."""
        self._marks += 1
        name = f"skw-mark-{id(self)}-{self._marks}"
        self._xml.write_text(f"<network><name>{name}</name><forward mode='bridge'/>"
                             f"<bridge name='obr9'/></network>")
        done = f"event 'lifecycle' for network {name}: Undefined"
        deadline = time.monotonic() + 30
        with self._seen:
            while done not in self.lines:
                # Until the watcher has registered, the marker's events are lost.
                if not any(name in line for line in self.lines):
                    assert self.daemon.virsh("net-define", str(self._xml)).returncode == 0
                    assert self.daemon.virsh("net-undefine", name).returncode == 0
                self._seen.wait(timeout=0.5)
                assert time.monotonic() < deadline, self.lines
            return self.lines.index(done)

    def of(self, name):
        """Stops watching; the events of network name since the start."""
        end = self._mark()
        self.proc.terminate()
        self.proc.wait(timeout=30)
        prefix = f"event 'lifecycle' for network {name}: "
        return [line[len(prefix):] for line in self.lines[self._begin:end]
                if line.startswith(prefix)]


@pytest.mark.parametrize("case, banner, events", [
    # The same definition, running and autostarted: nothing is stored, stopped or started.
    ("unchanged", UNCHANGED, []),
    ("stopped", STARTED, ["Started"]),
    ("autostart off", MARKED, []),
    # Portgroups alone changed: they go into the running network.
    ("changed", UPDATED, ["Defined"]),
    # The new definition stored while the network ran: it runs the old one.
    ("stored, not running", UPDATED, ["Defined", "Stopped", "Started"]),
])
def test_reimport_converges(run, site, libvirtd, net_name, tmp_path, case, banner, events):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    first_uuid = libvirtd.virsh("net-uuid", net_name).stdout.strip()
    if case == "stopped":
        assert libvirtd.virsh("net-destroy", net_name).returncode == 0
    elif case == "autostart off":
        assert libvirtd.virsh("net-autostart", net_name, "--disable").returncode == 0
    elif case == "changed":
        add_vlan(site, 40, "Backup", 3)
    elif case == "stored, not running":
        add_vlan(site, 40, "Backup", 3)
        doc = run("-s", str(SITE), "-n", net_name, env=site.env(), timeout=60).stdout.decode()
        (tmp_path / "new.xml").write_text(
            doc.replace("</name>", f"</name><uuid>{first_uuid}</uuid>", 1))
        assert libvirtd.virsh("net-define", str(tmp_path / "new.xml")).returncode == 0
    stored = libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout

    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert watch.of(net_name) == events
    assert_imported(r, banner)
    assert (f"LvClient.addNet: Network '{net_name}' is unchanged; nothing to do.".encode()
            in r.stderr) == (case == "unchanged"), r.stderr

    info = libvirtd.net_info(net_name)
    assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "yes", "yes")
    assert info["UUID"] == first_uuid
    now = libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout
    assert (now == stored) == (case != "changed")
    want = {"Storage (20)": [20], "Guests (30)": [30], "TRUNKED": [20, 30]}
    if case in ("changed", "stored, not running"):
        want = {"Storage (20)": [20], "Guests (30)": [30], "Backup (40)": [40],
                "TRUNKED": [20, 30, 40]}
    assert portgroups(libvirtd, net_name) == want


def test_diff_shows_what_an_import_would_change_and_changes_nothing(
        run, site, libvirtd, net_name, tmp_path):
    def diff(*extra):
        watch = NetEvents(libvirtd, tmp_path)
        stored = libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout
        r = import_net(run, site, libvirtd.uri, "-n", net_name, "--diff", *extra)
        assert watch.of(net_name) == []
        assert libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout == stored
        assert r.returncode == 0, r.stdout + r.stderr
        assert b"[ERROR]" not in r.stderr, r.stderr
        return r.stdout.decode()

    head = f"network '{net_name}'"
    assert diff() == (f"{head} would be created:\n"
                      "+ portgroup 'Storage (20)' (VLAN 20)\n"
                      "+ portgroup 'Guests (30)' (VLAN 30)\n"
                      "+ portgroup 'TRUNKED' (trunk, VLANs 20, 30)\n")
    assert libvirtd.net_info(net_name) is None

    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    assert diff() == f"{head} is unchanged\n"

    # Added, removed and retagged (a VLAN's portgroup is named after its tag).
    add_vlan(site, 300, "Web", 3)
    ds = site.srv.dataset
    del ds.vlans[1]
    ds.vlans[2]["vid"] = 31
    ds.changed()
    assert diff("-b", "obr1") == (f"{head} would be updated:\n"
                                  "+ portgroup 'Guests (31)' (VLAN 31)\n"
                                  "+ portgroup 'Web (300)' (VLAN 300)\n"
                                  "- portgroup 'Storage (20)' (VLAN 20)\n"
                                  "- portgroup 'Guests (30)' (VLAN 30)\n"
                                  "~ portgroup 'TRUNKED': VLANs +31 +300 -20 -30\n"
                                  "~ bridge: obr0 -> obr1\n")

    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name), UPDATED)
    assert libvirtd.virsh("net-destroy", net_name).returncode == 0
    assert diff() == f"{head} would be started\n"
    assert libvirtd.virsh("net-autostart", net_name, "--disable").returncode == 0
    assert diff() == f"{head} would be started and marked for autostart\n"
    assert libvirtd.virsh("net-start", net_name).returncode == 0
    assert diff() == f"{head} would be marked for autostart\n"


@pytest.mark.parametrize("odd", [b"\x07", b"\x1b[31m", b"\xff"], ids=["bell", "escape", "not utf-8"])
def test_a_name_xml_cannot_carry_is_found_again(run, site, libvirtd, net_name, odd):
    """The document names the network with U+FFFD in place of what XML cannot
    carry; the next import must look it up by that name, not fail to store a
    second network of the same name."""
    given = net_name.encode() + odd
    stored = given.decode("utf-8", "replace").replace("\x07", "\ufffd").replace("\x1b", "\ufffd")
    try:
        assert_imported(import_net(run, site, libvirtd.uri, b"-n", given))
        r = libvirtd.virsh("net-info", stored)
        assert r.returncode == 0, r.stderr
        r = run("-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", b"-n", given, "--diff",
                env=site.env(), timeout=60)
        assert r.returncode == 0 and r.stdout == f"network '{stored}' is unchanged\n".encode()
        assert_imported(import_net(run, site, libvirtd.uri, b"-n", given), UNCHANGED)
    finally:
        libvirtd.remove_net(stored)
