"""Importing a site's network definition into libvirt.

The cases against a real daemon use a private libvirtd (libvirtd.py); they
skip where it cannot run. The others need only the client library.
"""
import re
import shutil
import subprocess
import uuid
import xml.etree.ElementTree as ET

import pytest

from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from netbox_stub import datasets

SITE = 7
UPLOADING = b"Uploading network definition to Libvirt."
CREATED = b"Network has been created in libvirt."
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


def assert_imported(r):
    assert r.returncode == 0, r.stdout + r.stderr
    assert UPLOADING in r.stdout and CREATED in r.stdout
    assert b"[ERROR]" not in r.stderr, r.stderr


def test_binary_does_not_link_libvirt(skarnwell_bin):
    if shutil.which("ldd") is None:
        pytest.skip("ldd is not installed")
    r = subprocess.run(["ldd", skarnwell_bin], capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    assert "libvirt" not in r.stdout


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
    assert_imported(r)
    assert b"does not previously exist" not in r.stderr
    restart = f"LvClient.addNet: Found existing network '{net_name}'. Stopping to restart."
    assert (restart.encode() in r.stderr) == running, r.stderr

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
