// Completion candidates: which words get option names, and in which forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/completion.h"
#include "cli/optable.h"

namespace {

using skarnwell::completionCandidates;
using V = std::vector<std::string>;

// Every candidate that an empty word gets: each option's forms, help last.
V everyForm() {
  return completionCandidates({""});
}

TEST(Completion, EmptyWordGetsEveryOptionInEveryForm) {
  const V all = everyForm();
  EXPECT_EQ(completionCandidates({}), all);
  EXPECT_EQ(completionCandidates({"-"}), all);
  for (const auto& o : skarnwell::optionTable()) {
    EXPECT_NE(std::find(all.begin(), all.end(), std::string{'-', o.shortName}), all.end())
        << o.field;
  }
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(V(all.end() - 2, all.end()), (V{"-h", "--help"}));
}

TEST(Completion, PrefixesAndValueHints) {
  struct Case {
    V words;
    V want;
  };
  const Case cases[] = {
      // A switch has no "=", an option with a required value only "=".
      {{"--deb"}, {"--debug"}},
      {{"--s"}, {"--site-id="}},
      // A bare optional value means something (prompt, tenant listing): both forms.
      {{"--t"}, {"--token", "--token=", "--token-file=", "--tenant-id", "--tenant-id="}},
      {{"--libvirt-"},
       {"--libvirt-uri", "--libvirt-uri=", "--libvirt-netname=", "--libvirt-bridge="}},
      // A bare --outfile counts as not given: only the form with a value.
      {{"--o"}, {"--outfile="}},
      {{"--"},
       {"--version", "--detail", "--debug", "--netbox-uri=", "--token",
        "--token=", "--token-file=", "--active-only", "--site-id=", "--tenant-id",
        "--tenant-id=", "--pubcloud-only", "--libvirt-uri", "--libvirt-uri=", "--diff",
        "--libvirt-netname=", "--libvirt-bridge=", "--outfile=", "--help"}},
      {{"-T"}, {"-T"}},
      {{"-s", "5", "--d"}, {"--detail", "--debug", "--diff"}},
      {{"--nope"}, {}},
      {{"-s5"}, {}},
      {{"---"}, {}},
      {{"plain"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(completionCandidates(c.words), c.want) << ::testing::PrintToString(c.words);
  }
}

// A value attached to --libvirt-uri or -l gets the libvirt URIs that begin
// with it, LIBVIRT_DEFAULT_URI first; any other value gets nothing.
TEST(Completion, LibvirtUris) {
  struct Case {
    V words;
    std::string defaultUri;
    V want;
  };
  const Case cases[] = {
      {{"--libvirt-uri="},
       "",
       {"--libvirt-uri=qemu:///system", "--libvirt-uri=qemu:///session",
        "--libvirt-uri=network:///system"}},
      {{"-s", "5", "--libvirt-uri=qemu:///se"}, "", {"--libvirt-uri=qemu:///session"}},
      {{"-lq"}, "", {"-lqemu:///system", "-lqemu:///session"}},
      {{"-l=n"}, "", {"-l=network:///system"}},
      {{"-l"}, "", {"-l"}},  // the option itself, not yet its value
      {{"--libvirt-uri=qemu:///system"}, "", {"--libvirt-uri=qemu:///system"}},
      {{"--libvirt-uri=x"}, "", {}},
      {{"--libvirt-uri=qemu"},
       "qemu+ssh://root@kvm1/system",
       {"--libvirt-uri=qemu+ssh://root@kvm1/system", "--libvirt-uri=qemu:///system",
        "--libvirt-uri=qemu:///session"}},
      {{"--libvirt-uri="},
       "network:///system",
       {"--libvirt-uri=network:///system", "--libvirt-uri=qemu:///system",
        "--libvirt-uri=qemu:///session"}},
      // Not a value of --libvirt-uri: the value of -s, a leftover word, a
      // letter that takes no value, a group whose first letter is another.
      {{"-s", "--libvirt-uri="}, "", {}},
      {{"--", "--libvirt-uri="}, "", {}},
      {{"--libvirt-netname="}, "", {}},
      {{"-al"}, "", {}},
      {{"-alq"}, "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(completionCandidates(c.words, c.defaultUri), c.want)
        << ::testing::PrintToString(c.words) << " " << c.defaultUri;
  }
}

// Where the word being completed stands decides whether options are offered.
TEST(Completion, ValuesAndLeftoverWordsGetNothing) {
  struct Case {
    V words;
    bool options;
  };
  const Case cases[] = {
      {{"--site-id", ""}, false},  // the value of --site-id
      {{"-s", ""}, false},         // the same, short
      {{"-as", "-"}, false},       // the last letter of a group takes the next word
      {{"-n", ""}, false},         // any required value
      {{"--site-id="}, false},     // a value after "=" is being typed
      {{"--outfile=~/x"}, false},  //   (file names are left to the shell)
      {{"-s="}, false},
      {{"--", "-"}, false},  // after "--" every word is a leftover
      {{"-a", "--", ""}, false},
      {{"-sa", ""}, true},  // "a" is the site id attached to -s
      {{"--site-id=5", "-"}, true},
      {{"--site-id", "5", ""}, true},
      {{"-T", ""}, true},  // an optional value never takes the next word
      {{"--token", ""}, true},
      {{"--outfile", ""}, true},
      {{"-a=", ""}, true},      // a switch with a value: no next word either
      {{"--bogus", ""}, true},  // unknown options take nothing
      {{"-x", ""}, true},
      {{"--site-id", "--", ""}, true},  // "--" was consumed (wrongly) as the value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!completionCandidates(c.words).empty(), c.options)
        << ::testing::PrintToString(c.words);
  }
}

}  // namespace
