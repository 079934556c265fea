// The help listing: layout, wrapping and the lines shown at 80 columns.
#include <gtest/gtest.h>

#include "cli/help.h"
#include "cli/optable.h"
#include "textlines.h"

namespace {

using skarnwell::helpText;
using skarnwell::wrapWords;

TEST(Help, WrapsGreedilyBelowTheWidth) {
  using V = std::vector<std::string>;
  // Empty text gives no lines at all, not one empty line.
  EXPECT_EQ(wrapWords("", 10), V{});
  EXPECT_EQ(wrapWords("aaaa bbbb", 10), V{"aaaa bbbb"});
  // The extra parentheses keep the comma in the list from splitting the macro's arguments.
  EXPECT_EQ(wrapWords("aaaa bbbbb", 10), (V{"aaaa", "bbbbb"}));  // 10 would touch the edge
  // A word longer than the width is neither cut nor dropped. It gets a line of its own, and the
  // next word starts a new one.
  EXPECT_EQ(wrapWords("a averyveryverylongword b", 10), (V{"a", "averyveryverylongword", "b"}));
  // Runs of spaces count as one separator, and a trailing space leaves no empty word behind.
  EXPECT_EQ(wrapWords("a  b ", 10), V{"a b"});
}

TEST(Help, OpeningAndClosingLinesAt80Columns) {
  // At 80 columns the text column has 55, and a line must stay shorter than that. The first line
  // of --debug has 53 characters of text; " not" would make it 57, so that word moves down.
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
  // The default and the variable are wrapped along with the description like ordinary words, so
  // they can land on a line of their own. The closing blank line is part of the text.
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
  // This head takes 24 characters, which leaves a single space before the text. A longer option
  // name would not fit the 25 characters that the tests here expect of each head.
  EXPECT_NE(help.find("\n  -n, --libvirt-netname= The name of the network will automatically be\n"),
            std::string::npos);
}

// Each option's head (its forms, up to column 25) and the whole text of its
// entry, in table order, help last.
std::vector<std::pair<std::string, std::string>> entries() {
  // The default is read from the table, so a changed URI needs no edit here. Both the option and
  // its default must exist, since neither is checked before use.
  const std::string uri(*skarnwell::findLong("netbox-uri")->defaultValue);
  return {
      {"  -v, --version          ", "Print the version and exit."},
      {"  -V, --detail           ", "Print detailed version info and exit."},
      {"  -d, --debug            ",
       "If specified, enable debug output. This will probably not be useful to you. "
       "[$SKARNWELL_DEBUG]"},
      {"  -u, --netbox-uri=      ",
       "Specify the DCIM/NetBox URI. (default: " + uri + ") [$SKARNWELL_NBURI]"},
      {"  -t, --token=           ",
       "Specify the DCIM/NetBox token to use. If specified but empty, you will be securely "
       "prompted. If not specified, the env var will be checked -- if it is not found, an "
       "error will be raised. [$QD_NBTOKEN]"},
      {"  -k, --token-file=      ",
       "Read the DCIM/NetBox token from this file: its content without one trailing line break. "
       "It must be a regular file (or a symbolic link to one) of at most 4 KiB, owned by root or "
       "the user running the tool and neither readable nor writable by other users, in a folder "
       "that other users cannot write to. [$QD_NBTOKEN_FILE]"},
      {"  -a, --active-only      ",
       "If specified, only list active sites/only add active VLANs. [$SKARNWELL_ACTIVEONLY]"},
      {"  -s, --site-id=         ",
       "Specify the site ID. If unspecified, no network definition will be generated and site "
       "IDs will be listed instead. [$SKARNWELL_SID]"},
      {"  -T, --tenant-id=       ",
       "If specified, restrict the VLANs only to this tenant ID. If specified but no tenant ID "
       "is provided, tenant IDs will be listed instead. [$SKARNWELL_TID]"},
      {"  -p, --pubcloud-only    ",
       "If specified, only include Public Cloud VLANs in the network definition. "
       "[$SKARNWELL_PUBONLY]"},
      {"  -l, --libvirt-uri=     ",
       "If specified, attempt to import the network definition directly into a libvirt "
       "instance. If specified but empty (and no LIBVIRT_DEFAULT_URI env var is set), the "
       "local qemu:///system URI will be used; otherwise connect to the specified URI "
       "(https://libvirt.org/uri.html). [$SKARNWELL_LVURI]"},
      {"  -D, --diff             ",
       "If specified with a libvirt URI, show what importing the network definition would "
       "change in libvirt, and change nothing. [$SKARNWELL_DIFF]"},
      {"  -n, --libvirt-netname= ",
       "The name of the network will automatically be generated. However, it can be "
       "explicitly specified instead if desired. [$SKARNWELL_LVNM]"},
      {"  -b, --libvirt-bridge=  ",
       "The name of the hypervisor's OVS bridge interface that the network should bridge "
       "with. You most likely do not want to change this. (default: obr0) "
       "[$SKARNWELL_LVIFACE]"},
      {"  -o, --outfile=         ",
       "If specified, write the network definition to this file instead of STDOUT (unless "
       "applying directly to a libvirt). [$SKARNWELL_OUTFILE]"},
      {"  -h, --help             ", "Show this help message"},
  };
}

// At any width every option keeps its head, its whole description, default
// and variable, in table order, with continuation lines at column 25.
TEST(Help, EveryWidthKeepsEveryWord) {
  const auto want = entries();
  // The widths cover both sides of the limits: 0 and 1 are narrower than the head, 30 leaves 5
  // columns and falls back to the minimum of 10, and 36 leaves 11, just above it.
  for (unsigned width : {0U, 1U, 30U, 36U, 80U, 81U, 200U, 65535U}) {
    SCOPED_TRACE(width);
    const auto ls = lines(helpText("p", width));
    // The comparison comes before the subtraction because width is unsigned: 1 - 25 would wrap
    // around to a huge number instead of falling to the minimum.
    const size_t wrap = std::max<size_t>(width > 25 ? width - 25 : 0, 10);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& l : ls) {
      if (l.starts_with("  -")) {
        // substr(25) throws on a line shorter than 25 characters, so the length has to be settled
        // first.
        ASSERT_GE(l.size(), 25U);
        got.emplace_back(l.substr(0, 25), l.substr(25));
      } else if (l.starts_with(std::string(25, ' '))) {
        // A continuation line needs an entry to belong to; back() on an empty vector is undefined.
        ASSERT_FALSE(got.empty());
        // Joining with one space undoes the wrapping, so the result can be compared with the
        // unwrapped text whatever the width.
        got.back().second += " " + l.substr(25);
      } else {
        continue;
      }
      const std::string part = l.substr(25);
      // Only lines with several words must keep below the limit. A single word may exceed it
      // because it cannot be split, such as the documentation link at the minimum of 10.
      if (part.find(' ') != std::string::npos) {
        EXPECT_LT(part.size(), wrap) << l;
      }
    }
    // Comparing the whole lists also catches an option that is missing, listed twice or out of
    // order.
    EXPECT_EQ(got, want);
  }
}

}  // namespace
