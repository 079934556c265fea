#!/usr/bin/python3
"""The same jobs as skarnwell, written the way an operator would in Python:
pynetbox for NetBox, xml.etree for the document. The benchmark runs it beside
the tool as the typical alternative and checks that it prints the same bytes.

    peer.py sites                 the site listing
    peer.py tenants SITE_ID       the tenants owning VLANs at a site
    peer.py definition SITE_ID    the network definition of a site

NetBox is taken from SKARNWELL_NBURI and QD_NBTOKEN, like the tool.

Known differences from the tool, none of which the benchmark data reach:
xml.etree escapes a double quote in an attribute as "&quot;" (the tool
writes "&#34;"), leaves apostrophes, tabs in text and invalid characters as
they are; and pynetbox asks for all remaining objects after the first page
at once (limit=count), so the peer makes fewer, larger requests.
"""
import collections
import os
import sys
import xml.etree.ElementTree as ET

import pynetbox

BOLD, PLAIN = "\x1b[1m", "\x1b[0;0;0m"
NA = "(N/A)"


def print_name(obj):
    if obj.display:
        return obj.display
    if obj.name:
        return obj.name
    return str(obj.id)


def ref_name(ref):
    return print_name(ref) if ref else NA


def block(kind, id, rows):
    out = [f"{BOLD}{kind} ID:{PLAIN} {id}\n"]
    out += [f"\t{BOLD}{label}:{PLAIN} {value}\n" for label, value in rows]
    out.append("\n")
    return "".join(out)


def indent_text(text):
    lines = text.strip().replace("\r\n", "\n").split("\n")
    return "\n\t".join(line.strip() for line in lines)


def free_text(text):
    return indent_text(text) if text else NA


def sites(nb):
    out = []
    for s in sorted(nb.dcim.sites.all(), key=lambda s: s.id):
        out.append(block("SITE", s.id, [
            ("Name", print_name(s)),
            ("Status", s.status.label if s.status else NA),
            ("Region", ref_name(s.region)),
            ("Group", ref_name(s.group)),
            ("Facility", s.facility or NA),
            ("Tenant", ref_name(s.tenant)),
            ("# of VLANs", s.vlan_count or 0),
        ]))
    return "".join(out)


def site_or_exit(nb, site_id):
    site = nb.dcim.sites.get(site_id)
    if site is None:
        sys.exit(f"site {site_id} not found")
    return site


def tenants(nb, site_id):
    site_or_exit(nb, site_id)
    counts = collections.Counter(v.tenant.id for v in nb.ipam.vlans.filter(site_id=site_id)
                                 if v.tenant)
    out = []
    for t in sorted(nb.tenancy.tenants.all(), key=lambda t: t.id):
        if counts[t.id]:
            out.append(block("TENANT", t.id, [
                ("Name", print_name(t)),
                ("Group", ref_name(t.group)),
                ("Description", free_text(t.description)),
                ("Comments", free_text(t.comments)),
                ("# of VLANs", counts[t.id]),
            ]))
    return "".join(out)


def definition(nb, site_id):
    site = site_or_exit(nb, site_id)
    vlans = sorted(nb.ipam.vlans.filter(site_id=site_id), key=lambda v: v.vid)
    net = ET.Element("network")
    ET.SubElement(net, "name").text = f"{print_name(site)}_Cloud"
    ET.SubElement(net, "forward", mode="bridge")
    ET.SubElement(net, "bridge", name="obr0")
    ET.SubElement(net, "virtualport", type="openvswitch")
    if vlans:
        trunk = ET.Element("portgroup", name="TRUNKED")
        trunk_vlan = ET.SubElement(trunk, "vlan", trunk="yes")
        for v in vlans:
            name, suffix = print_name(v), f" ({v.vid})"
            group = ET.SubElement(net, "portgroup",
                                  name=name if name.endswith(suffix) else name + suffix)
            ET.SubElement(ET.SubElement(group, "vlan"), "tag", id=str(v.vid))
            ET.SubElement(trunk_vlan, "tag", id=str(v.vid))
        net.append(trunk)
    ET.indent(net, space="  ")
    return ET.tostring(net, encoding="unicode") + "\n"


def main(argv):
    jobs = {"sites": (sites, 0), "tenants": (tenants, 1), "definition": (definition, 1)}
    if len(argv) < 2 or argv[1] not in jobs or len(argv) != 2 + jobs[argv[1]][1]:
        sys.exit(__doc__)
    job, nargs = jobs[argv[1]]
    nb = pynetbox.api(os.environ["SKARNWELL_NBURI"].rstrip("/"), token=os.environ["QD_NBTOKEN"])
    sys.stdout.write(job(nb, *(int(a) for a in argv[2:2 + nargs])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
