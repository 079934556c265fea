// The NetBox REST client: the queries the run makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errs.h"
#include "netbox/types_nb.h"
#include "term/log.h"

namespace skarnwell {

class PageSource;     // where answers come from: the HTTP transport or a stand-in
class NbDecoder;      // the JSON decoder, one parser for every answer
struct RecordBudget;  // what the records of one list may take
struct HttpAnswer;
class ListCheck;  // what the pages of one list must agree on

// What a caller of NbClient::getVlans reads of each VLAN besides its id (and,
// with -p, its marking): its name and number (a definition, the -p check),
// its tenant.
struct VlanUse {
  bool names = true;
  bool tenant = true;
};

class NbClient {
 public:
  // A client ready for its queries: uri normalised to the API root (see
  // normaliseApiRoot), the token sent with every request, the log of its
  // lines, and the page size of the list queries. No traffic. The answers
  // come over HTTP, or from the given source (tests and fuzzing).
  NbClient(std::string_view uri, std::string token, Logger& log, std::optional<unsigned> pageSize);
  NbClient(std::string_view uri, std::string token, Logger& log, std::optional<unsigned> pageSize,
           std::unique_ptr<PageSource> source);
  ~NbClient();
  NbClient(const NbClient&) = delete;
  NbClient& operator=(const NbClient&) = delete;

  const std::string& apiRoot() const { return uri; }

  // Fast reads (SKARNWELL_FAST): the largest pages (the page size, or
  // kMaxPageSize), the pages after a list's first fetched at once, and, from
  // a NetBox 4 or later (by the API-Version header of the first answer), only
  // the fields the caller reads. Off, the requests are those of plain paging.
  void readFast(bool on) { fast_ = on; }

  Result<std::optional<NbSite>> getSite(uint64_t siteId, bool activeOnly);
  Result<std::vector<NbSite>> getSites(bool activeOnly);
  Result<std::optional<NbTenant>> getTenant(uint64_t tenantId);
  Result<std::vector<NbTenant>> getTenants();
  Result<std::vector<NbVlan>> getVlans(uint64_t siteId, bool activeOnly, bool pubOnly,
                                       VlanUse use = {});

 private:
  // A check of each page's records as the page arrives; empty: none.
  template <class T>
  using PageCheck = std::function<Status(const std::vector<std::optional<T>>&)>;
  using QueryParams = std::vector<std::pair<std::string, std::string>>;

  // One list query: its filter parameters, the fields it reads (for
  // withFields), whether an empty page ends it, the check of each page, and
  // the label of its progress line.
  template <class T>
  struct ListQuery {
    QueryParams params{};
    std::string_view fields{};
    bool stopOnEmptyPage = false;
    PageCheck<T> check{};
    std::string label{};
  };
  template <class T>
  struct ListSoFar;  // the records read so far, and what the pages agree on

  // The object of that id at path; kind ("site", "tenant") names it in errors.
  template <class T>
  Result<std::optional<T>> fetchOne(std::string_view who, const std::string& path,
                                    std::string_view kind, uint64_t id, std::string_view fields);
  template <class T>
  Result<std::vector<T>> fetchList(std::string_view who, std::string_view path,
                                   const ListQuery<T>& q);
  template <class T>
  Result<std::vector<T>> fetchRest(std::string_view who, std::string_view path,
                                   const ListQuery<T>& q, uint64_t stride, ListSoFar<T>& list);
  template <class T>
  Result<NbPage<T>> fetchPage(std::string_view who, std::string_view link,
                              const QueryParams& params, RecordBudget& budget,
                              const PageCheck<T>& check);
  template <class T>
  Result<NbPage<T>> readPage(std::string_view who, std::string_view link, const QueryParams& params,
                             Result<HttpAnswer>&& answer, RecordBudget& budget,
                             const PageCheck<T>& check);
  // The parameters with "fields" added when reading fast from a server that
  // takes it; `fields` empty: none.
  QueryParams withFields(QueryParams params, std::string_view fields) const;
  // The page size of the list queries: SKARNWELL_PAGE_SIZE, or reading fast
  // the largest.
  std::optional<unsigned> listLimit() const;
  // Learns from the first answer whether the server takes "fields".
  void noteServer(const HttpAnswer& answer);
  template <class T>
  Status pageProblem(std::string_view who, std::string_view link, const QueryParams& params,
                     const NbPage<T>& page, const PageCheck<T>& check) const;
  template <class T>
  Status pageAgrees(std::string_view who, std::string_view link, ListCheck& agree,
                    const NbPage<T>& page, size_t n) const;
  Status listEnd(std::string_view who, std::string_view link, std::optional<uint64_t> count,
                 size_t got, size_t nulls) const;
  std::string notJson(const HttpAnswer& answer) const;

  std::string requestTarget(std::string_view link,
                            const std::vector<std::pair<std::string, std::string>>& params) const;
  Error unusableAnswer(std::string_view who, std::string_view link,
                       const std::vector<std::pair<std::string, std::string>>& params,
                       const HttpAnswer& answer);
  Status mayFollow(std::string_view next, std::string_view encodedQuery,
                   std::unordered_set<size_t>& fetched) const;
  // A text as the log and errors show it: the token and URL passwords masked.
  std::string shown(std::string_view text) const;
  // A text from the server as the log and errors show it: masked, then cut
  // at kShownServerText bytes.
  std::string fromServer(std::string_view text) const;
  // A link or URL from the server or the options, shown alone: masked as one
  // URL (maskUrlValue), then cut as fromServer cuts.
  std::string linkShown(std::string_view link) const;
  // Logs a failed request and returns its error, masked.
  Error failed(std::string_view who, std::string_view link, const Error& e) const;

  const std::string uri;
  const std::string token;
  Logger* const log;
  // Sent as "limit" with every page of the list queries; unset, the server's
  // own page size applies and the queries carry no limit at all.
  const std::optional<unsigned> pageSize;
  std::unique_ptr<PageSource> conn_;
  std::unique_ptr<NbDecoder> dec_;
  bool fast_ = false;
  std::optional<bool> takesFields_;  // unset until the first answer
};

}  // namespace skarnwell
