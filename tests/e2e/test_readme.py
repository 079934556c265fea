"""Every command of the README's console examples, run against the demo data,
with the output the README shows. The install and test commands are run by the
package test and by CI; scripts/demo is run here."""
import os
import re
import shlex
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT, clean_env
from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from netbox_stub import datasets

README = ROOT / "README.md"
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def console_examples():
    """(command, expected output) for every "$ " line of a console block."""
    examples = []
    block = None
    for line in README.read_text().splitlines():
        if block is None:
            if line.strip() == "```console":
                block = []
            continue
        if line.strip() == "```":
            examples.extend(block)
            block = None
        elif line.startswith("$ "):
            block.append([line[2:], []])
        else:
            block[-1][1].append(line)
    return [(cmd, "\n".join(out) + "\n" if out else "") for cmd, out in examples]


EXAMPLES = console_examples()
IMPORTS = [e for e in EXAMPLES if " -l" in e[0]]
OTHERS = [e for e in EXAMPLES if e not in IMPORTS]


def run_shell(skarnwell_bin, cmd, env, cwd):
    words = shlex.split(cmd)
    assert words[0] == "skarnwell"
    # The shell expands "~" as it would for the operator.
    env = dict(env, PATH=f"{Path(skarnwell_bin).parent}:{env.get('PATH', '')}")
    return subprocess.run(["bash", "-c", cmd], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=60)


def test_readme_has_examples():
    assert len(OTHERS) >= 4 and len(IMPORTS) >= 3


@pytest.mark.parametrize("cmd,expected", OTHERS, ids=[c for c, _ in OTHERS])
def test_console_example(skarnwell_bin, netbox, tmp_path, cmd, expected):
    env = netbox.env(HOME=str(tmp_path))
    r = run_shell(skarnwell_bin, cmd, env, tmp_path)
    assert r.returncode == 0, r.stderr
    assert ANSI.sub("", r.stdout) == expected
    assert r.stderr == ""


def test_outfile_example_and_names(skarnwell_bin, netbox, make_netbox, tmp_path):
    (cmd,) = [c for c, _ in OTHERS if "--outfile=" in c]
    env = netbox.env(HOME=str(tmp_path))
    assert run_shell(skarnwell_bin, cmd, env, tmp_path).returncode == 0
    target = Path(shlex.split(cmd)[-1].split("=", 1)[1].replace("~", str(tmp_path), 1))
    doc = target.read_text()
    assert "<name>Chicago Edge_Umbrella</name>" in doc and not doc.endswith("\n")
    assert oct(target.stat().st_mode & 0o777) == "0o640"
    assert oct(target.parent.stat().st_mode & 0o777) == "0o750"
    # The names the README promises for -p and -n; -p needs the public-cloud
    # custom field defined in NetBox.
    marked = make_netbox(datasets.demo(both_fields=True)).env(HOME=str(tmp_path))
    for extra, name, e in (("-p", "Chicago Edge_PublicUmbrella", marked),
                           ("-n lab-net", "lab-net", env)):
        r = run_shell(skarnwell_bin, f"skarnwell -s 5 -T4 {extra}", e, tmp_path)
        assert f"<name>{name}</name>" in r.stdout


def test_import_examples(skarnwell_bin, netbox, tmp_path, libvirtd):  # noqa: F811
    # A preview, the import, and the same import again, in the README's order.
    env = netbox.env(HOME=str(tmp_path), LIBVIRT_DEFAULT_URI=libvirtd.uri)
    try:
        for cmd, expected in IMPORTS:
            r = run_shell(skarnwell_bin, cmd, env, tmp_path)
            assert r.returncode == 0, r.stderr
            assert ANSI.sub("", r.stdout) == expected, cmd
        info = libvirtd.net_info("Chicago Edge_Cloud")
        assert info is not None and info.get("Autostart") == "yes"
        assert libvirtd.virsh("net-dumpxml", "Chicago Edge_Cloud").returncode == 0
    finally:
        libvirtd.remove_net("Chicago Edge_Cloud")


def test_demo_script():
    build = os.environ.get("SKARNWELL_BUILD_DIR", str(ROOT / "build"))
    r = subprocess.run([str(ROOT / "scripts" / "demo")], capture_output=True, text=True,
                       timeout=600, env=clean_env(SKARNWELL_DEMO_BUILD=build), cwd=ROOT)
    assert r.returncode == 0, r.stderr[-2000:]
    out = ANSI.sub("", r.stdout)
    assert out.startswith("SITE ID: 1\n") and "<name>Amsterdam DC1_Cloud</name>" in out
    assert out.endswith("</network>\n")
