"""Record what NetBox 4.7 answers to the requests skarnwell makes.

    /usr/bin/python3 tests/netbox_live/record.py [OUT_DIR]

Brings the live NetBox up with the live data set (PAGINATE_COUNT=2, gunicorn
on port 8765 when it is free, as the 3.1 captures were made), sends each
request below with curl and writes NN-name.request (the curl command),
NN-name.headers (status line and headers as received) and NN-name.body
beside each other in OUT_DIR (default: tests/netbox_stub/captures/4.7).
"""
import shlex
import subprocess
import sys
from pathlib import Path

import dataset
from server import LiveNetBox

HERE = Path(__file__).resolve().parent
OUT = HERE.parent / "netbox_stub" / "captures" / "4.7"

V1, V2, VIEW = dataset.V1_TOKEN, dataset.V2_TOKEN, dataset.VIEW_TOKEN
BAD_V1 = "0000000000000000000000000000000000000000"
BAD_V2 = f"nbt_{dataset.V2_KEY}.not-the-secret"

# name, path under the API root, authorization (None: no header)
CAPTURES = [
    ("01-api-status", "status/", f"Token {V1}"),
    ("02-sites-p1", "dcim/sites/", f"Token {V1}"),
    ("03-sites-p2", "dcim/sites/?limit=2&offset=2", f"Token {V1}"),
    ("04-sites-p5", "dcim/sites/?limit=2&offset=8", f"Token {V1}"),
    ("05-sites-status-active-p1", "dcim/sites/?status=active", f"Token {V1}"),
    ("06-site-1", "dcim/sites/1/", f"Token {V1}"),
    ("07-site-2-facility-empty", "dcim/sites/2/", f"Token {V1}"),
    ("08-site-4-no-region-tenant", "dcim/sites/4/", f"Token {V1}"),
    ("09-site-404", "dcim/sites/9999/", f"Token {V1}"),
    ("10-site-1-v2-token", "dcim/sites/1/", f"Bearer {V2}"),
    ("11-tenants-p1", "tenancy/tenants/", f"Token {V1}"),
    ("12-tenants-p2", "tenancy/tenants/?limit=2&offset=2", f"Token {V1}"),
    ("13-tenants-p3", "tenancy/tenants/?limit=2&offset=4", f"Token {V1}"),
    ("14-tenant-2-crlf", "tenancy/tenants/2/", f"Token {V1}"),
    ("15-tenant-3-spaces", "tenancy/tenants/3/", f"Token {V1}"),
    ("16-tenant-6-non-ascii-lf", "tenancy/tenants/6/", f"Token {V1}"),
    ("17-tenant-404", "tenancy/tenants/9999/", f"Token {V1}"),
    ("18-vlans-site1-p1", "ipam/vlans/?site_id=1", f"Token {V1}"),
    ("19-vlans-site1-p2", "ipam/vlans/?limit=2&offset=2&site_id=1", f"Token {V1}"),
    ("20-vlans-site1-p4", "ipam/vlans/?limit=2&offset=6&site_id=1", f"Token {V1}"),
    ("21-vlans-site1-active", "ipam/vlans/?site_id=1&status=active", f"Token {V1}"),
    ("22-vlans-site1-cf2-True", "ipam/vlans/?cf__pubcloud_vlan=True&site_id=1", f"Token {V1}"),
    ("23-vlans-site1-limit3", "ipam/vlans/?limit=3&site_id=1", f"Token {V1}"),
    ("24-vlans-site4-empty", "ipam/vlans/?site_id=4", f"Token {V1}"),
    ("25-vlans-site6-xml-special", "ipam/vlans/?site_id=6", f"Token {V1}"),
    ("26-vlans-available-at-site6", "ipam/vlans/?available_at_site=6&limit=0", f"Token {V1}"),
    ("27-vlans-site9-limit1000-p5", "ipam/vlans/?limit=1000&offset=4000&site_id=9",
     f"Token {V1}"),
    ("28-auth-none", "dcim/sites/", None),
    ("29-auth-invalid-v1", "dcim/sites/", f"Token {BAD_V1}"),
    ("30-auth-invalid-v2", "dcim/sites/", f"Bearer {BAD_V2}"),
    ("31-view-only-sites", "dcim/sites/?status=active", f"Token {VIEW}"),
    ("32-view-only-vlans", "ipam/vlans/?site_id=1", f"Token {VIEW}"),
    ("33-view-only-tenant", "tenancy/tenants/1/", f"Token {VIEW}"),
]


def record(nb, out):
    out.mkdir(parents=True, exist_ok=True)
    for name, path, auth in CAPTURES:
        argv = ["curl", "-sS"]
        if auth is not None:
            argv += ["-H", f"Authorization: {auth}"]
        argv += ["-H", "Accept: application/json", nb.api_url() + path]
        (out / f"{name}.request").write_text(shlex.join(argv) + "\n")
        subprocess.run(argv[:2] + ["-D", str(out / f"{name}.headers"), "-o",
                                   str(out / f"{name}.body")] + argv[2:],
                       check=True, timeout=120, stdin=subprocess.DEVNULL)


def main(argv):
    out = Path(argv[0]) if argv else OUT
    nb = LiveNetBox(log=lambda m: print(m, file=sys.stderr))
    try:
        nb.set_up()
        nb.start(http_port=8765)
        dataset.load(nb)
        nb.restart(PAGINATE_COUNT=2)
        record(nb, out)
    finally:
        nb.stop()
    print(f"recorded {len(CAPTURES)} answers in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
