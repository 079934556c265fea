"""The main job against the stand-in's demo data: the listings byte for byte,
the printed and written definition, and the not-found endings."""
import re

import pytest

from netbox_stub import datasets

B, E = "\x1b[1m", "\x1b[0;0;0m"
ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "
SITE_NOT_FOUND = ("Site ID not found. Try without the -s/--site-id argument/SKARNWELL_SID env "
                  "var to view a list of valid site IDs.")
TENANT_NOT_FOUND = ("Tenant ID not found, either for this site or at all. Try without the "
                    "-T/--tenant-id argument/SKARNWELL_TID env var to view a list of valid "
                    "tenant IDs for this site.")


def block(kind, id, *rows):
    out = f"{B}{kind} ID:{E} {id}\n"
    for label, value in rows:
        out += f"\t{B}{label}:{E} {value}\n"
    return out + "\n"


def site(id, name, status, region, group, facility, tenant, vlans):
    return block("SITE", id, ("Name", name), ("Status", status), ("Region", region),
                 ("Group", group), ("Facility", facility), ("Tenant", tenant),
                 ("# of VLANs", vlans))


def tenant(id, name, group, description, comments, vlans):
    return block("TENANT", id, ("Name", name), ("Group", group), ("Description", description),
                 ("Comments", comments), ("# of VLANs", vlans))


AMSTERDAM = site(1, "Amsterdam DC1", "Active", "Europe", "Production", "Equinix AM3", "Acme Corp", 8)
BERLIN = site(2, "Berlin Lab", "Planned", "Europe", "(N/A)", "(N/A)", "Globex", 0)
NEW_YORK = site(3, "New York", "Active", "North America", "Production", "NY5", "(N/A)", 1)
TORONTO = site(4, "Toronto", "Planned", "(N/A)", "(N/A)", "(N/A)", "(N/A)", 0)
CHICAGO = site(5, "Chicago Edge", "Active", "North America", "(N/A)", "CH1", "Umbrella", 2)

ACME = "Acme Corp", "Customers", "Main customer", "(N/A)"
GLOBEX = "Globex", "(N/A)", "Line one\n\tline two   with  extra   spaces\n\t\n\tline four", "(N/A)"
UMBRELLA = "Umbrella", "(N/A)", "(N/A)", "Some *markdown* comments\n\tsecond line"
HOOLI = "Hooli", "(N/A)", "Hooli line one\n\tline two", "(N/A)"


@pytest.mark.parametrize("args, listing", [
    ([], AMSTERDAM + BERLIN + NEW_YORK + TORONTO + CHICAGO),
    (["-a"], AMSTERDAM + NEW_YORK + CHICAGO),
    (["-s", "1", "-T"], tenant(1, *ACME, 2) + tenant(2, *GLOBEX, 1) + tenant(4, *UMBRELLA, 1)),
    (["-s", "1", "-T", "-a"], tenant(1, *ACME, 1) + tenant(4, *UMBRELLA, 1)),
    (["-s", "5", "-T"], tenant(4, *UMBRELLA, 1) + tenant(5, *HOOLI, 1)),
    (["-s", "4", "-T"], ""),
])
def test_listings(run, netbox, args, listing):
    res = run(*args, env=netbox.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == listing


def test_tenant_listing_counts_only_public_cloud_vlans(run, make_netbox):
    nb = make_netbox(datasets.demo(both_fields=True))
    res = run("-s", "1", "-T", "-p", env=nb.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    # Of site 1's VLANs only 5 (Umbrella) and 6 (no tenant) are marked.
    assert res.stdout.decode() == tenant(4, *UMBRELLA, 1)


def portgroups(xml):
    return re.findall(r'<portgroup name="([^"]*)"', xml)


def test_printed_definition(run, netbox):
    res = run("-s", "1", env=netbox.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    out = res.stdout.decode()
    assert out.startswith("<network>") and out.endswith("</network>\n")
    assert portgroups(out) == ["default (1)", "Mgmt (10)", "Mgmt-B (10)", "Legacy (20)",
                               "Users (100)", "Storage (200) (200)", "Servers (300)",
                               "Transit (4094)", "TRUNKED"]
    assert "Amsterdam DC1" in re.search(r"<name>(.*)</name>", out).group(1)


@pytest.mark.parametrize("args, groups", [
    (["-s", "1", "-T1"], ["Legacy (20)", "Servers (300)", "TRUNKED"]),
    (["-s", "1", "-T1", "-a"], ["Servers (300)", "TRUNKED"]),
    # A tenant without VLANs at the site passes, and the network has no portgroup.
    (["-s", "1", "-T5"], []),
    (["-s", "4"], []),
])
def test_definition_of_one_tenant(run, netbox, args, groups):
    res = run(*args, env=netbox.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    assert portgroups(res.stdout.decode()) == groups


def test_definition_written_to_a_file(run, netbox, tmp_path):
    printed = run("-s", "5", env=netbox.env(), timeout=30)
    assert printed.returncode == 0, printed.stderr
    target = tmp_path / "nets" / "chicago.xml"
    res = run("-s", "5", f"--outfile={target}", env=netbox.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    assert res.stdout == b""
    written = target.read_text()
    assert written.strip() == printed.stdout.decode().strip()
    assert portgroups(written) == ["Edge (30) (30)", "Uplink (31)", "TRUNKED"]


@pytest.mark.parametrize("args, banner", [
    (["-s", "99"], SITE_NOT_FOUND),
    (["-s", "2", "-a"], SITE_NOT_FOUND),  # planned, not active
    (["-s", "99", "-T"], SITE_NOT_FOUND),
    (["-s", "1", "-T77"], TENANT_NOT_FOUND),
    (["-s", "1", "-d"], SITE_NOT_FOUND),  # the banner shows in debug mode too
])
def test_not_found(run, netbox, args, banner):
    env = netbox.env()
    if "-d" in args:
        # NetBox's own 404 (an HTML one is an error, not "not found")
        netbox.srv.set_faults(path="/dcim/sites/1/", status=404, detail="Not found.")
    res = run(*args, env=env, timeout=30)
    assert res.returncode == 3
    assert res.stdout.decode() == ERROR_BANNER + banner + "\n"
    assert b"TRUNKED" not in res.stdout


def test_refused_token_is_a_failure_not_a_missing_site(run, netbox):
    res = run("-s", "1", env=netbox.env(token="wrong-token"), timeout=30)
    assert res.returncode == 3
    assert res.stdout.decode() == (ERROR_BANNER + "NetBox answered '403 Forbidden' for "
                                   "'dcim/sites/1/': Invalid token\n")
    assert b"wrong-token" not in res.stdout + res.stderr
    assert "'403 Forbidden'" in res.stderr.decode()
