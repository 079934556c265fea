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

// A listing that failed: NetBox did not give the records (Fetch), or standard
// output did not take the listing (Write).
struct ListingError {
  enum class Step { Fetch, Write } step;
  Error err;
};

class NbHttp;     // the HTTP transport, created by connect
class NbDecoder;  // the JSON decoder, one parser for every answer
struct HttpAnswer;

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

  std::expected<void, ListingError> PrintSites(bool activeOnly);
  std::expected<void, ListingError> PrintTenants(uint64_t siteId, bool activeOnly, bool pubOnly);

 private:
  template <class T>
  Result<std::optional<T>> fetchOne(std::string_view who, const std::string& path);
  template <class T>
  Result<std::vector<T>> fetchList(std::string_view who, std::string_view path,
                                   const std::vector<std::pair<std::string, std::string>>& params,
                                   bool stopOnEmptyPage);

  std::string requestTarget(std::string_view link,
                            const std::vector<std::pair<std::string, std::string>>& params) const;
  Error unusableAnswer(std::string_view who, std::string_view link,
                       const std::vector<std::pair<std::string, std::string>>& params,
                       const HttpAnswer& answer);

  std::unique_ptr<NbHttp> conn_;
  std::unique_ptr<NbDecoder> dec_;
};

// The VLANs whose tenant reference has the given id, sorted by VLAN number.
std::vector<NbVlan> filterVlansbyTenant(const std::vector<NbVlan>& vlans, uint64_t tenantId);

// With the public-cloud filter on, every VLAN NetBox returns must be marked
// "_pubcloud_vlan" true: NetBox drops a filter on a custom field it does not
// know, and would then hand out every VLAN of the site. The first VLAN that
// is not marked fails the check.
Status checkPublicCloud(const std::vector<NbVlan>& vlans);

// The listings as PrintSites and PrintTenants print them: the sites sorted by
// id; the tenants that own at least one of the VLANs, each with its count.
// A failed write of standard output is returned (writeOutput).
Status printSiteListing(std::vector<NbSite> sites);
Status printTenantListing(std::vector<NbTenant> tenants, const std::vector<NbVlan>& vlans);

// Lays out multi-line text so continuation lines start with the prefix.
std::string prefixFmt(std::string_view s, std::string_view prefix, bool leading);

}  // namespace skarnwell
