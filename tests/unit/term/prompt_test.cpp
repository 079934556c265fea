// The secret prompt driven through a pseudo-terminal: a forked child puts the
// terminal's slave side on its standard input and output, becomes its session
// leader (so ctrl-c and ctrl-z raise signals) and runs PromptPassword; the test
// types on the master side. Every wait has a deadline; a child that does not
// finish is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "term/log.h"
#include "term/prompt.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(10);

const std::string kPrompt =
    "\033[1;30;1;47mPassword (will not echo back to prevent shoulder-surfing;\n"
    "press ctrl-c or ctrl-z to exit)\033[5m:\033[0;0;0m ";
const std::string kConfirm =
    "\033[1;30;1;47mEnter password again to confirm (will not echo back to prevent "
    "shoulder-surfing;\npress ctrl-c or ctrl-z to exit)\033[5m:\033[0;0;0m ";
const std::string kNoMatch = "\033[1;30;41mERROR:\033[0;0;0m Passwords do not match!\n\n";
const std::string kEmpty = "\033[1;30;41mERROR:\033[0;0;0m Password cannot be empty.\n\n";
const std::string kExit =
    "\nCanceling and exiting; try running \033[1m./tool-under-test\033[0;0;0m again.\n";

// Reads what is there within the deadline; false at end of file or time-out.
bool readSome(int fd, std::string& into, Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return false;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) return false;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

// The child's side: runs the prompt, then reports its result, whether the
// terminal echoes again and whether both signals have their default action
// back, and finally raises SIGINT, which must end it.
[[noreturn]] void childMain(int slave, int report, bool noConfirm, bool allowEmpty) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, STDERR_FILENO);
  skarnwell::initPromptTexts("./tool-under-test");
  auto log = skarnwell::Logger::setup(false, "test");
  auto got = skarnwell::PromptPassword(noConfirm, allowEmpty, log);
  std::string out = got ? "ok:" + *got : "err:" + got.error().text;
  termios t{};
  tcgetattr(STDIN_FILENO, &t);
  struct sigaction intAct {
  }, tstpAct{};
  sigaction(SIGINT, nullptr, &intAct);
  sigaction(SIGTSTP, nullptr, &tstpAct);
  out += (t.c_lflag & ECHO) ? "|echo" : "|noecho";
  out += (intAct.sa_handler == SIG_DFL && tstpAct.sa_handler == SIG_DFL) ? "|dfl" : "|trapped";
  (void)!write(report, out.data(), out.size());
  close(report);
  raise(SIGINT);
  _exit(0);
}

struct Key {
  std::string awaited;  // output that must appear (after what was awaited before)
  std::string typed;    // typed once it is there and echo is off
};

struct Outcome {
  std::string transcript;  // everything the child wrote on the terminal
  std::string report;      // the child's report line
  int termSignal = 0;      // the signal that ended the child, 0 if none
  std::string failure;     // what went wrong in driving it
};

class PtyChild {
 public:
  PtyChild(bool noConfirm, bool allowEmpty) {
    int slave = -1;
    int pipeFds[2];
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0 || pipe(pipeFds) != 0) return;
    termios t{};
    tcgetattr(slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // keep written bytes as they are
    tcsetattr(slave, TCSANOW, &t);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(pipeFds[0]);
      childMain(slave, pipeFds[1], noConfirm, allowEmpty);
    }
    close(slave);
    close(pipeFds[1]);
    report_ = pipeFds[0];
  }
  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (report_ >= 0) close(report_);
  }

  Outcome drive(const std::vector<Key>& keys) {
    Outcome o;
    if (pid_ <= 0) {
      o.failure = "could not start the child";
      return o;
    }
    size_t mark = 0;
    for (const Key& k : keys) {
      auto deadline = Clock::now() + kWait;
      size_t at;
      while ((at = o.transcript.find(k.awaited, mark)) == std::string::npos) {
        if (!readSome(master_, o.transcript, deadline)) {
          o.failure = "never saw the awaited output before typing '" + k.typed + "'";
          return o;
        }
      }
      mark = at + k.awaited.size();
      if (!waitEchoOff(deadline)) {
        o.failure = "echo never went off";
        return o;
      }
      (void)!write(master_, k.typed.data(), k.typed.size());
    }
    auto deadline = Clock::now() + kWait;
    while (readSome(report_, o.report, deadline)) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        o.failure = "the child did not end";
        return o;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) o.termSignal = WTERMSIG(status);
    while (readSome(master_, o.transcript, Clock::now() + std::chrono::milliseconds(200))) {
    }
    return o;
  }

 private:
  bool waitEchoOff(Clock::time_point deadline) {
    termios t{};
    while (tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO)) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  int master_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
};

struct PromptCase {
  const char* name;
  bool allowEmpty;
  std::vector<Key> keys;
  std::string report;
  std::string transcript;
};

// Every case asks for a confirmation; each ends with the terminal echoing and
// the two signals acting normally again (the final SIGINT ends the child).
const PromptCase kCases[] = {
    {"Confirmed",
     false,
     {{kPrompt, "s3cret\n"}, {kConfirm, "s3cret\n"}},
     "ok:s3cret",
     kPrompt + "\n" + kConfirm + "\n"},
    {"MismatchAsksBothAgain",
     false,
     {{kPrompt, "one\n"}, {kConfirm, "two\n"}, {kPrompt, "two\n"}, {kConfirm, "two\n"}},
     "ok:two",
     kPrompt + "\n" + kConfirm + "\n" + kNoMatch + kPrompt + "\n" + kConfirm + "\n"},
    {"EmptyAndBlankAskAgainBlanksKept",
     false,
     {{kPrompt, "\n"}, {kPrompt, " \t \n"}, {kPrompt, " a b \n"}, {kConfirm, " a b \n"}},
     "ok: a b ",
     kPrompt + "\n" + kEmpty + kPrompt + "\n" + kEmpty + kPrompt + "\n" + kConfirm + "\n"},
    {"EmptyAllowed",
     true,
     {{kPrompt, "\n"}, {kConfirm, "\n"}},
     "ok:",
     kPrompt + "\n" + kConfirm + "\n"},
    // ctrl-h is a plain byte on the terminal here (erase is DEL); ctrl-v enters a raw CR.
    {"BackspaceAndCarriageReturn",
     false,
     {{kPrompt, "\bab\bc\x16\r\n"}, {kConfirm, "ac\n"}},
     "ok:ac",
     kPrompt + "\n" + kConfirm + "\n"},
    {"EndOfInputEndsNonEmptyEntry",
     false,
     {{kPrompt, "xy\x04\x04"}, {kConfirm, "xy\n"}},
     "ok:xy",
     kPrompt + "\n" + kConfirm + "\n"},
    {"EndOfInputOnConfirmation",
     false,
     {{kPrompt, "abc\n"}, {kConfirm, "\x04"}},
     "err:EOF",
     kPrompt + "\n" + kConfirm + "\n"},
    {"EndOfInputOnEmptyLine", false, {{kPrompt, "\x04"}}, "err:EOF", kPrompt + "\n"},
    {"InterruptAtConfirmation",
     false,
     {{kPrompt, "abc\n"}, {kConfirm, "\x03"}},
     "err:no password was provided",
     kPrompt + "\n" + kConfirm + kExit},
    {"TerminalStopAtFirstEntry",
     false,
     {{kPrompt, "\x1a"}},
     "err:no password was provided",
     kPrompt + kExit},
};

void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.name;
}

class PromptOnPty : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptOnPty, Transcript) {
  const PromptCase& c = GetParam();
  PtyChild child(false, c.allowEmpty);
  Outcome o = child.drive(c.keys);
  ASSERT_EQ(o.failure, "") << "transcript so far: " << testing::PrintToString(o.transcript);
  EXPECT_EQ(o.report, c.report + "|echo|dfl");
  EXPECT_EQ(o.transcript, c.transcript);
  EXPECT_EQ(o.termSignal, SIGINT);
}

INSTANTIATE_TEST_SUITE_P(Prompt, PromptOnPty, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input that is not a terminal: the call fails at once and shows nothing.
TEST(Prompt, NotATerminalFailsSilently) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    auto log = skarnwell::Logger::setup(false, "test");
    auto got = skarnwell::PromptPassword(true, false, log);
    std::string r = got ? "ok" : got.error().text;
    (void)!write(STDOUT_FILENO, r.data(), r.size());
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  std::string seen;
  auto deadline = Clock::now() + kWait;
  while (readSome(out[0], seen, deadline)) {
  }
  if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  close(in[1]);
  close(out[0]);
  EXPECT_EQ(seen, "Inappropriate ioctl for device");
}

}  // namespace
