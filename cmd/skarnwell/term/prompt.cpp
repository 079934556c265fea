// The secret prompt. Three flows take part: the caller, a prompt task that
// reads the entries, and a trap task that turns ctrl-c and ctrl-z into a
// cancel. They meet only through three queues of capacity 1: stopSigTrap
// (prompt task -> trap task), the signal queue (system -> trap task) and
// doneChan (either task -> caller).
#include "term/prompt.h"

#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/errnotext.h"
#include "base/exitcodes.h"
#include "base/writeall.h"
#include "term/console.h"
#include "term/prompt_queue.h"
#include "term/prompt_sigtrap.h"
#include "term/prompt_tty.h"
#include "version/chars.h"

namespace skarnwell {
namespace {

constexpr std::string_view kPromptStyle = "\033[1;30;1;47m";
constexpr std::string_view kBlinking = "\033[5m";
constexpr std::string_view kPasswdNoMatch = "Passwords do not match!\n";
constexpr std::string_view kEmptyEntry = "Password cannot be empty.\n";

struct PromptTexts {
  std::string passwdPrompt;
  std::string passwdPromptConfirm;
  std::string passwdExit;
};

PromptTexts buildTexts(std::string_view invocationPath) {
  PromptTexts t;
  const std::string blinkingColon =
      std::string(styled(kBlinking)) + ":" + std::string(styled(kStylePlain)) + " ";
  t.passwdPrompt = std::string(styled(kPromptStyle)) +
                   "Password (will not echo back to prevent shoulder-surfing;\n"
                   "press ctrl-c or ctrl-z to exit)" +
                   blinkingColon;
  t.passwdPromptConfirm =
      std::string(styled(kPromptStyle)) +
      "Enter password again to confirm (will not echo back to prevent shoulder-surfing;\n"
      "press ctrl-c or ctrl-z to exit)" +
      blinkingColon;
  t.passwdExit = "Canceling and exiting; try running " + std::string(styled(kStyleBold)) +
                 std::string(invocationPath) + std::string(styled(kStylePlain)) + " again.";
  return t;
}

// Never destroyed: a prompt task left blocked in its read after a cancel
// still holds them while the process ends and runs its static destructors.
PromptTexts& texts() {
  static PromptTexts& t = *new PromptTexts(buildTexts(""));
  return t;
}

// What the three flows share. The prompt task may outlive the call (left
// blocked in its read after a cancel), so the state is reference-counted.
struct PromptState {
  PromptState(bool noConfirm, bool allowEmpty, const Logger& log, const termios& oldState)
      : noConfirm(noConfirm), allowEmpty(allowEmpty), log(log), oldState(oldState) {}

  const bool noConfirm;
  const bool allowEmpty;
  Logger log;
  const termios oldState;

  FlagPipe stopSigTrap;
  OneSlot<bool> doneChan;
  std::string password;  // written by the prompt task before it sends on doneChan
  // Set by the caller once it has its answer: a task still running ends quietly.
  std::atomic<bool> abandoned{false};

  void addErr(Error e) {
    std::lock_guard<std::mutex> g(errLock);
    mErr.push_back(std::move(e.text));
  }
  std::optional<Error> takeErr() {
    std::lock_guard<std::mutex> g(errLock);
    if (mErr.empty()) return std::nullopt;
    std::string joined;
    for (const auto& t : mErr) {
      if (!joined.empty()) joined.push_back('\n');
      joined += t;
    }
    return Error{std::move(joined)};
  }
  void restoreInto() {
    if (auto ok = restoreTerminal(STDIN_FILENO, oldState); !ok) addErr(ok.error());
  }

 private:
  std::mutex errLock;
  std::vector<std::string> mErr;
};

// A failed read ends the prompt task with yes on doneChan and the error in mErr.
void endOnReadError(PromptState& st, const Error& e, bool confirmation) {
  writeStdout("\n");
  if (confirmation) {
    st.log.error("PromptPassword: Received error when reading password confirmation: {}", e.text);
  } else {
    st.log.error("PromptPassword: Received error when reading password: {}", e.text);
  }
  st.addErr(e);
  st.restoreInto();
  st.doneChan.send(true);
}

// Asks for one entry: the password, or its confirmation. Nothing when the
// task is to end: the caller has its answer already, or the read failed
// (which is then reported).
std::optional<std::string> askEntry(PromptState& st, bool confirmation) {
  writeStdout(confirmation ? texts().passwdPromptConfirm : texts().passwdPrompt);
  auto entry = readSecretLine(STDIN_FILENO);
  if (st.abandoned) return std::nullopt;
  if (!entry) {
    endOnReadError(st, entry.error(), confirmation);
    return std::nullopt;
  }
  writeStdout("\n");
  st.log.debug(confirmation ? "PromptPassword: User entered confirmation."
                            : "PromptPassword: User entered password.");
  return std::move(*entry);
}

void promptTask(PromptState& st) {
  for (;;) {
    auto first = askEntry(st, false);
    if (!first) return;

    if (!st.allowEmpty && version::IsBlank(*first)) {
      st.log.error("PromptPassword: Password was empty and allowEmpty is false.");
      st.restoreInto();
      PromptErrorStr(kEmptyEntry);
      continue;
    }

    if (!st.noConfirm) {
      auto second = askEntry(st, true);
      if (!second) return;
      if (*first != *second) {
        PromptErrorStr(kPasswdNoMatch);
        continue;
      }
      st.log.debug("PromptPassword: User passed confirmation check.");
    }

    st.password = std::move(*first);
    st.log.debug("PromptPassword: Password prompt completed successfully.");
    st.stopSigTrap.send(true);
    st.doneChan.send(true);
    return;
  }
}

void onSignal(PromptState& st, int signo) {
  releaseSignals();
  const char* descr = ::sigdescr_np(signo);
  st.log.debug(
      "PromptPassword: Received signal {} ({}) when waiting for password input; closing input "
      "and restoring terminal.",
      descr != nullptr ? descr : "unknown signal", signo);
  if (auto ok = restoreTerminal(STDIN_FILENO, st.oldState); !ok) {
    st.log.error("PromptPassword: Received error when attempting to restore terminal: {}",
                 ok.error().text);
    st.addErr(ok.error());
  }
  writeStdout("\n" + texts().passwdExit + "\n");
  st.doneChan.send(false);
}

// Waits for whichever comes first: the end of the prompt on stopSigTrap, or a
// signal. A false value on stopSigTrap comes from the caller closing the trap
// after a failure or a cancel, and ends the task without the completion line.
void trapTask(PromptState& st) {
  for (;;) {
    pollfd fds[2] = {{st.stopSigTrap.fd(), POLLIN, 0}, {signalQueueFd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Error e{errnoText(errno)};
      releaseSignals();
      st.log.error("PromptPassword: Received error when waiting for signals: {}", e.text);
      st.addErr(e);
      st.doneChan.send(true);
      return;
    }
    if (fds[0].revents != 0) {
      bool b = st.stopSigTrap.receive();
      releaseSignals();
      if (b) {
        st.log.debug(
            "PromptPassword: Password prompt completed successfully (msg sent to stopSigTrap "
            "channel: {})",
            b);
      }
      return;
    }
    if (fds[1].revents != 0) {
      if (auto s = takeSignal()) onSignal(st, *s);
    }
  }
}

using Task = void (*)(PromptState&);

struct TaskStart {
  std::shared_ptr<PromptState> st;
  Task fn;
};

void* runTask(void* p) {
  // Nothing may leave a thread's start routine. A task that runs out of
  // memory cannot hand that back through its one-slot queues, so the run
  // ends here, with the prompt's status and the bare reason; any other
  // exception of the standard library (none is known to reach here) ends it
  // the same way, named by its own text.
  try {
    std::unique_ptr<TaskStart> start(static_cast<TaskStart*>(p));
    start->fn(*start->st);
  } catch (const std::bad_alloc&) {
    (void)writeAll(STDERR_FILENO, "out of memory\n");
    std::_Exit(kExitPrompt);
  } catch (const std::exception& e) {
    (void)writeAll(STDERR_FILENO, "internal error in the token prompt: ");
    (void)writeAll(STDERR_FILENO, e.what());
    (void)writeAll(STDERR_FILENO, "\n");
    std::_Exit(kExitPrompt);
  }
  return nullptr;
}

Result<pthread_t> startTask(std::shared_ptr<PromptState> st, Task fn) {
  auto start = std::make_unique<TaskStart>(std::move(st), fn);
  pthread_t t{};
  if (int rc = ::pthread_create(&t, nullptr, runTask, start.get()); rc != 0) {
    return fail(errnoText(rc));
  }
  (void)start.release();  // the task owns it now
  return t;
}

}  // namespace

void initPromptTexts(const char* invocationPath) {
  texts() = buildTexts(invocationPath != nullptr ? invocationPath : "");
}

Result<std::string> PromptPassword(bool noConfirm, bool allowEmpty, Logger& log) {
  log.debug("PromptPassword: Invoked with noConfirm {}, allowEmpty {}.", noConfirm, allowEmpty);

  auto oldState = saveTerminal(STDIN_FILENO);
  if (!oldState) return std::unexpected(oldState.error());

  auto st = std::make_shared<PromptState>(noConfirm, allowEmpty, log, *oldState);
  if (auto ok = st->stopSigTrap.open(); !ok) return std::unexpected(ok.error());
  if (auto ok = trapSignals(); !ok) return std::unexpected(ok.error());

  auto trap = startTask(st, trapTask);
  if (!trap) {
    releaseSignals();
    return std::unexpected(trap.error());
  }
  auto prompt = startTask(st, promptTask);
  if (!prompt) {
    st->stopSigTrap.send(false);
    ::pthread_join(*trap, nullptr);
    return std::unexpected(prompt.error());
  }
  // After a cancel the prompt task stays blocked in its read; nobody waits for it.
  ::pthread_detach(*prompt);

  const bool done = st->doneChan.receive();
  st->abandoned = true;
  // The trap task gives the signals back before it ends, on every way out.
  st->stopSigTrap.send(false);
  ::pthread_join(*trap, nullptr);
  log.debug("PromptPassword: Completed prompt routine/sigtrap routine.");

  if (auto ok = restoreTerminal(STDIN_FILENO, *oldState); !ok) {
    log.error("PromptPassword: Error when restoring terminal final: {}", ok.error().text);
    return std::unexpected(ok.error());
  }
  if (!done) {
    log.error("PromptPassword: Password input was canceled.");
    return std::unexpected(ErrNoPasswd);
  }
  if (auto err = st->takeErr()) return std::unexpected(std::move(*err));
  return std::move(st->password);
}

}  // namespace skarnwell
