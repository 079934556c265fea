"""An import never leaves the network worse off than it found it.

On the private libvirtd (libvirtd.py): a start the network hook refuses, a
portgroup name libvirt cannot store faithfully, and SIGINT, SIGTERM or SIGHUP
at each libvirt step each end the run with exit status 5 and the previous
network given back (what `net-dumpxml --inactive`, `net-info` and the
lifecycle events show); an import that completed before it noticed a signal
exits 0. VLAN names with control characters converge.
"""
import re
import signal
import subprocess
import threading

import pytest

from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from test_import import (CREATED, MARKED, SITE, STARTED, UNCHANGED, UPDATED, UPLOADING,
                         NetEvents, add_vlan, assert_imported, import_net, net_name, portgroups,
                         site)  # noqa: F401

IMPORTING = b"main: Received error when adding network to/modifying network in Libvirt: "
BEFORE = {"Storage (20)": [20], "Guests (30)": [30], "TRUNKED": [20, 30]}
# Another bridge: a change that cannot go into the running network.
RESTART = ("-b", "obr1")


def held(daemon, name):
    """What libvirt holds for a network: stored definition, state, autostart."""
    info = daemon.net_info(name)
    if info is None:
        return None
    stored = daemon.virsh("net-dumpxml", "--inactive", name).stdout
    return stored, info["Active"], info["Autostart"]


def diff_of(run, site, libvirtd, net_name):
    """What --diff prints for the network; it exits 0."""
    r = run("-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name, "--diff",
            env=site.env(), timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout.decode()


@pytest.fixture
def hook(libvirtd):
    """The daemon's network hook, let be again after each test."""
    yield libvirtd.set_hook
    libvirtd.set_hook("")


def assert_failed(r, error, ending):
    """A failed import in debug mode: its error on standard error, twice."""
    assert r.returncode == 5, r.stdout + r.stderr
    assert UPLOADING in r.stdout and b"Network has been" not in r.stdout
    assert IMPORTING + error in r.stderr, r.stderr
    last = r.stderr.rstrip().splitlines()[-1]
    assert error in last and last.endswith(ending), last


@pytest.mark.parametrize("autostart", ["yes", "no"])
def test_a_refused_start_gives_the_previous_network_back(run, site, libvirtd, net_name, hook,
                                                         tmp_path, autostart):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    if autostart == "no":
        assert libvirtd.virsh("net-autostart", net_name, "--disable").returncode == 0
    before = held(libvirtd, net_name)
    add_vlan(site, 40, "Backup", 3)
    hook("refuse once")
    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name, *RESTART)
    events = watch.of(net_name)
    assert_failed(r, f"starting network '{net_name}' failed: virError(Code=".encode(),
                  b"; the previous definition runs again")
    assert b"start refused by the test hook" in r.stderr
    assert held(libvirtd, net_name) == before
    assert before[1:] == ("yes", autostart)
    assert portgroups(libvirtd, net_name) == BEFORE
    # Stored, stopped, refused; then the previous definition stored and started again.
    assert events == ["Defined", "Stopped", "Defined", "Started"]


def test_a_refused_first_import_leaves_nothing_behind(run, site, libvirtd, net_name, hook):
    hook("refuse")
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert_failed(r, f"starting network '{net_name}' failed: virError(Code=".encode(),
                  b"; the network has been removed again")
    assert libvirtd.net_info(net_name) is None


def test_a_refused_way_back_says_the_network_is_stopped(run, site, libvirtd, net_name, hook):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    add_vlan(site, 40, "Backup", 3)
    hook("refuse")
    r = import_net(run, site, libvirtd.uri, "-n", net_name, *RESTART)
    assert_failed(r, f"starting network '{net_name}' failed: virError(Code=".encode(),
                  b"start refused by the test hook\\n'); the network is stopped")
    assert b"; giving the previous network back failed too: virError(Code=" in r.stderr
    assert libvirtd.net_info(net_name)["Active"] == "no"


@pytest.mark.parametrize("name, char", [("R&D", "&"), ("Ops <2>", "<"), ("Bob's", "'")])
@pytest.mark.parametrize("first", [True, False], ids=["first import", "over a running network"])
def test_a_name_libvirt_cannot_store_leaves_the_network_alone(run, site, libvirtd, net_name,
                                                              tmp_path, name, char, first):
    if not first:
        assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    before = held(libvirtd, net_name)
    add_vlan(site, 10, name, 3)
    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    events = watch.of(net_name)
    error = (f"libvirt cannot store portgroup name '{name} (10)' faithfully: it writes its "
             f"'{char}' as it is, and the definition it stored does not read back (").encode()
    assert_failed(r, error, b"; the network has been removed again" if first else
                  b"; the previous definition is stored again, and the network ran on")
    assert b"Stopping to restart" not in r.stderr
    assert held(libvirtd, net_name) == before
    if first:
        assert events == ["Defined", "Undefined"]
    else:
        assert events == ["Defined", "Defined"]
        assert portgroups(libvirtd, net_name) == BEFORE


def test_vlan_names_with_control_characters_converge(run, site, libvirtd, net_name, tmp_path):
    chars = [chr(c) for c in range(1, 0x20)] + ["\x7f"]
    for i, c in enumerate(chars):
        add_vlan(site, 100 + i, f"C{c}{i}", 10 + i)
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    stored = libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout
    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert watch.of(net_name) == []
    assert_imported(r, b"Network is unchanged in libvirt.")
    assert libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout == stored
    r = run("-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name, "--diff",
            env=site.env(), timeout=60)
    assert r.returncode == 0 and r.stdout == f"network '{net_name}' is unchanged\n".encode()


def test_diff_names_the_parts_an_import_drops(run, site, libvirtd, net_name, tmp_path):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    stored = libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout
    extra = stored.replace(
        "<portgroup name='Storage (20)'>",
        "<portgroup name='Storage (20)' default='yes'>"
        "<bandwidth><inbound average='1000'/></bandwidth>")
    (tmp_path / "extra.xml").write_text(extra)
    assert libvirtd.virsh("net-define", str(tmp_path / "extra.xml")).returncode == 0
    add_vlan(site, 40, "Backup", 3)
    assert diff_of(run, site, libvirtd, net_name) == (f"network '{net_name}' would be updated:\n"
                                                      "+ portgroup 'Backup (40)' (VLAN 40)\n"
                                                      "~ portgroup 'TRUNKED': VLANs +40\n"
                                                      "~ other parts of the definition\n")


class Stepper:
    """Runs an import and, when its diagnostic log shows the line of a step,
    stops the daemon (so the step's call waits for it), sends the run a
    signal and lets the daemon go on: the signal arrives while that step is
    under way, whatever the timing."""

    def __init__(self, cmd, env, daemon, line, sig):
        self.err = []
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.daemon, self.line, self.sig = daemon, line, sig
        self.sent = False
        self.reader = threading.Thread(target=self._read)
        self.reader.start()
        self.out = self.proc.stdout.read()
        self.reader.join(timeout=60)
        self.returncode = self.proc.wait(timeout=60)
        self.stderr = b"".join(self.err)

    def _read(self):
        for line in self.proc.stderr:
            self.err.append(line)
            if not self.sent and self.line in line:
                self.sent = True
                self.daemon.pause()
                try:
                    self.proc.send_signal(self.sig)
                finally:
                    self.daemon.resume()


# The step, the log line that shows it, the signal, and what holds afterwards
# (None: the import completed). The bridge changes, so the network restarts,
# except at the live step. SIGINT and SIGHUP are held as SIGTERM is.
RAN_ON = b"the previous definition is stored again, and the network ran on"
RUNS_AGAIN = b"the previous definition runs again"
STEPS = [
    ("store", b"LvClient.addNet: Storing the new definition.", signal.SIGTERM, RAN_ON),
    ("stop", b"Stopping to restart.", signal.SIGTERM, RUNS_AGAIN),
    ("start", b"LvClient.addNet: Starting network", signal.SIGTERM, RUNS_AGAIN),
    ("start", b"LvClient.addNet: Starting network", signal.SIGINT, RUNS_AGAIN),
    ("start", b"LvClient.addNet: Starting network", signal.SIGHUP, RUNS_AGAIN),
    ("autostart", b"for autostart.", signal.SIGTERM, None),
    ("live", b"portgroups of network", signal.SIGTERM, RUNS_AGAIN),
]


@pytest.mark.parametrize("step, line, sig, now", STEPS,
                         ids=[f"{s[0]}-{s[2].name}" for s in STEPS])
def test_a_signal_at_each_step_completes_or_gives_the_network_back(
        skarnwell_bin, site, libvirtd, net_name, step, line, sig, now):
    cmd = [skarnwell_bin, "-d", "-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name]
    assert subprocess.run(cmd, env=site.env(), capture_output=True, timeout=60).returncode == 0
    if step == "autostart":
        assert libvirtd.virsh("net-autostart", net_name, "--disable").returncode == 0
    before = held(libvirtd, net_name)
    add_vlan(site, 40, "Backup", 3)
    r = Stepper(cmd + ([] if step == "live" else list(RESTART)), site.env(), libvirtd, line, sig)
    assert r.sent, r.stderr
    after = held(libvirtd, net_name)
    if now is None:
        assert r.returncode == 0, r.out + r.stderr
        assert UPDATED in r.out
        assert "Backup (40)" in after[0] and after[1:] == ("yes", "yes")
        return
    assert r.returncode == 5, r.out + r.stderr
    assert IMPORTING + b"the run was interrupted (" + sig.name.encode() + \
        b") before the import was complete; " + now + b"\n" in r.stderr
    assert after == before
    assert portgroups(libvirtd, net_name) == BEFORE


@pytest.mark.parametrize("change", ["added", "removed", "retagged"])
def test_a_signal_during_live_changes_gives_them_back_without_a_restart(
        skarnwell_bin, site, libvirtd, net_name, tmp_path, change):
    """The network ran through the live changes: giving the previous network
    back must not stop it either, and libvirt keeps its guests' ports."""
    cmd = [skarnwell_bin, "-d", "-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name]
    assert subprocess.run(cmd, env=site.env(), capture_output=True, timeout=60).returncode == 0
    (tmp_path / "port.xml").write_text(GUEST_PORT)
    assert libvirtd.virsh("net-port-create", net_name, str(tmp_path / "port.xml")).returncode == 0
    before = held(libvirtd, net_name)
    ds = site.srv.dataset
    if change == "added":
        add_vlan(site, 40, "Backup", 3)
    elif change == "removed":
        del ds.vlans[1]
        ds.changed()
    else:
        ds.vlans[1]["vid"] = 21
        ds.changed()
    watch = NetEvents(libvirtd, tmp_path)
    r = Stepper(cmd, site.env(), libvirtd, b"portgroups of network", signal.SIGTERM)
    events = watch.of(net_name)
    assert r.sent, r.stderr
    assert r.returncode == 5, r.out + r.stderr
    assert IMPORTING + b"the run was interrupted (SIGTERM) before the import was complete; " + \
        RUNS_AGAIN + b"\n" in r.stderr
    assert held(libvirtd, net_name) == before
    assert portgroups(libvirtd, net_name) == BEFORE
    assert events == ["Defined", "Defined"]
    assert ports(libvirtd, net_name) == ["aaaaaaaa-2222-3333-4444-555555555555"]


# The step a SIGKILL ends, its log line, and the banners the next run may
# give: the daemon may or may not have taken the call the run was making.
TRANSIENT = """<network><name>{name}</name><forward mode='bridge'/><bridge name='obr5'/>
<virtualport type='openvswitch'/><portgroup name='X'/>
<portgroup name='Storage (20)'><vlan><tag id='20'/></vlan></portgroup></network>"""


@pytest.mark.parametrize("case", ["diff", "import", "refused start", "name it cannot store"])
def test_a_transient_network_of_that_name(run, site, libvirtd, net_name, hook, tmp_path, case):
    (tmp_path / "t.xml").write_text(TRANSIENT.format(name=net_name))
    assert libvirtd.virsh("net-create", str(tmp_path / "t.xml")).returncode == 0
    before = libvirtd.virsh("net-dumpxml", net_name).stdout
    if case == "diff":
        assert diff_of(run, site, libvirtd, net_name) == (
            f"network '{net_name}' would be updated:\n"
            "+ portgroup 'Guests (30)' (VLAN 30)\n"
            "+ portgroup 'TRUNKED' (trunk, VLANs 20, 30)\n"
            "- portgroup 'X' (no VLAN)\n"
            "~ bridge: obr5 -> obr0\n"
            "~ persistent: no -> yes\n")
        assert libvirtd.virsh("net-dumpxml", net_name).stdout == before
        return
    if case != "import":
        # Nothing was stored before: the way back removes what the import stored.
        error, now = (f"starting network '{net_name}' failed: virError(Code=",
                      b"; the previous definition runs again")
        if case == "refused start":
            hook("refuse once")
        else:
            add_vlan(site, 10, "R&D", 3)
            error, now = ("libvirt cannot store portgroup name 'R&D (10)' faithfully: ",
                          b"; the new definition is removed again, and the network ran on")
        r = import_net(run, site, libvirtd.uri, "-n", net_name)
        assert_failed(r, error.encode(), now)
        info = libvirtd.net_info(net_name)
        assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "no", "no")
        assert libvirtd.virsh("net-dumpxml", net_name).stdout == before
        return
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name), UPDATED)
    info = libvirtd.net_info(net_name)
    assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "yes", "yes")
    assert portgroups(libvirtd, net_name) == BEFORE
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name), UNCHANGED)


KILLED_AT = [
    ("first store", b"LvClient.addNet: Storing the new definition.", (CREATED, STARTED)),
    ("first start", b"LvClient.addNet: Starting network", (STARTED, MARKED)),
    ("store", b"LvClient.addNet: Storing the new definition.", (UPDATED,)),
    ("stop", b"Stopping to restart.", (UPDATED, STARTED)),
    ("start", b"LvClient.addNet: Starting network", (STARTED, UNCHANGED)),
    ("autostart", b"for autostart.", (MARKED, UNCHANGED)),
    ("live", b"portgroups of network", (UPDATED,)),
]


@pytest.mark.parametrize("step, line, banner", KILLED_AT, ids=[k[0] for k in KILLED_AT])
def test_the_run_after_a_killed_one_completes_the_import(skarnwell_bin, run, site, libvirtd,
                                                        net_name, step, line, banner):
    """SIGKILL cannot be held: whatever step it ends, the next run finishes the job."""
    cmd = [skarnwell_bin, "-d", "-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name]
    if not step.startswith("first"):
        assert subprocess.run(cmd, env=site.env(), capture_output=True, timeout=60).returncode == 0
        if step == "autostart":
            assert libvirtd.virsh("net-autostart", net_name, "--disable").returncode == 0
        add_vlan(site, 40, "Backup", 3)
    extra = [] if step == "live" else list(RESTART)
    r = Stepper(cmd + extra, site.env(), libvirtd, line, signal.SIGKILL)
    assert r.sent and r.returncode == -signal.SIGKILL, r.stderr
    r = import_net(run, site, libvirtd.uri, "-n", net_name, *extra)
    assert_imported(r, b"")
    assert any(b in r.stdout for b in banner), r.stdout
    info = libvirtd.net_info(net_name)
    assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "yes", "yes")
    doc = run("-s", str(SITE), "-n", net_name, *extra, env=site.env(), timeout=60).stdout
    groups = re.findall(r"<portgroup name='([^']*)'", held(libvirtd, net_name)[0])
    assert groups == re.findall(r"<portgroup name=\"([^\"]*)\"", doc.decode())
    assert sorted(portgroups(libvirtd, net_name)) == sorted(groups)
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name, *extra), UNCHANGED)


def test_a_signal_during_a_slow_start_of_a_first_import(skarnwell_bin, site, libvirtd, net_name,
                                                        hook):
    hook("slow 1")
    cmd = [skarnwell_bin, "-d", "-s", str(SITE), f"--libvirt-uri={libvirtd.uri}", "-n", net_name]
    r = Stepper(cmd, site.env(), libvirtd, b"LvClient.addNet: Starting network", signal.SIGTERM)
    assert r.returncode == 5, r.out + r.stderr
    assert IMPORTING + b"the run was interrupted (SIGTERM) before the import was complete; the " \
        b"network has been removed again" in r.stderr
    assert libvirtd.net_info(net_name) is None


GUEST_PORT = """<networkport>
  <uuid>aaaaaaaa-2222-3333-4444-555555555555</uuid>
  <owner><uuid>11111111-2222-3333-4444-555555555555</uuid><name>guest1</name></owner>
  <mac address='52:54:00:11:22:33'/>
  <group>Guests (30)</group>
  <plug type='none'/>
</networkport>
"""


def ports(daemon, name):
    r = daemon.virsh("net-port-list", name, "--uuid")
    assert r.returncode == 0, r.stderr
    return r.stdout.split()


def test_portgroup_changes_go_in_live(run, site, libvirtd, net_name, tmp_path):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    (tmp_path / "port.xml").write_text(GUEST_PORT)
    assert libvirtd.virsh("net-port-create", net_name, str(tmp_path / "port.xml")).returncode == 0
    # Added, removed, and changed (the trunk's tags).
    ds = site.srv.dataset
    del ds.vlans[1]
    add_vlan(site, 40, "Backup", 3)
    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert watch.of(net_name) == ["Defined"]
    assert_imported(r, UPDATED)
    assert f"Changing 3 portgroups of network '{net_name}' while it runs.".encode() in r.stderr
    assert ports(libvirtd, net_name) == ["aaaaaaaa-2222-3333-4444-555555555555"]
    want = {"Guests (30)": [30], "Backup (40)": [40], "TRUNKED": [30, 40]}
    assert portgroups(libvirtd, net_name) == want
    # The stored definition in the order the tool writes; the running one in libvirt's.
    stored = libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout
    assert [line.strip() for line in stored.splitlines() if "<portgroup" in line] == [
        "<portgroup name='Guests (30)'>", "<portgroup name='Backup (40)'>",
        "<portgroup name='TRUNKED'>"]

    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name)
    assert watch.of(net_name) == []
    assert_imported(r, b"Network is unchanged in libvirt.")
    assert libvirtd.virsh("net-dumpxml", "--inactive", net_name).stdout == stored


def test_other_changes_restart_the_network(run, site, libvirtd, net_name, tmp_path):
    assert_imported(import_net(run, site, libvirtd.uri, "-n", net_name))
    add_vlan(site, 40, "Backup", 3)
    watch = NetEvents(libvirtd, tmp_path)
    r = import_net(run, site, libvirtd.uri, "-n", net_name, *RESTART)
    assert watch.of(net_name) == ["Defined", "Stopped", "Started"]
    assert_imported(r, UPDATED)
    assert b"while it runs" not in r.stderr
    assert libvirtd.net_info(net_name)["Bridge"] == "obr1"
