#include "optable.h"

#include <array>

namespace skarnwell {
namespace {

using std::nullopt;

constexpr std::string_view kLvUriHelp =
    "If specified, attempt to import the network definition directly into a libvirt instance. "
    "If specified but empty (and no LIBVIRT_DEFAULT_URI env var is set), the local "
    "qemu:///system URI will be used; otherwise connect to the specified URI "
    "(https://libvirt.org/uri.html).";

constexpr std::string_view kTokenHelp =
    "Specify the DCIM/NetBox token to use. If specified but empty, you will be securely "
    "prompted. If not specified, the env var will be checked -- if it is not found, an error "
    "will be raised.";

const std::array<OptionSpec, 14> kTable{{
    {"Version", 'v', "version", "", nullopt, Arity::None, nullopt, &Args::Version, Rule::None,
     "Print the version and exit.", ""},
    {"DetailVersion", 'V', "detail", "", nullopt, Arity::None, nullopt, &Args::DetailVersion,
     Rule::None, "Print detailed version info and exit.", ""},
    {"DoDebug", 'd', "debug", "SKARNWELL_DEBUG", nullopt, Arity::None, nullopt, &Args::DoDebug,
     Rule::None, "If specified, enable debug output. This will probably not be useful to you.", ""},
    {"NbUri", 'u', "netbox-uri", "SKARNWELL_NBURI", SKARNWELL_DEFAULT_NBURI, Arity::Required,
     nullopt, &Args::NbUri, Rule::UriOrEmpty, "Specify the DCIM/NetBox URI.", "URI"},
    {"NbToken", 't', "token", "QD_NBTOKEN", nullopt, Arity::Optional, "", &Args::NbToken,
     Rule::Required, kTokenHelp, "TOKEN"},
    {"NbActiveOnly", 'a', "active-only", "SKARNWELL_ACTIVEONLY", nullopt, Arity::None, nullopt,
     &Args::NbActiveOnly, Rule::None, "If specified, only list active sites/only add active VLANs.",
     ""},
    {"SiteID", 's', "site-id", "SKARNWELL_SID", nullopt, Arity::Required, nullopt, &Args::SiteID,
     Rule::None,
     "Specify the site ID. If unspecified, no network definition will be generated and site IDs "
     "will be listed instead.",
     "ID"},
    {"TenantID", 'T', "tenant-id", "SKARNWELL_TID", nullopt, Arity::Optional, "-1", &Args::TenantID,
     Rule::None,
     "If specified, restrict the VLANs only to this tenant ID. If specified but no tenant ID is "
     "provided, tenant IDs will be listed instead.",
     "ID"},
    {"PubCloudOnly", 'p', "pubcloud-only", "SKARNWELL_PUBONLY", nullopt, Arity::None, nullopt,
     &Args::PubCloudOnly, Rule::None,
     "If specified, only include Public Cloud VLANs in the network definition.", ""},
    {"LvUri", 'l', "libvirt-uri", "SKARNWELL_LVURI", nullopt, Arity::Optional, "", &Args::LvUri,
     Rule::UriIfPresent, kLvUriHelp, "URI"},
    {"Diff", 'D', "diff", "SKARNWELL_DIFF", nullopt, Arity::None, nullopt, &Args::Diff,
     Rule::OnlyWithLvUri,
     "If specified with a libvirt URI, show what importing the network definition would change "
     "in libvirt, and change nothing.",
     ""},
    {"LvName", 'n', "libvirt-netname", "SKARNWELL_LVNM", nullopt, Arity::Required, nullopt,
     &Args::LvName, Rule::None,
     "The name of the network will automatically be generated. However, it can be explicitly "
     "specified instead if desired.",
     "NAME"},
    {"LvBridgeIface", 'b', "libvirt-bridge", "SKARNWELL_LVIFACE", "obr0", Arity::Required, nullopt,
     &Args::LvBridgeIface, Rule::None,
     "The name of the hypervisor's OVS bridge interface that the network should bridge with. You "
     "most likely do not want to change this.",
     "IFACE"},
    {"OutFile", 'o', "outfile", "SKARNWELL_OUTFILE", nullopt, Arity::Optional, nullopt,
     &Args::OutFile, Rule::None,
     "If specified, write the network definition to this file instead of STDOUT (unless "
     "applying directly to a libvirt).",
     "PATH"},
}};

const OptionSpec kHelp{"",          'h',     "help",           "",         nullopt,
                       Arity::None, nullopt, std::monostate{}, Rule::None, "Show this help message",
                       ""};

}  // namespace

std::span<const OptionSpec> optionTable() {
  return kTable;
}

const OptionSpec& helpOption() {
  return kHelp;
}

const OptionSpec* findShort(char letter) {
  if (letter == kHelp.shortName) return &kHelp;
  for (const OptionSpec& o : kTable) {
    if (o.shortName == letter) return &o;
  }
  return nullptr;
}

const OptionSpec* findLong(std::string_view name) {
  if (name == kHelp.longName) return &kHelp;
  for (const OptionSpec& o : kTable) {
    if (o.longName == name) return &o;
  }
  return nullptr;
}

ValueKind valueKind(const OptionSpec& opt) {
  struct Kind {
    ValueKind operator()(std::monostate) const { return ValueKind::Switch; }
    ValueKind operator()(bool Args::*) const { return ValueKind::Switch; }
    ValueKind operator()(std::string Args::*) const { return ValueKind::Text; }
    ValueKind operator()(std::optional<std::string> Args::*) const { return ValueKind::Text; }
    ValueKind operator()(std::optional<uint64_t> Args::*) const { return ValueKind::Unsigned; }
    ValueKind operator()(std::optional<int64_t> Args::*) const { return ValueKind::Signed; }
  };
  return std::visit(Kind{}, opt.target);
}

std::string_view kindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Switch:
      return "bool";
    case ValueKind::Text:
      return "string";
    case ValueKind::Unsigned:
      return "uint64";
    case ValueKind::Signed:
      return "int64";
  }
  return "value";
}

bool isSecret(const OptionSpec& opt) {
  return opt.target == FieldRef(&Args::NbToken);
}

std::string flagLabel(const OptionSpec& opt) {
  std::string out = "-";
  out.push_back(opt.shortName);
  out += ", --";
  out += opt.longName;
  return out;
}

}  // namespace skarnwell
