// What the build derives for installing and packaging: the roff escaping and
// the structure of the manual page, the zsh and fish completion, and the
// Debian package version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/compscript.h"
#include "cli/manpage.h"
#include "cli/optable.h"
#include "cli/pkgversion.h"
#include "textlines.h"

namespace {

using skarnwell::roffArg;
using skarnwell::roffText;

// Rows are compared as whole strings, so they also show what must stay as it is. roff reads a dot
// or an apostrophe as a control character only at the beginning of a line: "a.b and it's" passes
// unchanged, while ".two" after a newline gets the zero-width \& in front.
TEST(Roff, EscapesTextLines) {
  struct Case {
    const char* in;
    const char* want;
  };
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
  // The result stands in double quotes, so a quote inside it would end the argument early and
  // becomes \(dq instead. The hyphen is escaped as in running text.
  EXPECT_EQ(roffArg("say \"hi\" -x"), "\"say \\(dqhi\\(dq \\-x\"");
}

TEST(ManPage, TitleSectionsAndOneEntryPerOption) {
  auto page = skarnwell::manPage("1.2.3~rc1", "2024-05-06");
  ASSERT_TRUE(page) << page.error().text;
  const auto ls = lines(*page);
  auto has = [&](const std::string& l) { return std::find(ls.begin(), ls.end(), l) != ls.end(); };
  EXPECT_TRUE(has(".TH SKARNWELL 1 \"2024\\-05\\-06\" \"skarnwell 1.2.3~rc1\" \"User Commands\""));
  for (const char* s : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "MODES", "EXIT STATUS",
                        "ENVIRONMENT", "FILES", "EXAMPLES"}) {
    EXPECT_TRUE(has(std::string(".SH ") + s)) << s;
  }
  for (const auto& o : skarnwell::optionTable()) {
    const std::string flags = "\\fB\\-" + std::string(1, o.shortName) + "\\fR";
    const auto tag = std::find_if(ls.begin(), ls.end(), [&](const std::string& l) {
      return l.starts_with(flags) && l.find("\\-\\-" + roffText(o.longName)) != l.npos;
    });
    // This check has to be fatal: with tag at end(), the two lines below would read outside the
    // list.
    ASSERT_NE(tag, ls.end()) << o.field;
    // .TP takes the next line as the tag and what follows as the indented text, so the three lines
    // must stand in this order, with the whole description on one line.
    EXPECT_EQ(*(tag - 1), ".TP") << o.field;
    EXPECT_EQ(*(tag + 1), roffText(o.description)) << o.field;
  }
  // Every line that begins with a dot is one of the requests the page uses:
  // no text line begins with a control character by accident.
  const std::vector<std::string> requests{".\\\"", ".TH", ".SH", ".TP", ".PP", ".br", ".nf",
                                          ".fi",   ".RS", ".RE", ".SY", ".YS", ".nh", ".ad"};
  for (const auto& l : ls) {
    if (!l.starts_with('.')) continue;
    const std::string request = l.substr(0, l.find(' '));
    EXPECT_NE(std::find(requests.begin(), requests.end(), request), requests.end()) << l;
  }
}

// How many times needle occurs in hay.
size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // The search resumes one character after the start of the last hit, so overlapping hits count
  // too: "aa" occurs twice in "aaa".
  for (size_t at = hay.find(needle); at != hay.npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(CompletionScripts, EveryOptionOnce) {
  const std::string zsh = skarnwell::zshCompletion();
  const std::string fish = skarnwell::fishCompletion();
  std::vector<skarnwell::OptionSpec> all(skarnwell::optionTable().begin(),
                                         skarnwell::optionTable().end());
  all.push_back(skarnwell::helpOption());
  for (const auto& o : all) {
    const std::string s(1, o.shortName), l(o.longName);
    // The short and the long form, each excluding the other.
    EXPECT_EQ(count(zsh, "'(-" + s + " --" + l + ")-"), 2u) << l;
    // With an optional value, fish gets two entries, one for the letter and one for the long name;
    // otherwise a single entry carries both. The space after the long name matters: without it "-l
    // token" would also be found in "-l token-file".
    if (o.arity == skarnwell::Arity::Optional) {
      EXPECT_EQ(count(fish, "complete -c skarnwell -o " + s + " -d "), 1u) << l;
      EXPECT_EQ(count(fish, "complete -c skarnwell -l " + l + " "), 1u) << l;
    } else {
      EXPECT_EQ(count(fish, "complete -c skarnwell -s " + s + " -l " + l + " "), 1u) << l;
    }
  }
  EXPECT_TRUE(zsh.starts_with("#compdef skarnwell\n"));
  // Help closes the option list, so its line has no trailing backslash that would continue the
  // command.
  EXPECT_TRUE(zsh.ends_with("'(-h --help)--help[Show this help message]'\n"));
}

// How each kind of option reaches the shells: a required value attached or
// next, an optional one attached only (with "::" when it may be left out),
// file names and libvirt URIs, and descriptions quoted for each shell.
TEST(CompletionScripts, ValuesAndQuoting) {
  const std::string zsh = skarnwell::zshCompletion();
  const std::string fish = skarnwell::fishCompletion();
  // These are fragments, each of which must occur somewhere in the script. A colon separates the
  // parts of a zsh option spec, so one inside a description is written as \: and an apostrophe as
  // '\'' to leave and reopen the quotes. Where compset -P = runs first, it takes a leading = off
  // the word, as in -o=x, before paths are offered.
  const char* const inZsh[] = {
      "  '(-v --version)-v[Print the version and exit.]' \\\n",
      "  '(-s --site-id)-s+[Specify the site ID. If unspecified,",
      "  '(-s --site-id)--site-id=[Specify the site ID. If unspecified,",
      "will be listed instead.]:ID: ' \\\n",
      "  '(-T --tenant-id)-T-[If specified, restrict",
      "  '(-T --tenant-id)--tenant-id=-[If specified, restrict",
      "tenant IDs will be listed instead.]::ID: ' \\\n",
      "  '(-o --outfile)--outfile=-[If specified, write",
      "directly to a libvirt).]:PATH:{compset -P =; _files}' \\\n",
      "(https\\://libvirt.org/uri.html).]::URI:{compset -P =; _skarnwell_libvirt_uris "
      "libvirt-uri}' \\\n",
      "directly to a libvirt).]:PATH:_files' \\\n",
      "local qemu\\:///system URI will be used; otherwise connect to the specified URI "
      "(https\\://libvirt.org/uri.html).]::URI:_skarnwell_libvirt_uris libvirt-uri' \\\n",
      "[The name of the hypervisor'\\''s OVS bridge interface",
  };
  for (const char* want : inZsh) EXPECT_NE(zsh.find(want), zsh.npos) << want;
  // In fish, -x says that a value is required and that file names are not offered for it. An
  // apostrophe inside single quotes needs only a backslash here, unlike in zsh.
  const char* const inFish[] = {
      "complete -c skarnwell -s v -l version -d 'Print the version and exit.'\n",
      "complete -c skarnwell -s s -l site-id -x -d 'Specify the site ID.",
      "complete -c skarnwell -o T -d 'If specified,",
      "complete -c skarnwell -l tenant-id -d 'If specified,",
      "complete -c skarnwell -o o -d 'If specified, write",
      "complete -c skarnwell -l outfile -a '(__skarnwell_values files o outfile)' -d 'If",
      "complete -c skarnwell -n '__skarnwell_attached o' -a '(__skarnwell_attached_values files o "
      "outfile)'\n",
      "complete -c skarnwell -l libvirt-uri -a '(__skarnwell_values libvirt-uris l libvirt-uri)' "
      "-d 'If",
      "-d 'The name of the hypervisor\\'s OVS bridge interface",
  };
  for (const char* want : inFish) EXPECT_NE(fish.find(want), fish.npos) << want;
}

TEST(PackageVersion, FromTheBuildInformation) {
  struct Case {
    const char* tag;
    uint64_t since;
    const char* commit;
    const char* want;
  };
  // A leading v is dropped, and commits after the tag add their count and the commit: 2 after
  // v3.1.4 gives 3.1.4+git2.4f2a9c1, which Debian sorts after 3.1.4. A tag that is no version
  // number counts as no tag: "release_one" with 3 commits yields 0.0.0 and the commit, without the
  // 3.
  const Case cases[] = {
      {"v3.1.4", 0, "4f2a9c1", "3.1.4"},
      {"v3.1.4", 2, "4f2a9c1", "3.1.4+git2.4f2a9c1"},
      {"3.1.4", 0, "4f2a9c1", "3.1.4"},
      {"v2.0.0-rc.1", 0, "4f2a9c1", "2.0.0~rc.1"},  // sorts before 2.0.0
      {"", 0, "4f2a9c1", "0.0.0+git4f2a9c1"},
      {"", 0, "", "0.0.0"},  // built outside git
      {"release_one", 3, "4f2a9c1", "0.0.0+git4f2a9c1"},
      {"v", 0, "4f2a9c1", "0.0.0+git4f2a9c1"},
  };
  for (const Case& c : cases) {
    version::BuildInfo info;
    info.TagVersion = c.tag;
    info.PostTagCommits = c.since;
    info.CommitId = c.commit;
    EXPECT_EQ(skarnwell::packageVersion(info), c.want) << c.tag << " " << c.since;
  }
}

}  // namespace
