// NetBox records, decoded from the REST API's JSON answers and only read
// afterwards (the tenant listing alone writes numMatchVlans).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarnwell {

// Identity of a NetBox object, and the whole of a nested reference to one.
// "url" and "slug" are type-checked when decoding but not kept.
struct NbGenericRef {
  std::optional<uint64_t> ID;
  std::optional<std::string> Display;
  std::optional<std::string> Name;

  std::string GetPrintName() const;
};

// A NetBox choice value such as a site status.
struct NbLabelString {
  std::string Label;
  std::string Value;
};

// The envelope of one page of a list; "previous" is type-checked but not kept.
struct NbBaseSearchResult {
  std::optional<uint64_t> Count;
  std::optional<std::string> Next;
};

// Objects begin with their own identity, absent when none of its keys was sent.
struct NbObject {
  std::optional<NbGenericRef> Ref;

  std::string GetPrintName() const { return Ref ? Ref->GetPrintName() : std::string(); }
  std::optional<uint64_t> id() const { return Ref ? Ref->ID : std::nullopt; }
};

// The order of the site and tenant lists: ascending id, an object without
// one (never sent by NetBox) last.
inline bool idBefore(const NbObject& a, const NbObject& b) {
  const auto ia = a.id(), ib = b.id();
  return ia && (!ib || *ia < *ib);
}

// NbClient::getSites gives sites in id order (idBefore; an id that comes twice
// fails the list); the site listing prints them as given.
struct NbSite : NbObject {
  std::optional<NbLabelString> Status;
  std::optional<NbGenericRef> Region;
  std::optional<NbGenericRef> Group;
  std::optional<NbGenericRef> Tenant;
  std::optional<std::string> Facility;
  std::optional<uint64_t> NumVlans;
};

// NbClient::getTenants gives tenants in id order (idBefore; an id that comes
// twice fails the list); the tenant listing prints them as given.
struct NbTenant : NbObject {
  std::optional<NbGenericRef> Group;
  std::optional<std::string> Description;
  std::optional<std::string> Comments;
  uint64_t numMatchVlans = 0;
};

// "display_name" and "custom_fields" are type-checked; of the custom fields
// only the public-cloud marking "_pubcloud_vlan" is kept, when it is a boolean.
// NbClient::getVlans gives VLANs in VLAN number order (vidBefore), VLANs of the
// same number in NetBox's order; the tenant filter keeps that order, and the
// definition's portgroups follow it.
struct NbVlan : NbObject {
  uint16_t VlanID = 0;
  std::optional<NbGenericRef> Tenant;
  std::optional<bool> PubCloud;
};

// The order of the VLAN list: ascending VLAN number.
inline bool vidBefore(const NbVlan& a, const NbVlan& b) {
  return a.VlanID < b.VlanID;
}

// The body of a refused request as NetBox sends it: {"detail": "..."}.
struct NbErrorBody {
  std::optional<std::string> Detail;
};

// HasResults: "results" was there as a list (an empty one too).
template <class T>
struct NbPage {
  std::optional<NbBaseSearchResult> Base;
  std::vector<std::optional<T>> Results;
  bool HasResults = false;
};
using NbSiteResult = NbPage<NbSite>;
using NbTenantResult = NbPage<NbTenant>;
using NbVlanResult = NbPage<NbVlan>;

}  // namespace skarnwell
