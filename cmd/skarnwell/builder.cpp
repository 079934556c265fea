/*
 * Builds a virtual network definition from a site's VLANs and turns it into text. buildNetwork
 * names the network, sets its bridge details, gives each VLAN a portgroup of its own and adds one
 * last trunk portgroup that carries them all. renderNetwork then renders that structure with
 * two-space indentation and passes a render failure on to its caller.
 */
#include "builder.h"

#include <fmt/format.h>

#include <charconv>
#include <memory>

#include "lvtypes/xml.h"

namespace skarnwell {
namespace {

// Site "ams" and tenant "web" give "ams_web", or "ams_Publicweb" with pubCloudOnly.
std::string networkName(std::string_view site, std::string_view tenant, bool pubCloudOnly) {
  if (pubCloudOnly) {
    return tenant.empty() ? fmt::format("{}_PublicCloud", site)
                          : fmt::format("{}_Public{}", site, tenant);
  }
  return tenant.empty() ? fmt::format("{}_Cloud", site) : fmt::format("{}_{}", site, tenant);
}

// The VLAN's print name with " (vid)" appended, unless it already ends so.
std::string portGroupName(std::string name, uint16_t vid) {
  // The longest suffix, " (65535)", takes 8 characters; the end passed to to_chars keeps one free
  // for the bracket.
  char buf[16] = " (";
  char* end = std::to_chars(buf + 2, buf + sizeof buf - 1, vid).ptr;
  *end++ = ')';
  const std::string_view suffix(buf, static_cast<size_t>(end - buf));
  if (!name.ends_with(suffix)) name += suffix;
  return name;
}

}  // namespace

lvtypes::CloudNetwork buildNetwork(const Args& args, std::string_view siteName,
                                   std::string_view tenantName, const std::vector<NbVlan>& vlans) {
  lvtypes::CloudNetwork net;
  net.Name = args.LvName && !args.LvName->empty()
                 ? *args.LvName
                 : networkName(siteName, tenantName, args.PubCloudOnly);
  net.Forwarding = lvtypes::Forwarding{.Mode = "bridge"};
  net.Bridge = lvtypes::Bridge{.Name = args.LvBridgeIface};
  net.VirtualPort = lvtypes::VirtualPort{.Type = "openvswitch"};
  // Without VLANs there is no trunk portgroup either, so a trunk always has a tag.
  if (vlans.empty()) return net;

  lvtypes::Vlan trunk{.Tags = {}, .Trunk = lvtypes::LvBool{.value = true}};
  trunk.Tags.reserve(vlans.size());
  net.PortGroups.reserve(vlans.size() + 1);
  for (const NbVlan& v : vlans) {
    auto tag = std::make_shared<lvtypes::VlanTag>();
    tag->ID = v.VlanID;
    lvtypes::PortGroup& pg = net.PortGroups.emplace_back();
    pg.Name = portGroupName(v.GetPrintName(), v.VlanID);
    pg.VLANs.emplace_back().Tags.push_back(tag);
    // Both portgroups share this one tag object, so a later change to it shows in both.
    trunk.Tags.push_back(std::move(tag));
  }
  lvtypes::PortGroup& trunkGroup = net.PortGroups.emplace_back();
  trunkGroup.Name = "TRUNKED";
  trunkGroup.VLANs.push_back(std::move(trunk));
  return net;
}

Result<std::string> renderNetwork(const lvtypes::CloudNetwork& net) {
  auto doc = lvtypes::Render(net, "", "  ");
  if (!doc) return fail(std::move(doc.error()));
  return std::move(*doc);
}

}  // namespace skarnwell
