#include "netbox/nbdecode.h"

// Only the error-code interface of simdjson is used here.
#define SIMDJSON_EXCEPTIONS 0
#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "netbox/jsoncheck.h"

namespace skarnwell {

namespace od = simdjson::ondemand;
using od::json_type;
using simdjson::dom::element;
using simdjson::dom::element_type;

// A whole answer is first parsed into a document tree, which checks all of
// it. That parse refuses two things that are valid JSON, a number it cannot
// convert (beyond 64 bits, or 1e400) and nesting deeper than its limit, and
// NetBox may send either in fields this program never reads (custom fields
// above all). Such an answer is read a second way: walked in order with
// only what is read converted, and every value that is not read stepped over
// and checked as text (jsoncheck.h). An answer beyond kTreeBytes is read
// that second way from the start: a tree takes some ten times the memory of
// its text, more for many small values, which the walk never keeps. Both ways
// read the records through the same field readers below, which ask of a value
// only what each way's Access answers.
struct NbDecoder::Impl {
  size_t treeBytes = kTreeBytes;  // the largest answer parsed into a tree
  simdjson::dom::parser tree;
  od::parser walk;
  std::string padded;  // a copy of a text without room after it
};

namespace {

// The containers still open in the value being checked; kept from value to
// value so that checking allocates nothing.
thread_local std::vector<bool> tOpen;

std::string_view typeName(json_type t) {
  switch (t) {
    case json_type::array:
      return "an array";
    case json_type::object:
      return "an object";
    case json_type::number:
      return "a number";
    case json_type::string:
      return "a string";
    case json_type::boolean:
      return "a boolean";
    case json_type::null:
      return "null";
  }
  return "a value";
}

std::unexpected<Error> invalidJson(simdjson::error_code err) {
  return fail(fmt::format("invalid JSON: {}", simdjson::error_message(err)));
}

// A key or a number from the answer as an error names it: whole when short
// (a secret in it is then masked whole by the client), else only its size,
// so that no cut can leave part of a secret in the text.
constexpr size_t kNamedWhole = 64;

std::string named(std::string_view text, std::string_view what) {
  if (text.size() <= kNamedWhole) return fmt::format("\"{}\"", text);
  return fmt::format("{} of {} bytes", what, text.size());
}

std::unexpected<Error> invalidJson(std::string_view key) {
  return fail(fmt::format("invalid JSON in {}", named(key, "a key")));
}

std::unexpected<Error> typeError(std::string_view key, std::string_view want, json_type found) {
  return fail(
      fmt::format("cannot decode \"{}\": expected {}, found {}", key, want, typeName(found)));
}

// A number as the readers see it: whole (no fraction, no exponent) or not,
// and a whole one's integer, nullopt when it is negative or beyond 64 bits.
using MaybeU64 = std::optional<uint64_t>;
struct Number {
  bool whole = false;
  MaybeU64 integer;
};

// ---- What the field readers ask of a value, once for each way of reading.
//
// Access<V> answers for a value of type V: its JSON type; whether it is null
// (a null is then read); a number, the text of a number, a string or a
// boolean, each asked only of a value of that type; each member of an object
// and each item of an array, in order; and stepping over a value that nothing
// keeps. Which type a field wants and every error text are the readers' own,
// written once for both ways below.
template <class V>
struct Access;

// The document tree: everything in it is checked and converted already.
template <>
struct Access<element> {
  static Result<json_type> type(element& v) {
    switch (v.type()) {
      case element_type::ARRAY:
        return json_type::array;
      case element_type::OBJECT:
        return json_type::object;
      case element_type::INT64:
      case element_type::UINT64:
      case element_type::DOUBLE:
        return json_type::number;
      case element_type::STRING:
        return json_type::string;
      case element_type::BOOL:
        return json_type::boolean;
      case element_type::NULL_VALUE:
        break;
    }
    return json_type::null;
  }

  static bool isNull(element& v) { return v.is_null(); }

  static Status skip(element&, std::string_view) { return {}; }

  static Result<Number> number(element& v, std::string_view) {
    if (v.type() == element_type::UINT64) return Number{true, v.get_uint64().value_unsafe()};
    if (v.type() == element_type::INT64) {
      const int64_t n = v.get_int64().value_unsafe();
      return Number{true, n >= 0 ? MaybeU64(static_cast<uint64_t>(n)) : std::nullopt};
    }
    return Number{};
  }

  static std::string numberText(element& v) { return simdjson::to_string(v); }

  static Result<std::string_view> string(element& v) { return v.get_string().value_unsafe(); }

  static Result<bool> boolean(element& v) { return v.get_bool().value_unsafe(); }

  template <class F>
  static Status forEachField(element& v, F&& onField) {
    simdjson::dom::object obj = v.get_object().value_unsafe();
    for (auto field : obj) {
      if (auto ok = onField(field.key, field.value); !ok) return ok;
    }
    return {};
  }

  template <class F>
  static Status forEachItem(element& v, F&& onItem) {
    simdjson::dom::array arr = v.get_array().value_unsafe();
    onItem.reserve(arr.size());
    for (element item : arr) {
      if (auto ok = onItem(item); !ok) return ok;
    }
    return {};
  }
};

// The walk in order: nothing is checked or converted until asked for.
template <>
struct Access<od::value> {
  static Result<json_type> type(od::value& v) {
    json_type t;
    if (auto err = v.type().get(t)) return invalidJson(err);
    return t;
  }

  static bool isNull(od::value& v) {
    bool null = false;
    return v.is_null().get(null) == simdjson::SUCCESS && null;
  }

  // Steps over a value that nothing keeps, checking that it is JSON: a
  // scalar where it lies, a container as the text it spans.
  static Status skip(od::value& v, std::string_view key) {
    std::string_view text = v.raw_json_token();
    simdjson::error_code err = simdjson::SUCCESS;
    if (!text.empty() && text.front() == '[') {
      od::array a;
      err = v.get_array().get(a);
      if (!err) err = a.raw_json().get(text);
    } else if (!text.empty() && text.front() == '{') {
      od::object o;
      err = v.get_object().get(o);
      if (!err) err = o.raw_json().get(text);
    }
    if (err) return invalidJson(err);
    if (!isJsonValue(text, tOpen)) return invalidJson(key);
    return {};
  }

  // The number is checked as text first: the walk converts only what it reads.
  static Result<Number> number(od::value& v, std::string_view key) {
    const std::string_view text = jsonNumberOf(v.raw_json_token());
    if (text.empty()) return invalidJson(key);
    if (text.find_first_of(".eE") != std::string_view::npos) return Number{};
    od::number n;
    if (v.get_number().get(n) == simdjson::SUCCESS) {
      if (n.is_uint64()) return Number{true, n.get_uint64()};
      if (n.is_int64() && n.get_int64() >= 0) {
        return Number{true, static_cast<uint64_t>(n.get_int64())};
      }
    }
    return Number{true, std::nullopt};
  }

  static std::string numberText(od::value& v) {
    return std::string(jsonNumberOf(v.raw_json_token()));
  }

  static Result<std::string_view> string(od::value& v) {
    std::string_view s;
    if (auto err = v.get_string().get(s)) return invalidJson(err);
    return s;
  }

  static Result<bool> boolean(od::value& v) {
    bool b = false;
    if (auto err = v.get_bool().get(b)) return invalidJson(err);
    return b;
  }

  template <class F>
  static Status forEachField(od::value& v, F&& onField) {
    od::object obj;
    if (auto err = v.get_object().get(obj)) return invalidJson(err);
    for (auto result : obj) {
      od::field field;
      std::string_view k;
      if (auto err = std::move(result).get(field)) return invalidJson(err);
      if (auto err = field.unescaped_key().get(k)) return invalidJson(err);
      if (auto ok = onField(k, field.value()); !ok) return ok;
    }
    return {};
  }

  template <class F>
  static Status forEachItem(od::value& v, F&& onItem) {
    od::array arr;
    size_t n = 0;
    if (auto err = v.get_array().get(arr)) return invalidJson(err);
    if (auto err = arr.count_elements().get(n)) return invalidJson(err);
    onItem.reserve(n);
    for (auto result : arr) {
      od::value item;
      if (auto err = std::move(result).get(item)) return invalidJson(err);
      if (auto ok = onItem(item); !ok) return ok;
    }
    return {};
  }
};

// ---- Field readers, the same for both ways.

template <class V>
Result<json_type> typeOf(V& v) {
  return Access<V>::type(v);
}

template <class V>
bool isNull(V& v) {
  return Access<V>::isNull(v);
}

template <class V>
Status skipValue(V& v, std::string_view key) {
  return Access<V>::skip(v, key);
}

// The integer of a number without a fraction or an exponent; nullopt for a
// negative one or one beyond 64 bits.
template <class V>
Result<MaybeU64> integerOf(V& v, std::string_view key, std::string_view want) {
  auto t = typeOf(v);
  if (!t) return std::unexpected(t.error());
  if (*t != json_type::number) return typeError(key, want, *t);
  auto n = Access<V>::number(v, key);
  if (!n) return std::unexpected(n.error());
  if (!n->whole) return typeError(key, want, json_type::number);
  return n->integer;
}

template <class V>
Result<std::string_view> stringOf(V& v, std::string_view key) {
  auto t = typeOf(v);
  if (!t) return std::unexpected(t.error());
  if (*t != json_type::string) return typeError(key, "a string", *t);
  return Access<V>::string(v);
}

template <class V, class F>
Status forEachField(V& v, F&& onField) {
  return Access<V>::forEachField(v, std::forward<F>(onField));
}

template <class V>
Result<uint64_t> unsignedOf(V& v, std::string_view key) {
  constexpr std::string_view want = "an unsigned integer";
  auto n = integerOf(v, key, want);
  if (!n) return std::unexpected(n.error());
  if (!*n) return typeError(key, want, json_type::number);
  return **n;
}

template <class V>
Status readU64(V& v, std::string_view key, std::optional<uint64_t>& out) {
  if (isNull(v)) {
    out.reset();
    return {};
  }
  auto n = unsignedOf(v, key);
  if (!n) return std::unexpected(n.error());
  out = *n;
  return {};
}

// The heap bytes the texts of one record take, for the budget of its list:
// counted by readString, the one reader that keeps a text, as it keeps it.
struct TextBytes {
  size_t taken = 0;

  void add(const std::string& s) {
    if (s.capacity() > std::string().capacity()) taken += s.capacity() + 1;
  }
};

template <class V>
Status readString(V& v, std::string_view key, std::string& out, TextBytes& spent) {
  if (isNull(v)) return {};
  auto s = stringOf(v, key);
  if (!s) return std::unexpected(s.error());
  out.assign(*s);
  spent.add(out);
  return {};
}

template <class V>
Status readString(V& v, std::string_view key, std::optional<std::string>& out, TextBytes& spent) {
  if (isNull(v)) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return readString(v, key, *out, spent);
}

// A string or null whose value nothing keeps.
template <class V>
Status checkString(V& v, std::string_view key) {
  auto t = typeOf(v);
  if (!t) return std::unexpected(t.error());
  if (*t != json_type::string && *t != json_type::null) return typeError(key, "a string", *t);
  return skipValue(v, key);
}

template <class V, class F>
Status readObject(V& v, std::string_view key, F&& onField) {
  auto t = typeOf(v);
  if (!t) return std::unexpected(t.error());
  if (*t != json_type::object) return typeError(key, "an object", *t);
  return forEachField(v, std::forward<F>(onField));
}

// Every record's reader of one key, declared up front for the templates below;
// each keeps what it reads with readString and readOptional, which count it.
template <class V>
Status readField(NbGenericRef& r, std::string_view k, V& v, TextBytes& spent);
template <class V>
Status readField(NbLabelString& l, std::string_view k, V& v, TextBytes& spent);
template <class V>
Status readField(NbSite& s, std::string_view k, V& v, TextBytes& spent);
template <class V>
Status readField(NbTenant& t, std::string_view k, V& v, TextBytes& spent);
template <class V>
Status readField(NbVlan& vl, std::string_view k, V& v, TextBytes& spent);
template <class V>
Status readField(NbErrorBody& e, std::string_view k, V& v, TextBytes& spent);
template <class T>
auto fieldReader(T& out, TextBytes& spent) {
  return [&out, &spent](std::string_view k, auto& fv) { return readField(out, k, fv, spent); };
}

template <class V, class T>
Status readOptional(V& v, std::string_view key, std::optional<T>& out, TextBytes& spent) {
  if (isNull(v)) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return readObject(v, key, fieldReader(*out, spent));
}

bool isIdentityKey(std::string_view k) {
  return k == "id" || k == "url" || k == "display" || k == "name" || k == "slug";
}

template <class V>
Status readField(NbGenericRef& r, std::string_view k, V& v, TextBytes& spent) {
  if (k == "id") return readU64(v, k, r.ID);
  if (k == "display") return readString(v, k, r.Display, spent);
  if (k == "name") return readString(v, k, r.Name, spent);
  if (k == "url" || k == "slug") return checkString(v, k);
  return skipValue(v, k);
}

template <class V>
Status readField(NbLabelString& l, std::string_view k, V& v, TextBytes& spent) {
  if (k == "label") return readString(v, k, l.Label, spent);
  if (k == "value") return readString(v, k, l.Value, spent);
  return skipValue(v, k);
}

// The object's own identity: created by the first of its keys.
template <class V>
Status readIdentity(NbObject& o, std::string_view k, V& v, TextBytes& spent) {
  if (!o.Ref) o.Ref.emplace();
  return readField(*o.Ref, k, v, spent);
}

template <class V>
Status readField(NbSite& s, std::string_view k, V& v, TextBytes& spent) {
  if (isIdentityKey(k)) return readIdentity(s, k, v, spent);
  if (k == "status") return readOptional(v, k, s.Status, spent);
  if (k == "region") return readOptional(v, k, s.Region, spent);
  if (k == "group") return readOptional(v, k, s.Group, spent);
  if (k == "tenant") return readOptional(v, k, s.Tenant, spent);
  if (k == "facility") return readString(v, k, s.Facility, spent);
  if (k == "vlan_count") return readU64(v, k, s.NumVlans);
  return skipValue(v, k);
}

template <class V>
Status readField(NbTenant& t, std::string_view k, V& v, TextBytes& spent) {
  if (isIdentityKey(k)) return readIdentity(t, k, v, spent);
  if (k == "group") return readOptional(v, k, t.Group, spent);
  if (k == "description") return readString(v, k, t.Description, spent);
  if (k == "comments") return readString(v, k, t.Comments, spent);
  return skipValue(v, k);
}

template <class V>
Status readVid(V& v, std::string_view k, uint16_t& out) {
  if (isNull(v)) return {};
  auto n = integerOf(v, k, "an integer from 0 to 65535");
  if (!n) return std::unexpected(n.error());
  if (!*n || **n > std::numeric_limits<uint16_t>::max()) {
    const std::string number = Access<V>::numberText(v);
    return fail(fmt::format("cannot decode \"{}\": {} is outside 0 to 65535", k,
                            number.size() <= kNamedWhole ? number : named(number, "a number")));
  }
  out = static_cast<uint16_t>(**n);
  return {};
}

// Custom fields may hold anything, but as an object or null. The public-cloud
// marking is kept when it is a boolean; any other value leaves it unset.
template <class V>
Status readCustomFields(V& v, std::string_view k, std::optional<bool>& pubCloud) {
  if (isNull(v)) return {};
  return readObject(v, k, [&pubCloud](std::string_view name, V& fv) -> Status {
    if (name != "_pubcloud_vlan") return skipValue(fv, name);
    pubCloud.reset();
    auto t = typeOf(fv);
    if (!t) return std::unexpected(t.error());
    if (*t != json_type::boolean) return skipValue(fv, name);
    auto b = Access<V>::boolean(fv);
    if (!b) return std::unexpected(b.error());
    pubCloud = *b;
    return {};
  });
}

template <class V>
Status readField(NbVlan& vl, std::string_view k, V& v, TextBytes& spent) {
  if (isIdentityKey(k)) return readIdentity(vl, k, v, spent);
  if (k == "vid") return readVid(v, k, vl.VlanID);
  if (k == "tenant") return readOptional(v, k, vl.Tenant, spent);
  if (k == "display_name") return checkString(v, k);
  if (k == "custom_fields") return readCustomFields(v, k, vl.PubCloud);
  return skipValue(v, k);
}

// "detail" is kept when it is a string; an error body may hold a list there.
template <class V>
Status readField(NbErrorBody& e, std::string_view k, V& v, TextBytes& spent) {
  if (k == "detail") {
    auto t = typeOf(v);
    if (!t) return std::unexpected(t.error());
    if (*t == json_type::string) return readString(v, k, e.Detail, spent);
  }
  return skipValue(v, k);
}

// Fills a list of results item by item, each taking from the budget, with
// room made first for all of them or for as many as the budget allows.
template <class T>
struct ResultsReader {
  std::vector<std::optional<T>>& out;
  std::string_view key;
  RecordBudget& budget;

  void reserve(size_t n) { out.reserve(std::min(n, budget.left / sizeof(std::optional<T>) + 1)); }
  template <class V>
  Status operator()(V& item) {
    auto& entry = out.emplace_back();
    TextBytes spent;
    if (auto ok = readOptional(item, key, entry, spent); !ok) return ok;
    const size_t cost = sizeof(entry) + spent.taken;
    if (cost > budget.left) {
      budget.left = 0;
      budget.exceeded = true;
      return fail("the records take too much memory");
    }
    budget.left -= cost;
    return {};
  }
};

template <class V, class T>
Status readResults(V& v, std::string_view k, std::vector<std::optional<T>>& out,
                   RecordBudget& budget) {
  out.clear();
  if (isNull(v)) return {};
  auto t = typeOf(v);
  if (!t) return std::unexpected(t.error());
  if (*t != json_type::array) return typeError(k, "an array", *t);
  return Access<V>::forEachItem(v, ResultsReader<T>{out, k, budget});
}

template <class V>
Status readBaseField(NbBaseSearchResult& b, std::string_view k, V& v) {
  if (k == "count") {
    b.Count.reset();
    if (isNull(v)) return {};
    auto n = unsignedOf(v, k);
    if (!n) return std::unexpected(n.error());
    b.Count = *n;
    return {};
  }
  if (k == "next") {
    TextBytes link;  // the page's own, not a record's
    return readString(v, k, b.Next, link);
  }
  return checkString(v, k);
}

// The reader of a page's keys, its records taking from the budget.
template <class T>
auto pageReader(NbPage<T>& p, RecordBudget& budget) {
  return [&p, &budget](std::string_view k, auto& v) -> Status {
    if (k == "count" || k == "next" || k == "previous") {
      if (!p.Base) p.Base.emplace();
      return readBaseField(*p.Base, k, v);
    }
    if (k == "results") {
      auto t = typeOf(v);
      if (!t) return std::unexpected(t.error());
      p.HasResults = *t == json_type::array;
      return readResults(v, k, p.Results, budget);
    }
    return skipValue(v, k);
  };
}

template <class T>
auto readerOf(T& out, RecordBudget&, TextBytes& spent) {
  return fieldReader(out, spent);
}
template <class T>
auto readerOf(NbPage<T>& out, RecordBudget& budget, TextBytes&) {
  return pageReader(out, budget);
}

// ---- Whole answers.

static_assert(NbDecoder::kPadding >= simdjson::SIMDJSON_PADDING);

constexpr size_t kMinParserCapacity = 64 * 1024;
constexpr size_t kMaxParserHeadroom = 1024 * 1024;

// The pages of one list are of much the same size but some are a little
// longer than the first; headroom keeps a parser from reallocating (and
// touching fresh memory) for each of them. A failure is left to the parse,
// which reports it.
template <class P>
void makeRoom(P& parser, size_t size) {
  if (size <= parser.capacity()) return;
  size_t headroom = std::min(size / 2, kMaxParserHeadroom);
  size_t want = std::min(std::max(size + headroom, kMinParserCapacity), parser.max_capacity());
  if (want >= size) std::ignore = parser.allocate(want);
}

std::unexpected<Error> notAnObject(json_type root) {
  return fail(
      fmt::format("cannot decode the answer: expected an object, found {}", typeName(root)));
}

// A page is an object; any other answer to a list query (`[]`, a string, a
// number) is a page without its results list, which the client names as
// such. Every other record fails to decode.
template <class T>
constexpr bool kIsPage = false;
template <class T>
constexpr bool kIsPage<NbPage<T>> = true;

template <class T>
Status otherRoot(json_type root) {
  if constexpr (kIsPage<T>) {
    return {};
  } else {
    return notAnObject(root);
  }
}

template <class T, class F>
Status walkDocument(NbDecoder::Impl& impl, std::string_view json, F&& onField, bool padded) {
  makeRoom(impl.walk, json.size());
  const size_t room = json.size() + NbDecoder::kPadding;
  if (!padded) {
    impl.padded.reserve(room);
    impl.padded.assign(json);
    json = impl.padded;
  }
  od::document doc;
  if (auto err = impl.walk.iterate(json.data(), json.size(), room).get(doc)) {
    return invalidJson(err);
  }
  json_type root;
  if (auto err = doc.type().get(root)) return invalidJson(err);
  if (root == json_type::null) {  // leaves the record empty, as the tree does
    bool null = false;
    if (auto err = doc.is_null().get(null)) return invalidJson(err);
  } else if (root != json_type::object) {
    if (auto ok = otherRoot<T>(root); !ok) return ok;
    // Stepped over whole, as a value nothing reads.
    if (!isJsonValue(json, tOpen)) return fail("invalid JSON: the answer is not one value");
    return {};
  } else {
    od::value top;
    if (auto err = doc.get_value().get(top)) return invalidJson(err);
    if (auto ok = forEachField(top, onField); !ok) return ok;
  }
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    return fail("invalid JSON: text after the answer");
  }
  // The walk lets some broken text pass: where it steps over a value it takes
  // a string followed by a colon for a key, and a null may end in a NUL byte.
  // What it read must still be one JSON value.
  if (!isJsonValue(json, tOpen)) return fail("invalid JSON: the answer is not one value");
  return {};
}

// Walks a large answer, then gives the walk's memory back.
template <class T, class F>
Status walkLarge(NbDecoder::Impl& impl, std::string_view json, F&& onField, bool padded) {
  auto ok = walkDocument<T>(impl, json, onField, padded);
  impl.walk = od::parser{};
  std::string().swap(impl.padded);
  return ok;
}

template <class T>
Status decodeDocument(NbDecoder::Impl& impl, std::string_view json, T& out, bool padded,
                      RecordBudget& budget) {
  TextBytes spent;  // an object alone is not held to a budget
  auto onField = readerOf(out, budget, spent);
  if (json.size() > impl.treeBytes) return walkLarge<T>(impl, json, onField, padded);
  makeRoom(impl.tree, json.size());
  element root;
  auto err = impl.tree.parse(json.data(), json.size(), !padded).get(root);
  if (err == simdjson::NUMBER_ERROR || err == simdjson::DEPTH_ERROR) {
    return walkDocument<T>(impl, json, onField, padded);
  }
  if (err != simdjson::SUCCESS) return invalidJson(err);
  if (root.is_null()) return {};  // leaves the record empty
  if (root.type() != element_type::OBJECT) return otherRoot<T>(*typeOf(root));
  return forEachField(root, onField);
}

template <class T>
Status decodeAlone(NbDecoder::Impl& impl, std::string_view json, T& out, bool padded) {
  RecordBudget budget;
  return decodeDocument(impl, json, out, padded, budget);
}

}  // namespace

NbDecoder::NbDecoder(size_t treeBytes) : impl_(std::make_unique<Impl>()) {
  impl_->treeBytes = treeBytes;
}
NbDecoder::~NbDecoder() = default;

Status NbDecoder::decode(std::string_view j, NbSite& o) {
  return decodeAlone(*impl_, j, o, false);
}
Status NbDecoder::decode(std::string_view j, NbTenant& o) {
  return decodeAlone(*impl_, j, o, false);
}
Status NbDecoder::decode(std::string_view j, NbVlan& o) {
  return decodeAlone(*impl_, j, o, false);
}
Status NbDecoder::decode(std::string_view j, NbSiteResult& o) {
  return decodeAlone(*impl_, j, o, false);
}
Status NbDecoder::decode(std::string_view j, NbTenantResult& o) {
  return decodeAlone(*impl_, j, o, false);
}
Status NbDecoder::decode(std::string_view j, NbVlanResult& o) {
  return decodeAlone(*impl_, j, o, false);
}
Status NbDecoder::decode(std::string_view j, NbErrorBody& o) {
  return decodeAlone(*impl_, j, o, false);
}

template <class T>
Status NbDecoder::decodeBody(const std::string& body, T& out) {
  return decodeAlone(*impl_, body, out, body.capacity() - body.size() >= kPadding);
}
template <class T>
Status NbDecoder::decodeBody(const std::string& body, NbPage<T>& out, RecordBudget& budget) {
  return decodeDocument(*impl_, body, out, body.capacity() - body.size() >= kPadding, budget);
}
template Status NbDecoder::decodeBody(const std::string&, NbSiteResult&, RecordBudget&);
template Status NbDecoder::decodeBody(const std::string&, NbTenantResult&, RecordBudget&);
template Status NbDecoder::decodeBody(const std::string&, NbVlanResult&, RecordBudget&);
template Status NbDecoder::decodeBody(const std::string&, NbSite&);
template Status NbDecoder::decodeBody(const std::string&, NbTenant&);
template Status NbDecoder::decodeBody(const std::string&, NbVlan&);
template Status NbDecoder::decodeBody(const std::string&, NbSiteResult&);
template Status NbDecoder::decodeBody(const std::string&, NbTenantResult&);
template Status NbDecoder::decodeBody(const std::string&, NbVlanResult&);
template Status NbDecoder::decodeBody(const std::string&, NbErrorBody&);

}  // namespace skarnwell
