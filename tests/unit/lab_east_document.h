// The network of two VLANs, Storage (20) and Guests (30), at site Lab-East,
// as rendered with an empty prefix and a two-space indent.
#pragma once

inline constexpr const char* kLabEastDocument =
    "<network>\n"
    "  <name>Lab-East_Cloud</name>\n"
    "  <forward mode=\"bridge\" />\n"
    "  <bridge name=\"obr0\" />\n"
    "  <virtualport type=\"openvswitch\" />\n"
    "  <portgroup name=\"Storage (20)\">\n"
    "    <vlan>\n"
    "      <tag id=\"20\" />\n"
    "    </vlan>\n"
    "  </portgroup>\n"
    "  <portgroup name=\"Guests (30)\">\n"
    "    <vlan>\n"
    "      <tag id=\"30\" />\n"
    "    </vlan>\n"
    "  </portgroup>\n"
    "  <portgroup name=\"TRUNKED\">\n"
    "    <vlan trunk=\"yes\">\n"
    "      <tag id=\"20\" />\n"
    "      <tag id=\"30\" />\n"
    "    </vlan>\n"
    "  </portgroup>\n"
    "</network>";
