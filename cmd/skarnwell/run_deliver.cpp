#include "run_deliver.h"

#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "builder.h"
#include "console.h"
#include "exitcodes.h"
#include "libvirt_api.h"
#include "lvclient.h"
#include "lvplan.h"
#include "lvtypes/xml.h"
#include "outfile.h"

namespace skarnwell {
namespace {

constexpr std::string_view kImporting = "adding network to/modifying network in Libvirt";

StepResult<std::string> render(const lvtypes::CloudNetwork& net) {
  auto doc = renderNetwork(net);
  if (!doc) return stepFailed(kExitRender, "generating/rendering XML", doc.error());
  return std::move(*doc);
}

// The connection is given up by its owner on every way out; the close that
// ends a successful import or preview is the one whose result is ignored.
StepResult<void> importNetwork(const std::string& uri, Logger& l, lvtypes::CloudNetwork net,
                               bool preview) {
  if (!preview) PromptInfo("Uploading network definition to Libvirt.\n");
  LvClient lv(uri, &l, loadLibvirt());
  if (auto ok = lv.connect(); !ok) {
    return stepFailed(kExitLibvirt, "connecting to Libvirt", ok.error());
  }
  // libvirt knows the network by the name the document gives it.
  net.Name = lvtypes::TextAsWritten(net.Name);
  auto existing = lv.findNet(net.Name);
  if (!existing) return stepFailed(kExitLibvirt, std::string(kImporting), existing.error());
  if (*existing) net.UUID = (*existing)->UUID;
  auto doc = render(net);
  if (!doc) return std::unexpected(std::move(doc.error()));
  const ShowNames show{::isatty(STDOUT_FILENO) == 1};
  const LvPlan plan = planImport(net.Name, *doc, *existing, l, preview ? &show : nullptr);
  if (preview) {
    auto printed = writeOutput(previewText(net.Name, plan, *existing, show));
    if (!printed) return stepFailed(kExitOutFile, "writing to standard output", printed.error());
    (void)lv.close();
    return {};
  }
  const std::string_view banner = importBanner(plan, *existing);
  if (auto ok = carryOut(lv, plan, *doc, std::move(*existing)); !ok) {
    return stepFailed(kExitLibvirt, std::string(kImporting), ok.error());
  }
  PromptInfo(banner);
  (void)lv.close();
  return {};
}

StepResult<void> writeFile(const std::string& path, std::string_view doc) {
  auto written = writeOutFile(path, doc);
  if (written) return {};
  const OutFileError& e = written.error();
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

}  // namespace

StepResult<void> deliverNetwork(const Args& args, Logger& l, lvtypes::CloudNetwork net) {
  if (args.LvUri) {
    return guarded(kExitLibvirt, kImporting,
                   [&] { return importNetwork(*args.LvUri, l, std::move(net), args.Diff); });
  }
  auto doc = guarded(kExitRender, "generating/rendering XML", [&] { return render(net); });
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (args.OutFile) {
    return guarded(kExitOutFile, "writing file", [&] { return writeFile(*args.OutFile, *doc); });
  }
  if (auto ok = printDocument(*doc); !ok) {
    return stepFailed(kExitOutFile, "writing to standard output", ok.error());
  }
  return {};
}

}  // namespace skarnwell
