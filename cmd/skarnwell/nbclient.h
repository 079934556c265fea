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

#include "errs.h"
#include "log.h"
#include "types_nb.h"

namespace skarnwell {

class PageSource;     // where answers come from: the HTTP transport or a stand-in
class NbDecoder;      // the JSON decoder, one parser for every answer
struct RecordBudget;  // what the records of one list may take
struct HttpAnswer;
class ListCheck;  // what the pages of one list must agree on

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

  Result<std::optional<NbSite>> getSite(uint64_t siteId, bool activeOnly);
  Result<std::vector<NbSite>> getSites(bool activeOnly);
  Result<std::optional<NbTenant>> getTenant(uint64_t tenantId);
  Result<std::vector<NbTenant>> getTenants();
  Result<std::vector<NbVlan>> getVlans(uint64_t siteId, bool activeOnly, bool pubOnly);

 private:
  // A check of each page's records as the page arrives; empty: none.
  template <class T>
  using PageCheck = std::function<Status(const std::vector<std::optional<T>>&)>;
  using QueryParams = std::vector<std::pair<std::string, std::string>>;

  // The object of that id at path; kind ("site", "tenant") names it in errors.
  template <class T>
  Result<std::optional<T>> fetchOne(std::string_view who, const std::string& path,
                                    std::string_view kind, uint64_t id);
  template <class T>
  Result<std::vector<T>> fetchList(std::string_view who, std::string_view path,
                                   const QueryParams& params, bool stopOnEmptyPage,
                                   const PageCheck<T>& check, std::string label);
  template <class T>
  Result<NbPage<T>> fetchPage(std::string_view who, std::string_view link,
                              const QueryParams& params, RecordBudget& budget,
                              const PageCheck<T>& check);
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
};

}  // namespace skarnwell
