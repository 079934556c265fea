"""Every mode against a real NetBox 4.7 (tests/netbox_live/): the listings and
definitions byte for byte, the exact requests gunicorn served, both token
versions, refused and view-only tokens, other page sizes, a base path, TLS
behind nginx, and the import into a private libvirtd.

The texts are those the stand-in tests pin for the same data (test_main_job),
and written out here for what only this data set has; what is NetBox's own
(the order of equal VLAN numbers, what a site's VLANs are) is checked against
NetBox's answer fetched here.
"""
import contextlib
import json
import re
import uuid
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from netbox_live import dataset
from netbox_live.fixture import live_netbox  # noqa: F401  (the NetBox of the session)
from netbox_stub.certs import make_test_ca
from netbox_stub.test_stub import same_keys
from test_main_job import (ACME, AMSTERDAM, BERLIN, CHICAGO, ERROR_BANNER, GLOBEX, HOOLI,
                           NEW_YORK, TORONTO, UMBRELLA, site, tenant)

ZURICH = site(6, "Zürich Süd", "Staging", "Europe", "(N/A)", "Rechenzentrum «Nord»",
              "Zürcher Käserei & Söhne", 3)
OLD_DEPOT = site(7, "Old Depot", "Decommissioning", "North America", "(N/A)", "(N/A)", "(N/A)", 0)
CLOSED_HALL = site(8, "Closed Hall", "Retired", "(N/A)", "(N/A)", "(N/A)", "(N/A)", 0)
BENCH_HALL = site(9, "Bench Hall", "Active", "Europe", "Production", "(N/A)", "(N/A)", 4094)
ALL_SITES = (AMSTERDAM + BERLIN + NEW_YORK + TORONTO + CHICAGO + ZURICH + OLD_DEPOT + CLOSED_HALL
             + BENCH_HALL)
KAESEREI = ("Zürcher Käserei & Söhne", "(N/A)", "Erste Zeile\n\tzweite Zeile\n\t\n\t**dritte**",
            "# Notizen\n\t- eins\n\t- zwei")
SITE1_TENANTS = tenant(1, *ACME, 2) + tenant(2, *GLOBEX, 1) + tenant(4, *UMBRELLA, 1)

SITE1_XML = """<network>
  <name>Amsterdam DC1_Cloud</name>
  <forward mode="bridge" />
  <bridge name="obr0" />
  <virtualport type="openvswitch" />
  <portgroup name="default (1)">
    <vlan>
      <tag id="1" />
    </vlan>
  </portgroup>
  <portgroup name="Mgmt (10)">
    <vlan>
      <tag id="10" />
    </vlan>
  </portgroup>
  <portgroup name="Mgmt-B (10)">
    <vlan>
      <tag id="10" />
    </vlan>
  </portgroup>
  <portgroup name="Legacy (20)">
    <vlan>
      <tag id="20" />
    </vlan>
  </portgroup>
  <portgroup name="Users (100)">
    <vlan>
      <tag id="100" />
    </vlan>
  </portgroup>
  <portgroup name="Storage (200) (200)">
    <vlan>
      <tag id="200" />
    </vlan>
  </portgroup>
  <portgroup name="Servers (300)">
    <vlan>
      <tag id="300" />
    </vlan>
  </portgroup>
  <portgroup name="Transit (4094)">
    <vlan>
      <tag id="4094" />
    </vlan>
  </portgroup>
  <portgroup name="TRUNKED">
    <vlan trunk="yes">
      <tag id="1" />
      <tag id="10" />
      <tag id="10" />
      <tag id="20" />
      <tag id="100" />
      <tag id="200" />
      <tag id="300" />
      <tag id="4094" />
    </vlan>
  </portgroup>
</network>
"""

# Site 6: the VLAN of its site-scoped VLAN group ("Nur Gruppe", 42) is not
# among them; see test_a_vlan_only_in_a_site_scoped_group_is_not_the_sites.
SITE6_XML = """<network>
  <name>Zürich Süd_Cloud</name>
  <forward mode="bridge" />
  <bridge name="obr0" />
  <virtualport type="openvswitch" />
  <portgroup name="Zweitnetz (7)">
    <vlan>
      <tag id="7" />
    </vlan>
  </portgroup>
  <portgroup name="R&amp;D &lt;lab&gt; &#34;east&#34; &amp; &#39;west&#39; (7)">
    <vlan>
      <tag id="7" />
    </vlan>
  </portgroup>
  <portgroup name="Gäste-WLAN ✓ 日本 (8)">
    <vlan>
      <tag id="8" />
    </vlan>
  </portgroup>
  <portgroup name="TRUNKED">
    <vlan trunk="yes">
      <tag id="7" />
      <tag id="7" />
      <tag id="8" />
    </vlan>
  </portgroup>
</network>
"""

SITES = "/api/dcim/sites/"
TENANTS = "/api/tenancy/tenants/"
VLANS = "/api/ipam/vlans/"


def portgroups(xml):
    """The names of a definition's portgroups, in its order, unescaped."""
    return [pg.get("name") for pg in ET.fromstring(xml).iter("portgroup")]


def live_run(run, live, *args, token=dataset.V1_TOKEN, **env):
    """Runs the binary against the live NetBox, its access log reset first;
    the token shows up in none of the output."""
    live.reset()
    res = run(*args, env=live.env(token=token, **env), timeout=120)
    for stream in (res.stdout, res.stderr):
        assert token.encode() not in stream
    return res


def served(live, prefix=""):
    """(path, query) of each request gunicorn served, without a base path prefix."""
    return [(path.removeprefix(prefix), query) for _, path, query, _, _ in live.requests()]


def pages(path, first, size, count, extra=""):
    """A list query's requests as NetBox's next links make them: the first query
    alone, then limit and offset set, keys sorted (`extra` sorts after them)."""
    out = [(path, first)]
    for offset in range(size, count, size):
        out.append((path, "&".join(filter(None, [f"limit={size}", f"offset={offset}", extra]))))
    return out


# ---- listings and definitions at NetBox's own page size (50) ---------------------------

def test_netbox_gave_the_ids_and_counts_the_texts_show(live_netbox):
    # The texts below take these ids and VLAN counts, which NetBox gives.
    api = live_netbox.api
    sites = {o["id"]: (o["name"], o["vlan_count"]) for o in api.get("dcim/sites/?limit=0")["results"]}
    assert sites == {1: ("Amsterdam DC1", 8), 2: ("Berlin Lab", 0), 3: ("New York", 1),
                     4: ("Toronto", 0), 5: ("Chicago Edge", 2), 6: ("Zürich Süd", 3),
                     7: ("Old Depot", 0), 8: ("Closed Hall", 0), 9: ("Bench Hall", 4094)}
    tenants = {o["id"]: o["name"] for o in api.get("tenancy/tenants/?limit=0")["results"]}
    assert tenants == {1: "Acme Corp", 2: "Globex", 3: "Initech", 4: "Umbrella", 5: "Hooli",
                       6: "Zürcher Käserei & Söhne"}


LISTINGS = {
    "sites": ([], ALL_SITES, [(SITES, "")]),
    "active sites": (["-a"], AMSTERDAM + NEW_YORK + CHICAGO + BENCH_HALL,
                     [(SITES, "status=active")]),
    "tenants of site 1": (["-s", "1", "-T"], SITE1_TENANTS,
                          [(SITES + "1/", ""), (VLANS, "site_id=1"), (TENANTS, "")]),
    "active tenants": (["-s", "1", "-T", "-a"], tenant(1, *ACME, 1) + tenant(4, *UMBRELLA, 1),
                       [(SITES + "1/", ""), (VLANS, "site_id=1&status=active"), (TENANTS, "")]),
    # Of site 1's VLANs only 5 (Umbrella) and 6 (no tenant) are marked.
    "public-cloud tenants": (["-s", "1", "-T", "-p"], tenant(4, *UMBRELLA, 1),
                             [(SITES + "1/", ""), (VLANS, "cf__pubcloud_vlan=True&site_id=1"),
                              (TENANTS, "")]),
    "tenants of site 5": (["-s", "5", "-T"], tenant(4, *UMBRELLA, 1) + tenant(5, *HOOLI, 1),
                          [(SITES + "5/", ""), (VLANS, "site_id=5"), (TENANTS, "")]),
    "non-ASCII and LF texts": (["-s", "6", "-T"], tenant(6, *KAESEREI, 2),
                               [(SITES + "6/", ""), (VLANS, "site_id=6"), (TENANTS, "")]),
    "no VLANs": (["-s", "4", "-T"], "", [(SITES + "4/", ""), (VLANS, "site_id=4"), (TENANTS, "")]),
}


@pytest.mark.parametrize("args, listing, requests", LISTINGS.values(), ids=LISTINGS.keys())
def test_listings(run, live_netbox, args, listing, requests):
    res = live_run(run, live_netbox, *args)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == listing
    assert served(live_netbox) == requests


DEFINITIONS = {
    "site 1": (["-s", "1"], SITE1_XML, [(SITES + "1/", ""), (VLANS, "site_id=1")]),
    "XML-special and non-ASCII names": (["-s", "6"], SITE6_XML,
                                        [(SITES + "6/", ""), (VLANS, "site_id=6")]),
}


@pytest.mark.parametrize("args, xml, requests", DEFINITIONS.values(), ids=DEFINITIONS.keys())
def test_printed_definition(run, live_netbox, args, xml, requests):
    res = live_run(run, live_netbox, *args)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == xml
    assert served(live_netbox) == requests


PORTGROUPS = {
    "one tenant": (["-s", "1", "-T1"], ["Legacy (20)", "Servers (300)", "TRUNKED"],
                   [(SITES + "1/", ""), (TENANTS + "1/", ""), (VLANS, "site_id=1")]),
    "one tenant, active": (["-s", "1", "-T1", "-a"], ["Servers (300)", "TRUNKED"],
                           [(SITES + "1/", ""), (TENANTS + "1/", ""),
                            (VLANS, "site_id=1&status=active")]),
    "public cloud": (["-s", "1", "-p"], ["Users (100)", "Transit (4094)", "TRUNKED"],
                     [(SITES + "1/", ""), (VLANS, "cf__pubcloud_vlan=True&site_id=1")]),
    "public cloud, active": (["-s", "1", "-p", "-a"], ["Users (100)", "Transit (4094)", "TRUNKED"],
                             [(SITES + "1/", ""),
                              (VLANS, "cf__pubcloud_vlan=True&site_id=1&status=active")]),
    "another site": (["-s", "5", "-T4", "-a"], [],
                     [(SITES + "5/", ""), (TENANTS + "4/", ""), (VLANS, "site_id=5&status=active")]),
    "tenant without VLANs here": (["-s", "6", "-T5"], [],
                                  [(SITES + "6/", ""), (TENANTS + "5/", ""), (VLANS, "site_id=6")]),
    "site without VLANs": (["-s", "4"], [], [(SITES + "4/", ""), (VLANS, "site_id=4")]),
}


@pytest.mark.parametrize("args, groups, requests", PORTGROUPS.values(), ids=PORTGROUPS.keys())
def test_definition_portgroups(run, live_netbox, args, groups, requests):
    res = live_run(run, live_netbox, *args)
    assert res.returncode == 0, res.stderr
    assert portgroups(res.stdout.decode()) == groups
    assert served(live_netbox) == requests


def test_definition_written_to_a_file(run, live_netbox, tmp_path):
    target = tmp_path / "nets" / "amsterdam.xml"
    res = live_run(run, live_netbox, "-s", "1", f"--outfile={target}")
    assert res.returncode == 0, res.stderr
    assert res.stdout == b""
    assert target.read_text() == SITE1_XML.removesuffix("\n")  # the console adds the line end
    assert served(live_netbox) == [(SITES + "1/", ""), (VLANS, "site_id=1")]


def names_by_vid(live, site_id):
    """NetBox's own answer: the names of the site's VLANs for each VLAN number, in its order."""
    out = {}
    for v in live.api.get(f"ipam/vlans/?site_id={site_id}&limit=0")["results"]:
        out.setdefault(v["vid"], []).append(f"{v['name']} ({v['vid']})")
    return out


@pytest.mark.parametrize("site_id, vid", [(1, 10), (6, 7)])
def test_equal_vlan_numbers_keep_netboxs_order(run, live_netbox, site_id, vid):
    res = live_run(run, live_netbox, "-s", str(site_id))
    assert res.returncode == 0, res.stderr
    equal = names_by_vid(live_netbox, site_id)[vid]
    assert len(equal) == 2
    assert [g for g in portgroups(res.stdout.decode()) if g in equal] == equal


def test_a_vlan_only_in_a_site_scoped_group_is_not_the_sites(live_netbox):
    # "Nur Gruppe" (id 16) has no site; its group is scoped to site 6. NetBox
    # leaves it out of site_id=6 and of the site's vlan_count; available_at_site
    # has it, but with every VLAN without a site ("Global", id 10) too.
    api = live_netbox.api
    assert [v["id"] for v in api.get("ipam/vlans/?site_id=6&limit=0")["results"]] == [15, 13, 14]
    assert api.get("dcim/sites/6/")["vlan_count"] == 3
    around = {v["id"] for v in api.get("ipam/vlans/?available_at_site=6&limit=0")["results"]}
    assert {16, 10} <= around


SHAPES46 = Path(__file__).resolve().parents[1] / "netbox_stub" / "shapes46"


@pytest.mark.parametrize("sample, path, pick", [
    ("site-1-full.json", "dcim/sites/1/", lambda o: o),
    ("tenant-1.json", "tenancy/tenants/1/", lambda o: o),
    ("vlans-site1-p1.json", "ipam/vlans/?site_id=1", lambda o: o["results"][0]),
])
def test_the_stand_ins_46_shapes_have_47s_keys(live_netbox, sample, path, pick):
    want = pick(json.loads((SHAPES46 / sample).read_text()))
    same_keys(pick(live_netbox.api.get(path)), want)


# ---- tokens ----------------------------------------------------------------------------

@pytest.mark.parametrize("token, sent", [
    (dataset.V1_TOKEN, "Token " + dataset.V1_TOKEN),
    (dataset.V2_TOKEN, "Bearer " + dataset.V2_TOKEN),
])
def test_token_versions(run, live_netbox, token, sent):
    res = live_run(run, live_netbox, "-s", "1", "-T", token=token)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == SITE1_TENANTS
    assert {(status, auth) for _, _, _, status, auth in live_netbox.requests()} == {(200, sent)}


@pytest.mark.parametrize("token, detail", [
    ("0000000000000000000000000000000000000000", "Invalid v1 token"),
    (f"nbt_{dataset.V2_KEY}.not-the-secret", "Invalid v2 token"),
])
@pytest.mark.parametrize("args, path, step", [
    ([], "dcim/sites/", "printing sites"),
    (["-s", "1", "-T"], "dcim/sites/1/", "fetching site ID '1'"),
])
def test_refused_tokens(run, live_netbox, token, detail, args, path, step):
    res = live_run(run, live_netbox, *args, token=token)
    text = f"NetBox answered '403 Forbidden' for '{path}': {detail}"
    assert res.returncode == 3
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert re.search(r"\[ERROR\] main: Received error when " + re.escape(f"{step}: {text}") + "$",
                     res.stderr.decode(), re.M)
    assert [(status, p) for _, p, _, status, _ in live_netbox.requests()] == [(403, "/api/" + path)]


DENIED = "You do not have permission to perform this action."


@pytest.mark.parametrize("args, refused, requests", [
    (["-s", "1"], "ipam/vlans/?site_id=1", [(SITES + "1/", ""), (VLANS, "site_id=1")]),
    (["-s", "1", "-T"], "ipam/vlans/?site_id=1", [(SITES + "1/", ""), (VLANS, "site_id=1")]),
    (["-s", "1", "-T1"], "tenancy/tenants/1/", [(SITES + "1/", ""), (TENANTS + "1/", "")]),
])
def test_a_token_that_may_view_sites_only(run, live_netbox, args, refused, requests):
    res = live_run(run, live_netbox, *args, token=dataset.VIEW_TOKEN)
    assert res.returncode == 3
    assert res.stdout.decode() == (ERROR_BANNER + f"NetBox answered '403 Forbidden' for "
                                   f"'{refused}': {DENIED}\n")
    assert served(live_netbox) == requests


def test_the_view_only_token_lists_sites(run, live_netbox):
    res = live_run(run, live_netbox, "-a", token=dataset.VIEW_TOKEN)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == AMSTERDAM + NEW_YORK + CHICAGO + BENCH_HALL


# ---- page sizes ------------------------------------------------------------------------

def bench_groups():
    return [f"bench-{v} ({v})" for v in range(1, dataset.BENCH_VLANS + 1)] + ["TRUNKED"]


def test_the_bench_site_pages_through_82_pages(run, live_netbox):
    res = live_run(run, live_netbox, "-s", str(dataset.BENCH_SITE))
    assert res.returncode == 0, res.stderr
    assert portgroups(res.stdout.decode()) == bench_groups()
    assert served(live_netbox) == [(SITES + "9/", "")] + pages(VLANS, "site_id=9", 50, 4094,
                                                                  "site_id=9")


PAGE_SIZES = {
    "3: tenant listing": (["-s", "1", "-T"], "3", SITE1_TENANTS,
                          [(SITES + "1/", "")] + pages(VLANS, "limit=3&site_id=1", 3, 8, "site_id=1")
                          + pages(TENANTS, "limit=3", 3, 6)),
    "1000: the bench site in 5 pages": (["-s", "9"], "1000", None,
                                        [(SITES + "9/", "")]
                                        + pages(VLANS, "limit=1000&site_id=9", 1000, 4094,
                                                "site_id=9")),
}


@pytest.mark.parametrize("args, size, out, requests", PAGE_SIZES.values(), ids=PAGE_SIZES.keys())
def test_page_size_setting(run, live_netbox, args, size, out, requests):
    res = live_run(run, live_netbox, *args, SKARNWELL_PAGE_SIZE=size)
    assert res.returncode == 0, res.stderr
    if out is None:
        assert portgroups(res.stdout.decode()) == bench_groups()
    else:
        assert res.stdout.decode() == out
    assert served(live_netbox) == requests


@pytest.fixture(scope="module")
def two_per_page(live_netbox):
    with live_netbox.serving(PAGINATE_COUNT=2):
        yield live_netbox


SMALL_PAGES = {
    "sites": ([], ALL_SITES, pages(SITES, "", 2, 9)),
    "active sites": (["-a"], AMSTERDAM + NEW_YORK + CHICAGO + BENCH_HALL,
                     pages(SITES, "status=active", 2, 4, "status=active")),
    "tenants of site 1": (["-s", "1", "-T"], SITE1_TENANTS,
                          [(SITES + "1/", "")] + pages(VLANS, "site_id=1", 2, 8, "site_id=1")
                          + pages(TENANTS, "", 2, 6)),
    "site 1": (["-s", "1"], SITE1_XML,
               [(SITES + "1/", "")] + pages(VLANS, "site_id=1", 2, 8, "site_id=1")),
    "public cloud, active": (["-s", "1", "-a", "-p"], None,
                             [(SITES + "1/", ""),
                              (VLANS, "cf__pubcloud_vlan=True&site_id=1&status=active")]),
}


@pytest.mark.parametrize("args, out, requests", SMALL_PAGES.values(), ids=SMALL_PAGES.keys())
def test_two_per_page(run, two_per_page, args, out, requests):
    res = live_run(run, two_per_page, *args)
    assert res.returncode == 0, res.stderr
    if out is not None:
        assert res.stdout.decode() == out
    assert served(two_per_page) == requests


# ---- fast reads (SKARNWELL_FAST) -------------------------------------------------------

# Each mode, with and without the switch: (arguments, page size or None).
FAST_JOBS = {
    "sites": ([], None),
    "sites, pages of 2": ([], "2"),
    "active sites": (["-a"], "2"),
    "tenants of site 1": (["-s", "1", "-T"], "3"),
    "active public-cloud tenants": (["-s", "1", "-T", "-a", "-p"], "1"),
    "site 1": (["-s", "1"], "3"),
    "one tenant": (["-s", "1", "-T1"], "2"),
    "public cloud, active": (["-s", "1", "-p", "-a"], "1"),
    "XML-special and non-ASCII names": (["-s", "6"], "2"),
    "the bench site": (["-s", "9"], None),
}


@pytest.mark.parametrize("args, size", FAST_JOBS.values(), ids=FAST_JOBS.keys())
def test_fast_reads_give_the_same_output(run, live_netbox, args, size):
    want = live_run(run, live_netbox, *args, SKARNWELL_PAGE_SIZE=size)
    got = live_run(run, live_netbox, *args, SKARNWELL_PAGE_SIZE=size, SKARNWELL_FAST="1")
    assert want.returncode == 0, want.stderr
    assert got.returncode == 0, got.stderr
    assert got.stdout == want.stdout
    assert want.stdout


VLAN_FIELDS = "fields=id%2Cdisplay%2Cname%2Cvid"
TENANT_FIELDS = "fields=id%2Cdisplay%2Cname%2Cgroup%2Cdescription%2Ccomments"
SITE_FIELDS = ("fields=id%2Cdisplay%2Cname%2Cstatus%2Cregion%2Cgroup%2Ctenant%2Cfacility"
               "%2Cvlan_count")


def offsets(path, before, size, count, after):
    """The pages after the first that fast reads ask for at once."""
    return [(path, f"{before}&offset={o}{after}") for o in range(size, count, size)]


# (arguments, NetBox's settings, page size, the first request, the others).
FAST_REQUESTS = {
    "sites, pages of 2: fields after the first answer": (
        [], {}, "2", (SITES, "limit=2"), offsets(SITES, f"{SITE_FIELDS}&limit=2", 2, 9, "")),
    "tenants of site 1, pages of 3": (
        ["-s", "1", "-T"], {}, "3", (SITES + "1/", ""),
        [(VLANS, "fields=id%2Ctenant&limit=3&site_id=1")]
        + offsets(VLANS, "fields=id%2Ctenant&limit=3", 3, 8, "&site_id=1")
        + [(TENANTS, f"{TENANT_FIELDS}&limit=3")]
        + offsets(TENANTS, f"{TENANT_FIELDS}&limit=3", 3, 6, "")),
    "the bench site in pages of 1000": (
        ["-s", "9"], {}, None, (SITES + "9/", ""),
        [(VLANS, f"{VLAN_FIELDS}&limit=1000&site_id=9")]
        + offsets(VLANS, f"{VLAN_FIELDS}&limit=1000", 1000, 4094, "&site_id=9")),
    "site 1 with MAX_PAGE_SIZE 3: the reading adapts": (
        ["-s", "1"], {"MAX_PAGE_SIZE": 3}, None, (SITES + "1/", ""),
        [(VLANS, f"{VLAN_FIELDS}&limit=1000&site_id=1")]
        + offsets(VLANS, f"{VLAN_FIELDS}&limit=1000", 3, 8, "&site_id=1")),
}


@pytest.mark.parametrize("args, settings, size, first, others", FAST_REQUESTS.values(),
                         ids=FAST_REQUESTS.keys())
def test_the_requests_of_fast_reads(run, live_netbox, args, settings, size, first, others):
    with contextlib.ExitStack() as stack:
        nb = stack.enter_context(live_netbox.serving(**settings)) if settings else live_netbox
        res = live_run(run, nb, *args, SKARNWELL_PAGE_SIZE=size, SKARNWELL_FAST="1")
        asked = served(nb)
        plain = live_run(run, nb, *args)
    assert res.returncode == 0, res.stderr
    assert plain.returncode == 0, plain.stderr
    assert res.stdout == plain.stdout
    assert asked[0] == first
    assert sorted(asked[1:]) == sorted(others)


# ---- where NetBox is served --------------------------------------------------------------

def test_under_a_base_path(run, live_netbox):
    with live_netbox.serving(BASE_PATH="netbox/", PAGINATE_COUNT=2) as nb:
        assert nb.url.endswith("/netbox/api/")
        root = nb.url.removesuffix("api/")
        for args, out in (([], ALL_SITES), (["-s", "6"], SITE6_XML)):
            res = live_run(run, nb, *args, SKARNWELL_NBURI=root)
            assert res.returncode == 0, res.stderr
            assert res.stdout.decode() == out
        assert served(nb) == [(f"/netbox{p}", q) for p, q in
                              [(SITES + "6/", ""), (VLANS, "site_id=6"),
                               (VLANS, "limit=2&offset=2&site_id=6")]]


@contextlib.contextmanager
def behind_tls(live, tmp_path):
    """NetBox (2 per page) behind nginx with TLS from a CA made here: (live, its https URL)."""
    ca, cert, key = make_test_ca(str(tmp_path))
    with live.serving(PAGINATE_COUNT=2) as nb:
        url = nb.nb.tls(cert, key)
        nb.ca_file = ca
        try:
            yield nb, url
        finally:
            nb.ca_file = None


def test_behind_nginx_with_tls(run, live_netbox, tmp_path):
    with behind_tls(live_netbox, tmp_path) as (nb, url):
        res = live_run(run, nb, "-s", "1", "-T", SKARNWELL_NBURI=url)
        # the next links NetBox builds behind the proxy are https ones, followed
        assert served(nb) == ([(SITES + "1/", "")] + pages(VLANS, "site_id=1", 2, 8, "site_id=1")
                              + pages(TENANTS, "", 2, 6))
        plain = live_run(run, nb, "-s", "1", SKARNWELL_NBURI=url, SSL_CERT_FILE=None)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == SITE1_TENANTS
    assert plain.returncode == 3
    assert plain.stdout.decode().startswith(ERROR_BANNER)


def test_fast_reads_behind_nginx_with_tls(run, live_netbox, tmp_path):
    # the pages read at once go over TLS connections of their own
    with behind_tls(live_netbox, tmp_path) as (nb, url):
        res = live_run(run, nb, "-s", "1", "-T", SKARNWELL_NBURI=url, SKARNWELL_FAST="1",
                       SKARNWELL_PAGE_SIZE="2")
        asked = served(nb)
    assert res.returncode == 0, res.stderr
    assert res.stdout.decode() == SITE1_TENANTS
    assert asked[0] == (SITES + "1/", "")
    assert sorted(asked[1:]) == sorted(
        [(VLANS, "fields=id%2Ctenant&limit=2&site_id=1")]
        + offsets(VLANS, "fields=id%2Ctenant&limit=2", 2, 8, "&site_id=1")
        + [(TENANTS, f"{TENANT_FIELDS}&limit=2")]
        + offsets(TENANTS, f"{TENANT_FIELDS}&limit=2", 2, 6, ""))


# ---- the import ----------------------------------------------------------------------------

def running_portgroups(daemon, name):
    r = daemon.virsh("net-dumpxml", name)
    assert r.returncode == 0, r.stderr
    return {pg.get("name"): [int(t.get("id")) for t in pg.iter("tag")]
            for pg in ET.fromstring(r.stdout).iter("portgroup")}


def test_import_into_libvirt(run, live_netbox, libvirtd):  # noqa: F811
    name = f"skw-live-{uuid.uuid4().hex[:8]}"
    try:
        args = ("-s", "1", f"--libvirt-uri={libvirtd.uri}", "-n", name)
        first = live_run(run, live_netbox, *args)
        assert first.returncode == 0, first.stdout + first.stderr
        assert b"Network has been created in libvirt." in first.stdout
        assert libvirtd.net_info(name)["Active"] == "yes"
        assert running_portgroups(libvirtd, name) == {
            "default (1)": [1], "Mgmt (10)": [10], "Mgmt-B (10)": [10], "Legacy (20)": [20],
            "Users (100)": [100], "Storage (200) (200)": [200], "Servers (300)": [300],
            "Transit (4094)": [4094], "TRUNKED": [1, 10, 10, 20, 100, 200, 300, 4094]}
        again = live_run(run, live_netbox, *args)
        assert again.returncode == 0, again.stdout + again.stderr
        assert b"Network is unchanged in libvirt." in again.stdout
        assert served(live_netbox) == [(SITES + "1/", ""), (VLANS, "site_id=1")]
    finally:
        libvirtd.remove_net(name)
