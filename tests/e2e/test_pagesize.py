"""SKARNWELL_PAGE_SIZE against the stand-in: "limit" on every page of every
list query and nowhere else, the pages the server really serves followed, and
refused values (of SKARNWELL_FAST too) stopping the run before any request."""
import re

import pytest

from nbfixtures import PAGE_SIZE
from netbox_stub import datasets

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "
DETAIL = re.compile(r"/api/(dcim/sites|tenancy/tenants)/\d+/$")


def next_link_query(query, served, offset):
    """The query of the "next" link that NetBox builds from a request's query:
    limit (as served) and offset set once, keys sorted, other repeats kept."""
    pairs = [p for p in query.split("&") if p and p.split("=")[0] not in ("limit", "offset")]
    pairs += [f"limit={served}", f"offset={offset}"]
    return "&".join(sorted(pairs, key=lambda p: p.split("=")[0]))


def expected_queries(first, served, pages):
    """A list query's requests: its parameters alone, then each page's next
    link followed by those of the parameters that the link lacks (only a limit
    that the server capped)."""
    out = [first]
    for i in range(1, pages):
        link = next_link_query(out[-1], served, served * i)
        lacking = [p for p in first.split("&") if p and p not in link.split("&")]
        out.append("&".join([link] + lacking))
    return out


# (args, SKARNWELL_PAGE_SIZE, stand-in options, {list path: (first query, page size
# the server serves, pages)}). The demo data: 5 sites (3 active), 5 tenants, 8 VLANs
# at site 1 (4 active); the stand-in's own page size is PAGE_SIZE.
CASES = {
    "unset: tenant listing's two queries as ever": (
        ["-s", "1", "-T"], None, {},
        {"/api/ipam/vlans/": ("site_id=1", PAGE_SIZE, 4),
         "/api/tenancy/tenants/": ("", PAGE_SIZE, 3)}),
    "3: tenant listing's two queries": (
        ["-s", "1", "-T"], "3", {},
        {"/api/ipam/vlans/": ("limit=3&site_id=1", 3, 3),
         "/api/tenancy/tenants/": ("limit=3", 3, 2)}),
    "1: sorted among the VLAN filters": (
        ["-s", "1", "-a", "-p"], "1", {"dataset": datasets.demo(both_fields=True)},
        {"/api/ipam/vlans/": ("cf__pubcloud_vlan=True&limit=1&site_id=1&status=active", 1, 2)}),
    "1000: one page of VLANs": (
        ["-s", "1"], "1000", {},
        {"/api/ipam/vlans/": ("limit=1000&site_id=1", 1000, 1)}),
    "1000 capped by the server's maximum": (
        ["-a"], "1000", {"max_page_size": 2},
        {"/api/dcim/sites/": ("limit=1000&status=active", 2, 2)}),
}


@pytest.mark.parametrize("args, size, options, lists", CASES.values(), ids=CASES.keys())
def test_limit_on_every_page_of_each_list(run, make_netbox, args, size, options, lists):
    nb = make_netbox(**options)
    res = run(*args, env=nb.env(SKARNWELL_PAGE_SIZE=size))
    assert res.returncode == 0, res.stderr
    requests = nb.api_requests()
    for path, (first, served, pages) in lists.items():
        got = [r["query"] for r in requests if r["path"] == path]
        assert got == expected_queries(first, served, pages), path
    # Single objects go without any query; nothing else is asked for.
    others = [(r["path"], r["query"]) for r in requests if r["path"] not in lists]
    assert all(DETAIL.search(path) and query == "" for path, query in others), others
    if size is not None:
        # Pages of any size gather the same objects.
        nb.srv.reset()
        plain = run(*args, env=nb.env())
        assert (plain.returncode, plain.stdout) == (0, res.stdout)


REFUSED = ([("SKARNWELL_PAGE_SIZE", v, "a whole number from 1 to 1000")
            for v in ["", "0", "1001", "abc", "+5", " 5", "010"]]
           + [("SKARNWELL_FAST", v, "a boolean: 1, t, true or 0, f, false")
              for v in ["yes", "2", " 1", "on"]])


@pytest.mark.parametrize("variable, value, expected", REFUSED)
def test_refused_values_end_the_run_at_validation(run, netbox, variable, value, expected):
    message = f'invalid value for {variable} (expected {expected}): "{value}"'
    res = run("-s", "1", env=netbox.env(**{variable: value}))
    assert res.returncode == 2
    assert res.stdout.decode() == ERROR_BANNER + message + "\n"
    assert f"main: Received error when validating args: {message}\n" in res.stderr.decode()
    assert netbox.api_requests() == []


@pytest.mark.parametrize("size, shown", [(None, "<nil>"), ("1000", '"1000"'), ("x", '"x"')])
def test_debug_dump_shows_the_raw_value(run, size, shown, netbox):
    res = run("-d", "-v", env=netbox.env(SKARNWELL_PAGE_SIZE=size))
    assert res.returncode == 0, res.stderr
    assert (f"\n  OutFile: <nil>,\n  PageSize: {shown},\n  LvTimeout: <nil>,\n  LockWait: <nil>,\n"
            f"  Fast: <nil>,\n}}\n" in res.stderr.decode())


def test_requests_do_not_grow_from_page_to_page(run, make_netbox):
    """NetBox keeps every parameter of a request in its next links; the
    filters are not added to them again, so the request for page 91 is as
    long as the one for page 2 (gunicorn refuses request lines over 4094
    bytes)."""
    nb = make_netbox(datasets.scaled(sites=1, tenants=1, vlans_per_site=4094, both_fields=True))
    res = run("-s", "1", "-a", "-p", env=nb.env(SKARNWELL_PAGE_SIZE="10"), timeout=120)
    assert res.returncode == 0, res.stderr
    got = [r["query"] for r in nb.api_requests() if r["path"] == "/api/ipam/vlans/"]
    assert len(got) == 91  # 910 active public-cloud VLANs
    assert got[1:] == [f"cf__pubcloud_vlan=True&limit=10&offset={10 * i}&site_id=1&status=active"
                       for i in range(1, 91)]
    assert res.stdout.decode().count("<portgroup ") == 911
