// NbClient: the client's set-up and the five NetBox queries.
#include "netbox/nbclient.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "base/quote.h"
#include "base/textsafe.h"
#include "lvtypes/prefault.h"
#include "netbox/listcheck.h"
#include "netbox/nbdecode.h"
#include "netbox/nbhttp.h"
#include "netbox/pagesize.h"
#include "netbox/pubcloud.h"
#include "netbox/secrets.h"
#include "netbox/url.h"
#include "term/progress.h"
#include "version/parseint.h"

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

// The body of a failed answer as it goes to the lines after its log line: a
// server's debug page or a proxy may repeat the request's headers, so the
// token becomes "***" (in the whole body, before any cut); a body beyond
// kLoggedBody bytes is cut there; every line is indented and its control
// characters escaped, so that none passes for a line of the log.
constexpr size_t kLoggedBody = size_t{1} << 20;

std::string loggedBody(std::string_view body, std::string_view token) {
  const std::string masked = maskSecrets(body, token);
  if (masked.size() <= kLoggedBody) return indentedLines(masked);
  return fmt::format("{}\n  [{} more bytes not shown]",
                     indentedLines(std::string_view(masked).substr(0, kLoggedBody)),
                     masked.size() - kLoggedBody);
}

// The most pages one list query follows.
constexpr size_t kMaxPages = 100000;

// Backs the storage of a list that is about to grow with memory a stretch
// ahead at a time, instead of a page fault for each fresh page as records are
// moved in. Never beyond the capacity, and a stretch at a time, so a count
// that promises more than arrives costs little. With the prefault of the
// rendered document and the record sort of the time, it earned its place on
// the site listing: W3 CPU/curl 1.27 and 1.31 with the three, 1.39 to 1.49
// without (15 alternating rounds). That sort is std::ranges::stable_sort now:
// alone it moved no CPU figure beyond the noise, only W3 peak RSS (14.6 MiB
// against 14.2). Both in bench/results.md, "Speed tricks".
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

// Moves a page's records to the end of the list. A null entry of "results"
// carries no object and is left out; gives how many there were.
template <class T>
size_t takeRecords(std::vector<T>& list, std::vector<std::optional<T>>& results) {
  size_t nulls = 0;
  for (auto& r : results) {
    if (r) {
      list.push_back(std::move(*r));
    } else {
      ++nulls;
    }
  }
  return nulls;
}

// The page size asked for, as one more filter parameter of a list query.
void addLimit(QueryParams& params, std::optional<unsigned> pageSize) {
  if (pageSize) params.emplace_back("limit", std::to_string(*pageSize));
}

// Whether an API-Version header ("4.7") names NetBox 4 or later, which
// answers only the fields a request names.
bool takesFields(std::string_view apiVersion) {
  const size_t dot = std::min(apiVersion.find('.'), apiVersion.size());
  auto major = version::ParseDigits(apiVersion.substr(0, dot));
  return major && *major >= 4;
}

}  // namespace

// The records read so far of one list, and what its pages must agree on.
template <class T>
struct NbClient::ListSoFar {
  explicit ListSoFar(std::string label) : progress(std::move(label)) {}
  ProgressLine progress;
  std::vector<T> gathered;
  BackedAhead<T> backing;
  RecordBudget budget;  // the records of all pages together
  ListCheck agree;
  size_t nulls = 0;  // entries of "results" without an object
};

namespace {

// Moves a page's records, once it agrees with the pages before it, to the
// end of the list.
template <class L, class T>
void keep(L& list, NbPage<T>& page) {
  const std::optional<uint64_t> count = list.agree.announced();
  if (list.gathered.capacity() == 0 && count) {
    list.gathered.reserve(std::min(*count, kMaxReserve));
  }
  list.backing.before(list.gathered, page.Results.size());
  list.nulls += takeRecords(list.gathered, page.Results);
  list.progress.update(list.gathered.size(), count);
}

}  // namespace

// What a request asked for, as error texts show it: the path or link as
// handed to the request, with the filter parameters as they were added.
std::string NbClient::requestTarget(std::string_view link, const QueryParams& params) const {
  return linkShown(appendQuery(std::string(link), encodeQuery(params)));
}

std::string NbClient::shown(std::string_view text) const {
  return maskSecrets(text, token);
}

std::string NbClient::fromServer(std::string_view text) const {
  return cutText(shown(text), kShownServerText);
}

std::string NbClient::linkShown(std::string_view link) const {
  return cutText(maskUrlValue(link, token), kShownServerText);
}

Error NbClient::failed(std::string_view who, std::string_view link, const Error& e) const {
  Error out{shown(e.text)};
  log->error("{} Received error when fetching '{}': {}", who, linkShown(link), out.text);
  return out;
}

// Whether the query may go on to a page's "next" link, which the server
// chose: only to the NetBox host or one of its subdomains (none for an IP
// address), never from https down to plain http, never back to a request
// already made in this query, and not past kMaxPages. `fetched` holds the
// hashes of the requests made, as requestKey gives them (a link that differs
// only in its fragment or in "./" segments is the same request); the link's
// is added. Query parameters in another order are another request.
Status NbClient::mayFollow(std::string_view next, std::string_view encodedQuery,
                           std::unordered_set<size_t>& fetched) const {
  const std::string& base = conn_->baseUrl();
  const std::string url = requestUrl(base, next, encodedQuery);
  if (urlHost(url).empty()) {
    return fail(
        fmt::format("NetBox's next link is not an http or https URL ('{}')", linkShown(next)));
  }
  switch (tokenRisk(base, url)) {
    case TokenRisk::OtherHost: {
      const std::string home = urlHost(base);
      return fail(fmt::format(
          "NetBox's next link leads to another host, '{}' ('{}'); the token goes only to '{}'{}. "
          "Check the proxy in front of NetBox (it must pass the Host header on) and NetBox's "
          "ALLOWED_HOSTS and BASE_PATH settings",
          fromServer(urlHost(url)), linkShown(next), shown(home),
          isAddressHost(home) ? "" : " and its subdomains"));
    }
    case TokenRisk::PlainHttp:
      return fail(fmt::format(
          "NetBox's next link leads from https down to plain http ('{}'), where the token is "
          "not sent; check that the proxy in front of NetBox passes X-Forwarded-Proto on to it",
          linkShown(next)));
    case TokenRisk::None:
      break;
  }
  if (!fetched.insert(std::hash<std::string>{}(requestKey(url))).second) {
    return fail(fmt::format("NetBox paging loops back to '{}'", linkShown(next)));
  }
  if (fetched.size() > kMaxPages) {
    return fail(
        fmt::format("NetBox paging goes on beyond {} pages, to '{}'", kMaxPages, linkShown(next)));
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
               answer.statusLine, linkShown(link), Lines{loggedBody(answer.body, token)});
    std::string text = fmt::format("NetBox answered '{}' for '{}'", answer.statusLine, target);
    NbErrorBody detail;
    if (isJsonContentType(answer.contentType) && dec_->decodeBody(answer.body, detail) &&
        detail.Detail) {
      text += ": " + fromServer(*detail.Detail);
    }
    return Error{std::move(text)};
  }
  Error e;
  if (answer.status == 204) {
    e.text = fmt::format("NetBox answered '{}', not JSON, for '{}'", answer.statusLine, target);
  } else {
    e.text = fmt::format("NetBox answered {}, not JSON, for '{}'", notJson(answer), target);
  }
  log->error("{} Received error when fetching '{}': {}", who, linkShown(link), e.text);
  return e;
}

// What an answer that is not JSON carries: "with 'TYPE'" or "with no
// Content-Type".
std::string NbClient::notJson(const HttpAnswer& answer) const {
  if (answer.contentType.empty()) return "with no Content-Type";
  return fmt::format("with '{}'", fromServer(answer.contentType));
}

// A single object by id. A 404 reads as not found only when it is NetBox's
// JSON answer; another (a wrong base path in the URI gives the web server's
// or Django's HTML page) names what came back. An object of another id than
// the one asked for fails; one without identity is left to the caller.
template <class T>
Result<std::optional<T>> NbClient::fetchOne(std::string_view who, const std::string& path,
                                            std::string_view kind, uint64_t id,
                                            std::string_view fields) {
  const QueryParams params = withFields({}, fields);
  log->debug("{} Fetching URL '{}'.", who, path);
  auto answer = conn_->get(path, params);
  if (!answer) return std::unexpected(failed(who, path, answer.error()));
  noteServer(*answer);
  if (answer->status == 404) {
    log->error("{} Received non-success HTTP status '{}' when fetching '{}':\n{}", who,
               answer->statusLine, path, Lines{loggedBody(answer->body, token)});
    if (isJsonContentType(answer->contentType)) return std::optional<T>();
    return std::unexpected(
        Error{fmt::format("NetBox answered '{}' {}, not JSON, for '{}'", answer->statusLine,
                          notJson(*answer), requestTarget(path, params))});
  }
  if (!answer->decodable()) return std::unexpected(unusableAnswer(who, path, params, *answer));
  T record;
  if (auto ok = dec_->decodeBody(answer->body, record); !ok) {
    return std::unexpected(failed(who, path, ok.error()));
  }
  conn_->recycle(std::move(answer->body));
  if (record.id() && *record.id() != id) {
    return std::unexpected(failed(
        who, path,
        Error{fmt::format("NetBox answered {} {} for {} {}", kind, *record.id(), kind, id)}));
  }
  return std::optional<T>(std::move(record));
}

// What a decoded page lacks for the query to go on: its "results" list, or
// (with a check) the records the caller needs.
template <class T>
Status NbClient::pageProblem(std::string_view who, std::string_view link, const QueryParams& params,
                             const NbPage<T>& page, const PageCheck<T>& check) const {
  if (!page.HasResults) {
    return std::unexpected(failed(who, link,
                                  Error{fmt::format("NetBox's answer for '{}' has no results list",
                                                    requestTarget(link, params))}));
  }
  if (check) return check(page.Results);
  return {};
}

// The end of a list: when its pages carry "count" (each the same, see
// ListCheck), that many records must have come, or the list changed while it
// was read (offset paging then skips or repeats objects). When the null entries of "results" (left
// out of the records) make up the difference, the list did not change: it lacks those objects.
Status NbClient::listEnd(std::string_view who, std::string_view link, std::optional<uint64_t> count,
                         size_t got, size_t nulls) const {
  if (!count || *count == got) return {};
  if (nulls > 0 && *count == got + nulls) {
    return std::unexpected(
        failed(who, link,
               Error{fmt::format("NetBox's list of {} holds {} null entries in place of objects",
                                 *count, nulls)}));
  }
  return std::unexpected(failed(
      who, link,
      Error{fmt::format("NetBox's list changed while it was read: count {}, got {}; run again",
                        *count, got)}));
}

// One page of a list: fetched, then read.
template <class T>
Result<NbPage<T>> NbClient::fetchPage(std::string_view who, std::string_view link,
                                      const QueryParams& params, RecordBudget& budget,
                                      const PageCheck<T>& check) {
  if (log->debugOn()) log->debug("{} Fetching URL '{}'.", who, linkShown(link));
  return readPage(who, link, params, conn_->get(link, params), budget, check);
}

// One page of a list as it came: decoded (its records taking from the
// query's budget) and checked.
template <class T>
Result<NbPage<T>> NbClient::readPage(std::string_view who, std::string_view link,
                                     const QueryParams& params, Result<HttpAnswer>&& answer,
                                     RecordBudget& budget, const PageCheck<T>& check) {
  NbPage<T> page;
  if (!answer) return std::unexpected(failed(who, link, answer.error()));
  noteServer(*answer);
  if (!answer->decodable()) return std::unexpected(unusableAnswer(who, link, params, *answer));
  if (auto ok = dec_->decodeBody(answer->body, page, budget); !ok) {
    return std::unexpected(failed(
        who, link,
        budget.exceeded
            ? answerTooLarge(requestTarget(link, params), RecordBudget::kDefault, " of records")
            : ok.error()));
  }
  conn_->recycle(std::move(answer->body));
  if (auto ok = pageProblem(who, link, params, page, check); !ok)
    return std::unexpected(ok.error());
  return page;
}

// Whether a page agrees with the pages of its list read before it: the same
// count, and none of their records again.
template <class T>
Status NbClient::pageAgrees(std::string_view who, std::string_view link, ListCheck& agree,
                            const NbPage<T>& page, size_t n) const {
  const std::optional<uint64_t> count = page.Base ? page.Base->Count : std::nullopt;
  auto ok = agree.count(count, n);
  if (ok) ok = agree.ids(page.Results, n);
  if (!ok) return std::unexpected(failed(who, link, ok.error()));
  return {};
}

template <class T>
Result<std::vector<T>> NbClient::fetchList(std::string_view who, std::string_view path,
                                           const ListQuery<T>& q) {
  ListSoFar<T> list(q.label);
  const std::string query = encodeQuery(q.params);
  std::unordered_set<size_t> fetched;
  fetched.insert(std::hash<std::string>{}(requestKey(requestUrl(conn_->baseUrl(), path, query))));
  std::optional<std::string> link{std::string(path)};
  for (size_t n = 1; link; ++n) {
    const QueryParams params = withFields(q.params, q.fields);
    auto fetchedPage = fetchPage(who, *link, params, list.budget, q.check);
    if (!fetchedPage) return std::unexpected(std::move(fetchedPage.error()));
    NbPage<T>& page = *fetchedPage;
    if (auto ok = pageAgrees(who, *link, list.agree, page, n); !ok)
      return std::unexpected(ok.error());
    const std::optional<uint64_t> count = list.agree.announced();
    if (q.stopOnEmptyPage && page.Results.empty()) {
      if (auto ok = listEnd(who, *link, count, list.gathered.size(), list.nulls); !ok)
        return std::unexpected(ok.error());
      break;
    }
    std::optional<std::string> next = page.Base ? std::move(page.Base->Next) : std::nullopt;
    if (fast_ && n == 1 && next && count && !page.Results.empty()) {
      const uint64_t stride = page.Results.size();
      keep(list, page);
      return fetchRest(who, path, q, stride, list);
    }
    if (next) {
      if (auto ok = mayFollow(*next, query, fetched); !ok) {
        log->error("{} Received error when following the next link of '{}': {}", who,
                   linkShown(*link), ok.error().text);
        return std::unexpected(ok.error());
      }
      // The next page is asked for now, so the server prepares it while this
      // one is moved into the list: the same request the loop makes next.
      conn_->prefetch(*next, withFields(q.params, q.fields));
    }
    keep(list, page);
    if (!next) {
      if (auto ok = listEnd(who, *link, count, list.gathered.size(), list.nulls); !ok)
        return std::unexpected(ok.error());
    }
    link = std::move(next);
    if (log->debugOn()) {
      log->debug("{} Next URL: {}", who, link ? quoteText(linkShown(*link)) : std::string("<nil>"));
    }
  }
  return std::move(list.gathered);
}

// The pages of a list after its first, once that gave the count and the
// page size the server serves (`stride`: NetBox caps limit at its
// MAX_PAGE_SIZE without a word, so a first page shorter than asked while
// more remain tells the cap): every offset up to the count at once, as
// PageSource::getEach fetches them, each page read and checked as it comes
// and the pages taken into the list in order.
template <class T>
Result<std::vector<T>> NbClient::fetchRest(std::string_view who, std::string_view path,
                                           const ListQuery<T>& q, uint64_t stride,
                                           ListSoFar<T>& list) {
  const uint64_t count = *list.agree.announced();
  const uint64_t pages = count > stride ? (count - stride + stride - 1) / stride : 0;
  if (pages >= kMaxPages) {
    return std::unexpected(
        failed(who, path,
               Error{fmt::format("NetBox paging goes on beyond {} pages, to a list of {}",
                                 kMaxPages, count)}));
  }
  std::vector<std::string> targets;
  targets.reserve(pages);
  for (uint64_t k = 1; k <= pages; ++k) {
    QueryParams params = withFields(q.params, q.fields);
    params.emplace_back("offset", std::to_string(k * stride));
    targets.push_back(appendQuery(std::string(path), encodeQuery(params)));
    if (log->debugOn()) log->debug("{} Fetching URL '{}'.", who, linkShown(targets.back()));
  }
  std::vector<std::optional<NbPage<T>>> waiting(targets.size());
  size_t taken = 0;
  auto arrived = [&](size_t i, Result<HttpAnswer>&& answer) -> Status {
    auto page = readPage(who, targets[i], {}, std::move(answer), list.budget, q.check);
    if (!page) return std::unexpected(std::move(page.error()));
    // Every page before the last is full: a short one (a count that promises
    // more than there is) ends the reading before the offsets still to go
    // are asked for, however many the count made. One whose count differs
    // is left to the check of the pages in order, which names both counts.
    const bool sameCount = !page->Base || !page->Base->Count || *page->Base->Count == count;
    if (i + 1 < targets.size() && page->Results.size() < stride && sameCount) {
      return std::unexpected(failed(
          who, targets[i],
          Error{fmt::format("NetBox's list changed while it was read: count {} on page 1, but a "
                            "page before the last holds {} records, not {}; run again",
                            count, page->Results.size(), stride)}));
    }
    waiting[i] = std::move(*page);
    for (; taken < waiting.size() && waiting[taken]; ++taken) {
      if (auto ok = pageAgrees(who, targets[taken], list.agree, *waiting[taken], taken + 2); !ok)
        return ok;
      keep(list, *waiting[taken]);
      waiting[taken].reset();
    }
    return {};
  };
  if (auto ok = conn_->getEach(targets, arrived); !ok) return std::unexpected(ok.error());
  const std::string_view last = targets.empty() ? path : std::string_view(targets.back());
  if (auto ok = listEnd(who, last, count, list.gathered.size(), list.nulls); !ok)
    return std::unexpected(ok.error());
  return std::move(list.gathered);
}

NbClient::QueryParams NbClient::withFields(QueryParams params, std::string_view fields) const {
  if (fast_ && takesFields_.value_or(false) && !fields.empty()) {
    params.emplace_back("fields", std::string(fields));
  }
  return params;
}

std::optional<unsigned> NbClient::listLimit() const {
  if (fast_) return pageSize.value_or(kMaxPageSize);
  return pageSize;
}

void NbClient::noteServer(const HttpAnswer& answer) {
  if (!takesFields_) takesFields_ = takesFields(answer.apiVersion);
}

Result<std::optional<NbSite>> NbClient::getSite(uint64_t siteId, bool activeOnly) {
  auto site = fetchOne<NbSite>("NbClient.getSite:", fmt::format("dcim/sites/{}/", siteId), "site",
                               siteId, "id,display,name,status");
  if (site && *site && activeOnly && !((*site)->Status && (*site)->Status->Value == "active")) {
    return std::optional<NbSite>();
  }
  return site;
}

Result<std::vector<NbSite>> NbClient::getSites(bool activeOnly) {
  ListQuery<NbSite> q{.fields = "id,display,name,status,region,group,tenant,facility,vlan_count",
                      .stopOnEmptyPage = true,
                      .label = "Reading sites"};
  if (activeOnly) q.params.emplace_back("status", "active");
  addLimit(q.params, listLimit());
  auto sites = fetchList<NbSite>("NbClient.getSites:", "dcim/sites/", q);
  if (sites) std::ranges::stable_sort(*sites, idBefore);
  return sites;
}

Result<std::optional<NbTenant>> NbClient::getTenant(uint64_t tenantId) {
  return fetchOne<NbTenant>("NbClient.getTenant:", fmt::format("tenancy/tenants/{}/", tenantId),
                            "tenant", tenantId, "id,display,name");
}

Result<std::vector<NbTenant>> NbClient::getTenants() {
  ListQuery<NbTenant> q{.fields = "id,display,name,group,description,comments",
                        .stopOnEmptyPage = true,
                        .label = "Reading tenants"};
  addLimit(q.params, listLimit());
  auto tenants = fetchList<NbTenant>("NbClient.getTenants:", "tenancy/tenants/", q);
  if (tenants) std::ranges::stable_sort(*tenants, idBefore);
  return tenants;
}

namespace {

// The fields of a VLAN that a caller reads; -p's check names the VLAN it
// finds unmarked.
std::string_view vlanFields(const VlanUse& use, bool pubOnly) {
  static constexpr std::string_view kFields[] = {
      "id",
      "id,tenant",
      "id,display,name,vid",
      "id,display,name,vid,tenant",
      "id,display,name,vid,custom_fields",
      "id,display,name,vid,tenant,custom_fields",
  };
  const bool names = use.names || pubOnly;
  return kFields[(pubOnly ? 4 : names ? 2 : 0) + (use.tenant ? 1 : 0)];
}

}  // namespace

Result<std::vector<NbVlan>> NbClient::getVlans(uint64_t siteId, bool activeOnly, bool pubOnly,
                                               VlanUse use) {
  ListQuery<NbVlan> q{.params = {{"site_id", std::to_string(siteId)}},
                      .fields = vlanFields(use, pubOnly),
                      .label = fmt::format("Reading VLANs of site {}", siteId)};
  if (activeOnly) q.params.emplace_back("status", "active");
  if (pubOnly) q.params.emplace_back(fmt::format("cf__{}", "pubcloud_vlan"), "True");
  addLimit(q.params, listLimit());
  // With -p each page is checked as it arrives: the first VLAN NetBox did
  // not filter ends the query before another page is asked for.
  if (pubOnly) {
    q.check = [this](const std::vector<std::optional<NbVlan>>& page) -> Status {
      if (auto ok = checkPublicCloud(page, token); !ok) {
        Error e{ok.error()};
        log->error("NbClient.getVlans: Received error when checking the public-cloud filter: {}",
                   e.text);
        return std::unexpected(std::move(e));
      }
      return {};
    };
  }
  auto vlans = fetchList<NbVlan>("NbClient.getVlans:", "ipam/vlans/", q);
  if (vlans) std::ranges::stable_sort(*vlans, vidBefore);
  return vlans;
}

}  // namespace skarnwell
