/*
 * Builds the network definition from a run's records, renders it as XML and delivers it to
 * standard output, a file or libvirt. The steps work through the shared RunState: building fills
 * network, rendering turns it into document, and printing and writing read the document. Import
 * and preview take network instead and render it themselves, because the XML depends on what
 * libvirt already has. Both go through importNetwork and part ways only once the plan is made.
 */
#include "run_deliver.h"

#include <fmt/format.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exitcodes.h"
#include "builder.h"
#include "cli/validate.h"
#include "libvirt/libvirt_api.h"
#include "libvirt/lvbounds.h"
#include "libvirt/lvclient.h"
#include "libvirt/lvlock.h"
#include "libvirt/lvplan.h"
#include "lvtypes/xml.h"
#include "netbox/secrets.h"
#include "out/outfile.h"
#include "term/console.h"

namespace skarnwell {
namespace {

constexpr std::string_view kRendering = "generating/rendering XML";
constexpr std::string_view kImporting = "adding network to/modifying network in Libvirt";
constexpr std::string_view kWritingOut = "writing to standard output";

StepResult<std::string> render(const lvtypes::CloudNetwork& net) {
  auto doc = renderNetwork(net);
  if (!doc) return stepFailed(kExitRender, std::string(kRendering), doc.error());
  return std::move(*doc);
}

// Waits for other imports of the network into the same daemon to end, and
// keeps them waiting until this one has ended: libvirt's state is read after
// it is held. A preview changes nothing and takes none.
StepResult<std::optional<ImportLock>> lockNetwork(LvClient& lv, const std::string& name,
                                                  const LvBounds& bounds, Logger& l, bool preview) {
  if (preview) return std::optional<ImportLock>();
  // The lock request carries the URI that the connection reports, not the one from the options, so
  // lv must be connected before this is called.
  auto uri = lv.connectedUri();
  if (!uri) return stepFailed(kExitLibvirt, std::string(kImporting), uri.error());
  const std::vector<std::string> dirs = lockDirs();
  // A URI may hold a password, so a masked form goes along for showing.
  const std::string shownUri = maskUrlValue(*uri);
  auto lock = lockImport(
      dirs, LockRequest{*uri, shownUri, name, bounds.lockWait, ::isatty(STDERR_FILENO) == 1}, l);
  if (!lock) {
    l.error("LvClient.addNet: Received error when locking the import: {}", lock.error().text);
    return stepFailed(kExitLibvirt, std::string(kImporting), lock.error());
  }
  l.debug("LvClient.addNet: Holding the import lock {}.", lock->path);
  return std::optional<ImportLock>(std::move(*lock));
}

// The connection is given up by its owner on every way out; the close that
// ends a successful import or preview is the one whose result is ignored.
// The lock, taken after the connection, is given up after it.
StepResult<void> importNetwork(const std::string& uri, const LvBounds& bounds, Logger& l,
                               lvtypes::CloudNetwork net, bool preview) {
  if (!preview) PromptInfo("Uploading network definition to Libvirt.\n");
  // Declared before lv so that it is destroyed after it: the connection is gone before a waiting
  // import may go on.
  std::optional<ImportLock> lock;
  LvClient lv(uri, &l, loadLibvirt());
  lv.timeout = bounds.timeout;
  if (auto ok = lv.connect(); !ok) {
    return stepFailed(kExitLibvirt, "connecting to Libvirt", ok.error());
  }
  // libvirt knows the network by the name the document gives it.
  net.Name = lvtypes::TextAsWritten(net.Name);
  // The lock, the lookup and the plan all use the name as just rewritten; with another spelling
  // the lock would cover a different network from the one looked up.
  auto locked = lockNetwork(lv, net.Name, bounds, l, preview);
  if (!locked) return std::unexpected(std::move(locked.error()));
  lock = std::move(*locked);
  auto existing = lv.findNet(net.Name);
  if (!existing) return stepFailed(kExitLibvirt, std::string(kImporting), existing.error());
  // Must happen before rendering, so that the XML carries this UUID: libvirt refuses a definition
  // whose name it already has under another UUID.
  if (*existing) net.UUID = (*existing)->UUID;
  auto doc = render(net);
  if (!doc) return std::unexpected(std::move(doc.error()));
  const ShowNames show{::isatty(STDOUT_FILENO) == 1};
  // The names to show are handed over for a preview alone; an import passes null.
  const LvPlan plan = planImport(net.Name, *doc, *existing, l, preview ? &show : nullptr);
  if (preview) {
    auto printed = writeOutput(previewText(net.Name, plan, *existing, show));
    // A preview that cannot be printed is an output failure, so it ends with the output status and
    // not the libvirt one.
    if (!printed) return stepFailed(kExitOutFile, std::string(kWritingOut), printed.error());
    (void)lv.close();
    return {};
  }
  // Has to come before carryOut, whose call moves existing away.
  const std::string_view banner = importBanner(plan, *existing);
  if (auto ok = carryOut(lv, plan, *doc, std::move(*existing)); !ok) {
    return stepFailed(kExitLibvirt, std::string(kImporting), ok.error());
  }
  PromptInfo(banner);
  (void)lv.close();
  return {};
}

StepResult<void> buildDefinition(RunState& run) {
  run.network = buildNetwork(run.args, run.siteName, run.tenantName, run.vlans);
  return {};
}

StepResult<void> renderDefinition(RunState& run) {
  auto doc = render(*run.network);
  if (!doc) return std::unexpected(std::move(doc.error()));
  run.document = std::move(*doc);
  return {};
}

StepResult<void> printDefinition(RunState& run) {
  if (auto ok = printDocument(run.document); !ok) {
    return stepFailed(kExitOutFile, std::string(kWritingOut), ok.error());
  }
  return {};
}

StepResult<void> writeDefinition(RunState& run) {
  auto written = writeOutFile(*run.args.OutFile, run.document);
  if (written) return {};
  const OutFileError& e = written.error();
  // The value shown is the path for a resolve or write failure and the parent directory for the
  // middle one. Write leaves the switch so that the function ends in a return whatever the step.
  switch (e.step) {
    case OutFileError::Step::Resolve:
      return stepFailed(kExitOutFile, fmt::format("resolving file path '{}'", e.value), e.err);
    case OutFileError::Step::EnsureDir:
      return stepFailed(kExitOutFile, fmt::format("ensuring parent directory '{}'", e.value),
                        e.err);
    case OutFileError::Step::Write:
      break;
  }
  return stepFailed(kExitOutFile, fmt::format("writing file '{}'", e.value), e.err);
}

StepResult<void> importDefinition(RunState& run) {
  // Moves the network out of the state, so no later step of the run can use it.
  return importNetwork(*run.args.LvUri, lvBoundsOf(run.args), run.log, std::move(*run.network),
                       false);
}

StepResult<void> previewImport(RunState& run) {
  return importNetwork(*run.args.LvUri, lvBoundsOf(run.args), run.log, std::move(*run.network),
                       true);
}

}  // namespace

constexpr Step kBuildDefinition{kExitRender, kRendering, buildDefinition};
constexpr Step kRenderDefinition{kExitRender, kRendering, renderDefinition, kNeedsNetwork};
constexpr Step kPrintDefinition{kExitOutFile, kWritingOut, printDefinition, kNeedsDocument};
constexpr Step kWriteDefinition{kExitOutFile, "writing file", writeDefinition, kNeedsDocument};
// Asks for the network and not the document, as the import renders its own once the UUID is known.
constexpr Step kImportDefinition{kExitLibvirt, kImporting, importDefinition, kNeedsNetwork};
constexpr Step kPreviewImport{kExitLibvirt, kImporting, previewImport, kNeedsNetwork};

}  // namespace skarnwell
