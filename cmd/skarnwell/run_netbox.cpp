#include "run_netbox.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "exitcodes.h"
#include "listings.h"
#include "nbclient.h"
#include "pagesize.h"
#include "tenantfilter.h"

namespace skarnwell {
namespace {

constexpr std::string_view kSiteNotFound =
    "Site ID not found. Try without the -s/--site-id argument/SKARNWELL_SID env var to view a "
    "list of valid site IDs.";
constexpr std::string_view kTenantNotFound =
    "Tenant ID not found, either for this site or at all. Try without the -T/--tenant-id "
    "argument/SKARNWELL_TID env var to view a list of valid tenant IDs for this site.";

// A site or tenant that NetBox does not have (or does not show) ends the run
// with the error banner alone.
std::unexpected<Failure> notFound(std::string_view text) {
  return std::unexpected(
      Failure{kExitNetBox, std::string(), Error{std::string(text)}, Failure::Shown::Banner});
}

// Standard output did not take a listing.
std::unexpected<Failure> outputFailed(const Error& e) {
  return stepFailed(kExitOutFile, "writing to standard output", e);
}

// SKARNWELL_PAGE_SIZE, which validation has already checked.
std::optional<unsigned> pageSizeOf(const Args& args) {
  if (!args.PageSize) return std::nullopt;
  auto n = parsePageSize(*args.PageSize);
  return n ? std::optional<unsigned>(*n) : std::nullopt;
}

StepResult<void> listSites(NbClient& nb, Logger& l, bool activeOnly) {
  auto sites = nb.getSites(activeOnly);
  if (!sites) {
    l.error("NbClient.PrintSites: Received error when fetching sites: {}", sites.error().text);
    return stepFailed(kExitNetBox, "printing sites", sites.error());
  }
  if (auto ok = printSiteListing(std::move(*sites)); !ok) {
    l.error("NbClient.PrintSites: Received error when writing sites: {}", ok.error().text);
    return outputFailed(ok.error());
  }
  return {};
}

StepResult<void> listTenants(NbClient& nb, Logger& l, uint64_t siteId, const Args& args) {
  auto vlans = nb.getVlans(siteId, args.NbActiveOnly, args.PubCloudOnly);
  if (!vlans) {
    l.error("NbClient.PrintTenants: Received error when fetching vlans: {}", vlans.error().text);
    return stepFailed(kExitNetBox, "printing tenants", vlans.error());
  }
  auto tenants = nb.getTenants();
  if (!tenants) {
    l.error("NbClient.PrintTenants: Received error when fetching tenants: {}",
            tenants.error().text);
    return stepFailed(kExitNetBox, "printing tenants", tenants.error());
  }
  if (auto ok = printTenantListing(std::move(*tenants), *vlans); !ok) {
    l.error("NbClient.PrintTenants: Received error when writing tenants: {}", ok.error().text);
    return outputFailed(ok.error());
  }
  return {};
}

StepResult<NbSite> findSite(NbClient& nb, uint64_t siteId, bool activeOnly) {
  auto site = nb.getSite(siteId, activeOnly);
  if (!site) {
    return stepFailed(kExitNetBox, fmt::format("fetching site ID '{}'", siteId), site.error());
  }
  if (!*site || !(*site)->id()) return notFound(kSiteNotFound);
  return std::move(**site);
}

StepResult<NbTenant> findTenant(NbClient& nb, uint64_t tenantId) {
  auto tenant = nb.getTenant(tenantId);
  if (!tenant) {
    return stepFailed(kExitNetBox, fmt::format("fetching tenant ID '{}'", tenantId),
                      tenant.error());
  }
  if (!*tenant || !(*tenant)->id()) return notFound(kTenantNotFound);
  return std::move(**tenant);
}

// The site's VLANs, of the tenant alone when there is one.
StepResult<std::vector<NbVlan>> fetchVlans(NbClient& nb, uint64_t siteId, const Args& args,
                                           const std::optional<NbTenant>& tenant) {
  auto vlans = nb.getVlans(siteId, args.NbActiveOnly, args.PubCloudOnly);
  if (!vlans) return stepFailed(kExitNetBox, "fetching VLANs", vlans.error());
  if (tenant) return filterVlansbyTenant(*vlans, *tenant->id());
  return std::move(*vlans);
}

// The site's records, or nullopt after the tenant listing.
StepResult<std::optional<SiteRecords>> siteRecords(NbClient& nb, Logger& l, const Args& args) {
  auto site = findSite(nb, *args.SiteID, args.NbActiveOnly);
  if (!site) return std::unexpected(std::move(site.error()));
  const uint64_t siteId = *site->id();
  SiteRecords out{.siteName = site->GetPrintName(), .tenantName = {}, .vlans = {}};
  std::optional<NbTenant> tenant;
  if (args.TenantID && *args.TenantID < 0) {
    auto ok =
        guarded(kExitNetBox, "printing tenants", [&] { return listTenants(nb, l, siteId, args); });
    if (!ok) return std::unexpected(ok.error());
    return std::nullopt;
  }
  if (args.TenantID) {
    auto found = findTenant(nb, static_cast<uint64_t>(*args.TenantID));
    if (!found) return std::unexpected(std::move(found.error()));
    out.tenantName = found->GetPrintName();
    tenant = std::move(*found);
  }
  auto vlans =
      guarded(kExitNetBox, "fetching VLANs", [&] { return fetchVlans(nb, siteId, args, tenant); });
  if (!vlans) return std::unexpected(std::move(vlans.error()));
  out.vlans = std::move(*vlans);
  return out;
}

}  // namespace

StepResult<std::optional<SiteRecords>> fetchFromNetBox(const Args& args, Logger& log) {
  NbClient nb(args.NbUri, args.NbToken.value_or(std::string()), log, pageSizeOf(args));
  if (args.SiteID) return siteRecords(nb, log, args);
  auto ok =
      guarded(kExitNetBox, "printing sites", [&] { return listSites(nb, log, args.NbActiveOnly); });
  if (!ok) return std::unexpected(ok.error());
  return std::nullopt;
}

}  // namespace skarnwell
