/*
 * Decodes JSON answers into the Nb records with simdjson's DOM parser. Both decode and decodeBody
 * lead to decodeDocument, which parses the text and walks the root object; the readField overload
 * of the record's type then picks a reader for each key, and nested records go through the same
 * walk. Keys a record does not know are skipped, while a known key with a value of the wrong type
 * ends the decoding with an error, and the fields read before it stay in the record. One parser
 * serves all calls of a decoder and its buffers are reused by the next parse, so strings are
 * copied out and calls must not overlap.
 */
#include "nbdecode.h"

// Only the error-code interface of simdjson is used here.
#define SIMDJSON_EXCEPTIONS 0
#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <limits>
#include <tuple>

namespace skarnwell {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct NbDecoder::Impl {
  simdjson::dom::parser parser;
};

namespace {

// The three number types share one name, so -1 where an unsigned integer is wanted reads "expected
// an unsigned integer, found a number".
std::string_view typeName(element v) {
  switch (v.type()) {
    case element_type::ARRAY:
      return "an array";
    case element_type::OBJECT:
      return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      return "a number";
    case element_type::STRING:
      return "a string";
    case element_type::BOOL:
      return "a boolean";
    case element_type::NULL_VALUE:
      return "null";
  }
  return "a value";
}

std::unexpected<Error> typeError(std::string_view key, std::string_view want, element v) {
  return fail(fmt::format("cannot decode \"{}\": expected {}, found {}", key, want, typeName(v)));
}

// An unsigned integer; a fraction, an exponent or a sign is a type error.
Result<uint64_t> unsignedOf(element v, std::string_view key) {
  // simdjson reports an integer as UINT64 only when it does not fit into int64_t, so an ordinary 5
  // arrives as INT64 and takes the second branch.
  if (v.type() == element_type::UINT64) return v.get_uint64().value_unsafe();
  if (v.type() == element_type::INT64) {
    int64_t n = v.get_int64().value_unsafe();
    if (n >= 0) return static_cast<uint64_t>(n);
  }
  return typeError(key, "an unsigned integer", v);
}

Status readU64(element v, std::string_view key, std::optional<uint64_t>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto n = unsignedOf(v, key);
  if (!n) return std::unexpected(n.error());
  out = *n;
  return {};
}

// Null leaves out as it was, unlike in the overload for an optional string, which resets it. The
// text is copied because s points into the parser's buffer, which the next parse overwrites.
Status readString(element v, std::string_view key, std::string& out) {
  if (v.is_null()) return {};
  std::string_view s;
  if (v.get_string().get(s) != simdjson::SUCCESS) return typeError(key, "a string", v);
  out.assign(s);
  return {};
}

// A string or null whose value nothing keeps.
Status checkString(element v, std::string_view key) {
  if (v.is_null() || v.is_string()) return {};
  return typeError(key, "a string", v);
}

Status readString(element v, std::string_view key, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return readString(v, key, *out);
}

// Every record's reader of one key, declared up front for the templates below.
Status readField(NbGenericRef& r, std::string_view k, element v);
Status readField(NbLabelString& l, std::string_view k, element v);
Status readField(NbSite& s, std::string_view k, element v);
Status readField(NbTenant& t, std::string_view k, element v);
Status readField(NbVlan& vl, std::string_view k, element v);
Status readField(NbErrorBody& e, std::string_view k, element v);
template <class T>
Status readField(NbPage<T>& p, std::string_view k, element v);

// Stops at the first field whose reader fails and passes that error on. key is the name of the
// object itself and is used only when v is not an object.
template <class F>
Status forEachField(element v, std::string_view key, F&& onField) {
  simdjson::dom::object obj;
  if (v.get_object().get(obj) != simdjson::SUCCESS) return typeError(key, "an object", v);
  for (auto field : obj) {
    if (auto ok = onField(field.key, field.value); !ok) return ok;
  }
  return {};
}

bool isIdentityKey(std::string_view k) {
  return k == "id" || k == "url" || k == "display" || k == "name" || k == "slug";
}

// url and slug are checked for their type but not kept; keys not named here are skipped without a
// check.
Status readField(NbGenericRef& r, std::string_view k, element v) {
  if (k == "id") return readU64(v, k, r.ID);
  if (k == "display") return readString(v, k, r.Display);
  if (k == "name") return readString(v, k, r.Name);
  if (k == "url" || k == "slug") return checkString(v, k);
  return {};
}

Status readField(NbLabelString& l, std::string_view k, element v) {
  if (k == "label") return readString(v, k, l.Label);
  if (k == "value") return readString(v, k, l.Value);
  return {};
}

// The readField overload for T has to be declared above this template. Argument-dependent lookup
// searches skarnwell but not the unnamed namespace inside it, so an overload that only follows
// later would not be found.
template <class T>
Status readRecord(element v, std::string_view key, T& out) {
  return forEachField(v, key,
                      [&out](std::string_view k, element fv) { return readField(out, k, fv); });
}

template <class T>
Status readOptional(element v, std::string_view key, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  // A record that is already there is kept and filled further, so a repeated key merges: "group"
  // given as {"id": 1} and then as {"name": "x"} ends up with both id and name.
  if (!out) out.emplace();
  return readRecord(v, key, *out);
}

// The object's own identity: created by the first of its keys.
Status readIdentity(NbObject& o, std::string_view k, element v) {
  // Even a null value creates Ref, so an unset Ref means that the object had none of the identity
  // keys.
  if (!o.Ref) o.Ref.emplace();
  return readField(*o.Ref, k, v);
}

Status readField(NbSite& s, std::string_view k, element v) {
  if (isIdentityKey(k)) return readIdentity(s, k, v);
  if (k == "status") return readOptional(v, k, s.Status);
  if (k == "region") return readOptional(v, k, s.Region);
  if (k == "group") return readOptional(v, k, s.Group);
  if (k == "tenant") return readOptional(v, k, s.Tenant);
  if (k == "facility") return readString(v, k, s.Facility);
  if (k == "vlan_count") return readU64(v, k, s.NumVlans);
  return {};
}

Status readField(NbTenant& t, std::string_view k, element v) {
  if (isIdentityKey(k)) return readIdentity(t, k, v);
  if (k == "group") return readOptional(v, k, t.Group);
  if (k == "description") return readString(v, k, t.Description);
  if (k == "comments") return readString(v, k, t.Comments);
  return {};
}

// Null leaves the number as it was. The upper bound is that of uint16_t, not that of VLAN IDs, so
// 5000 is accepted here. Both 70000 and -1 give the range error with the number in it, since the
// error of unsignedOf is replaced; 1.5 is no integer type and gives the type error.
Status readVid(element v, std::string_view k, uint16_t& out) {
  if (v.is_null()) return {};
  if (v.type() == element_type::INT64 || v.type() == element_type::UINT64) {
    auto n = unsignedOf(v, k);
    if (n && *n <= std::numeric_limits<uint16_t>::max()) {
      out = static_cast<uint16_t>(*n);
      return {};
    }
    return fail(
        fmt::format("cannot decode \"{}\": {} is outside 0 to 65535", k, simdjson::to_string(v)));
  }
  return typeError(k, "an integer from 0 to 65535", v);
}

// Custom fields may hold anything, but as an object or null. The public-cloud
// marking is kept when it is a boolean; any other value leaves it unset.
Status readCustomFields(element v, std::string_view k, std::optional<bool>& pubCloud) {
  if (v.is_null()) return {};
  simdjson::dom::object obj;
  if (v.get_object().get(obj) != simdjson::SUCCESS) return typeError(k, "an object", v);
  // The loop runs on after a match, so of several entries with this key the last one counts: true
  // followed by "yes" leaves pubCloud unset.
  for (auto field : obj) {
    if (field.key != "_pubcloud_vlan") continue;
    bool b = false;
    if (field.value.get_bool().get(b) == simdjson::SUCCESS) {
      pubCloud = b;
    } else {
      pubCloud.reset();
    }
  }
  return {};
}

Status readField(NbVlan& vl, std::string_view k, element v) {
  if (isIdentityKey(k)) return readIdentity(vl, k, v);
  if (k == "vid") return readVid(v, k, vl.VlanID);
  if (k == "tenant") return readOptional(v, k, vl.Tenant);
  if (k == "display_name") return checkString(v, k);
  if (k == "custom_fields") return readCustomFields(v, k, vl.PubCloud);
  return {};
}

// "detail" is kept when it is a string; an error body may hold a list there.
Status readField(NbErrorBody& e, std::string_view k, element v) {
  if (k == "detail" && v.is_string()) return readString(v, k, e.Detail);
  return {};
}

template <class T>
Status readResults(element v, std::string_view k, std::vector<std::optional<T>>& out) {
  // Cleared first, so that a record used before, or a repeated key, does not mix old and new
  // entries; null gives an empty list.
  out.clear();
  if (v.is_null()) return {};
  simdjson::dom::array arr;
  if (v.get_array().get(arr) != simdjson::SUCCESS) return typeError(k, "an array", v);
  out.reserve(arr.size());
  for (element item : arr) {
    // A null entry keeps its place as an unset slot: [null, {"id": 7}] gives two slots, the first
    // of them empty.
    auto& slot = out.emplace_back();
    if (auto ok = readOptional(item, k, slot); !ok) return ok;
  }
  return {};
}

// A null count leaves Count untouched. The caller passes only count, next and previous, so the
// last line handles previous, which is checked but not kept.
Status readBaseField(NbBaseSearchResult& b, std::string_view k, element v) {
  if (k == "count") {
    if (v.is_null()) return {};
    auto n = unsignedOf(v, k);
    if (!n) return std::unexpected(n.error());
    b.Count = *n;
    return {};
  }
  if (k == "next") return readString(v, k, b.Next);
  return checkString(v, k);
}

template <class T>
Status readField(NbPage<T>& p, std::string_view k, element v) {
  if (k == "count" || k == "next" || k == "previous") {
    // Base is created by the first paging key, so it stays unset when an answer has none of the
    // three.
    if (!p.Base) p.Base.emplace();
    return readBaseField(*p.Base, k, v);
  }
  if (k == "results") return readResults(v, k, p.Results);
  return {};
}

// simdjson may read up to SIMDJSON_PADDING bytes past the end of the text. decodeBody promises
// that room once kPadding bytes are spare, so kPadding must not be the smaller of the two.
static_assert(NbDecoder::kPadding >= simdjson::SIMDJSON_PADDING);

constexpr size_t kMinParserCapacity = 64 * 1024;
constexpr size_t kMaxParserHeadroom = 1024 * 1024;

template <class T>
Status decodeDocument(simdjson::dom::parser& parser, std::string_view json, T& out,
                      bool padded = false) {
  // The pages of one list are of much the same size but some are a little
  // longer than the first; headroom keeps the parser from reallocating (and
  // touching fresh memory) for each of them.
  if (json.size() > parser.capacity()) {
    // A text of 100,000 bytes gets 50,000 more, so a later page of 120,000 needs no new
    // allocation. One of 10,000 would get 15,000 and is raised to 65,536; from 2 MiB on the
    // headroom stays at 1 MiB.
    size_t headroom = std::min(json.size() / 2, kMaxParserHeadroom);
    size_t want =
        std::min(std::max(json.size() + headroom, kMinParserCapacity), parser.max_capacity());
    // A failure is left to parse(), which reports it.
    if (want >= json.size()) std::ignore = parser.allocate(want);
  }
  element root;
  // The last argument lets simdjson copy the text into a padded buffer of its own; with padded set
  // it reads the caller's bytes in place.
  auto err = parser.parse(json.data(), json.size(), !padded).get(root);
  if (err != simdjson::SUCCESS) {
    return fail(fmt::format("invalid JSON: {}", simdjson::error_message(err)));
  }
  if (root.is_null()) return {};  // leaves the record empty
  if (root.type() != element_type::OBJECT) {
    return fail(
        fmt::format("cannot decode the answer: expected an object, found {}", typeName(root)));
  }
  return readRecord(root, "answer", out);
}

}  // namespace

NbDecoder::NbDecoder() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying impl_ needs the complete Impl, which only this source file has.
NbDecoder::~NbDecoder() = default;

// A string_view says nothing about the bytes behind its end, so these overloads leave padded false
// and the text is copied before parsing.
Status NbDecoder::decode(std::string_view j, NbSite& o) {
  return decodeDocument(impl_->parser, j, o);
}
Status NbDecoder::decode(std::string_view j, NbTenant& o) {
  return decodeDocument(impl_->parser, j, o);
}
Status NbDecoder::decode(std::string_view j, NbVlan& o) {
  return decodeDocument(impl_->parser, j, o);
}
Status NbDecoder::decode(std::string_view j, NbSiteResult& o) {
  return decodeDocument(impl_->parser, j, o);
}
Status NbDecoder::decode(std::string_view j, NbTenantResult& o) {
  return decodeDocument(impl_->parser, j, o);
}
Status NbDecoder::decode(std::string_view j, NbVlanResult& o) {
  return decodeDocument(impl_->parser, j, o);
}
Status NbDecoder::decode(std::string_view j, NbErrorBody& o) {
  return decodeDocument(impl_->parser, j, o);
}

// Spares that copy when the string's own buffer has enough room behind the text. With size and
// capacity both 1000 the difference is 0, and the body is copied after all.
template <class T>
Status NbDecoder::decodeBody(const std::string& body, T& out) {
  return decodeDocument(impl_->parser, body, out, body.capacity() - body.size() >= kPadding);
}
// The template's body is visible only here, so each record type that callers decode from a body
// needs its own instantiation in this list; without it the program does not link.
template Status NbDecoder::decodeBody(const std::string&, NbSite&);
template Status NbDecoder::decodeBody(const std::string&, NbTenant&);
template Status NbDecoder::decodeBody(const std::string&, NbVlan&);
template Status NbDecoder::decodeBody(const std::string&, NbSiteResult&);
template Status NbDecoder::decodeBody(const std::string&, NbTenantResult&);
template Status NbDecoder::decodeBody(const std::string&, NbVlanResult&);
template Status NbDecoder::decodeBody(const std::string&, NbErrorBody&);

}  // namespace skarnwell
