"""SKARNWELL_FAST against the stand-in: every job prints, writes and imports
the same bytes as without it, NetBox 3.1 or 4.7, pages of any size or capped
by the server; the requests are pinned (the first exactly, the others as a
set, since they go at once); and the checks of the plain reading hold on the
pages read at once. Refused values: test_pagesize.py."""
import re

import pytest

from nbfixtures import TOKEN, header
from netbox_stub import datasets

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "

JOBS = {
    "site listing": [],
    "active sites": ["-a"],
    "tenant listing": ["-s", "1", "-T"],
    "public-cloud tenant listing": ["-s", "1", "-T", "-p"],
    "definition": ["-s", "1"],
    "public-cloud active definition": ["-s", "1", "-a", "-p"],
    "one tenant": ["-s", "1", "-T1"],
    "definition to a file": ["-s", "1", "--outfile={tmp}/net.xml"],
    "import": ["-s", "1", "--libvirt-uri=test:///default"],
    "preview of an import": ["-s", "1", "-D", "--libvirt-uri=test:///default"],
}

# (stand-in options, environment): the pages the fast reading meets.
READINGS = {
    "4.7, pages of 2": (dict(version="4.7"), dict(SKARNWELL_PAGE_SIZE="2")),
    "4.7, capped at 3": (dict(version="4.7", max_page_size=3), {}),
    "4.7, one page": (dict(version="4.7"), {}),
    "3.1, pages of 2": ({}, dict(SKARNWELL_PAGE_SIZE="2")),
    "3.1, capped at 2": (dict(max_page_size=2), {}),
}


def asked(nb):
    return [(r["path"], r["query"]) for r in nb.api_requests()]


def run_job(run, nb, args, tmp, env):
    res = run(*[a.format(tmp=tmp) for a in args], env=nb.env(**env), timeout=60)
    out = tmp / "net.xml"
    written = out.read_bytes() if out.exists() else None
    if out.exists():
        out.unlink()
    return res, written


@pytest.mark.parametrize("reading", READINGS)
@pytest.mark.parametrize("job", JOBS)
def test_fast_reads_give_the_same_output(run, make_netbox, tmp_path, job, reading):
    options, env = READINGS[reading]
    plain_nb = make_netbox(datasets.demo(both_fields=True), **options)
    want, want_file = run_job(run, plain_nb, JOBS[job], tmp_path, env)
    fast_nb = make_netbox(datasets.demo(both_fields=True), **options)
    got, got_file = run_job(run, fast_nb, JOBS[job], tmp_path, dict(env, SKARNWELL_FAST="1"))
    assert want.returncode == 0, want.stderr
    assert got.returncode == 0, got.stderr
    assert got.stdout == want.stdout
    assert got_file == want_file
    assert want.stdout or want_file
    # The same objects, in fewer or as many requests, and the token on each.
    assert len(asked(fast_nb)) <= len(asked(plain_nb))
    assert {header(r, "Authorization") for r in fast_nb.api_requests()} == {"Token " + TOKEN}


VLAN_FIELDS = "fields=id%2Cdisplay%2Cname%2Cvid"
SITE_FIELDS = ("fields=id%2Cdisplay%2Cname%2Cstatus%2Cregion%2Cgroup%2Ctenant%2Cfacility"
               "%2Cvlan_count")

# (stand-in options, arguments, environment, first request, the others).
PINNED = {
    "definition, 4.7: fields after the first answer": (
        dict(version="4.7"), ["-s", "1"], dict(SKARNWELL_PAGE_SIZE="2"),
        ("/api/dcim/sites/1/", ""),
        [("/api/ipam/vlans/", f"{VLAN_FIELDS}&limit=2&site_id=1")]
        + [("/api/ipam/vlans/", f"{VLAN_FIELDS}&limit=2&offset={o}&site_id=1")
           for o in (2, 4, 6)]),
    "definition, 3.1: no fields": (
        {}, ["-s", "1"], dict(SKARNWELL_PAGE_SIZE="3"),
        ("/api/dcim/sites/1/", ""),
        [("/api/ipam/vlans/", "limit=3&site_id=1"), ("/api/ipam/vlans/", "limit=3&offset=3&site_id=1"),
         ("/api/ipam/vlans/", "limit=3&offset=6&site_id=1")]),
    "one tenant, 4.7, one page": (
        dict(version="4.7"), ["-s", "1", "-T1"], {},
        ("/api/dcim/sites/1/", ""),
        [("/api/tenancy/tenants/1/", "fields=id%2Cdisplay%2Cname"),
         ("/api/ipam/vlans/", "fields=id%2Cdisplay%2Cname%2Cvid%2Ctenant&limit=1000&site_id=1")]),
    "tenant listing with -p, 4.7": (
        dict(version="4.7"), ["-s", "1", "-T", "-p"], {},
        ("/api/dcim/sites/1/", ""),
        [("/api/ipam/vlans/", "cf__pubcloud_vlan=True&fields=id%2Cdisplay%2Cname%2Cvid%2Ctenant"
          "%2Ccustom_fields&limit=1000&site_id=1"),
         ("/api/tenancy/tenants/", "fields=id%2Cdisplay%2Cname%2Cgroup%2Cdescription%2Ccomments"
          "&limit=1000")]),
    "tenant listing, 4.7: the tenant of each VLAN alone": (
        dict(version="4.7"), ["-s", "1", "-T"], {},
        ("/api/dcim/sites/1/", ""),
        [("/api/ipam/vlans/", "fields=id%2Ctenant&limit=1000&site_id=1"),
         ("/api/tenancy/tenants/", "fields=id%2Cdisplay%2Cname%2Cgroup%2Cdescription%2Ccomments"
          "&limit=1000")]),
    "site listing, 4.7 capped at 2: the reading adapts": (
        dict(version="4.7", max_page_size=2), [], {},
        ("/api/dcim/sites/", "limit=1000"),
        [("/api/dcim/sites/", f"{SITE_FIELDS}&limit=1000&offset={o}") for o in (2, 4)]),
    "active sites, 3.1 capped at 2": (
        dict(max_page_size=2), ["-a"], {},
        ("/api/dcim/sites/", "limit=1000&status=active"),
        [("/api/dcim/sites/", "limit=1000&offset=2&status=active")]),
}


@pytest.mark.parametrize("case", PINNED)
def test_the_requests_of_fast_reads(run, make_netbox, case):
    options, args, env, first, others = PINNED[case]
    nb = make_netbox(datasets.demo(both_fields=True), **options)
    res = run(*args, env=nb.env(SKARNWELL_FAST="", **env), timeout=60)
    assert res.returncode == 0, res.stderr
    got = asked(nb)
    assert got[0] == first
    assert sorted(got[1:]) == sorted(others)


def error_lines(stderr):
    return re.findall(r"^Skarnwell .*?\[ERROR\] (.*)$", stderr.decode(), re.M)


FIELDS_2 = f"{VLAN_FIELDS}&limit=2"
# Faults on a page read at once (page 3 of site 1's 8 VLANs, pages of 2):
# (fault knobs, error text; {root} is the stand-in's scheme and host).
PAGE_FAULTS = {
    "a 500": (
        dict(path="/ipam/vlans/", page=3, status=500),
        f"NetBox answered '500 Internal Server Error' for 'ipam/vlans/?{FIELDS_2}&offset=4"
        "&site_id=1'"),
    "the count one higher from page 3 on": (
        dict(path="/ipam/vlans/", page=3, from_page=True, count_shift=1),
        "NetBox's list changed while it was read: count 8 on page 1, 9 on page 3; run again"),
    "a VLAN added before page 1's": (
        dict(path="/ipam/vlans/", list_change="add"),
        "NetBox's list changed while it was read: count 8 on page 1, 9 on page 2; run again"),
    "one added, the last deleted": (
        dict(path="/ipam/vlans/", list_change="add-delete-last"),
        "NetBox's list changed while it was read: id 4 came again on page 2; run again"),
    "the list emptied from page 3 on": (
        dict(path="/ipam/vlans/", page=3, from_page=True,
             body='{"count":0,"next":null,"previous":null,"results":[]}'),
        "NetBox's list changed while it was read: count 8 on page 1, 0 on page 3; run again"),
    "not a page": (
        dict(path="/ipam/vlans/", page=3, body="{}"),
        f"NetBox's answer for 'ipam/vlans/?{FIELDS_2}&offset=4&site_id=1' has no results list"),
    "a redirect to another host": (
        dict(path="/ipam/vlans/", page=3, redirects=1, redirect_host="localhost"),
        "NetBox answered '403 Forbidden' for 'ipam/vlans/?fields=id%2Cdisplay%2Cname%2Cvid"
        "&limit=2&offset=4&site_id=1': Authentication credentials were not provided."),
}


@pytest.mark.parametrize("case", PAGE_FAULTS)
def test_a_fault_on_a_page_read_at_once_fails_the_run(run, make_netbox, case):
    knobs, text = PAGE_FAULTS[case]
    nb = make_netbox(version="4.7")
    nb.srv.set_faults(**knobs)
    res = run("-s", "1", env=nb.env(SKARNWELL_FAST="1", SKARNWELL_PAGE_SIZE="2"), timeout=60)
    text = text.format(root=nb.srv.base_url)
    assert res.returncode == 3, res.stderr
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert error_lines(res.stderr)[-1] == f"main: Received error when fetching VLANs: {text}"
    # The token went to the NetBox host alone.
    sent = [r for r in nb.srv.requests if header(r, "Authorization")]
    assert all(header(r, "Host").startswith("127.0.0.1:") for r in sent)


def test_a_redirect_on_the_same_host_is_followed(run, make_netbox):
    nb = make_netbox(version="4.7")
    want = run("-s", "1", env=nb.env(), timeout=60)
    nb.srv.set_faults(path="/ipam/vlans/", page=3, redirects=2)
    got = run("-s", "1", env=nb.env(SKARNWELL_FAST="1", SKARNWELL_PAGE_SIZE="2"), timeout=60)
    assert got.returncode == 0, got.stderr
    assert got.stdout == want.stdout


@pytest.mark.parametrize("value", ["0", "false", "F"])
def test_off_reads_as_without_it(run, make_netbox, value):
    nb = make_netbox(version="4.7")
    res = run("-s", "1", env=nb.env(SKARNWELL_FAST=value), timeout=60)
    assert res.returncode == 0, res.stderr
    assert asked(nb) == [("/api/dcim/sites/1/", ""), ("/api/ipam/vlans/", "site_id=1")] + [
        ("/api/ipam/vlans/", f"limit=2&offset={o}&site_id=1") for o in (2, 4, 6)]


@pytest.mark.parametrize("value, shown", [(None, "<nil>"), ("", '""'), ("x", '"x"')])
def test_debug_dump_shows_the_raw_value(run, netbox, value, shown):
    res = run("-d", "-v", env=netbox.env(SKARNWELL_FAST=value))
    assert res.returncode == 0, res.stderr
    assert f"\n  LockWait: <nil>,\n  Fast: {shown},\n}}\n" in res.stderr.decode()


# A count far beyond the records: every page after the last real one is
# empty. (arguments, path, the list's real size, the page size, the step of
# the run that failed).
SHORT_PAGES = {
    "definition": (["-s", "1"], "/ipam/vlans/", 8, 2, "fetching VLANs"),
    "site listing": ([], "/dcim/sites/", 5, 1, "printing sites"),
    "tenant listing": (["-s", "1", "-T"], "/tenancy/tenants/", 5, 1, "printing tenants"),
}


@pytest.mark.parametrize("case", SHORT_PAGES)
def test_a_count_beyond_the_records_ends_at_the_first_short_page(run, make_netbox, case):
    args, path, real, size, what = SHORT_PAGES[case]
    nb = make_netbox(version="4.7")
    nb.srv.set_faults(path=path, count_shift=50000)
    res = run(*args, env=nb.env(SKARNWELL_FAST="1", SKARNWELL_PAGE_SIZE=str(size)), timeout=60)
    text = (f"NetBox's list changed while it was read: count {real + 50000} on page 1, but a "
            f"page before the last holds 0 records, not {size}; run again")
    assert res.returncode == 3, res.stderr
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert error_lines(res.stderr)[-1] == f"main: Received error when {what}: {text}"
    # Not the 25000 or more offsets the count makes: a few beyond the records.
    listed = [q for p, q in asked(nb) if p == "/api" + path]
    assert len(listed) <= real // size + 2 * 4
