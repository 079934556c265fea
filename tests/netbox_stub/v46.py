"""NetBox 4.6 answers for the stand-in (see /README.md of this directory).

The data sets build NetBox 3.1 objects; `shape` turns one into the object
NetBox 4.6 sends for the same record: `display_url`, `owner`, the QinQ and
L2VPN keys, nested references with "description" (and the counts and
`_depth` of regions, site groups and tenant groups), ISO `created` stamps,
and no 3.1-only keys (`asn`, `contact_*`).  `authenticate` follows 4.6's
token rules: v1 tokens (`Token <40 hex>`) and v2 tokens
(`Bearer nbt_<key>.<token>`), the version told by the `nbt_` prefix.
"""

import uuid

NETBOX_VERSION = "4.6.8"
API_VERSION = "4.6"
NETBOX_47_VERSION = "4.7.3"
TOKEN_PREFIX = "nbt_"
DEFAULT_TOKEN_V2 = "nbt_K7dQ2mXw9LpA.Zq8vR3tY6uI1oP4aS7dF0gH2jK5lZ9xC3vB6nM1q"

MODELS = {"sites": "Site", "tenants": "Tenant", "vlans": "VLAN"}
BRIEF = {"sites": ("id", "url", "display", "name", "slug", "description"),
         "tenants": ("id", "url", "display", "name", "slug", "description"),
         "vlans": ("id", "url", "display", "vid", "name", "description")}


def _ref(r, *counts):
    """A nested reference as 4.6 sends it; counts are (key, value) pairs."""
    if r is None:
        return None
    out = {k: r[k] for k in ("id", "url", "display", "name", "slug")}
    out["description"] = ""
    for k, v in counts:
        out[k] = v
    return out


def _tree_ref(r, count_key):
    """Regions, site groups, tenant groups: a count (0 when nested) and _depth."""
    if r is None:
        return None
    return _ref(r, (count_key, 0), ("_depth", r.get("_depth", 0)))


def _stamp(date):
    return date if "T" in date else f"{date}T14:30:00.000000Z"


def _display_url(o):
    return o["url"].replace("/api/", "/", 1)


def _site(o):
    return {
        "id": o["id"], "url": o["url"], "display_url": _display_url(o), "display": o["display"],
        "name": o["name"], "slug": o["slug"], "status": o["status"],
        "region": _tree_ref(o["region"], "site_count"), "group": _tree_ref(o["group"], "site_count"),
        "tenant": _ref(o["tenant"]), "facility": o["facility"], "time_zone": o["time_zone"],
        "description": o["description"], "physical_address": o["physical_address"],
        "shipping_address": o["shipping_address"], "latitude": o["latitude"],
        "longitude": o["longitude"], "owner": None, "comments": o["comments"], "asns": o["asns"],
        "tags": o["tags"], "custom_fields": o["custom_fields"], "created": _stamp(o["created"]),
        "last_updated": o["last_updated"], "circuit_count": o["circuit_count"],
        "device_count": o["device_count"], "prefix_count": o["prefix_count"],
        "rack_count": o["rack_count"], "virtualmachine_count": o["virtualmachine_count"],
        "vlan_count": o["vlan_count"],
    }


def _tenant(o):
    out = {
        "id": o["id"], "url": o["url"], "display_url": _display_url(o), "display": o["display"],
        "name": o["name"], "slug": o["slug"], "group": _tree_ref(o["group"], "tenant_count"),
        "description": o["description"], "owner": None, "comments": o["comments"],
        "tags": o["tags"], "custom_fields": o["custom_fields"], "created": _stamp(o["created"]),
        "last_updated": o["last_updated"],
    }
    for k in ("circuit_count", "device_count", "ipaddress_count", "prefix_count", "rack_count",
              "site_count", "virtualmachine_count", "vlan_count", "vrf_count", "cluster_count"):
        out[k] = o[k]
    return out


def _vlan(o):
    return {
        "id": o["id"], "url": o["url"], "display_url": _display_url(o), "display": o["display"],
        "site": _ref(o["site"]), "group": _ref(o["group"]), "vid": o["vid"], "name": o["name"],
        "tenant": _ref(o["tenant"]), "status": o["status"], "role": _ref(o["role"]),
        "description": o["description"], "qinq_role": None, "qinq_svlan": None, "owner": None,
        "comments": "", "l2vpn_termination": None, "tags": o["tags"],
        "custom_fields": o["custom_fields"], "created": _stamp(o["created"]),
        "last_updated": o["last_updated"], "prefix_count": o["prefix_count"],
    }


def shape(kind, obj):
    """The 4.6 form of a 3.1 object of kind "sites", "tenants" or "vlans"."""
    return {"sites": _site, "tenants": _tenant, "vlans": _vlan}[kind](obj)


def not_found(kind, pk):
    """The 404 detail of an object's endpoint."""
    try:
        int(pk)
    except ValueError:
        return "Not found."
    return f"No {MODELS[kind]} matches the given query."


def headers(allow, api_version=API_VERSION):
    """The headers 4.6 (and 4.7, with its API version) sends on every API
    answer, after Content-Type."""
    return [("Vary", "HX-Request, Accept-Language, Cookie, Origin"), ("Allow", allow),
            ("API-Version", api_version), ("X-Request-ID", str(uuid.uuid4())),
            ("Content-Language", "en"), ("X-Content-Type-Options", "nosniff"),
            ("Referrer-Policy", "same-origin"), ("Cross-Origin-Opener-Policy", "same-origin"),
            ("X-Frame-Options", "SAMEORIGIN")]


def authenticate(header_values, tokens, anonymous_ok):
    """None when the request may go on, else the 403 detail NetBox 4.6 sends."""
    parts = header_values[0].encode("latin-1", "replace").split() if header_values else []
    if not parts or parts[0].lower() not in (b"token", b"bearer"):
        return None if anonymous_ok else "Authentication credentials were not provided."
    if len(parts) != 2:
        return ('Invalid authorization header: Must be in the form "Bearer <key>.<token>" or '
                '"Token <token>"')
    try:
        value = parts[1].decode()
    except UnicodeError:
        return "Invalid authorization header: Token contains invalid characters"
    if not value.startswith(TOKEN_PREFIX):
        return None if value in tokens else "Invalid v1 token"
    if "." not in value[len(TOKEN_PREFIX):]:
        return ("Invalid authorization header: Could not parse key from v2 token. Did you mean "
                "to use 'Token' instead of 'Bearer'?")
    return None if value in tokens else "Invalid v2 token"
