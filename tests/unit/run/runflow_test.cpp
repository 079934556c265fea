// The run flow in-process: a run that fails reports once, in the pattern of
// its kind, and gives its exit status back instead of ending the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "base/exitcodes.h"
#include "runflow.h"
#include "textlines.h"

namespace skarnwell {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

std::string readBack(int fd) {
  std::string text;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

// Runs the command with standard output and standard error caught in memory
// files; standard input is /dev/null, as under a job runner.
Outcome runCaught(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("skarnwell")};
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int out = memfd_create("stdout", MFD_CLOEXEC), err = memfd_create("stderr", MFD_CLOEXEC);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int saved[3] = {dup(STDIN_FILENO), dup(STDOUT_FILENO), dup(STDERR_FILENO)};
  dup2(null, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  Outcome o{run(static_cast<int>(argv.size()) - 1, argv.data()), {}, {}};
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  o.out = readBack(out);
  o.err = readBack(err);
  close(out);
  close(err);
  close(null);
  return o;
}

// A loopback port that nothing listens on.
int closedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// The options come from the command line alone.
class RunFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kVars[] = {
      "QD_NBTOKEN",           "SKARNWELL_NBURI",        "SKARNWELL_DEBUG",     "SKARNWELL_SID",
      "SKARNWELL_TID",        "SKARNWELL_ACTIVEONLY",   "SKARNWELL_PUBONLY",   "SKARNWELL_LVURI",
      "SKARNWELL_LVNM",       "SKARNWELL_OUTFILE",      "SKARNWELL_PAGE_SIZE", "SKARNWELL_COMPLETE",
      "SKARNWELL_LV_TIMEOUT", "SKARNWELL_LV_LOCK_WAIT", "SKARNWELL_FAST"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The messages of the error-level log lines, in order.
std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> msgs;
  static const std::regex head(R"(^Skarnwell .*\[ERROR\] (.*)$)");
  std::smatch m;
  for (const std::string& l : lines(err)) {
    if (std::regex_match(l, m, head)) msgs.push_back(m[1]);
  }
  return msgs;
}

// A plain error line: local date and time, then the text.
bool isPlainLine(const std::string& line, const std::string& text) {
  static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_search(line, stamp) && line.substr(20) == text;
}

TEST_F(RunFlowTest, FailedStepsReportOnceAndGiveTheirStatus) {
  const std::string nb = "http://127.0.0.1:" + std::to_string(closedPort());
  const std::string invalid =
      "Key: 'Args.NbToken' Error:Field validation for 'NbToken' failed on the 'required' tag";
  struct Case {
    const char* what;
    std::vector<std::string> words;
    int status;
    std::vector<std::string> logPrefixes;  // the error-level lines, in order
    std::string shownPrefix;               // the banner's text, or the plain line's
  };
  const Case cases[] = {
      {"options invalid", {}, kExitUsage, {"main: Received error when validating args: "}, invalid},
      {"site listing, NetBox unreachable",
       {"-u", nb, "-tT"},
       kExitNetBox,
       {"NbClient.getSites: Received error when fetching 'dcim/sites/': ",
        "NbClient.PrintSites: Received error when fetching sites: ",
        "main: Received error when printing sites: "},
       ""},
      {"site, NetBox unreachable",
       {"-u", nb, "-tT", "-s", "7"},
       kExitNetBox,
       {"NbClient.getSite: Received error when fetching 'dcim/sites/7/': ",
        "main: Received error when fetching site ID '7': "},
       ""},
      {"token prompt without a terminal",
       {"-t"},
       kExitPrompt,
       {"main: Received error when getting NetBox token: "},
       ""},
  };
  for (const Case& c : cases) {
    for (const bool debug : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (debug ? ", debug" : ""));
      std::vector<std::string> words = c.words;
      if (debug) words.push_back("-d");
      const Outcome o = runCaught(words);
      EXPECT_EQ(o.status, c.status) << o.err;
      const auto logged = errorLines(o.err);
      ASSERT_EQ(logged.size(), c.logPrefixes.size()) << o.err;
      for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_TRUE(logged[i].starts_with(c.logPrefixes[i])) << logged[i];
      }
      // The report shows the error text of the "main:" line, once.
      const std::string shown = logged.back().substr(c.logPrefixes.back().size());
      EXPECT_TRUE(shown.starts_with(c.shownPrefix)) << shown;
      std::string out = o.out;
      if (c.status == kExitPrompt) {
        ASSERT_TRUE(out.starts_with("Please provide your NetBox token.\n")) << out;
        out.erase(0, out.find('\n') + 1);
      }
      if (debug) {
        EXPECT_EQ(out, "");
        EXPECT_TRUE(isPlainLine(lines(o.err).back(), shown)) << o.err;
      } else {
        EXPECT_EQ(out, "\033[1;30;41mERROR:\033[0;0;0m " + shown + "\n");
      }
    }
  }
}

// The kinds of ending that do not come from a failed NetBox or output step:
// the help and the version end normally; a parse error shows the parser's
// message and the plain line, with no log.
TEST_F(RunFlowTest, EndsBeforeTheJob) {
  Outcome o = runCaught({"-v"});
  EXPECT_EQ(o.status, kExitOk);
  EXPECT_EQ(lines(o.out).size(), 1u) << o.out;
  EXPECT_EQ(o.err, "");

  o = runCaught({"-h"});
  EXPECT_EQ(o.status, kExitOk);
  EXPECT_NE(o.out.find("Usage:"), std::string::npos) << o.out;

  o = runCaught({"--bogus"});
  EXPECT_EQ(o.status, kExitUsage);
  EXPECT_EQ(o.out, "");
  const auto err = lines(o.err);
  ASSERT_EQ(err.size(), 2u) << o.err;
  EXPECT_EQ(err[0], "unknown flag `bogus'");
  EXPECT_TRUE(isPlainLine(err[1], err[0])) << err[1];
}

}  // namespace
}  // namespace skarnwell
