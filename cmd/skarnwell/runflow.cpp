#include "runflow.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>

#include "builder.h"
#include "completion.h"
#include "console.h"
#include "errs.h"
#include "libvirt_api.h"
#include "log.h"
#include "lvclient.h"
#include "nbclient.h"
#include "options.h"
#include "pagesize.h"
#include "prompt.h"
#include "quote.h"
#include "textsafe.h"
#include "version/types.h"

namespace skarnwell {
namespace {

std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return path;
}

// Reports a fatal error and ends the process: the log line (when there is a
// log), then the plain error line in debug mode or the error banner otherwise.
// There the error's text keeps to one line, as it may carry a server's words;
// only a report of several lines of this program's own keeps its lines.
template <bool kOwnLines = false, class... A>
[[noreturn]] void fatal(Logger* l, bool debug, int code, const Error& e,
                        LogFormat<std::type_identity_t<A>...> line, A&&... values) {
  if (l != nullptr) l->error(line, std::forward<A>(values)...);
  const std::string shown = kOwnLines ? e.text : oneLine(e.text);
  if (debug) {
    plainErrorLine(shown);
  } else {
    PromptErrorStr(shown);
  }
  std::_Exit(code);
}

// Standard output did not take the listing or the definition.
[[noreturn]] void outputFailed(Logger& l, bool debug, const Error& e) {
  fatal(&l, debug, kExitOutFile, e, "main: Received error when writing to standard output: {}",
        e.text);
}

// The definition, rendered; a record that cannot be rendered ends the run.
std::string rendered(Logger& l, bool debug, const lvtypes::CloudNetwork& net) {
  auto doc = renderNetwork(net);
  if (!doc) {
    fatal(&l, debug, kExitRender, doc.error(),
          "main: Received error when generating/rendering XML: {}", doc.error().text);
  }
  return std::move(*doc);
}

// The import did not store, start or mark the network.
[[noreturn]] void importFailed(Logger& l, bool debug, const Error& e) {
  fatal(&l, debug, kExitLibvirt, e,
        "main: Received error when adding network to/modifying network in Libvirt: {}", e.text);
}

[[noreturn]] void notFound(std::string_view text) {
  PromptErrorStr(text);
  std::_Exit(kExitNetBox);
}

template <class T, class F>
std::string optionalText(const std::optional<T>& v, F show) {
  return v ? show(*v) : std::string("<nil>");
}

}  // namespace

std::string dumpArgs(const Args& a) {
  auto str = [](const std::string& s) { return quoteText(s); };
  auto num = [](auto n) { return fmt::format("{}", n); };
  std::string out = "(main.Args) {\n";
  auto field = [&out](std::string_view name, const std::string& value) {
    out += fmt::format("  {}: {},\n", name, value);
  };
  field("Version", a.Version ? "true" : "false");
  field("DetailVersion", a.DetailVersion ? "true" : "false");
  field("DoDebug", a.DoDebug ? "true" : "false");
  field("NbUri", quoteText(a.NbUri));
  field("NbToken", a.NbToken ? "(present, withheld)" : "<nil>");
  field("NbActiveOnly", a.NbActiveOnly ? "true" : "false");
  field("SiteID", optionalText(a.SiteID, num));
  field("TenantID", optionalText(a.TenantID, num));
  field("PubCloudOnly", a.PubCloudOnly ? "true" : "false");
  field("LvUri", optionalText(a.LvUri, str));
  field("LvName", optionalText(a.LvName, str));
  field("LvBridgeIface", quoteText(a.LvBridgeIface));
  field("OutFile", optionalText(a.OutFile, str));
  field("PageSize", optionalText(a.PageSize, str));
  out += "}\n";
  return out;
}

int run(int argc, char** argv) {
  if (auto status = completeIfAsked(argc, argv)) return *status;

  const char* invocation = (argc > 0 && argv[0] != nullptr) ? argv[0] : "skarnwell";
  std::string_view progName = baseName(invocation);
  if (progName.empty()) progName = "skarnwell";

  // 1. Options.
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  std::string warning;
  auto parsed = parseArgs(words, processEnv(), progName, terminalWidth(), &warning);
  if (!parsed) {
    if (parsed.error().help) {
      writeStdout(parsed.error().text);
      return kExitOk;
    }
    std::string msg = parsed.error().text + "\n";
    ::write(2, msg.data(), msg.size());
    plainErrorLine(parsed.error().text);
    return kExitUsage;
  }
  Args args = std::move(*parsed);
  if (!warning.empty()) {
    warning.push_back('\n');
    ::write(2, warning.data(), warning.size());
  }

  // 2. Build information.
  auto v = version::Version();
  if (v.error) {
    plainErrorLine(*v.error);
    return kExitUsage;
  }

  // 3. Diagnostic log.
  auto logger = Logger::setup(args.DoDebug, "Skarnwell");
  if (!logger) {
    if (args.DoDebug) {
      plainErrorLine(logger.error().text);
    } else {
      PromptError(logger.error());
    }
    return kExitUsage;
  }
  Logger& l = *logger;
  const bool dbg = args.DoDebug;

  // 4. Debug dumps.
  l.debug("Version:\n{}", Lines{v.info.Detail()});
  l.debug("Invoked with args:\n{}", Lines{dumpArgs(args)});

  // 5. Version texts.
  if (args.Version) {
    writeStdout(v.info.Short() + "\n");
    return kExitOk;
  }
  if (args.DetailVersion) {
    writeStdout(v.info.Detail() + "\n");
    return kExitOk;
  }

  // 6. NetBox client.
  NbClient nb(args.NbUri, &l);

  // 7. Token prompt.
  if (args.NbToken && args.NbToken->empty()) {
    l.debug("main: No NetBox token; prompting.");
    writeStdout("Please provide your NetBox token.\n");
    auto token = PromptPassword(true, false, l);
    if (!token) {
      fatal(&l, dbg, kExitPrompt, token.error(),
            "main: Received error when getting NetBox token: {}", token.error().text);
    }
    args.NbToken = std::move(*token);
  }

  // 8. Libvirt URI.
  if (args.LvUri && args.LvUri->empty()) {
    const char* env = std::getenv("LIBVIRT_DEFAULT_URI");
    args.LvUri = env != nullptr ? std::string(env) : std::string("qemu:///system");
  }

  // 9. Validation.
  if (auto ok = validateArgs(args); !ok) {
    fatal<true>(&l, dbg, kExitUsage, ok.error(), "main: Received error when validating args: {}",
                Lines{ok.error().text});
  }

  // 10. Connect.
  nb.token = args.NbToken.value_or(std::string());
  if (args.PageSize) {
    if (auto n = parsePageSize(*args.PageSize)) nb.pageSize = *n;  // valid since step 9
  }
  nb.connect();

  // 11. Site listing.
  if (!args.SiteID) {
    if (auto ok = nb.PrintSites(args.NbActiveOnly); !ok) {
      const Error& e = ok.error().err;
      if (ok.error().step == ListingError::Step::Write) outputFailed(l, dbg, e);
      fatal(&l, dbg, kExitNetBox, e, "main: Received error when printing sites: {}", e.text);
    }
    return kExitOk;
  }

  // 12. Site.
  auto site = nb.getSite(*args.SiteID, args.NbActiveOnly);
  if (!site) {
    fatal(&l, dbg, kExitNetBox, site.error(), "main: Received error when fetching site ID '{}': {}",
          *args.SiteID, site.error().text);
  }
  if (!*site || !(*site)->id()) {
    notFound(
        "Site ID not found. Try without the -s/--site-id argument/SKARNWELL_SID env var to view "
        "a list of valid site IDs.");
  }
  const NbSite& siteRec = **site;
  const uint64_t siteId = *siteRec.id();
  const std::string siteName = siteRec.GetPrintName();

  // 13-14. Tenant.
  std::optional<NbTenant> tenant;
  std::string tName;
  if (args.TenantID) {
    if (*args.TenantID < 0) {
      if (auto ok = nb.PrintTenants(siteId, args.NbActiveOnly, args.PubCloudOnly); !ok) {
        const Error& e = ok.error().err;
        if (ok.error().step == ListingError::Step::Write) outputFailed(l, dbg, e);
        fatal(&l, dbg, kExitNetBox, e, "main: Received error when printing tenants: {}", e.text);
      }
      return kExitOk;
    }
    auto t = nb.getTenant(static_cast<uint64_t>(*args.TenantID));
    if (!t) {
      fatal(&l, dbg, kExitNetBox, t.error(),
            "main: Received error when fetching tenant ID '{}': {}", *args.TenantID,
            t.error().text);
    }
    if (!*t || !(*t)->id()) {
      notFound(
          "Tenant ID not found, either for this site or at all. Try without the -T/--tenant-id "
          "argument/SKARNWELL_TID env var to view a list of valid tenant IDs for this site.");
    }
    tenant = std::move(**t);
    tName = tenant->GetPrintName();
  }

  // 15. VLANs.
  auto vlans = nb.getVlans(siteId, args.NbActiveOnly, args.PubCloudOnly);
  if (!vlans) {
    fatal(&l, dbg, kExitNetBox, vlans.error(), "main: Received error when fetching VLANs: {}",
          vlans.error().text);
  }
  if (tenant) *vlans = filterVlansbyTenant(*vlans, *tenant->id());

  // 16-17. Network definition.
  lvtypes::CloudNetwork net = buildNetwork(args, siteName, tName, *vlans);

  // 18. Import: an existing network's UUID goes into the rendered definition.
  if (args.LvUri) {
    PromptInfo("Uploading network definition to Libvirt.\n");
    LvClient lv(*args.LvUri, &l, loadLibvirt());
    if (auto ok = lv.connect(); !ok) {
      fatal(&l, dbg, kExitLibvirt, ok.error(),
            "main: Received error when connecting to Libvirt: {}", ok.error().text);
    }
    auto existing = lv.findNet(net.Name);
    if (!existing) importFailed(l, dbg, existing.error());
    if (*existing) net.UUID = (*existing)->UUID;
    const std::string doc = rendered(l, dbg, net);
    if (auto ok = lv.addNet(doc, std::move(*existing)); !ok) importFailed(l, dbg, ok.error());
    PromptInfo("Network has been created in libvirt.\n");
    (void)lv.close();
    return kExitOk;
  }
  const std::string doc = rendered(l, dbg, net);

  // 19. Output.
  if (args.OutFile) {
    auto ok = writeOutFile(args, doc);
    if (!ok) {
      const OutFileError& e = ok.error();
      switch (e.step) {
        case OutFileError::Step::Resolve:
          fatal(&l, dbg, kExitOutFile, e.err,
                "main: Received error when resolving file path '{}': {}", e.value, e.err.text);
        case OutFileError::Step::EnsureDir:
          fatal(&l, dbg, kExitOutFile, e.err,
                "main: Received error when ensuring parent directory '{}': {}", e.value,
                e.err.text);
        case OutFileError::Step::Write:
          fatal(&l, dbg, kExitOutFile, e.err, "main: Received error when writing file '{}': {}",
                e.value, e.err.text);
      }
    }
    return kExitOk;
  }
  if (auto ok = printDocument(doc); !ok) outputFailed(l, dbg, ok.error());
  return kExitOk;
}

}  // namespace skarnwell
