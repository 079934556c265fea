// NbClient: the client's set-up and the five NetBox queries.
#include "nbclient.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_set>

#include "lvtypes/prefault.h"
#include "nbdecode.h"
#include "nbhttp.h"
#include "pubcloud.h"
#include "quote.h"

namespace skarnwell {

static_assert(HttpAnswer::kBodySlack >= NbDecoder::kPadding);

NbClient::NbClient(std::string_view u, std::string t, Logger& l, std::optional<unsigned> ps)
    : NbClient(u, std::move(t), l, ps, nullptr) {}

NbClient::NbClient(std::string_view u, std::string t, Logger& l, std::optional<unsigned> ps,
                   std::unique_ptr<PageSource> source)
    : uri(normaliseApiRoot(u)),
      token(std::move(t)),
      log(&l),
      pageSize(ps),
      conn_(std::move(source)),
      dec_(std::make_unique<NbDecoder>()) {
  if (!conn_) {
    std::string base = uri;
    while (!base.empty() && base.back() == '/') base.pop_back();
    conn_ = std::make_unique<NbHttp>(std::move(base), token);
  }
  log->debug("NbClient.connect: Connected/configured.");
}

NbClient::~NbClient() = default;

namespace {

// The body of a failed answer as it goes to the log: a server's debug page or
// a proxy may repeat the request's headers, so the token becomes "***"; a
// body beyond kLoggedBody bytes is cut there.
constexpr size_t kLoggedBody = size_t{1} << 20;

std::string loggedBody(std::string_view body, std::string_view token) {
  if (body.size() <= kLoggedBody) return maskSecrets(body, token);
  return fmt::format("{}\n[{} more bytes not shown]",
                     maskSecrets(body.substr(0, kLoggedBody), token), body.size() - kLoggedBody);
}

// The most pages one list query follows.
constexpr size_t kMaxPages = 100000;

// Room for a list of `count` objects, as the first page announces it. A
// count beyond any real NetBox is not trusted; the list then grows as it goes.
constexpr uint64_t kMaxReserve = 1u << 16;

// Backs the storage of a list that is about to grow with memory a stretch
// ahead at a time, instead of a page fault for each fresh page as records are
// moved in. Never beyond the capacity, and a stretch at a time, so a count
// that promises more than arrives costs little. Together with the prefault of
// the rendered document and stableSortRecords below, it earns its place on the
// site listing: W3 CPU/curl 1.27 and 1.31 with the three, 1.39 to 1.49 without
// (15 alternating rounds; bench/results.md, "Speed tricks").
template <class T>
class BackedAhead {
 public:
  void before(std::vector<T>& v, size_t more) {
    if (v.data() != base_) {  // new storage: what is in it is already written
      base_ = v.data();
      backed_ = v.size();
    }
    const size_t need = v.size() + more;
    if (need <= backed_ || need > v.capacity()) return;
    const size_t upto = std::min(v.capacity(), std::max(need, backed_ + kStretch / sizeof(T)));
    lvtypes::prefaultForWrite(v.data() + backed_, (upto - backed_) * sizeof(T));
    backed_ = upto;
  }

 private:
  static constexpr size_t kStretch = 256 * 1024;
  const T* base_ = nullptr;
  size_t backed_ = 0;
};

// Stable sort of large records without a scratch copy of them: sorts their
// positions, then moves each record once along the permutation's cycles
// (one of the three figures at BackedAhead).
template <class T, class Less>
void stableSortRecords(std::vector<T>& v, Less less) {
  std::vector<size_t> order(v.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return less(v[a], v[b]); });
  for (size_t i = 0; i < v.size(); ++i) {
    if (order[i] == i) continue;
    T held = std::move(v[i]);
    size_t j = i;
    while (order[j] != i) {
      size_t from = order[j];
      v[j] = std::move(v[from]);
      order[j] = j;
      j = from;
    }
    v[j] = std::move(held);
    order[j] = j;
  }
}

// The page size asked for, as one more filter parameter of a list query.
void addLimit(QueryParams& params, std::optional<unsigned> pageSize) {
  if (pageSize) params.emplace_back("limit", std::to_string(*pageSize));
}

}  // namespace

// What a request asked for, as error texts show it: the path or link as
// handed to the request, with the filter parameters as they were added.
std::string NbClient::requestTarget(std::string_view link, const QueryParams& params) const {
  return shown(appendQuery(std::string(link), encodeQuery(params)));
}

std::string NbClient::shown(std::string_view text) const {
  return maskSecrets(text, token);
}

Error NbClient::failed(std::string_view who, std::string_view link, const Error& e) const {
  Error out{shown(e.text)};
  log->error("{} Received error when fetching '{}': {}", who, shown(link), out.text);
  return out;
}

// Whether the query may go on to a page's "next" link, which the server
// chose: only to the NetBox host or one of its subdomains, never from https
// down to plain http, never back to a request already made in this query
// (`fetched` holds their hashes; the link's is added), and not past kMaxPages.
Status NbClient::mayFollow(std::string_view next, std::string_view encodedQuery,
                           std::unordered_set<size_t>& fetched) const {
  const std::string& base = conn_->baseUrl();
  const std::string url = requestUrl(base, next, encodedQuery);
  switch (tokenRisk(base, url)) {
    case TokenRisk::OtherHost: {
      const std::string host = urlHost(url);
      return fail(shown(fmt::format(
          "NetBox's next link leads to another host, '{}' ('{}'); the token goes only to '{}' "
          "and its subdomains. Check the proxy in front of NetBox (it must pass the Host header "
          "on) and NetBox's ALLOWED_HOSTS and BASE_PATH settings",
          host, next, urlHost(base))));
    }
    case TokenRisk::PlainHttp:
      return fail(shown(fmt::format(
          "NetBox's next link leads from https down to plain http ('{}'), where the token is "
          "not sent. Check that the proxy in front of NetBox passes X-Forwarded-Proto on to it",
          next)));
    case TokenRisk::None:
      break;
  }
  if (!fetched.insert(std::hash<std::string_view>{}(url)).second) {
    return fail(shown(fmt::format("NetBox paging loops back to '{}'", next)));
  }
  if (fetched.size() > kMaxPages) {
    return fail(
        shown(fmt::format("NetBox paging goes on beyond {} pages, to '{}'", kMaxPages, next)));
  }
  return {};
}

// An answer the query cannot use: a status outside 200 to 299 (after its
// non-success line, which shows the body) or a success that is not JSON
// (after the error line). With NetBox's own {"detail": ...} body, the text
// carries that detail.
Error NbClient::unusableAnswer(std::string_view who, std::string_view link,
                               const QueryParams& params, const HttpAnswer& answer) {
  const std::string target = requestTarget(link, params);
  if (!answer.success()) {
    log->error("{} Received non-success HTTP status '{}' when fetching '{}':\n{}", who,
               answer.statusLine, shown(link), Lines{loggedBody(answer.body, token)});
    std::string text = fmt::format("NetBox answered '{}' for '{}'", answer.statusLine, target);
    NbErrorBody detail;
    if (isJsonContentType(answer.contentType) && dec_->decodeBody(answer.body, detail) &&
        detail.Detail) {
      text += ": " + shown(*detail.Detail);
    }
    return Error{std::move(text)};
  }
  Error e;
  if (answer.status == 204) {
    e.text = fmt::format("NetBox answered '{}', not JSON, for '{}'", answer.statusLine, target);
  } else if (answer.contentType.empty()) {
    e.text = fmt::format("NetBox answered with no Content-Type, not JSON, for '{}'", target);
  } else {
    e.text = fmt::format("NetBox answered with '{}', not JSON, for '{}'", shown(answer.contentType),
                         target);
  }
  log->error("{} Received error when fetching '{}': {}", who, shown(link), e.text);
  return e;
}

template <class T>
Result<std::optional<T>> NbClient::fetchOne(std::string_view who, const std::string& path) {
  log->debug("{} Fetching URL '{}'.", who, path);
  auto answer = conn_->get(path, {});
  if (!answer) return std::unexpected(failed(who, path, answer.error()));
  if (answer->status == 404) {
    log->error("{} Received non-success HTTP status '{}' when fetching '{}':\n{}", who,
               answer->statusLine, path, Lines{loggedBody(answer->body, token)});
    return std::optional<T>();
  }
  if (!answer->decodable()) return std::unexpected(unusableAnswer(who, path, {}, *answer));
  T record;
  if (auto ok = dec_->decodeBody(answer->body, record); !ok) {
    return std::unexpected(failed(who, path, ok.error()));
  }
  conn_->recycle(std::move(answer->body));
  return std::optional<T>(std::move(record));
}

template <class T>
Result<std::vector<T>> NbClient::fetchList(std::string_view who, std::string_view path,
                                           const QueryParams& params, bool stopOnEmptyPage) {
  std::vector<T> gathered;
  BackedAhead<T> backing;
  const std::string query = encodeQuery(params);
  std::unordered_set<size_t> fetched;
  fetched.insert(std::hash<std::string_view>{}(requestUrl(conn_->baseUrl(), path, query)));
  std::optional<std::string> link{std::string(path)};
  RecordBudget budget;  // the records of all pages together
  while (link) {
    NbPage<T> page;
    if (log->debugOn()) log->debug("{} Fetching URL '{}'.", who, shown(*link));
    auto answer = conn_->get(*link, params);
    if (!answer) return std::unexpected(failed(who, *link, answer.error()));
    if (!answer->decodable()) return std::unexpected(unusableAnswer(who, *link, params, *answer));
    if (auto ok = dec_->decodeBody(answer->body, page, budget); !ok) {
      return std::unexpected(failed(
          who, *link,
          budget.exceeded
              ? answerTooLarge(requestTarget(*link, params), RecordBudget::kDefault, " of records")
              : ok.error()));
    }
    conn_->recycle(std::move(answer->body));
    if (stopOnEmptyPage && page.Results.empty()) break;
    std::optional<std::string> next = page.Base ? std::move(page.Base->Next) : std::nullopt;
    if (next) {
      if (auto ok = mayFollow(*next, query, fetched); !ok) {
        log->error("{} Received error when following the next link of '{}': {}", who, shown(*link),
                   ok.error().text);
        return std::unexpected(ok.error());
      }
      // The next page is asked for now, so the server prepares it while this
      // one is moved into the list: the same request the loop makes next.
      conn_->prefetch(*next, params);
    }
    if (gathered.capacity() == 0 && page.Base) {
      gathered.reserve(std::min(page.Base->Count, kMaxReserve));
    }
    backing.before(gathered, page.Results.size());
    // A null entry of "results" carries no object and is left out.
    for (auto& r : page.Results) {
      if (r) gathered.push_back(std::move(*r));
    }
    link = std::move(next);
    if (log->debugOn()) {
      log->debug("{} Next URL: {}", who, link ? quoteText(shown(*link)) : std::string("<nil>"));
    }
  }
  return gathered;
}

Result<std::optional<NbSite>> NbClient::getSite(uint64_t siteId, bool activeOnly) {
  auto site = fetchOne<NbSite>("NbClient.getSite:", fmt::format("dcim/sites/{}/", siteId));
  if (site && *site && activeOnly && !((*site)->Status && (*site)->Status->Value == "active")) {
    return std::optional<NbSite>();
  }
  return site;
}

Result<std::vector<NbSite>> NbClient::getSites(bool activeOnly) {
  QueryParams params;
  if (activeOnly) params.emplace_back("status", "active");
  addLimit(params, pageSize);
  auto sites = fetchList<NbSite>("NbClient.getSites:", "dcim/sites/", params, true);
  if (sites) {
    stableSortRecords(*sites, idBefore);
  }
  return sites;
}

Result<std::optional<NbTenant>> NbClient::getTenant(uint64_t tenantId) {
  return fetchOne<NbTenant>("NbClient.getTenant:", fmt::format("tenancy/tenants/{}/", tenantId));
}

Result<std::vector<NbTenant>> NbClient::getTenants() {
  QueryParams params;
  addLimit(params, pageSize);
  return fetchList<NbTenant>("NbClient.getTenants:", "tenancy/tenants/", params, true);
}

Result<std::vector<NbVlan>> NbClient::getVlans(uint64_t siteId, bool activeOnly, bool pubOnly) {
  QueryParams params{{"site_id", std::to_string(siteId)}};
  if (activeOnly) params.emplace_back("status", "active");
  if (pubOnly) params.emplace_back(fmt::format("cf__{}", "pubcloud_vlan"), "True");
  addLimit(params, pageSize);
  auto vlans = fetchList<NbVlan>("NbClient.getVlans:", "ipam/vlans/", params, false);
  if (vlans && pubOnly) {
    if (auto ok = checkPublicCloud(*vlans); !ok) {
      Error e{shown(ok.error().text)};
      log->error("NbClient.getVlans: Received error when checking the public-cloud filter: {}",
                 e.text);
      return std::unexpected(std::move(e));
    }
  }
  if (vlans) {
    stableSortRecords(*vlans, [](const NbVlan& a, const NbVlan& b) { return a.VlanID < b.VlanID; });
  }
  return vlans;
}

}  // namespace skarnwell
