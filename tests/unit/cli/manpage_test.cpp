// The manual page: the roff escaping and the structure of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/manpage.h"
#include "cli/optable.h"
#include "textlines.h"

namespace {

using skarnwell::roffArg;
using skarnwell::roffText;

TEST(Roff, EscapesTextLines) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The expected text holds \- and \& unharmed, so backslashes from the input must be turned into
  // \e before, or in the same pass as, the other escapes are added. Done afterwards, "--site-id"
  // would come out with \e- in place of \-.
  const Case cases[] = {
      {"plain words", "plain words"},
      {"--site-id", "\\-\\-site\\-id"},
      {"C:\\dir", "C:\\edir"},
      {"\\fB not a font", "\\efB not a font"},
      {".TH at the start", "\\&.TH at the start"},
      {"'quote at the start", "\\&'quote at the start"},
      {"a.b and it's", "a.b and it's"},
      {"one\n.two\n'three", "one\n\\&.two\n\\&'three"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(roffText(c.in), c.want) << c.in;
  EXPECT_EQ(roffArg("say \"hi\" -x"), "\"say \\(dqhi\\(dq \\-x\"");
}

TEST(ManPage, TitleSectionsAndOneEntryPerOption) {
  auto page = skarnwell::manPage("1.2.3~rc1", "2024-05-06");
  ASSERT_TRUE(page) << page.error().text;
  const auto ls = lines(*page);
  // Whole lines are compared, so a heading with anything after it does not count as found.
  auto has = [&](const std::string& l) { return std::find(ls.begin(), ls.end(), l) != ls.end(); };
  EXPECT_TRUE(has(".TH SKARNWELL 1 \"2024\\-05\\-06\" \"skarnwell 1.2.3~rc1\" \"User Commands\""));
  for (const char* s : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "MODES", "EXIT STATUS",
                        "ENVIRONMENT", "FILES", "EXAMPLES"}) {
    EXPECT_TRUE(has(std::string(".SH ") + s)) << s;
  }
  for (const auto& o : skarnwell::optionTable()) {
    // The letter at the start of the line is what tells similar options apart: searching for
    // \-\-token alone would also hit the line of \-\-token\-file.
    const std::string flags = "\\fB\\-" + std::string(1, o.shortName) + "\\fR";
    const auto tag = std::find_if(ls.begin(), ls.end(), [&](const std::string& l) {
      return l.starts_with(flags) && l.find("\\-\\-" + roffText(o.longName)) != l.npos;
    });
    ASSERT_NE(tag, ls.end()) << o.field;
    EXPECT_EQ(*(tag - 1), ".TP") << o.field;
    EXPECT_EQ(*(tag + 1), roffText(o.description)) << o.field;
  }
  // Every line that begins with a dot is one of the requests the page uses:
  // no text line begins with a control character by accident.
  const std::vector<std::string> requests{".\\\"", ".TH", ".SH", ".TP", ".PP", ".br", ".nf",
                                          ".fi",   ".RS", ".RE", ".SY", ".YS", ".nh", ".ad"};
  for (const auto& l : ls) {
    if (!l.starts_with('.')) continue;
    // A request without arguments has no space; find then returns npos and substr keeps the whole
    // line, so a bare ".TP" is looked up correctly.
    const std::string request = l.substr(0, l.find(' '));
    EXPECT_NE(std::find(requests.begin(), requests.end(), request), requests.end()) << l;
  }
}

}  // namespace
