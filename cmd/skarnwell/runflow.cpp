#include "runflow.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "argsdump.h"
#include "builder.h"
#include "completion.h"
#include "console.h"
#include "exitcodes.h"
#include "failure.h"
#include "log.h"
#include "nbhttp.h"
#include "options.h"
#include "progress.h"
#include "prompt.h"
#include "run_deliver.h"
#include "run_netbox.h"
#include "terminal.h"
#include "textsafe.h"
#include "validate.h"
#include "version/types.h"
#include "writeall.h"

namespace skarnwell {
namespace {

std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return path;
}

// A line on standard error as it stands, without the plain line's date.
void rawErrorLine(std::string line) {
  line.push_back('\n');
  eraseProgress();
  (void)writeAll(STDERR_FILENO, line);
}

// Reports the failure that ends the run and gives its exit status: the
// "main:" log line (when the failure has one and the log is set up), then
// what the failure shows. A password in a URL in them (a libvirt URI, say)
// shows as "***".
int report(const Failure& f, Logger* l, bool debug) {
  const std::string text = maskSecrets(f.err.text, {});
  if (l != nullptr && !f.doing.empty()) {
    const std::string doing = maskSecrets(f.doing, {});
    if (f.ownLines) {
      l->error("main: Received error when {}: {}", doing, Lines{text});
    } else {
      l->error("main: Received error when {}: {}", doing, text);
    }
  }
  // The error's text keeps to one line, as it may carry a server's words;
  // only a report of several lines of this program's own keeps its lines.
  const std::string shown = f.ownLines ? text : oneLine(text);
  const bool plain =
      f.shown == Failure::Shown::PlainLine || (f.shown == Failure::Shown::Report && debug);
  if (plain) {
    plainErrorLine(shown);
  } else {
    PromptErrorStr(shown);
  }
  return f.status;
}

// Parses the command line. After the help (printed here) there is no Args.
// A parse error shows the parser's message on standard error, then once more
// as the plain error line of the report.
StepResult<std::optional<Args>> readOptions(int argc, char** argv) {
  const char* invocation = (argc > 0 && argv[0] != nullptr) ? argv[0] : "skarnwell";
  std::string_view progName = baseName(invocation);
  if (progName.empty()) progName = "skarnwell";
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  std::string warning;
  auto parsed = parseArgs(words, processEnv(), progName, terminalWidth(), &warning);
  if (!parsed) {
    if (parsed.error().help) {
      writeStdout(parsed.error().text);
      return std::nullopt;
    }
    rawErrorLine(parsed.error().text);
    return std::unexpected(Failure{kExitUsage, std::string(), Error{std::move(parsed.error().text)},
                                   Failure::Shown::PlainLine});
  }
  if (!warning.empty()) rawErrorLine(std::move(warning));
  return std::move(*parsed);
}

StepResult<version::BuildInfo> readBuildInfo() {
  auto v = version::Version();
  if (v.error) {
    return std::unexpected(
        Failure{kExitUsage, std::string(), Error{std::move(*v.error)}, Failure::Shown::PlainLine});
  }
  return std::move(v.info);
}

// Prints the short or the detailed version when the options ask for it;
// whether it did.
bool printVersion(const Args& args, const version::BuildInfo& info) {
  if (args.Version) {
    writeStdout(info.Short() + "\n");
  } else if (args.DetailVersion) {
    writeStdout(info.Detail() + "\n");
  }
  return args.Version || args.DetailVersion;
}

// A token option given without a value is asked for on the terminal.
StepResult<void> askToken(Args& args, Logger& l) {
  if (!args.NbToken || !args.NbToken->empty()) return {};
  l.debug("main: No NetBox token; prompting.");
  writeStdout("Please provide your NetBox token.\n");
  auto token = PromptPassword(true, false, l);
  if (!token) return stepFailed(kExitPrompt, "getting NetBox token", token.error());
  args.NbToken = std::move(*token);
  return {};
}

// A libvirt URI option given without a value takes LIBVIRT_DEFAULT_URI, or
// the system instance.
void resolveLibvirtUri(Args& args) {
  if (!args.LvUri || !args.LvUri->empty()) return;
  const char* env = std::getenv("LIBVIRT_DEFAULT_URI");
  args.LvUri = env != nullptr ? std::string(env) : std::string("qemu:///system");
}

StepResult<void> validate(const Args& args) {
  if (auto ok = validateArgs(args); !ok) {
    auto failure = stepFailed(kExitUsage, "validating args", ok.error());
    failure.error().ownLines = true;  // one line per failing field
    return failure;
  }
  return {};
}

// The network definition of the site, built and delivered.
StepResult<void> makeDefinition(const Args& args, Logger& l, const SiteRecords& records) {
  auto net =
      guarded(kExitRender, "generating/rendering XML", [&]() -> StepResult<lvtypes::CloudNetwork> {
        return buildNetwork(args, records.siteName, records.tenantName, records.vlans);
      });
  if (!net) return std::unexpected(std::move(net.error()));
  return deliverNetwork(args, l, std::move(*net));
}

// Everything after the log is set up: the debug dumps, then the version, a
// listing or a definition.
StepResult<void> runJob(Args& args, const version::BuildInfo& info, Logger& l) {
  l.debug("Version:\n{}", Lines{info.Detail()});
  l.debug("Invoked with args:\n{}", Lines{dumpArgs(args)});
  if (printVersion(args, info)) return {};
  auto token = guarded(kExitPrompt, "getting NetBox token", [&] { return askToken(args, l); });
  if (!token) return token;
  resolveLibvirtUri(args);
  if (auto ok = validate(args); !ok) return ok;
  enableProgress(progressWanted(args.DoDebug));
  auto records =
      guarded(kExitNetBox, "fetching from NetBox", [&] { return fetchFromNetBox(args, l); });
  if (!records) return std::unexpected(std::move(records.error()));
  if (!*records) return {};  // a listing was printed
  return makeDefinition(args, l, **records);
}

}  // namespace

int run(int argc, char** argv) {
  if (auto status = completeIfAsked(argc, argv)) return *status;
  auto args = guarded(kExitUsage, "", [&] { return readOptions(argc, argv); });
  if (!args) return report(args.error(), nullptr, false);
  if (!*args) return kExitOk;  // the help was asked for
  auto info = guarded(kExitUsage, "", readBuildInfo);
  if (!info) return report(info.error(), nullptr, false);
  Args& opts = **args;
  Logger log = Logger::setup(opts.DoDebug, "Skarnwell");
  auto done = guarded(kExitUsage, "preparing the run", [&] { return runJob(opts, *info, log); });
  if (!done) return report(done.error(), &log, opts.DoDebug);
  return kExitOk;
}

}  // namespace skarnwell
