// The NetBox REST client: connection set-up, queries and listings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errs.h"
#include "log.h"
#include "types_nb.h"

namespace skarnwell {

class NbHttp;     // the HTTP transport, created by connect
class NbDecoder;  // the JSON decoder, one parser for every answer

class NbClient {
 public:
  NbClient(std::string uri, Logger* log);
  ~NbClient();
  NbClient(const NbClient&) = delete;
  NbClient& operator=(const NbClient&) = delete;

  std::string uri;
  std::string token;
  Logger* log;
  // Sent as "limit" with every page of the list queries; unset, the server's
  // own page size applies and the queries carry no limit at all.
  std::optional<unsigned> pageSize;

  // Normalises uri to the API root and configures the transport. No traffic.
  void connect();

  Result<std::optional<NbSite>> getSite(uint64_t siteId, bool activeOnly);
  Result<std::vector<NbSite>> getSites(bool activeOnly);
  Result<std::optional<NbTenant>> getTenant(uint64_t tenantId);
  Result<std::vector<NbTenant>> getTenants();
  Result<std::vector<NbVlan>> getVlans(uint64_t siteId, bool activeOnly, bool pubOnly);

  Status PrintSites(bool activeOnly);
  Status PrintTenants(uint64_t siteId, bool activeOnly, bool pubOnly);

 private:
  template <class T>
  Result<std::optional<T>> fetchOne(std::string_view who, const std::string& path);
  template <class T>
  Result<std::vector<T>> fetchList(std::string_view who, std::string_view path,
                                   const std::vector<std::pair<std::string, std::string>>& params,
                                   bool stopOnEmptyPage);

  std::unique_ptr<NbHttp> conn_;
  std::unique_ptr<NbDecoder> dec_;
};

// The VLANs whose tenant reference has the given id, sorted by VLAN number.
std::vector<NbVlan> filterVlansbyTenant(const std::vector<NbVlan>& vlans, uint64_t tenantId);

// The listings as PrintSites and PrintTenants print them: the sites sorted by
// id; the tenants that own at least one of the VLANs, each with its count.
void printSiteListing(std::vector<NbSite> sites);
void printTenantListing(std::vector<NbTenant> tenants, const std::vector<NbVlan>& vlans);

// Lays out multi-line text so continuation lines start with the prefix.
std::string prefixFmt(std::string_view s, std::string_view prefix, bool leading);

}  // namespace skarnwell
