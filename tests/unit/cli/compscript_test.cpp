// The zsh and fish completion scripts written from the option table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/compscript.h"
#include "cli/optable.h"

namespace {

// How many times needle occurs in hay.
size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // The search resumes one character after each match, not after its end, so overlapping
  // occurrences count too: "aa" occurs twice in "aaa".
  for (size_t at = hay.find(needle); at != hay.npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(CompletionScripts, EveryOptionOnce) {
  const std::string zsh = skarnwell::zshCompletion();
  const std::string fish = skarnwell::fishCompletion();
  std::vector<skarnwell::OptionSpec> all(skarnwell::optionTable().begin(),
                                         skarnwell::optionTable().end());
  // Help is added to a copy of the table so that it goes through the same checks as the other
  // options.
  all.push_back(skarnwell::helpOption());
  for (const auto& o : all) {
    // For -v and --version the zsh text searched for is '(-v --version)- with its opening quote.
    // It ends at the first dash of the option, so it matches the short entry and the long entry
    // once each, which makes 2.
    const std::string s(1, o.shortName), l(o.longName);
    // The short and the long form, each excluding the other.
    EXPECT_EQ(count(zsh, "'(-" + s + " --" + l + ")-"), 2u) << l;
    // An option with an optional value has separate fish lines for its short and long form; any
    // other has one line naming both. The space after the long name keeps a longer name with the
    // same beginning from matching.
    if (o.arity == skarnwell::Arity::Optional) {
      EXPECT_EQ(count(fish, "complete -c skarnwell -o " + s + " -d "), 1u) << l;
      EXPECT_EQ(count(fish, "complete -c skarnwell -l " + l + " "), 1u) << l;
    } else {
      EXPECT_EQ(count(fish, "complete -c skarnwell -s " + s + " -l " + l + " "), 1u) << l;
    }
  }
  // zsh recognises a completion file by a #compdef tag on its first line, so nothing may come
  // before it.
  EXPECT_TRUE(zsh.starts_with("#compdef skarnwell\n"));
  // The other entries end in a backslash that continues the command on the next line. The last one
  // must not, or the command would run on past the end.
  EXPECT_TRUE(zsh.ends_with("'(-h --help)--help[Show this help message]'\n"));
}

// How each kind of option reaches the shells: a required value attached or
// next, an optional one attached only (with "::" when it may be left out),
// file names and libvirt URIs, and descriptions quoted for each shell.
TEST(CompletionScripts, ValuesAndQuoting) {
  const std::string zsh = skarnwell::zshCompletion();
  const std::string fish = skarnwell::fishCompletion();
  // A colon separates the fields of a zsh option spec, so one inside a description is written as
  // \: there. An apostrophe closes the quoted string, adds an escaped quote and opens it again.
  // "compset -P =" drops a leading "=" from the word before files or URIs are matched.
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
  // In fish, -x means that a value is required and that no file names are offered. Inside single
  // quotes fish accepts \' for an apostrophe, so the quoting differs from zsh's.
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

}  // namespace
