#include "cli/optable.h"

#include "cli/fastswitch.h"
#include "libvirt/lvbounds.h"
#include "netbox/pagesize.h"

namespace skarnwell {
namespace {

constexpr std::string_view kLvUriHelp =
    "If specified, attempt to import the network definition directly into a libvirt instance. "
    "If specified but empty (and no LIBVIRT_DEFAULT_URI env var is set), the local "
    "qemu:///system URI will be used; otherwise connect to the specified URI "
    "(https://libvirt.org/uri.html).";

constexpr std::string_view kTokenFileHelp =
    "Read the DCIM/NetBox token from this file: its content without one trailing line break. "
    "It must be a regular file (or a symbolic link to one) of at most 4 KiB, owned by root or "
    "the user running the tool and neither readable nor writable by other users, in a folder "
    "that other users cannot write to.";

constexpr std::string_view kTokenHelp =
    "Specify the DCIM/NetBox token to use. If specified but empty, you will be securely "
    "prompted. If not specified, the env var will be checked -- if it is not found, an error "
    "will be raised.";

// The Args member a row fills and its name, written once.
#define SKARNWELL_ARGS_FIELD(member) .field = #member, .target = &Args::member

const OptionSpec kTable[] = {
    {SKARNWELL_ARGS_FIELD(Version), .shortName = 'v', .longName = "version",
     .description = "Print the version and exit."},
    {SKARNWELL_ARGS_FIELD(DetailVersion), .shortName = 'V', .longName = "detail",
     .description = "Print detailed version info and exit."},
    {SKARNWELL_ARGS_FIELD(DoDebug), .shortName = 'd', .longName = "debug",
     .envVar = "SKARNWELL_DEBUG",
     .description = "If specified, enable debug output. This will probably not be useful to you."},
    {SKARNWELL_ARGS_FIELD(NbUri), .shortName = 'u', .longName = "netbox-uri",
     .envVar = "SKARNWELL_NBURI", .defaultValue = SKARNWELL_DEFAULT_NBURI, .arity = Arity::Required,
     .rule = Rule::UriOrEmpty, .description = "Specify the DCIM/NetBox URI.", .placeholder = "URI"},
    {SKARNWELL_ARGS_FIELD(NbToken), .shortName = 't', .longName = "token", .envVar = "QD_NBTOKEN",
     .arity = Arity::Optional, .bareValue = "", .rule = Rule::Required, .description = kTokenHelp,
     .placeholder = "TOKEN"},
    {SKARNWELL_ARGS_FIELD(TokenFile), .shortName = 'k', .longName = "token-file",
     .envVar = "QD_NBTOKEN_FILE", .arity = Arity::Required, .rule = Rule::OneForm,
     .description = kTokenFileHelp, .placeholder = "PATH", .formOf = "NbToken"},
    {SKARNWELL_ARGS_FIELD(NbActiveOnly), .shortName = 'a', .longName = "active-only",
     .envVar = "SKARNWELL_ACTIVEONLY",
     .description = "If specified, only list active sites/only add active VLANs."},
    {SKARNWELL_ARGS_FIELD(SiteID), .shortName = 's', .longName = "site-id",
     .envVar = "SKARNWELL_SID", .arity = Arity::Required,
     .description =
         "Specify the site ID. If unspecified, no network definition will be generated and site "
         "IDs will be listed instead.",
     .placeholder = "ID"},
    // Given bare, the tenant id is negative: the run lists the site's tenants
    // (decideMode).
    {SKARNWELL_ARGS_FIELD(TenantID), .shortName = 'T', .longName = "tenant-id",
     .envVar = "SKARNWELL_TID", .arity = Arity::Optional, .bareValue = "-1",
     .description =
         "If specified, restrict the VLANs only to this tenant ID. If specified but no tenant ID "
         "is provided, tenant IDs will be listed instead.",
     .placeholder = "ID"},
    {SKARNWELL_ARGS_FIELD(PubCloudOnly), .shortName = 'p', .longName = "pubcloud-only",
     .envVar = "SKARNWELL_PUBONLY",
     .description = "If specified, only include Public Cloud VLANs in the network definition."},
    {SKARNWELL_ARGS_FIELD(LvUri), .shortName = 'l', .longName = "libvirt-uri",
     .envVar = "SKARNWELL_LVURI", .arity = Arity::Optional, .bareValue = "",
     .rule = Rule::UriIfPresent, .description = kLvUriHelp, .placeholder = "URI"},
    {SKARNWELL_ARGS_FIELD(Diff), .shortName = 'D', .longName = "diff", .envVar = "SKARNWELL_DIFF",
     .rule = Rule::OnlyWithLvUri,
     .description =
         "If specified with a libvirt URI, show what importing the network definition would "
         "change in libvirt, and change nothing."},
    {SKARNWELL_ARGS_FIELD(LvName), .shortName = 'n', .longName = "libvirt-netname",
     .envVar = "SKARNWELL_LVNM", .arity = Arity::Required,
     .description =
         "The name of the network will automatically be generated. However, it can be explicitly "
         "specified instead if desired.",
     .placeholder = "NAME"},
    {SKARNWELL_ARGS_FIELD(LvBridgeIface), .shortName = 'b', .longName = "libvirt-bridge",
     .envVar = "SKARNWELL_LVIFACE", .defaultValue = "obr0", .arity = Arity::Required,
     .description =
         "The name of the hypervisor's OVS bridge interface that the network should bridge with. "
         "You most likely do not want to change this.",
     .placeholder = "IFACE"},
    {SKARNWELL_ARGS_FIELD(OutFile), .shortName = 'o', .longName = "outfile",
     .envVar = "SKARNWELL_OUTFILE", .arity = Arity::Optional,
     .description =
         "If specified, write the network definition to this file instead of STDOUT (unless "
         "applying directly to a libvirt).",
     .placeholder = "PATH"},
};

const EnvSetting kEnvSettings[] = {
    {SKARNWELL_ARGS_FIELD(PageSize), .envVar = kPageSizeVar, .parse = parsePageSize},
    {SKARNWELL_ARGS_FIELD(LvTimeout), .envVar = kLvTimeoutVar, .parse = parseLvTimeout},
    {SKARNWELL_ARGS_FIELD(LockWait), .envVar = kLockWaitVar, .parse = parseLockWait},
    {SKARNWELL_ARGS_FIELD(Fast), .envVar = kFastVar, .parse = parseFastSetting},
};

#undef SKARNWELL_ARGS_FIELD

const OptionSpec kHelp{
    .shortName = 'h', .longName = "help", .description = "Show this help message"};

}  // namespace

std::span<const OptionSpec> optionTable() {
  return kTable;
}

std::span<const EnvSetting> envSettings() {
  return kEnvSettings;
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

const OptionSpec* otherForm(const OptionSpec& opt) {
  for (const OptionSpec& o : kTable) {
    if (&o == &opt) continue;
    if ((!o.formOf.empty() && o.formOf == opt.field) ||
        (!opt.formOf.empty() && opt.formOf == o.field)) {
      return &o;
    }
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
