// The HTTP transport of the NetBox client: one libcurl handle for the whole
// run, so every request rides the same kept-alive connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errs.h"
#include "netbox/url.h"

// libcurl's easy and multi handles, complete only inside libcurl.
struct Curl_easy;
struct Curl_multi;
struct Curl_share;

namespace skarnwell {

// One answer: its status, the status line shown in reports ("404 Not Found"),
// its Content-Type and its whole (decoded) body. The body's capacity leaves
// at least kBodySlack zero bytes after its text, for parsers that read ahead.
struct HttpAnswer {
  static constexpr size_t kBodySlack = 64;

  long status = 0;
  std::string statusLine;
  std::string contentType;
  std::string body;
  // The API-Version header (NetBox 4 sends it on every API answer; 3.1 not
  // to a GET), cut at 32 bytes; empty without one.
  std::string apiVersion;

  bool success() const { return status >= 200 && status <= 299; }
  // A success other than 204 whose Content-Type names JSON.
  bool decodable() const;
};

// The bounds of one request. Each ends the request with an error.
struct HttpLimits {
  // The largest answer body taken, after decoding any Content-Encoding; a
  // larger one fails before the body grows past it.
  size_t answerBytes = size_t{32} << 20;
  // The most bytes received for one answer as they arrive: the header lines
  // and the body before decoding. This ends an answer that decodes to
  // nothing, or to almost nothing, however long it goes on.
  size_t wireBytes = size_t{33} << 20;
  // How long a request may wait without a byte arriving.
  std::chrono::seconds silence{60};
  // How long one request may take in all, redirects included; a request sent
  // ahead counts from when it was sent.
  std::chrono::seconds deadline{300};
  // The most the cookies that NetBox set may take, all together: libcurl
  // keeps every cookie for the run, and a NetBox sets one or two.
  size_t cookieBytes = size_t{1} << 20;
};

// The error of an answer beyond a size limit: NetBox's answer for 'TARGET' is
// too large: more than LIMIT (in MiB, KiB or bytes, whichever is exact) and
// then `what`.
Error answerTooLarge(std::string_view target, size_t limit, std::string_view what);

// Where the pages of the queries come from: the HTTP transport, or a source
// that hands out answers without a network (tests, fuzzing).
class PageSource {
 public:
  virtual ~PageSource() = default;

  // The answer for a path relative to baseUrl() or an absolute URL, with the
  // parameters added to its query; an error for a transport failure.
  virtual Result<HttpAnswer> get(std::string_view pathOrUrl, const QueryParams& params) = 0;
  // A hint that get will be asked for this request next.
  virtual void prefetch(std::string_view /*pathOrUrl*/, const QueryParams& /*params*/) {}
  // Takes back the body of an answer that has been read, for reuse.
  virtual void recycle(std::string&& /*body*/) {}
  virtual const std::string& baseUrl() const = 0;

  // Gets every target (as get takes it, without parameters) and hands each
  // answer, or its failure, to `done` with the target's index as it comes:
  // some may be on their way at once, so in any order. An error from `done`
  // ends the others and is returned. This one gets them one after another.
  using EachAnswer = std::function<Status(size_t, Result<HttpAnswer>&&)>;
  virtual Status getEach(const std::vector<std::string>& targets, const EachAnswer& done);
};

class NbHttp final : public PageSource {
 public:
  // baseUrl ends in "/api"; the token is sent only when it is not blank.
  NbHttp(std::string baseUrl, std::string token, HttpLimits limits = {});
  ~NbHttp();
  NbHttp(const NbHttp&) = delete;
  NbHttp& operator=(const NbHttp&) = delete;

  // GET of a path relative to the base URL or of an absolute URL, with the
  // parameters added to its query. Redirects are followed here, at most 10;
  // one from https to plain http that would carry the token fails instead.
  // Fails only on transport errors, with the text: Get "URL": cause (the
  // token and any password in a URL shown as "***"). Besides the transport's
  // own, these are: no byte for the silence of the limits, no complete answer
  // by their deadline, and an answer in an encoding not asked for (zstd, whose
  // decoder takes as much memory as the server names). An answer beyond the
  // size limits fails with: NetBox's answer for 'URL' is too large: ...
  Result<HttpAnswer> get(std::string_view pathOrUrl, const QueryParams& params) override;

  // Sends the first request of a get that is to follow and returns at once,
  // so the server prepares the answer while the caller works on the last
  // one. The get of the same URL then takes that answer; a get of another
  // URL waits for it, drops it and asks for its own. One at a time: while a
  // request is ahead, further ones are not sent.
  void prefetch(std::string_view pathOrUrl, const QueryParams& params) override;

  const std::string& baseUrl() const override { return base_; }

  // At most kParallel requests on their way at once, on as many handles of
  // the one multi handle (the same cookies, each request with the bounds and
  // token rules of get, redirects included), and no thread of our own.
  Status getEach(const std::vector<std::string>& targets, const EachAnswer& done) override;
  static constexpr size_t kParallel = 4;

  // Takes back the body of an answer that has been read: the next answer is
  // received into its memory instead of growing a new buffer. The memory of
  // a body beyond kKeptBody bytes is given back instead.
  void recycle(std::string&& body) override;
  static constexpr size_t kKeptBody = size_t{4} << 20;

 private:
  struct Transfer;  // one request on its way, and what comes back
  struct Lane;      // one request of getEach, through its redirects
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<Transfer> start(const std::string& url, bool withAuth, Clock::time_point deadline,
                                  Curl_easy* c);
  // Waits for the transfer to end, then collects it.
  Result<HttpAnswer> finish(Transfer& t, std::string& location);
  // The answer of a transfer that has ended (failure: why, or empty); a
  // redirect's target goes to location.
  Result<HttpAnswer> collect(Transfer& t, const std::string& failure, std::string& location);
  // The next hop of a redirect chain after `hops` of them: url becomes
  // location, the token dropped for another host; or the error that ends it.
  Status redirectTo(std::string& url, bool& withAuth, int hops, std::string location) const;
  // Reads and drops the answer of a request sent ahead, if any.
  void dropAhead();
  // The i-th handle of getEach: the first is the one of get, the others its
  // copies, made when first needed; null when one cannot be made.
  Curl_easy* handle(size_t i);
  void launch(Lane& lane, size_t index, std::string_view target);
  std::optional<Result<HttpAnswer>> landed(Lane& lane);
  Error transportError(std::string_view url, std::string_view cause) const;
  // The error of a failed transfer: the limit a callback stopped it at, or
  // else libcurl's cause.
  Error stopped(const Transfer& t, std::string_view cause) const;
  // Takes the handle out of the multi handle (ending a transfer that is
  // still on its way) and drops its pointers into the last Transfer.
  void release(Curl_easy* c);

  // Each cleans up one kind of libcurl handle.
  struct EasyCleanup {
    void operator()(Curl_easy* c) const;
  };
  struct MultiCleanup {
    void operator()(Curl_multi* m) const;
  };
  struct ShareCleanup {
    void operator()(Curl_share* s) const;
  };

  std::string base_;
  std::string token_;
  HttpLimits limits_;
  // The cookies of every handle; it goes last, after the handles.
  std::unique_ptr<Curl_share, ShareCleanup> share_;
  // The multi handle drives the transfers and keeps the connections. It is
  // declared before the easy handles so that it goes after them.
  std::unique_ptr<Curl_multi, MultiCleanup> multi_;
  std::unique_ptr<Curl_easy, EasyCleanup> curl_;
  std::vector<std::unique_ptr<Curl_easy, EasyCleanup>> more_;  // getEach's other handles
  std::unique_ptr<Transfer> ahead_;
  std::string userAgent_;
  std::string spare_;
};

// Whether a Content-Type is "application/" or "text/" with a subtype that
// contains "json" (case-insensitive), up to ";" or the end.
bool isJsonContentType(std::string_view contentType);

}  // namespace skarnwell
