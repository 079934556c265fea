/*
 * Fetches from NetBox what a run needs: the site, an optional tenant and the VLANs for a
 * definition, or the data of the site and tenant listings. openNetBox puts the client into
 * RunState, and the other steps work through it. findSite and findTenant leave ids and print names
 * there; fetchVlans reads the ids, and the network is later built from the names and VLANs.
 * fetchVlans also gives the client up, so no step that needs it can come afterwards.
 */
#include "run_netbox.h"

#include <fmt/format.h>

#include <utility>

#include "base/exitcodes.h"
#include "cli/fastswitch.h"
#include "netbox/listings.h"
#include "netbox/pagesize.h"
#include "netbox/tenantfilter.h"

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
  // The empty activity text keeps the "main:" line out of the log, as the report writes that line
  // only when there is one.
  return std::unexpected(
      Failure{kExitNetBox, std::string(), Error{std::string(text)}, Failure::Shown::Banner});
}

// A step's own failure, with the text of its guard.
std::unexpected<Failure> failed(const Step& step, const Error& e) {
  return stepFailed(step.status, std::string(step.doing), e);
}

// Standard output did not take a listing.
std::unexpected<Failure> outputFailed(const Error& e) {
  // The status is that of a failed output, whichever listing step was running, so it differs from
  // a failed fetch.
  return stepFailed(kExitOutFile, "writing to standard output", e);
}

// SKARNWELL_PAGE_SIZE, which validation has already checked.
std::optional<unsigned> pageSizeOf(const Args& args) {
  if (!args.PageSize) return std::nullopt;
  auto n = parsePageSize(*args.PageSize);
  return n ? std::optional<unsigned>(*n) : std::nullopt;
}

StepResult<void> openNetBox(RunState& run) {
  const Args& args = run.args;
  // A missing token is passed on as an empty string.
  run.netbox.emplace(args.NbUri, args.NbToken.value_or(std::string()), run.log, pageSizeOf(args));
  // SKARNWELL_FAST, which validation has already checked.
  run.netbox->readFast(args.Fast && parseFast(*args.Fast).value_or(false));
  return {};
}

StepResult<void> findSite(RunState& run) {
  const uint64_t siteId = *run.args.SiteID;
  auto site = run.netbox->getSite(siteId, run.args.NbActiveOnly);
  if (!site) {
    return stepFailed(kExitNetBox, fmt::format("fetching site ID '{}'", siteId), site.error());
  }
  // A failed request was reported above with its cause. Here the request succeeded but gave no
  // site, or one without an id, which the later steps could not use.
  if (!*site || !(*site)->id()) return notFound(kSiteNotFound);
  run.siteId = (*site)->id();
  run.siteName = (*site)->GetPrintName();
  return {};
}

StepResult<void> findTenant(RunState& run) {
  // Without a tenant the step succeeds and leaves tenantId empty, which fetchVlans takes as
  // keeping every VLAN. The same list of steps thus serves runs with and without one.
  if (!run.args.TenantID) return {};
  const auto tenantId = static_cast<uint64_t>(*run.args.TenantID);
  auto tenant = run.netbox->getTenant(tenantId);
  if (!tenant) {
    return stepFailed(kExitNetBox, fmt::format("fetching tenant ID '{}'", tenantId),
                      tenant.error());
  }
  if (!*tenant || !(*tenant)->id()) return notFound(kTenantNotFound);
  run.tenantId = *(*tenant)->id();
  run.tenantName = (*tenant)->GetPrintName();
  return {};
}

StepResult<void> fetchVlans(RunState& run) {
  const Args& args = run.args;
  // A definition asks for the names, and for the tenants only when the filter below has to compare
  // them.
  auto vlans = run.netbox->getVlans(*run.siteId, args.NbActiveOnly, args.PubCloudOnly,
                                    {.names = true, .tenant = run.tenantId.has_value()});
  // The step is defined at the end of the file; its extern declaration in run_netbox.h makes it
  // usable here.
  if (!vlans) return failed(kFetchVlans, vlans.error());
  run.vlans = run.tenantId ? filterVlansbyTenant(*vlans, *run.tenantId) : std::move(*vlans);
  run.netbox.reset();
  return {};
}

StepResult<void> listSites(RunState& run) {
  Logger& l = run.log;
  auto sites = run.netbox->getSites(run.args.NbActiveOnly);
  if (!sites) {
    // This line is logged in addition to the "main:" line that the report adds for the returned
    // failure.
    l.error("NbClient.PrintSites: Received error when fetching sites: {}", sites.error().text);
    return failed(kListSites, sites.error());
  }
  if (auto ok = printSiteListing(std::move(*sites)); !ok) {
    l.error("NbClient.PrintSites: Received error when writing sites: {}", ok.error().text);
    return outputFailed(ok.error());
  }
  return {};
}

StepResult<void> listTenants(RunState& run) {
  const Args& args = run.args;
  Logger& l = run.log;
  // The listing wants the VLANs' tenants but not their names.
  auto vlans = run.netbox->getVlans(*run.siteId, args.NbActiveOnly, args.PubCloudOnly,
                                    {.names = false, .tenant = true});
  if (!vlans) {
    l.error("NbClient.PrintTenants: Received error when fetching vlans: {}", vlans.error().text);
    return failed(kListTenants, vlans.error());
  }
  // This call takes no site, so it is the VLANs fetched above that tie a tenant to the site in the
  // listing.
  auto tenants = run.netbox->getTenants();
  if (!tenants) {
    l.error("NbClient.PrintTenants: Received error when fetching tenants: {}",
            tenants.error().text);
    return failed(kListTenants, tenants.error());
  }
  if (auto ok = printTenantListing(std::move(*tenants), *vlans); !ok) {
    l.error("NbClient.PrintTenants: Received error when writing tenants: {}", ok.error().text);
    return outputFailed(ok.error());
  }
  return {};
}

constexpr std::string_view kFetchingFromNetBox = "fetching from NetBox";

}  // namespace

constexpr Step kOpenNetBox{kExitNetBox, kFetchingFromNetBox, openNetBox};
constexpr Step kFindSite{kExitNetBox, kFetchingFromNetBox, findSite, kNeedsNetBox};
// Needs the client alone, since a tenant is fetched by its id without regard to the site.
constexpr Step kFindTenant{kExitNetBox, kFetchingFromNetBox, findTenant, kNeedsNetBox};
// fetchVlans and listTenants dereference siteId, so both steps also require the site and must come
// after kFindSite.
constexpr Step kFetchVlans{kExitNetBox, "fetching VLANs", fetchVlans, kNeedsNetBox | kNeedsSite};
constexpr Step kListSites{kExitNetBox, "printing sites", listSites, kNeedsNetBox};
constexpr Step kListTenants{kExitNetBox, "printing tenants", listTenants,
                            kNeedsNetBox | kNeedsSite};

}  // namespace skarnwell
