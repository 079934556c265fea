"""The live tier's data set, loaded into a fresh NetBox (see README.md here).

The stand-in's `demo(both_fields=True)` set, object for object and in the
same order, so that a fresh database gives every object the stand-in's id;
then what only a real server shows: a site in each remaining status, a tenant
and VLANs with non-ASCII and XML-special names, a VLAN with no site of its own
in a VLAN group scoped to a site, and a site of 4094 VLANs for the benchmark.

Users and tokens come from NetBox's shell, the small objects through the REST
API, and through the ORM the 4094 VLANs (in one bulk insert) and the two tenant
descriptions the API would trim.
"""
import json
import urllib.request

# The tokens of the test users. v1: 40 letters and digits (NetBox 4.5 and
# later make them so, not hex); v2: "nbt_" + key + "." + secret.
V1_TOKEN = "Skw0live0v1AdminToken0000000000000000001"
V2_KEY, V2_SECRET = "skwLiveKey01", "Skw0live0v2AdminSecret000000000000000002"
V2_TOKEN = f"nbt_{V2_KEY}.{V2_SECRET}"
VIEW_TOKEN = "Skw0live0v1ViewerSites000000000000000003"
ADMIN_PASSWORD = "skarnwell-live-admin"

BENCH_SITE = 9
BENCH_VLANS = 4094

_USERS = f"""
from users.models import User, Token, ObjectPermission
from core.models import ObjectType
from dcim.models import Site
admin = User.objects.create_user(username="admin", password={ADMIN_PASSWORD!r}, is_superuser=True)
Token(user=admin, version=1, token={V1_TOKEN!r}).save()
Token(user=admin, version=2, key={V2_KEY!r}, token={V2_SECRET!r}).save()
viewer = User.objects.create_user(username="site-viewer")
Token(user=viewer, version=1, token={VIEW_TOKEN!r}).save()
perm = ObjectPermission.objects.create(name="view sites only", actions=["view"])
perm.users.add(viewer)
perm.object_types.add(ObjectType.objects.get_for_model(Site))
"""

# As in the 3.1 captures: texts the API would trim, set through the ORM.
ORM_DESCRIPTIONS = {3: "     ", 5: "  Hooli line one \r\n   line two  "}

_ORM = f"""
from dcim.models import Site
from tenancy.models import Tenant
for pk, text in {ORM_DESCRIPTIONS!r}.items():
    Tenant.objects.filter(pk=pk).update(description=text)
from ipam.models import VLAN
site = Site.objects.get(pk={BENCH_SITE})
VLAN.objects.bulk_create([
    VLAN(site=site, vid=v, name=f"bench-{{v}}",
         status="reserved" if v % 9 == 0 else "active",
         custom_field_data={{"pubcloud_vlan": v % 3 == 0, "_pubcloud_vlan": v % 3 == 0}})
    for v in range(1, {BENCH_VLANS} + 1)])
print(VLAN.objects.filter(site=site).count())
"""

CUSTOM_FIELDS = [
    {"name": "pubcloud_vlan", "type": "boolean", "object_types": ["ipam.vlan"], "required": False},
    {"name": "_pubcloud_vlan", "type": "boolean", "object_types": ["ipam.vlan"], "required": False},
]
TENANT_GROUPS = [{"name": "Customers", "slug": "customers"}]
REGIONS = [{"name": "Europe", "slug": "europe"}, {"name": "North America", "slug": "north-america"}]
SITE_GROUPS = [{"name": "Production", "slug": "production"}]
TENANTS = [
    {"name": "Acme Corp", "slug": "acme", "group": 1, "description": "Main customer"},
    {"name": "Globex", "slug": "globex",
     "description": "Line one  \r\n  line two   with  extra   spaces \r\n\r\nline four"},
    {"name": "Initech", "slug": "initech"},
    {"name": "Umbrella", "slug": "umbrella", "comments": "Some *markdown* comments\r\nsecond line"},
    {"name": "Hooli", "slug": "hooli"},
    # 6: non-ASCII name, LF lines, markdown
    {"name": "Zürcher Käserei & Söhne", "slug": "zuercher-kaeserei",
     "description": "Erste Zeile\n  zweite Zeile  \n\n**dritte**",
     "comments": "# Notizen\n- eins\n- zwei"},
]
SITES = [
    {"name": "Amsterdam DC1", "slug": "ams1", "status": "active", "region": 1, "group": 1,
     "tenant": 1, "facility": "Equinix AM3", "description": "Primary DC"},
    {"name": "Berlin Lab", "slug": "ber1", "status": "planned", "region": 1, "tenant": 2},
    {"name": "New York", "slug": "nyc1", "status": "active", "region": 2, "group": 1,
     "facility": "NY5"},
    {"name": "Toronto", "slug": "tor1", "status": "planned"},
    {"name": "Chicago Edge", "slug": "chi1", "status": "active", "region": 2, "tenant": 4,
     "facility": "CH1"},
    # 6-8: the statuses the stand-in's set has not, non-ASCII names
    {"name": "Zürich Süd", "slug": "zrh1", "status": "staging", "region": 1, "tenant": 6,
     "facility": "Rechenzentrum «Nord»"},
    {"name": "Old Depot", "slug": "old1", "status": "decommissioning", "region": 2},
    {"name": "Closed Hall", "slug": "cls1", "status": "retired"},
    # 9: the benchmark's site, its VLANs through the ORM
    {"name": "Bench Hall", "slug": "bench", "status": "active", "region": 1, "group": 1},
]
VLAN_GROUPS = [
    {"name": "Group A", "slug": "group-a"},
    {"name": "Group B", "slug": "group-b"},
    # 3: scoped to site 6; holds a VLAN with no site of its own
    {"name": "Zürich Gruppe", "slug": "zrh-gruppe", "scope_type": "dcim.site", "scope_id": 6},
]


def _cf(pub=None, pub2=None):
    return {"pubcloud_vlan": pub, "_pubcloud_vlan": pub2}


VLANS = [
    {"vid": 300, "name": "Servers", "site": 1, "tenant": 1, "custom_fields": _cf(True)},
    {"vid": 10, "name": "Mgmt", "site": 1, "group": 1, "custom_fields": _cf(True)},
    {"vid": 200, "name": "Storage (200)", "site": 1, "tenant": 2, "status": "reserved"},
    {"vid": 10, "name": "Mgmt-B", "site": 1, "group": 2, "status": "deprecated",
     "custom_fields": _cf(True)},
    {"vid": 4094, "name": "Transit", "site": 1, "tenant": 4, "custom_fields": _cf(False, True)},
    {"vid": 100, "name": "Users", "site": 1, "description": "Office users",
     "custom_fields": _cf(None, True)},
    {"vid": 20, "name": "Legacy", "site": 1, "tenant": 1, "status": "deprecated"},
    {"vid": 1, "name": "default", "site": 1, "status": "reserved"},
    {"vid": 300, "name": "Servers-NYC", "site": 3, "custom_fields": _cf(True)},
    {"vid": 999, "name": "Global"},
    {"vid": 30, "name": "Edge (30)", "site": 5, "tenant": 5, "custom_fields": _cf(True, True)},
    {"vid": 31, "name": "Uplink", "site": 5, "tenant": 4, "status": "reserved",
     "custom_fields": _cf(False)},
    # 13-16: site 6
    {"vid": 7, "name": "R&D <lab> \"east\" & 'west'", "site": 6, "tenant": 6,
     "custom_fields": _cf(True, True)},
    {"vid": 8, "name": "Gäste-WLAN ✓ 日本", "site": 6, "tenant": 6, "status": "reserved"},
    {"vid": 7, "name": "Zweitnetz", "site": 6, "group": 1, "status": "deprecated"},
    {"vid": 42, "name": "Nur Gruppe", "group": 3, "tenant": 6},
]


class Api:
    """A minimal REST client with the admin's v1 token."""

    def __init__(self, api_url, token=V1_TOKEN, context=None):
        self.url = api_url
        self.token = token
        self.context = context

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method, headers={
            "Authorization": f"Token {self.token}", "Accept": "application/json",
            "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=120, context=self.context) as r:
            return json.loads(r.read() or b"null")

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, objects):
        """Create objects in one bulk request; their ids in order."""
        return [o["id"] for o in self.request("POST", path, objects)]


def load(nb):
    """Load the data set into the fresh NetBox `nb` (a LiveNetBox); returns the tokens."""
    nb.nbshell(_USERS)
    api = Api(nb.api_url())
    api.post("extras/custom-fields/", CUSTOM_FIELDS)
    api.post("tenancy/tenant-groups/", TENANT_GROUPS)
    api.post("tenancy/tenants/", TENANTS)
    api.post("dcim/regions/", REGIONS)
    api.post("dcim/site-groups/", SITE_GROUPS)
    api.post("dcim/sites/", SITES)
    api.post("ipam/vlan-groups/", VLAN_GROUPS)
    api.post("ipam/vlans/", VLANS)
    count = int(nb.nbshell(_ORM).split()[-1])
    if count != BENCH_VLANS:
        raise RuntimeError(f"bench site has {count} VLANs, not {BENCH_VLANS}")
    return {"v1": V1_TOKEN, "v2": V2_TOKEN, "view": VIEW_TOKEN}
