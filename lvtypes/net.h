// Records of a libvirt virtual-network definition. Field order is the order in
// which attributes and child elements are written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lvtypes/generic.h"

namespace lvtypes {

struct VlanTag {
  static constexpr const char* XMLName = "tag";
  std::optional<uint16_t> ID{};             // attribute "id"
  std::optional<std::string> NativeMode{};  // attribute "nativeMode"
};

struct Vlan {
  static constexpr const char* XMLName = "vlan";
  // Tags may be shared with other lists (the trunk lists every tag again).
  std::vector<std::shared_ptr<VlanTag>> Tags{};  // child elements "tag"
  std::optional<LvBool> Trunk{};                 // attribute "trunk"
};

struct PortGroup {
  static constexpr const char* XMLName = "portgroup";
  std::string Name{};         // attribute "name"
  std::vector<Vlan> VLANs{};  // child elements "vlan"
};

struct VirtualPort {
  static constexpr const char* XMLName = "virtualport";
  std::string Type{};  // attribute "type"
};

struct Bridge {
  static constexpr const char* XMLName = "bridge";
  std::string Name{};  // attribute "name"
};

struct Forwarding {
  static constexpr const char* XMLName = "forward";
  std::string Mode{};  // attribute "mode"
};

using Uuid = std::array<uint8_t, 16>;

struct CloudNetwork {
  static constexpr const char* XMLName = "network";
  std::optional<uint64_t> Connections{};                // attribute "connections"
  std::string Name{};                                   // child element "name"
  std::optional<Uuid> UUID{};                           // child element "uuid"
  std::optional<::lvtypes::Forwarding> Forwarding{};    // child element "forward"
  std::optional<::lvtypes::Bridge> Bridge{};            // child element "bridge"
  std::optional<::lvtypes::VirtualPort> VirtualPort{};  // child element "virtualport"
  std::vector<PortGroup> PortGroups{};                  // child elements "portgroup"
};

}  // namespace lvtypes
