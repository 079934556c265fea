#include "lvtypes/xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "lvtypes/prefault.h"
#include "lvtypes/utf8.h"

namespace lvtypes {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Printable ASCII that is written as it is.
constexpr std::array<bool, 128> kPlainAscii = [] {
  std::array<bool, 128> t{};
  for (int c = 0x20; c <= 0x7F; ++c) t[c] = true;
  t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = false;
  return t;
}();

constexpr std::string_view asciiEscape(unsigned char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&#34;";
    case '\'':
      return "&#39;";
    case '\t':
      return "&#x9;";
    case '\n':
      return "&#xA;";
    case '\r':
      return "&#xD;";
    default:
      return kReplacement;  // other control characters
  }
}

// The most bytes one input byte can become: "&amp;" and its kind take five,
// a stray byte's U+FFFD three, as does a U+FFFE or U+FFFF of three bytes.
constexpr size_t kMaxEscapedPerByte = [] {
  size_t most = kReplacement.size();
  for (unsigned c = 0; c < 0x80; ++c) {
    if (!kPlainAscii[c]) most = std::max(most, asciiEscape(static_cast<unsigned char>(c)).size());
  }
  return most;
}();
static_assert(kMaxEscapedPerByte == 5);

// The digits of a number: at most kShortDigits below kShortBelow, at most
// kMostDigits for any.
constexpr size_t digitsOf(uint64_t v) {
  size_t d = 1;
  for (; v >= 10; v /= 10) ++d;
  return d;
}
constexpr uint64_t kShortBelow = 100000;
constexpr size_t kShortDigits = digitsOf(kShortBelow - 1);
constexpr size_t kMostDigits = digitsOf(std::numeric_limits<uint64_t>::max());

// Estimates the document's size from above: the first pass of a render. It
// sums the fixed parts exactly and allows the most room for escaped values,
// so that it never has to look into the text. Writing the document once into
// a buffer of that size, instead of a string that grows by doubling, keeps
// the peak memory down: W1 peak RSS 15.2 MiB with the sizing pass, 16.3 MiB
// appending to a string (bench/results.md, "Speed tricks").
struct Counter {
  size_t n = 0;
  void put(std::string_view s) { n += s.size(); }
  void put(char) { ++n; }
  void escaped(std::string_view s) { n += s.size() * kMaxEscapedPerByte; }
  void decimal(uint64_t v) { n += v < kShortBelow ? kShortDigits : kMostDigits; }
};

// Writes the document into the buffer that a Counter pass sized.
struct Filler {
  char* p;
  void put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void put(char c) { *p++ = c; }
  // With markup off, the characters that are escaped are written as they are.
  void escaped(std::string_view s, bool markup = true);
  void decimal(uint64_t v) { p = std::to_chars(p, p + kMostDigits, v).ptr; }
};

// Writes s escaped for text and attribute values alike; runs of characters
// that need nothing are copied whole.
void Filler::escaped(std::string_view s, bool markup) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t run = 0, i = 0;
  while (i < n) {
    const unsigned char c = b[i];
    std::string_view rep;
    size_t len = 1;
    if (c < 0x80) {
      if (kPlainAscii[c]) {
        ++i;
        continue;
      }
      rep = asciiEscape(c);
      if (!markup && rep != kReplacement) rep = s.substr(i, 1);
    } else {
      const Utf8Char ch = decodeUtf8(s, i);
      len = ch.len;
      if (len != 0 && ch.cp != 0xFFFE && ch.cp != 0xFFFF) {
        i += len;
        continue;
      }
      rep = kReplacement;
      if (len == 0) len = 1;  // one replacement per stray byte
    }
    put(s.substr(run, i - run));
    put(rep);
    i += len;
    run = i;
  }
  put(s.substr(run));
}

template <class Out>
void putUuid(Out& out, const Uuid& u) {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[36];
  size_t k = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) buf[k++] = '-';
    buf[k++] = kHex[u[i] >> 4];
    buf[k++] = kHex[u[i] & 0xF];
  }
  out.put(std::string_view(buf, sizeof buf));
}

// Walks the record tree in declaration order and writes each element.
template <class Out>
class Writer {
 public:
  Writer(Out& out, std::string_view prefix, std::string_view indent)
      : out_(out),
        prefixSize_(prefix.size()),
        indentSize_(indent.size()),
        pretty_(!prefix.empty() || !indent.empty()) {
    if (!pretty_) return;
    lines_.reserve(1 + prefix.size() + kDeepest * indent.size());
    lines_.push_back('\n');
    lines_.append(prefix);
    for (int i = 0; i < kDeepest; ++i) lines_.append(indent);
  }

  // Returns an error text for a tree that cannot be written.
  std::string network(const CloudNetwork& net) {
    open(0, CloudNetwork::XMLName);
    if (net.Connections) {
      attrName("connections");
      out_.decimal(*net.Connections);
      out_.put('"');
    }
    out_.put('>');  // the name element always gives the root content
    textElement(1, "name", net.Name);
    if (net.UUID) {
      open(1, "uuid");
      out_.put('>');
      putUuid(out_, *net.UUID);
      out_.put("</uuid>");
    }
    if (net.Forwarding) singleAttrElement(1, Forwarding::XMLName, "mode", net.Forwarding->Mode);
    if (net.Bridge) singleAttrElement(1, Bridge::XMLName, "name", net.Bridge->Name);
    if (net.VirtualPort) {
      singleAttrElement(1, VirtualPort::XMLName, "type", net.VirtualPort->Type);
    }
    for (const PortGroup& pg : net.PortGroups) {
      if (!portGroup(1, pg)) {
        return "cannot render a null tag in a vlan of portgroup \"" + pg.Name + "\"";
      }
    }
    close(0, CloudNetwork::XMLName);
    return {};
  }

 private:
  bool portGroup(int level, const PortGroup& pg) {
    open(level, PortGroup::XMLName);
    stringAttr("name", pg.Name);
    if (pg.VLANs.empty()) {
      shortEnd();
      return true;
    }
    out_.put('>');
    for (const Vlan& v : pg.VLANs) {
      if (!vlan(level + 1, v)) return false;
    }
    close(level, PortGroup::XMLName);
    return true;
  }

  bool vlan(int level, const Vlan& v) {
    open(level, Vlan::XMLName);
    if (v.Trunk) {
      attrName("trunk");
      out_.put(v.Trunk->MarshalText());
      out_.put('"');
    }
    if (v.Tags.empty()) {
      shortEnd();
      return true;
    }
    out_.put('>');
    for (const auto& tag : v.Tags) {
      if (!tag) return false;
      open(level + 1, VlanTag::XMLName);
      if (tag->ID) {
        attrName("id");
        out_.decimal(*tag->ID);
        out_.put('"');
      }
      if (tag->NativeMode) {
        attrName("nativeMode");
        out_.escaped(*tag->NativeMode);
        out_.put('"');
      }
      shortEnd();
    }
    close(level, Vlan::XMLName);
    return true;
  }

  // Starts the line of an element and its start tag, up to its attributes.
  void open(int level, std::string_view name) {
    newLine(level);
    out_.put('<');
    out_.put(name);
  }

  void close(int level, std::string_view name) {
    newLine(level);
    out_.put("</");
    out_.put(name);
    out_.put('>');
  }

  void shortEnd() { out_.put(" />"); }

  // Writes ` name="`; the caller writes the value and the closing quote.
  void attrName(std::string_view name) {
    out_.put(' ');
    out_.put(name);
    out_.put("=\"");
  }

  // A string attribute, left out when empty.
  void stringAttr(std::string_view name, std::string_view value) {
    if (value.empty()) return;
    attrName(name);
    out_.escaped(value);
    out_.put('"');
  }

  // An element that holds at most one string attribute and nothing else.
  void singleAttrElement(int level, std::string_view elem, std::string_view attr,
                         std::string_view value) {
    open(level, elem);
    stringAttr(attr, value);
    shortEnd();
  }

  // An element whose content is text; empty text gives the short form.
  void textElement(int level, std::string_view name, std::string_view text) {
    open(level, name);
    if (text.empty()) return shortEnd();
    out_.put('>');
    out_.escaped(text);
    out_.put("</");
    out_.put(name);
    out_.put('>');
  }

  // Ends the previous line and writes the prefix and indentation of the next.
  void newLine(int level) {
    if (!pretty_) return;
    std::string_view line(lines_.data(), 1 + prefixSize_ + level * indentSize_);
    if (first_) line.remove_prefix(1);
    first_ = false;
    out_.put(line);
  }

  // Levels of nesting below the root: network, portgroup, vlan, tag.
  static constexpr int kDeepest = 3;

  Out& out_;
  size_t prefixSize_, indentSize_;
  bool pretty_;
  std::string lines_;  // a line feed, the prefix and kDeepest indents
  bool first_ = true;
};

}  // namespace

std::expected<std::string, std::string> Render(const CloudNetwork& net, std::string_view prefix,
                                               std::string_view indent) {
  Counter counter;
  if (std::string err = Writer<Counter>(counter, prefix, indent).network(net); !err.empty()) {
    return std::unexpected(std::move(err));
  }
  std::string doc;
  doc.resize_and_overwrite(counter.n, [&](char* buf, size_t) {
    prefaultForWrite(buf, counter.n);  // every byte of it is written next
    Filler filler{buf};
    Writer<Filler>(filler, prefix, indent).network(net);
    return static_cast<size_t>(filler.p - buf);
  });
  return doc;
}

std::string TextAsWritten(std::string_view text) {
  std::string out;
  // A stray byte's U+FFFD takes three bytes, the most one byte becomes here.
  out.resize_and_overwrite(text.size() * kReplacement.size(), [&](char* buf, size_t) {
    Filler filler{buf};
    filler.escaped(text, false);
    return static_cast<size_t>(filler.p - buf);
  });
  return out;
}

}  // namespace lvtypes
