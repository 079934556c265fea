// The help listing: layout, wrapping and the lines shown at 80 columns.
#include <gtest/gtest.h>

#include "help.h"
#include "optable.h"
#include "textlines.h"

namespace {

using skarnwell::helpText;
using skarnwell::wrapWords;

// A line must stay shorter than the width: "aaaa bbbb" has 9 characters and fits in 10. A word
// longer than the width is kept whole on its own line, runs of blanks shrink to one, trailing
// blanks vanish, and an empty text gives no lines at all.
TEST(Help, WrapsGreedilyBelowTheWidth) {
  using V = std::vector<std::string>;
  EXPECT_EQ(wrapWords("", 10), V{});
  EXPECT_EQ(wrapWords("aaaa bbbb", 10), V{"aaaa bbbb"});
  EXPECT_EQ(wrapWords("aaaa bbbbb", 10), (V{"aaaa", "bbbbb"}));  // 10 would touch the edge
  EXPECT_EQ(wrapWords("a averyveryverylongword b", 10), (V{"a", "averyveryverylongword", "b"}));
  EXPECT_EQ(wrapWords("a  b ", 10), V{"a b"});
}

TEST(Help, OpeningAndClosingLinesAt80Columns) {
  const std::string help = helpText("skarnwell", 80);
  EXPECT_TRUE(help.starts_with(
      "Usage:\n"
      "  skarnwell [OPTIONS]\n"
      "\n"
      "Application Options:\n"
      "  -v, --version          Print the version and exit.\n"
      "  -V, --detail           Print detailed version info and exit.\n"
      "  -d, --debug            If specified, enable debug output. This will probably\n"
      "                         not be useful to you. [$SKARNWELL_DEBUG]\n"))
      << help;
  EXPECT_TRUE(help.ends_with(
      "  -b, --libvirt-bridge=  The name of the hypervisor's OVS bridge interface that\n"
      "                         the network should bridge with. You most likely do not\n"
      "                         want to change this. (default: obr0)\n"
      "                         [$SKARNWELL_LVIFACE]\n"
      "  -o, --outfile=         If specified, write the network definition to this\n"
      "                         file instead of STDOUT (unless applying directly to a\n"
      "                         libvirt). [$SKARNWELL_OUTFILE]\n"
      "\n"
      "Help Options:\n"
      "  -h, --help             Show this help message\n"
      "\n"))
      << help;
  // The documentation link is one long word: it moves to a line of its own.
  EXPECT_NE(
      help.find("                         connect to the specified URI\n"
                "                         (https://libvirt.org/uri.html). [$SKARNWELL_LVURI]\n"),
      std::string::npos);
  // This head fills all 24 characters before the description column, leaving a single blank. A
  // longer option name would need a wider column, and the tests below count on 25.
  EXPECT_NE(help.find("\n  -n, --libvirt-netname= The name of the network will automatically be\n"),
            std::string::npos);
}

// At any width every option keeps its whole description, default and
// variable, in table order, with continuation lines at column 25.
TEST(Help, EveryWidthKeepsEveryWord) {
  // The small widths exercise the lower limit: 0, 1 and 30 all wrap at 10, and 36 is just enough
  // for 11. At 80 the descriptions wrap at 55.
  for (unsigned width : {0U, 1U, 30U, 36U, 80U, 81U, 200U, 65535U}) {
    SCOPED_TRACE(width);
    const auto ls = lines(helpText("p", width));
    // The comparison comes before the subtraction because the width is unsigned: 1 - 25 would wrap
    // round to a huge number.
    const size_t wrap = std::max<size_t>(width > 25 ? width - 25 : 0, 10);
    std::vector<std::string> joined;
    for (const auto& l : ls) {
      if (l.starts_with("  -")) {
        ASSERT_GE(l.size(), 25U);
        EXPECT_EQ(l[24], ' ') << l;
        joined.push_back(l.substr(25));
      } else if (l.starts_with(std::string(25, ' '))) {
        ASSERT_FALSE(joined.empty());
        // Wrapping breaks lines at blanks, so joining the pieces with one blank restores the
        // description as it was.
        joined.back() += " " + l.substr(25);
      } else {
        // Headings, the usage line and empty lines belong to no option.
        continue;
      }
      const std::string part = l.substr(25);
      // Only a line of several words has to stay below the limit; a single long word, such as a
      // link, may run past it.
      if (part.find(' ') != std::string::npos) {
        EXPECT_LT(part.size(), wrap) << l;
      }
    }
    std::vector<std::string> expected;
    auto table = skarnwell::optionTable();
    std::vector<skarnwell::OptionSpec> all(table.begin(), table.end());
    // The help option is not in the table but is listed last, so it is added here to match the
    // order of the listing.
    all.push_back(skarnwell::helpOption());
    for (const auto& o : all) {
      std::string d(o.description);
      if (o.defaultValue) d += " (default: " + std::string(*o.defaultValue) + ")";
      if (!o.envVar.empty()) d += " [$" + std::string(o.envVar) + "]";
      expected.push_back(d);
    }
    EXPECT_EQ(joined, expected);
  }
}

TEST(Help, OptionsWithValuesShowAnEqualsSign) {
  const auto ls = lines(helpText("p", 80));
  for (const auto& o : skarnwell::optionTable()) {
    std::string head = std::string("  -") + o.shortName + ", --" + std::string(o.longName);
    if (o.arity != skarnwell::Arity::None) head += "=";
    // The blank closes the head, so the match covers the whole name. An option without a value
    // that showed "=" would fail, as would one with a value that lacked it.
    head += " ";
    bool found = false;
    for (const auto& l : ls) found = found || l.starts_with(head);
    EXPECT_TRUE(found) << head;
  }
}

}  // namespace
