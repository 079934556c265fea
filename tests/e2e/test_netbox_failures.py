"""A NetBox that refuses or fails is a failed run: exit status 3, the error
banner alone on standard output, no file written, nothing imported, and
no request beyond the one that failed. So is a public-cloud filter that
NetBox ignored."""
import re

import pytest

from netbox_stub import datasets

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "
HTML = "text/html; charset=utf-8"


def error_lines(stderr):
    return re.findall(r"^Skarnwell .*?\[ERROR\] (.*)$", stderr.decode(), re.M)


def asked(nb):
    """The API requests the stand-in saw: (path, query)."""
    return [(r["path"], r["query"]) for r in nb.api_requests()]


def vlan_pages(n, query="site_id=1", size=2):
    """The first n VLAN requests of site 1: the path, then each "next" link
    as it is, since it keeps the request's filters."""
    out = [("/api/ipam/vlans/", query)]
    for i in range(1, n):
        link = sorted(query.split("&") + [f"limit={size}", f"offset={size * i}"],
                      key=lambda p: p.split("=")[0])
        out.append(("/api/ipam/vlans/", "&".join(link)))
    return out


SITE1 = ("/api/dcim/sites/1/", "")
TENANTS = ("/api/tenancy/tenants/", "")

PAGE3_500 = ("NetBox answered '500 Internal Server Error' for '{root}/api/ipam/vlans/?limit=2"
             "&offset=4&site_id=1'", "fetching VLANs", [SITE1] + vlan_pages(3))
NO_VLAN_LIST = ("NetBox's answer for 'ipam/vlans/?site_id=1' has no results list",
                "fetching VLANs", [SITE1] + vlan_pages(1))

# Each case: the arguments ({tmp} is the test's directory), the token (None:
# the right one), the fault knobs, the error text ({root} is the stand-in's
# scheme and host), the run flow's line, the requests made.
CASES = {
    "site listing, refused token": (
        [], "not-the-token", {},
        "NetBox answered '403 Forbidden' for 'dcim/sites/': Invalid token",
        "printing sites", [("/api/dcim/sites/", "")]),
    "site, refused token": (
        ["-s", "1"], "not-the-token", {},
        "NetBox answered '403 Forbidden' for 'dcim/sites/1/': Invalid token",
        "fetching site ID '1'", [SITE1]),
    "tenant listing, tenants refused": (
        ["-s", "1", "-T"], None, dict(path="/tenancy/tenants/", status=403, detail="Token expired"),
        "NetBox answered '403 Forbidden' for 'tenancy/tenants/': Token expired",
        "printing tenants", [SITE1] + vlan_pages(4) + [TENANTS]),
    "tenant, refused": (
        ["-s", "1", "-T1"], None, dict(path="/tenancy/tenants/1/", status=403,
                                       detail="Token expired"),
        "NetBox answered '403 Forbidden' for 'tenancy/tenants/1/': Token expired",
        "fetching tenant ID '1'", [SITE1, ("/api/tenancy/tenants/1/", "")]),
    "definition, VLANs refused": (
        ["-s", "1"], None, dict(path="/ipam/vlans/", status=403, detail="Invalid token"),
        "NetBox answered '403 Forbidden' for 'ipam/vlans/?site_id=1': Invalid token",
        "fetching VLANs", [SITE1] + vlan_pages(1)),
    "definition printed, 500 on VLAN page 3": (
        ["-s", "1"], None, dict(path="/ipam/vlans/", page=3, status=500),
        *PAGE3_500),
    "definition to a file, 500 on VLAN page 3": (
        ["-s", "1", "--outfile={tmp}/out/net.xml"], None,
        dict(path="/ipam/vlans/", page=3, status=500),
        *PAGE3_500),
    "import, 500 on VLAN page 3": (
        ["-s", "1", "--libvirt-uri=test:///default"], None,
        dict(path="/ipam/vlans/", page=3, status=500),
        *PAGE3_500),
    "site listing, HTML login page": (
        [], None, dict(html=True),
        f"NetBox answered with '{HTML}', not JSON, for 'dcim/sites/'",
        "printing sites", [("/api/dcim/sites/", "")]),
    "site, HTML login page": (
        ["-s", "1"], None, dict(html=True),
        f"NetBox answered with '{HTML}', not JSON, for 'dcim/sites/1/'",
        "fetching site ID '1'", [SITE1]),
    "definition, HTML on VLAN page 2": (
        ["-s", "1", "-a"], None, dict(path="/ipam/vlans/", page=2, html=True),
        f"NetBox answered with '{HTML}', not JSON, for '{{root}}/api/ipam/vlans/?limit=2&offset=2"
        "&site_id=1&status=active'",
        "fetching VLANs", [SITE1] + vlan_pages(2, "site_id=1&status=active")),
    # A page that is not a page (a proxy's "{}") fails the query: no
    # definition without portgroups, no import of one in place of the live
    # network, no list cut short.
    "definition printed, VLAN list {}": (
        ["-s", "1"], None, dict(path="/ipam/vlans/", body="{}"), *NO_VLAN_LIST),
    "definition to a file, VLAN list {}": (
        ["-s", "1", "--outfile={tmp}/out/net.xml"], None, dict(path="/ipam/vlans/", body="{}"),
        *NO_VLAN_LIST),
    "import, VLAN list {}": (
        ["-s", "1", "--libvirt-uri=test:///default"], None, dict(path="/ipam/vlans/", body="{}"),
        *NO_VLAN_LIST),
    "definition, VLAN list null": (
        ["-s", "1"], None, dict(path="/ipam/vlans/", body="null"), *NO_VLAN_LIST),
    "definition, VLAN page 2 {}": (
        ["-s", "1"], None, dict(path="/ipam/vlans/", page=2, body="{}"),
        "NetBox's answer for '{root}/api/ipam/vlans/?limit=2&offset=2&site_id=1' has no results "
        "list", "fetching VLANs", [SITE1] + vlan_pages(2)),
    "site listing, results null": (
        [], None, dict(body='{"count":0,"next":null,"results":null}'),
        "NetBox's answer for 'dcim/sites/' has no results list",
        "printing sites", [("/api/dcim/sites/", "")]),
    "definition, the VLAN list changed": (
        ["-s", "1"], None, dict(path="/ipam/vlans/", page=4, count_shift=1),
        "NetBox's list changed while it was read: count 8 on page 1, 9 on page 4; run again",
        "fetching VLANs", [SITE1] + vlan_pages(4)),
    # A wrong base path gets the web server's HTML 404, not NetBox's.
    "site, wrong base path": (
        ["-u", "{root}/wrongprefix", "-s", "1"], None, {},
        f"NetBox answered '404 Not Found' with '{HTML}', not JSON, for 'dcim/sites/1/'",
        "fetching site ID '1'", [("/wrongprefix/api/dcim/sites/1/", "")]),
    "site 7 for site 1": (
        ["-s", "1"], None, dict(path="/dcim/sites/1/", body='{"id":7,"name":"Site 7"}'),
        "NetBox answered site 7 for site 1", "fetching site ID '1'", [SITE1]),
    "tenant 7 for tenant 1": (
        ["-s", "1", "-T1"], None, dict(path="/tenancy/tenants/1/", body='{"id":7,"name":"T7"}'),
        "NetBox answered tenant 7 for tenant 1", "fetching tenant ID '1'",
        [SITE1, ("/api/tenancy/tenants/1/", "")]),
}


@pytest.mark.parametrize("case", CASES)
def test_netbox_failure_fails_the_run(run, netbox, tmp_path, case):
    args, token, knobs, text, step, requests = CASES[case]
    netbox.srv.set_faults(**knobs)
    env = netbox.env() if token is None else netbox.env(token=token)
    root = f"http://127.0.0.1:{netbox.port}"
    res = run(*[a.format(tmp=tmp_path, root=root) for a in args], env=env, timeout=30)
    text = text.format(root=root)
    assert res.returncode == 3, res.stderr
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert error_lines(res.stderr)[-1].endswith(f"main: Received error when {step}: {text}")
    assert asked(netbox) == requests
    assert list(tmp_path.iterdir()) == []
    if token is not None:
        assert token.encode() not in res.stdout + res.stderr


def test_debug_mode_shows_the_failure_on_standard_error_only(run, netbox):
    res = run("-d", env=netbox.env(token="not-the-token"), timeout=30)
    assert res.returncode == 3
    assert res.stdout == b""
    text = "NetBox answered '403 Forbidden' for 'dcim/sites/': Invalid token"
    assert re.search(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d " + re.escape(text) + "$",
                     res.stderr.decode(), re.M)


# ---- a list that changes while its pages are read ------------------------------------------

CHANGED = "NetBox's list changed while it was read: "
VLANS = "/api/ipam/vlans/"
# Each case: the list and how it changes once its first page is answered, the
# error at the stand-in's page size (2) and at SKARNWELL_PAGE_SIZE=3. Site 1
# holds 8 VLANs, in NetBox's order ids 2, 4, 8, 7, 6, 3, 1, 5.
LIST_CHANGES = {
    "a VLAN of page 1 deleted": (
        dict(path=VLANS, list_change="delete"),
        "count 8 on page 1, 7 on page 2", "count 8 on page 1, 7 on page 2"),
    "a VLAN added before page 1's": (
        dict(path=VLANS, list_change="add"),
        "count 8 on page 1, 9 on page 2", "count 8 on page 1, 9 on page 2"),
    "one added before page 1's, the last deleted": (
        dict(path=VLANS, list_change="add-delete-last"),
        "id 4 came again on page 2", "id 8 came again on page 2"),
    "the count one higher from page 2 on": (
        dict(path=VLANS, page=2, from_page=True, count_shift=1),
        "count 8 on page 1, 9 on page 2", "count 8 on page 1, 9 on page 2"),
    "the count one lower from page 2 on": (
        dict(path=VLANS, page=2, from_page=True, count_shift=-1),
        "count 8 on page 1, 7 on page 2", "count 8 on page 1, 7 on page 2"),
}


@pytest.mark.parametrize("size", [None, "3"])
@pytest.mark.parametrize("args, step", [
    (["-s", "1"], "fetching VLANs"),
    (["-s", "1", "--outfile={tmp}/net.xml"], "fetching VLANs"),
    (["-s", "1", "-T"], "printing tenants"),
])
@pytest.mark.parametrize("case", LIST_CHANGES)
def test_a_list_that_changes_while_read_fails_the_run(run, netbox, tmp_path, case, args, step,
                                                       size):
    knobs, at2, at3 = LIST_CHANGES[case]
    netbox.srv.set_faults(**knobs)
    res = run(*[a.format(tmp=tmp_path) for a in args],
              env=netbox.env(SKARNWELL_PAGE_SIZE=size), timeout=30)
    text = CHANGED + (at2 if size is None else at3) + "; run again"
    assert res.returncode == 3, res.stderr
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert error_lines(res.stderr)[-1].endswith(f"main: Received error when {step}: {text}")
    # No page is asked for after the one that showed the change.
    pages = (["site_id=1", "limit=2&offset=2&site_id=1"] if size is None
             else ["limit=3&site_id=1", "limit=3&offset=3&site_id=1"])
    assert asked(netbox) == [SITE1] + [(VLANS, q) for q in pages]
    assert list(tmp_path.iterdir()) == []


def test_a_site_list_that_changes_while_read_fails_the_run(run, netbox):
    netbox.srv.set_faults(path="/dcim/sites/", list_change="delete")
    res = run(env=netbox.env(), timeout=30)
    text = CHANGED + "count 5 on page 1, 4 on page 2; run again"
    assert res.returncode == 3, res.stderr
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert asked(netbox) == [("/api/dcim/sites/", ""), ("/api/dcim/sites/", "limit=2&offset=2")]


# ---- the public-cloud filter ----------------------------------------------------------------

IGNORED = ("NetBox ignored the public-cloud filter: VLAN 'Mgmt (10)' (id 2, vid 10) does not have "
           "the custom field _pubcloud_vlan set to true; create a boolean custom field named "
           "'_pubcloud_vlan' for VLANs in NetBox and set it on the public-cloud VLANs")
PUB = "cf__pubcloud_vlan=True&site_id=1"


@pytest.mark.parametrize("version", ["3.1", "4.6"])
@pytest.mark.parametrize("args, step", [
    (["-s", "1", "-p"], "fetching VLANs"),
    (["-s", "1", "-p", "--outfile={tmp}/net.xml"], "fetching VLANs"),
    (["-s", "1", "-p", "--libvirt-uri=test:///default"], "fetching VLANs"),
    (["-s", "1", "-T", "-p"], "printing tenants"),
])
def test_an_ignored_public_cloud_filter_fails_the_run(run, make_netbox, tmp_path, version, args,
                                                       step):
    # Without a custom field "_pubcloud_vlan", NetBox drops cf__pubcloud_vlan=True
    # and answers with every VLAN of the site.
    nb = make_netbox(datasets.demo(), version=version)
    res = run(*[a.format(tmp=tmp_path) for a in args], env=nb.env(), timeout=30)
    assert res.returncode == 3, res.stderr
    assert res.stdout.decode() == ERROR_BANNER + IGNORED + "\n"
    lines = error_lines(res.stderr)
    assert "NbClient.getVlans: Received error when checking the public-cloud filter: " + \
        IGNORED in lines
    assert lines[-1] == f"main: Received error when {step}: {IGNORED}"
    # the first page fails the check: no further page is asked for
    assert asked(nb) == [SITE1] + vlan_pages(1, PUB)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("version", ["3.1", "4.6"])
def test_an_honoured_public_cloud_filter_passes(run, make_netbox, version):
    nb = make_netbox(datasets.demo(both_fields=True), version=version)
    res = run("-s", "1", "-p", env=nb.env(), timeout=30)
    assert res.returncode == 0, res.stderr
    assert re.findall(r'<portgroup name="([^"]*)"', res.stdout.decode()) == [
        "Users (100)", "Transit (4094)", "TRUNKED"]
    assert asked(nb) == [SITE1, ("/api/ipam/vlans/", PUB)]
