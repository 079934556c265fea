#include "runflow.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/exitcodes.h"
#include "base/textsafe.h"
#include "base/writeall.h"
#include "cli/argsdump.h"
#include "cli/completion.h"
#include "cli/options.h"
#include "cli/tokenfile.h"
#include "cli/validate.h"
#include "failure.h"
#include "netbox/secrets.h"
#include "run_deliver.h"
#include "run_netbox.h"
#include "runmode.h"
#include "runstep.h"
#include "term/console.h"
#include "term/log.h"
#include "term/progress.h"
#include "term/prompt.h"
#include "term/terminal.h"
#include "version/types.h"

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

// The debug log's dumps of the build information and the options.
StepResult<void> debugDumps(RunState& run) {
  run.log.debug("Version:\n{}", Lines{run.info.Detail()});
  run.log.debug("Invoked with args:\n{}", Lines{dumpArgs(run.args)});
  return {};
}

StepResult<void> showVersion(RunState& run) {
  writeStdout(run.info.Short() + "\n");
  return {};
}

StepResult<void> showDetail(RunState& run) {
  writeStdout(run.info.Detail() + "\n");
  return {};
}

// A token option given without a value is asked for on the terminal (not
// when a token file is given too, which the validation refuses).
StepResult<void> askToken(RunState& run) {
  Args& args = run.args;
  if (!args.NbToken || !args.NbToken->empty() || args.TokenFile) return {};
  run.log.debug("main: No NetBox token; prompting.");
  writeStdout("Please provide your NetBox token.\n");
  auto token = PromptPassword(true, false, run.log);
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

// The options, complete, are checked, and the token read from its file; a
// slow list may then show its progress.
StepResult<void> checkOptions(RunState& run) {
  resolveLibvirtUri(run.args);
  if (auto ok = validateArgs(run.args); !ok) {
    auto failure = stepFailed(kExitUsage, "validating args", ok.error());
    failure.error().ownLines = true;  // one line per failing field
    return failure;
  }
  if (run.args.TokenFile) {
    auto token = readTokenFile(*run.args.TokenFile);
    if (!token) return stepFailed(kExitUsage, "reading the token file", token.error());
    run.args.NbToken = std::move(*token);
  }
  enableProgress(progressWanted(run.args.DoDebug));
  return {};
}

constexpr std::string_view kPreparing = "preparing the run";
constexpr Step kDebugDumps{kExitUsage, kPreparing, debugDumps};
constexpr Step kShowVersion{kExitUsage, kPreparing, showVersion};
constexpr Step kShowDetail{kExitUsage, kPreparing, showDetail};
constexpr Step kAskToken{kExitPrompt, "getting NetBox token", askToken};
constexpr Step kCheckOptions{kExitUsage, kPreparing, checkOptions};

// The steps of each mode, in order. The version asks nothing of NetBox, so
// it comes before the token prompt and the validation; a definition is the
// site's records, the network built from them, and its way out.
std::span<const Step* const> stepsOf(RunMode mode) {
  static constexpr const Step* kVersion[] = {&kDebugDumps, &kShowVersion};
  static constexpr const Step* kDetail[] = {&kDebugDumps, &kShowDetail};
  static constexpr const Step* kSites[] = {&kDebugDumps, &kAskToken, &kCheckOptions, &kOpenNetBox,
                                           &kListSites};
  static constexpr const Step* kTenants[] = {&kDebugDumps, &kAskToken, &kCheckOptions,
                                             &kOpenNetBox, &kFindSite, &kListTenants};
  static constexpr const Step* kPrint[] = {
      &kDebugDumps, &kAskToken,   &kCheckOptions,    &kOpenNetBox,       &kFindSite,
      &kFindTenant, &kFetchVlans, &kBuildDefinition, &kRenderDefinition, &kPrintDefinition};
  static constexpr const Step* kWrite[] = {
      &kDebugDumps, &kAskToken,   &kCheckOptions,    &kOpenNetBox,       &kFindSite,
      &kFindTenant, &kFetchVlans, &kBuildDefinition, &kRenderDefinition, &kWriteDefinition};
  static constexpr const Step* kImport[] = {&kDebugDumps, &kAskToken,        &kCheckOptions,
                                            &kOpenNetBox, &kFindSite,        &kFindTenant,
                                            &kFetchVlans, &kBuildDefinition, &kImportDefinition};
  static constexpr const Step* kPreview[] = {&kDebugDumps, &kAskToken,        &kCheckOptions,
                                             &kOpenNetBox, &kFindSite,        &kFindTenant,
                                             &kFetchVlans, &kBuildDefinition, &kPreviewImport};
  switch (mode) {
    case RunMode::Version:
      return kVersion;
    case RunMode::DetailVersion:
      return kDetail;
    case RunMode::SiteListing:
      return kSites;
    case RunMode::TenantListing:
      return kTenants;
    case RunMode::PrintDefinition:
      return kPrint;
    case RunMode::WriteDefinition:
      return kWrite;
    case RunMode::ImportDefinition:
      return kImport;
    case RunMode::PreviewImport:
      return kPreview;
  }
  return {};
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
  RunState state(opts, *info, log);
  for (const Step* step : stepsOf(decideMode(opts))) {
    auto done = runStep(*step, state);
    if (!done) return report(done.error(), &log, opts.DoDebug);
  }
  return kExitOk;
}

}  // namespace skarnwell
