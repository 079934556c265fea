"""The Ansible playbook of the README (examples/ansible) against a private
libvirtd: a run reports "changed" only when the import changed something, and
a --check run previews without changing anything."""
import json
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from test_import import SITE, lab_east, net_name, portgroups  # noqa: F401

PLAYBOOK = Path(__file__).resolve().parents[2] / "examples" / "ansible" / "skarnwell-networks.yml"


@pytest.fixture
def site(make_netbox):
    return make_netbox(lab_east())


def play(skarnwell_bin, nb, daemon, name, tmp_path, *extra):
    """Runs the playbook on this host; the recap's counts and the output."""
    env = nb.env(ANSIBLE_LOCAL_TEMP=str(tmp_path / "ansible-tmp"), ANSIBLE_NOCOLOR="1",
                 ANSIBLE_HOME=str(tmp_path / "ansible-home"))
    r = subprocess.run(
        ["ansible-playbook", "-c", "local", "-i", "localhost,", str(PLAYBOOK),
         "-e", "ansible_python_interpreter=/usr/bin/python3",
         "-e", f"skarnwell={skarnwell_bin}", "-e", f"skarnwell_site={SITE}",
         "-e", f"skarnwell_libvirt_uri={daemon.uri}", "-e", f"netbox_uri={nb.url}",
         "-e", f"netbox_token={env['QD_NBTOKEN']}",
         "-e", json.dumps({"skarnwell_extra_args": ["-n", name]}),
         *extra], capture_output=True, text=True, timeout=300, env=env, stdin=subprocess.DEVNULL)
    assert r.returncode == 0, r.stdout + r.stderr
    recap = re.search(r"^localhost\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=0\s+failed=0",
                      r.stdout, re.M)
    assert recap, r.stdout
    return int(recap.group(1)), int(recap.group(2)), r.stdout


def test_playbook_reports_changed_once(skarnwell_bin, site, libvirtd, net_name, tmp_path):
    if shutil.which("ansible-playbook") is None:
        if os.environ.get("CI"):
            pytest.fail("ansible-playbook is not installed (scripts/install-deps)")
        pytest.skip("ansible-playbook is not installed")
    args = (skarnwell_bin, site, libvirtd, net_name, tmp_path)

    ok, changed, out = play(*args, "--check")
    assert changed == 1
    assert f"network '{net_name}' would be created:" in out
    assert "+ portgroup 'TRUNKED' (trunk, VLANs 20, 30)" in out
    assert libvirtd.net_info(net_name) is None

    assert play(*args)[1] == 1
    info = libvirtd.net_info(net_name)
    assert (info["Active"], info["Persistent"], info["Autostart"]) == ("yes", "yes", "yes")
    assert portgroups(libvirtd, net_name) == {
        "Storage (20)": [20], "Guests (30)": [30], "TRUNKED": [20, 30]}

    assert play(*args)[1] == 0
    ok, changed, out = play(*args, "--check")
    assert changed == 0
    assert f"network '{net_name}' is unchanged" in out
