// The site and tenant listings on standard output.
//
// The tenant listing counts the site's VLANs per tenant id in one pass over
// the VLANs and then looks each tenant up, so its cost grows with the number
// of tenants plus the number of VLANs. Both steps run on the calling thread:
// they are hash-map operations on records already in memory, far cheaper
// than starting a task per item. On a terminal, control characters in what
// NetBox sent show as "?"; piped or redirected, the bytes go out unchanged.
#include "netbox/listings.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "base/textsafe.h"
#include "term/console.h"
#include "term/prefixfmt.h"

namespace skarnwell {
namespace {

constexpr std::string_view kNotAvailable = "(N/A)";

// How a value is shown: as it is, or (on a terminal) with its control
// characters as "?", where free text keeps the lines it was laid out in.
enum class Show { AsIs, Safe, SafeLines };

// One listing line: optional tab, the bold label, one space, the value.
// Written with one size check, as the listings are made of little else.
void line(std::string& out, bool indent, std::string_view label, std::string_view value,
          Show show) {
  if (show != Show::AsIs) {
    const std::string safe = terminalSafe(value, show == Show::SafeLines);
    return line(out, indent, label, safe, Show::AsIs);
  }
  const std::string_view bold = styled(kStyleBold);
  const std::string_view plain = styled(kStylePlain);
  size_t at = out.size();
  size_t n = (indent ? 1 : 0) + bold.size() + label.size() + plain.size() + 1 + value.size() + 1;
  out.resize_and_overwrite(at + n, [&](char* p, size_t size) {
    p += at;
    if (indent) *p++ = '\t';
    for (std::string_view part :
         {bold, label, plain, std::string_view(" "), value, std::string_view("\n")}) {
      p = std::copy(part.begin(), part.end(), p);
    }
    return size;
  });
}

std::string refName(const std::optional<NbGenericRef>& ref) {
  return ref ? ref->GetPrintName() : std::string(kNotAvailable);
}

std::string idText(std::optional<uint64_t> id) {
  return id ? std::to_string(*id) : std::string(kNotAvailable);
}

std::string freeText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::string(kNotAvailable);
  return prefixFmt(*text, "\t", false);
}

void siteBlock(std::string& out, const NbSite& s, bool terminal) {
  const Show v = terminal ? Show::Safe : Show::AsIs;
  line(out, false, "SITE ID:", idText(s.id()), v);
  line(out, true, "Name:", s.GetPrintName(), v);
  line(out, true, "Status:", s.Status ? s.Status->Label : std::string(kNotAvailable), v);
  line(out, true, "Region:", refName(s.Region), v);
  line(out, true, "Group:", refName(s.Group), v);
  line(out, true,
       "Facility:", s.Facility && !s.Facility->empty() ? *s.Facility : std::string(kNotAvailable),
       v);
  line(out, true, "Tenant:", refName(s.Tenant), v);
  line(out, true, "# of VLANs:", std::to_string(s.NumVlans.value_or(0)), v);
  out.push_back('\n');
}

void tenantBlock(std::string& out, const NbTenant& t, bool terminal) {
  const Show v = terminal ? Show::Safe : Show::AsIs;
  const Show text = terminal ? Show::SafeLines : Show::AsIs;
  line(out, false, "TENANT ID:", idText(t.id()), v);
  line(out, true, "Name:", t.GetPrintName(), v);
  line(out, true, "Group:", refName(t.Group), v);
  line(out, true, "Description:", freeText(t.Description), text);
  line(out, true, "Comments:", freeText(t.Comments), text);
  line(out, true, "# of VLANs:", std::to_string(t.numMatchVlans), v);
  out.push_back('\n');
}

// Listings go out in pieces of about this size rather than as one text.
constexpr size_t kFlushAt = 64 * 1024;

// Writes the block of each record, in order.
template <class T, class Block>
Status printBlocks(const std::vector<T*>& records, Block block) {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  std::string out;
  out.reserve(kFlushAt + 4096);
  for (const T* r : records) {
    block(out, *r, terminal);
    if (out.size() >= kFlushAt) {
      if (auto ok = writeOutput(out); !ok) return ok;
      out.clear();
    }
  }
  return writeOutput(out);
}

}  // namespace

Status printSiteListing(std::vector<NbSite> sites) {
  std::vector<const NbSite*> shown;
  shown.reserve(sites.size());
  for (const NbSite& s : sites) {
    if (s.Ref) shown.push_back(&s);  // a site without identity is not listed
  }
  return printBlocks(shown, siteBlock);
}

Status printTenantListing(std::vector<NbTenant> tenants, const std::vector<NbVlan>& vlans) {
  std::unordered_map<uint64_t, uint64_t> perTenant;
  for (const NbVlan& v : vlans) {
    if (v.Tenant && v.Tenant->ID) ++perTenant[*v.Tenant->ID];
  }
  std::vector<NbTenant*> owners;
  for (NbTenant& t : tenants) {
    auto id = t.id();
    if (!id) continue;
    auto it = perTenant.find(*id);
    if (it == perTenant.end()) continue;
    t.numMatchVlans = it->second;
    owners.push_back(&t);
  }
  return printBlocks(owners, tenantBlock);
}

}  // namespace skarnwell
