"""Data sets for the NetBox stand-in.

A `Dataset` holds sites, tenants and VLANs and turns them into the JSON
objects NetBox 3.1 answers with: every key the real API sends, nested
references {id,url,display,name,slug}, choice values {value,label},
custom_fields and the *_count fields, in NetBox's key order.

Object URLs are kept relative ("/api/dcim/sites/1/"); the server puts its
scheme, host and base path in front of them when it answers, the way NetBox
builds them from the request's Host header.

Builders:
  lab(both_fields=False)  the data behind the recorded NetBox answers in
                          captures/ (5 sites, 5 tenants, 10 VLANs);
                          both_fields adds the second custom field
                          "_pubcloud_vlan" as in captures 71 and later
  demo(both_fields=False) lab() plus two more VLANs: the demo and e2e set
  scaled(...)             large generated sets for benchmarks
  from_arg("demo" | "demo2" | "lab" | "lab2" | "scaled:k=v,..." | "json:PATH")

Custom-field filters: NetBox filters cf_<name> only for a field that exists
and ignores the parameter otherwise.  skarnwell asks for cf__pubcloud_vlan,
which names the field "_pubcloud_vlan"; only the both_fields variants define
it, so only there does that filter narrow the VLANs.
"""

import json
import re
import threading
from datetime import datetime, timedelta

try:
    from . import v46
except ImportError:  # imported from this directory
    import v46

SITE_STATUSES = {
    "planned": "Planned",
    "staging": "Staging",
    "active": "Active",
    "decommissioning": "Decommissioning",
    "retired": "Retired",
}
VLAN_STATUSES = {
    "active": "Active",
    "reserved": "Reserved",
    "deprecated": "Deprecated",
}

CREATED = "2026-12-15"
_STAMP0 = datetime(2026, 12, 15, 14, 30, 30)


def slugify(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def naturalize(value):
    """NetBox's natural ordering key: digit runs padded to 8 places."""
    return "".join(p.rjust(8, "0") if p.isdigit() else p for p in re.split(r"(\d+)", value))


def _stamp(n):
    return (_STAMP0 + timedelta(microseconds=n * 37311)).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def dumps(obj):
    # NetBox (DRF) renders compact UTF-8 JSON
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


class _Entry:
    """One object as served: the dict used for filtering and its rendered JSON."""

    __slots__ = ("obj", "full", "brief")

    def __init__(self, obj, brief_keys):
        self.obj = obj
        self.full = dumps(obj)
        self.brief = dumps({k: obj[k] for k in brief_keys})


class View:
    """Ordered, rendered objects of one data set generation."""

    def __init__(self, sites, tenants, vlans, vlan_fields):
        self.lists = {"sites": sites, "tenants": tenants, "vlans": vlans}
        self.by_id = {k: {e.obj["id"]: e for e in v} for k, v in self.lists.items()}
        self.site_slugs = {e.obj["slug"]: e.obj["id"] for e in sites}
        self.vlan_fields = vlan_fields


class Dataset:
    """Sites, tenants and VLANs of one NetBox, built with add_* calls.

    References between objects are by id (site=, tenant=); regions, site
    groups, tenant groups, VLAN groups and roles are given by name and get
    ids in order of first use.  Any output key can be overridden with extra
    keyword arguments (e.g. latitude=52.3, last_updated="...").
    """

    def __init__(self, vlan_custom_fields=("pubcloud_vlan",)):
        self.vlan_custom_fields = sorted(vlan_custom_fields)
        self.sites = {}
        self.tenants = {}
        self.vlans = {}
        self._groups = {}
        self._lock = threading.Lock()
        self._views = {}

    # ---- building -------------------------------------------------------

    def _next_id(self, table, id):
        if id is None:
            id = max(table, default=0) + 1
        if id in table:
            raise ValueError(f"duplicate id {id}")
        self._views = {}
        return id

    def _ref(self, kind, name, path, depth):
        """Nested reference of a region/group/role, created on first use."""
        if name is None:
            return None
        table = self._groups.setdefault(kind, {})
        if name not in table:
            gid = len(table) + 1
            ref = {"id": gid, "url": f"/api/{path}/{gid}/", "display": name,
                   "name": name, "slug": slugify(name)}
            if depth:
                ref["_depth"] = 0
            table[name] = ref
        return dict(table[name])

    def add_tenant(self, name, *, id=None, slug=None, group=None, description="",
                   comments="", **extra):
        id = self._next_id(self.tenants, id)
        self.tenants[id] = dict(
            id=id, name=name, slug=slug or slugify(name),
            group=self._ref("tenant-group", group, "tenancy/tenant-groups", True),
            description=description, comments=comments, extra=extra)
        return id

    def add_site(self, name, *, id=None, slug=None, status="active", region=None,
                 group=None, tenant=None, facility="", description="", comments="",
                 **extra):
        id = self._next_id(self.sites, id)
        self.sites[id] = dict(
            id=id, name=name, slug=slug or slugify(name), status=status,
            region=self._ref("region", region, "dcim/regions", True),
            group=self._ref("site-group", group, "dcim/site-groups", True),
            tenant=tenant, facility=facility, description=description,
            comments=comments, extra=extra)
        return id

    def add_vlan(self, vid, name, *, id=None, site=None, group=None, tenant=None,
                 status="active", role=None, description="", custom_fields=None,
                 **extra):
        id = self._next_id(self.vlans, id)
        self.vlans[id] = dict(
            id=id, vid=vid, name=name, site=site,
            group=self._ref("vlan-group", group, "ipam/vlan-groups", False),
            tenant=tenant, status=status,
            role=self._ref("role", role, "ipam/roles", False),
            description=description, custom_fields=dict(custom_fields or {}),
            extra=extra)
        return id

    def changed(self):
        """Call after editing the records in place; the next answer re-renders."""
        self._views = {}

    # ---- rendering ------------------------------------------------------

    @staticmethod
    def _nested(rec, path):
        if rec is None:
            return None
        return {"id": rec["id"], "url": f"/api/{path}/{rec['id']}/", "display": rec["name"],
                "name": rec["name"], "slug": rec["slug"]}

    def _site_obj(self, s, vlan_count):
        t = self.tenants.get(s["tenant"])
        o = {
            "id": s["id"], "url": f"/api/dcim/sites/{s['id']}/", "display": s["name"],
            "name": s["name"], "slug": s["slug"],
            "status": {"value": s["status"], "label": SITE_STATUSES.get(s["status"], s["status"].title())},
            "region": s["region"], "group": s["group"],
            "tenant": self._nested(t, "tenancy/tenants"),
            "facility": s["facility"], "asn": None, "asns": [], "time_zone": None,
            "description": s["description"], "physical_address": "", "shipping_address": "",
            "latitude": None, "longitude": None, "contact_name": "", "contact_phone": "",
            "contact_email": "", "comments": s["comments"], "tags": [], "custom_fields": {},
            "created": CREATED, "last_updated": _stamp(1000 + s["id"]),
            "circuit_count": 0, "device_count": 0, "prefix_count": 0, "rack_count": 0,
            "virtualmachine_count": 0, "vlan_count": vlan_count,
        }
        o.update(s["extra"])
        return o

    def _tenant_obj(self, t, site_count, vlan_count):
        o = {
            "id": t["id"], "url": f"/api/tenancy/tenants/{t['id']}/", "display": t["name"],
            "name": t["name"], "slug": t["slug"], "group": t["group"],
            "description": t["description"], "comments": t["comments"], "tags": [],
            "custom_fields": {}, "created": CREATED, "last_updated": _stamp(t["id"]),
            "circuit_count": 0, "device_count": 0, "ipaddress_count": 0, "prefix_count": 0,
            "rack_count": 0, "site_count": site_count, "virtualmachine_count": 0,
            "vlan_count": vlan_count, "vrf_count": 0, "cluster_count": 0,
        }
        o.update(t["extra"])
        return o

    def _vlan_obj(self, v):
        site = self.sites.get(v["site"])
        o = {
            "id": v["id"], "url": f"/api/ipam/vlans/{v['id']}/",
            "display": f"{v['name']} ({v['vid']})",
            "site": self._nested(site, "dcim/sites"), "group": v["group"],
            "vid": v["vid"], "name": v["name"],
            "tenant": self._nested(self.tenants.get(v["tenant"]), "tenancy/tenants"),
            "status": {"value": v["status"], "label": VLAN_STATUSES.get(v["status"], v["status"].title())},
            "role": v["role"], "description": v["description"], "tags": [],
            "custom_fields": {f: v["custom_fields"].get(f) for f in self.vlan_custom_fields},
            "created": CREATED, "last_updated": _stamp(2000 + v["id"]), "prefix_count": 0,
        }
        o.update(v["extra"])
        return o

    def view(self, version="3.1"):
        """The rendered objects in NetBox's list order (rebuilt after a change),
        as NetBox `version` ("3.1" or "4.6") sends them."""
        with self._lock:
            if version not in self._views:
                self._views[version] = self._build(version)
            return self._views[version]

    def _build(self, version="3.1"):
        if version == "4.6":
            def entry(kind, obj, brief):
                return _Entry(v46.shape(kind, obj), v46.BRIEF[kind])
        else:
            def entry(kind, obj, brief):
                return _Entry(obj, brief)

        site_vlans, tenant_vlans, tenant_sites = {}, {}, {}
        for v in self.vlans.values():
            site_vlans[v["site"]] = site_vlans.get(v["site"], 0) + 1
            tenant_vlans[v["tenant"]] = tenant_vlans.get(v["tenant"], 0) + 1
        for s in self.sites.values():
            tenant_sites[s["tenant"]] = tenant_sites.get(s["tenant"], 0) + 1

        site_key = {i: (naturalize(s["name"]).casefold(), naturalize(s["name"]))
                    for i, s in self.sites.items()}
        sites = [entry("sites", self._site_obj(s, site_vlans.get(i, 0)), ("id", "url", "display", "name", "slug"))
                 for i, s in sorted(self.sites.items(), key=lambda kv: (site_key[kv[0]], kv[0]))]
        tenants = [entry("tenants", self._tenant_obj(t, tenant_sites.get(i, 0), tenant_vlans.get(i, 0)),
                          ("id", "url", "display", "name", "slug"))
                   for i, t in sorted(self.tenants.items(), key=lambda kv: (kv[1]["name"].casefold(), kv[1]["name"], kv[0]))]

        # VLANs order by (site, group, vid, id) with missing site/group last
        def vlan_key(v):
            site = (1, ()) if v["site"] not in site_key else (0, site_key[v["site"]])
            g = v["group"]
            group = (1, "", 0) if g is None else (0, g["name"], g["id"])
            return site, group, v["vid"], v["id"]

        vlans = [entry("vlans", self._vlan_obj(v), ("id", "url", "display", "vid", "name"))
                 for v in sorted(self.vlans.values(), key=vlan_key)]
        return View(sites, tenants, vlans, list(self.vlan_custom_fields))

    # ---- loading --------------------------------------------------------

    @classmethod
    def from_json(cls, path):
        """{"vlan_custom_fields": [...], "tenants": [{add_tenant kwargs}], "sites": [...], "vlans": [...]}"""
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        ds = cls(data.get("vlan_custom_fields", ("pubcloud_vlan",)))
        for kw in data.get("tenants", []):
            ds.add_tenant(**kw)
        for kw in data.get("sites", []):
            ds.add_site(**kw)
        for kw in data.get("vlans", []):
            ds.add_vlan(**kw)
        return ds


def lab(both_fields=False):
    """The data set of the recorded NetBox 3.1 answers, ids and timestamps included."""
    ds = Dataset(("pubcloud_vlan", "_pubcloud_vlan") if both_fields else ("pubcloud_vlan",))

    def at(sec, usec):
        return f"2026-12-15T14:{sec // 60 + 30:02d}:{sec % 60:02d}.{usec:06d}Z"

    ds.add_tenant("Acme Corp", id=1, slug="acme", group="Customers", description="Main customer",
                  last_updated=at(29, 664658))
    ds.add_tenant("Globex", id=2,
                  description="Line one  \r\n  line two   with  extra   spaces \r\n\r\nline four",
                  last_updated=at(29, 714036))
    ds.add_tenant("Initech", id=3, description="     ", last_updated=at(36, 734048))
    ds.add_tenant("Umbrella", id=4, comments="Some *markdown* comments\r\nsecond line",
                  last_updated=at(30, 29742))
    ds.add_tenant("Hooli", id=5, description="  Hooli line one \r\n   line two  ",
                  last_updated=at(36, 740189))

    ds.add_site("Amsterdam DC1", id=1, slug="ams1", region="Europe", group="Production", tenant=1,
                facility="Equinix AM3", description="Primary DC", last_updated=at(30, 105716))
    ds.add_site("Berlin Lab", id=2, slug="ber1", status="planned", region="Europe", tenant=2,
                last_updated=at(30, 171377))
    ds.add_site("New York", id=3, slug="nyc1", region="North America", group="Production",
                facility="NY5", last_updated=at(30, 216048))
    ds.add_site("Toronto", id=4, slug="tor1", status="planned", last_updated=at(30, 257386))
    ds.add_site("Chicago Edge", id=5, slug="chi1", region="North America", tenant=4, facility="CH1",
                last_updated=at(30, 299113))

    pub = "pubcloud_vlan"
    upd5, upd6 = (at(87, 803244), at(87, 873673)) if both_fields else (at(30, 608692), at(30, 640118))
    ds.add_vlan(300, "Servers", id=1, site=1, tenant=1, custom_fields={pub: True},
                last_updated=at(30, 458420))
    ds.add_vlan(10, "Mgmt", id=2, site=1, group="Group A", custom_fields={pub: True},
                last_updated=at(30, 505632))
    ds.add_vlan(200, "Storage (200)", id=3, site=1, tenant=2, status="reserved",
                last_updated=at(30, 540304))
    ds.add_vlan(10, "Mgmt-B", id=4, site=1, group="Group B", status="deprecated",
                custom_fields={pub: True}, last_updated=at(30, 577427))
    ds.add_vlan(4094, "Transit", id=5, site=1, tenant=4,
                custom_fields={pub: False, "_pubcloud_vlan": True}, last_updated=upd5)
    ds.add_vlan(100, "Users", id=6, site=1, description="Office users",
                custom_fields={"_pubcloud_vlan": True}, last_updated=upd6)
    ds.add_vlan(20, "Legacy", id=7, site=1, tenant=1, status="deprecated",
                last_updated=at(30, 673438))
    ds.add_vlan(1, "default", id=8, site=1, status="reserved", last_updated=at(30, 710388))
    ds.add_vlan(300, "Servers-NYC", id=9, site=3, custom_fields={pub: True},
                last_updated=at(30, 741679))
    ds.add_vlan(999, "Global", id=10, last_updated=at(30, 773527))
    return ds


def demo(both_fields=False):
    """lab() and two VLANs at Chicago Edge: 5 sites, 5 tenants, 12 VLANs.

    Amsterdam DC1 (id 1, active) has 8 VLANs, two of them with vid 10 in
    VLAN groups (served first), "Storage (200)" whose name already ends in
    its vid, pubcloud_vlan true/false/unset.  Berlin Lab (2) is planned with
    facility ""; Toronto (4) has no region, group or tenant.  Tenant Globex
    has a multi-line CRLF description, Umbrella CRLF comments.  With
    both_fields, "_pubcloud_vlan" is true on VLANs 5, 6 (Amsterdam) and 11.
    """
    ds = lab(both_fields)
    ds.add_vlan(30, "Edge (30)", id=11, site=5, tenant=5,
                custom_fields={"pubcloud_vlan": True, "_pubcloud_vlan": True})
    ds.add_vlan(31, "Uplink", id=12, site=5, tenant=4, status="reserved",
                custom_fields={"pubcloud_vlan": False})
    return ds


def scaled(sites=2000, tenants=2000, vlans_per_site=4094, site_for_vlans=1, both_fields=False):
    """A generated NetBox for benchmarks.

    Sites "Site 0001".. (every 10th planned, every 7th without region,
    group or tenant), tenants "Tenant 0001".., and vlans_per_site VLANs
    (vid 1.., at most 4094) on site `site_for_vlans`, or on every site when
    it is None.  VLAN tenants cycle through all tenants; every 3rd VLAN is
    pubcloud_vlan true, every 5th false; every 9th is reserved; every 11th
    sits in "Group A" (served before the ungrouped ones); every 100th has a
    name that already ends in " (vid)".  both_fields defines
    "_pubcloud_vlan" too, with the same values as pubcloud_vlan.
    """
    ds = Dataset(("pubcloud_vlan", "_pubcloud_vlan") if both_fields else ("pubcloud_vlan",))
    for t in range(1, tenants + 1):
        ds.add_tenant(f"Tenant {t:04d}", id=t, description=f"Generated tenant {t}")
    regions = ("Europe", "North America", "Asia")
    for s in range(1, sites + 1):
        bare = s % 7 == 0
        ds.add_site(f"Site {s:04d}", id=s, status="planned" if s % 10 == 0 else "active",
                    region=None if bare else regions[s % 3],
                    group=None if bare else "Production",
                    tenant=None if bare or not tenants else (s - 1) % tenants + 1,
                    facility="" if s % 2 else f"DC{s}")
    targets = range(1, sites + 1) if site_for_vlans is None else [site_for_vlans]
    vid_count = min(vlans_per_site, 4094)
    for site in targets:
        for vid in range(1, vid_count + 1):
            pub = True if vid % 3 == 0 else False if vid % 5 == 0 else None
            cf = {"pubcloud_vlan": pub, "_pubcloud_vlan": pub}
            ds.add_vlan(vid, f"vlan-{vid} ({vid})" if vid % 100 == 0 else f"vlan-{vid}",
                        site=site, group="Group A" if vid % 11 == 0 else None,
                        tenant=(vid - 1) % tenants + 1 if tenants else None,
                        status="reserved" if vid % 9 == 0 else "active", custom_fields=cf)
    return ds


def from_arg(arg):
    """Data set named on a command line: demo, demo2, lab, lab2, scaled[:k=v,...], json:PATH."""
    name, _, rest = arg.partition(":")
    if name == "demo":
        return demo()
    if name == "demo2":
        return demo(both_fields=True)
    if name == "lab":
        return lab()
    if name == "lab2":
        return lab(both_fields=True)
    if name == "json":
        return Dataset.from_json(rest)
    if name == "scaled":
        kw = {}
        for item in filter(None, rest.split(",")):
            k, _, v = item.partition("=")
            kw[k.strip()] = None if v.strip().lower() in ("none", "all") else int(v)
        return scaled(**kw)
    raise ValueError(f"unknown data set {arg!r}")
