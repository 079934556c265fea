#include "cli/manpage.h"

#include <fmt/format.h>

#include <vector>

#include "base/exitcodes.h"
#include "cli/optable.h"

namespace skarnwell {
namespace {

std::string bold(std::string_view roff) {
  return fmt::format("\\fB{}\\fR", roff);
}

std::string italic(std::string_view roff) {
  return fmt::format("\\fI{}\\fR", roff);
}

std::string shortFlag(const OptionSpec& o) {
  return bold(roffText(std::string{'-', o.shortName}));
}

std::string longFlag(const OptionSpec& o) {
  return bold(roffText("--" + std::string(o.longName)));
}

// "-s, --site-id"
std::string bothFlags(const OptionSpec& o) {
  return shortFlag(o) + ", " + longFlag(o);
}

// The heading of an option's entry: both forms, with the value where it goes
// (in brackets when it is optional).
std::string entryTag(const OptionSpec& o) {
  const std::string s = shortFlag(o);
  const std::string l = longFlag(o);
  const std::string v = italic(roffText(o.placeholder));
  switch (o.arity) {
    case Arity::None:
      return s + ", " + l;
    case Arity::Required:
      return fmt::format("{} {}, {}={}", s, v, l, v);
    case Arity::Optional:
      return fmt::format("{}[{}], {}[={}]", s, v, l, v);
  }
  return s + ", " + l;
}

// What an option holds when neither the command line nor the environment sets it.
std::string defaultText(const OptionSpec& o) {
  if (o.defaultValue) return bold(roffText(*o.defaultValue));
  return o.arity == Arity::None ? "off" : "not set";
}

// What an option with an optional value stands for when given alone.
std::string bareText(const OptionSpec& o) {
  if (!o.bareValue) return "as if not given";
  if (o.bareValue->empty()) return "an empty value";
  return bold(roffText(*o.bareValue));
}

// How a synopsis or an example shows an option.
enum class Use {
  Own,       // as its arity has it: -a, -s ID, -l[URI]
  Bare,      // an optional value left out: -T
  Attached,  // an optional value attached: -TID
};

class Writer {
 public:
  Result<std::string> page(std::string_view version, std::string_view date) {
    header(version, date);
    synopsis();
    description();
    options();
    modes();
    exitStatus();
    environment();
    files();
    examples();
    out_ += ".SH SEE ALSO\n\\fBvirsh\\fR(1)\n";
    if (!missing_.empty()) {
      return fail(fmt::format("the option table has no field {}", fmt::join(missing_, ", ")));
    }
    return std::move(out_);
  }

 private:
  // The option that fills an Args field; a missing one is noted and stands
  // as an empty row so that the page can still be laid out.
  const OptionSpec& opt(std::string_view field) {
    for (const OptionSpec& o : optionTable()) {
      if (o.field == field) return o;
    }
    missing_.emplace_back(field);
    static const OptionSpec kNone{};
    return kNone;
  }

  std::string flags(std::string_view field) { return bothFlags(opt(field)); }

  std::string use(std::string_view field, Use how = Use::Own) {
    const OptionSpec& o = opt(field);
    const std::string v = italic(roffText(o.placeholder));
    if (o.arity == Arity::None || how == Use::Bare) return shortFlag(o);
    if (o.arity == Arity::Required) return shortFlag(o) + " " + v;
    if (how == Use::Attached) return shortFlag(o) + v;
    return shortFlag(o) + "[" + v + "]";
  }

  std::string maybe(std::string_view field, Use how = Use::Own) {
    return "[" + use(field, how) + "]";
  }

  void line(std::string_view roff) {
    out_ += roff;
    out_.push_back('\n');
  }

  void header(std::string_view version, std::string_view date) {
    line(".\\\" Generated from the option table by skarnwell-docgen; do not edit.");
    line(fmt::format(".TH SKARNWELL 1 {} {} \"User Commands\"", roffArg(date),
                     roffArg(fmt::format("skarnwell {}", version))));
    line(".nh");
    line(".ad l");
    line(".SH NAME");
    line("skarnwell \\- turn the VLANs of a NetBox site into a libvirt network definition");
  }

  void synopsis() {
    const std::string common = fmt::format("{} {} [{} | {}] {}", maybe("DoDebug"), maybe("NbUri"),
                                           use("NbToken"), use("TokenFile"), maybe("NbActiveOnly"));
    const std::string site = use("SiteID");
    const std::string shaping =
        fmt::format("{} {} {} {}", maybe("PubCloudOnly"), maybe("TenantID", Use::Attached),
                    maybe("LvName"), maybe("LvBridgeIface"));
    const std::string forms[] = {
        common,
        fmt::format("{} {} {} {}", common, maybe("PubCloudOnly"), site, use("TenantID", Use::Bare)),
        fmt::format("{} {} {} {}", common, site, shaping, maybe("OutFile")),
        fmt::format("{} {} {} {}", common, site, shaping, use("LvUri")),
        fmt::format("{} | {} | {}", use("Version"), use("DetailVersion"), shortFlag(helpOption())),
    };
    line(".SH SYNOPSIS");
    for (const std::string& form : forms) {
      line(".SY skarnwell");
      line(form);
      line(".YS");
    }
  }

  void description() {
    line(".SH DESCRIPTION");
    line(
        "\\fBskarnwell\\fR reads the sites, tenants and VLANs that an organisation keeps in "
        "NetBox and turns the VLANs of one site into a libvirt virtual network definition: an "
        "XML document for a network in bridge mode on an Open vSwitch bridge of the host, with "
        "one portgroup per VLAN and one trunk portgroup, \\fBTRUNKED\\fR, that carries all of "
        "them.");
    line(".PP");
    line(fmt::format(
        "Each run does exactly one thing, chosen by its options (see \\fBMODES\\fR). It talks "
        "HTTPS and JSON to the NetBox REST API with the user's API token, taken from {} or "
        "\\fBQD_NBTOKEN\\fR, read from the file named by {} or \\fBQD_NBTOKEN_FILE\\fR, or "
        "typed at a prompt without echo when it is given empty. It talks "
        "to the libvirt daemon through the libvirt client library, which is loaded only for an "
        "import.",
        flags("NbToken"), flags("TokenFile")));
    line(".PP");
    line(
        "Standard output carries only what was asked for (help, version, listings, the "
        "definition) and the banners and prompts; the diagnostic log and the option parser's "
        "messages go to standard error. The token is never written to the log.");
  }

  void options() {
    line(".SH OPTIONS");
    const char a = opt("NbActiveOnly").shortName;
    const char d = opt("DoDebug").shortName;
    const char s = opt("SiteID").shortName;
    const std::string_view site = opt("SiteID").longName;
    auto lit = [](const std::string& text) { return bold(roffText(text)); };
    line(fmt::format(
        "Short switches may be grouped ({}). A value is attached ({}), follows \\(lq=\\(rq "
        "({}, {}) or, when the option needs one, is the next word ({}). An option whose value "
        "is optional (shown in brackets) takes it only attached or after \\(lq=\\(rq, never "
        "from the next word; given alone it stands for what its entry says. Numbers are "
        "decimal, or hexadecimal, octal or binary with a 0x, 0o (or bare 0) or 0b prefix. The "
        "word \\fB\\-\\-\\fR ends the options; leftover words are ignored, with a warning on "
        "standard error that names them. An option given "
        "twice keeps its last value.",
        lit(fmt::format("-{}{}", a, d)), lit(fmt::format("-{}5", s)), lit(fmt::format("-{}=5", s)),
        lit(fmt::format("--{}=5", site)), lit(fmt::format("-{} 5", s))));
    line(".PP");
    line(
        "An option not given on the command line is taken from its environment variable when "
        "that exists, even with an empty value, and otherwise from its default. A switch set "
        "through the environment is on for 1, t, T, TRUE, true, True or an empty value and off "
        "for 0, f, F, FALSE, false or False.");
    for (const OptionSpec& o : optionTable()) {
      line(".TP");
      line(entryTag(o));
      line(roffText(o.description));
      if (o.arity == Arity::Optional) {
        line(".br");
        line("Given alone: " + bareText(o));
      }
      line(".br");
      line("Environment: " + (o.envVar.empty() ? std::string("none") : bold(roffText(o.envVar))));
      line(".br");
      line("Default: " + defaultText(o));
    }
    line(".TP");
    line(entryTag(helpOption()));
    line(roffText(helpOption().description));
  }

  // The entries of MODES, title and text: one per mode of RunMode
  // (runmode.h), the two versions together. A new mode adds its entry here.
  std::vector<std::pair<std::string_view, std::string>> modeEntries() {
    return {
        {"List the sites",
         fmt::format(
             "Without {}: print the NetBox sites with their ids (only active ones with {}).",
             flags("SiteID"), use("NbActiveOnly"))},
        {"List the tenants of a site",
         fmt::format(
             "With {} and {} alone (or a negative tenant id): print the tenants that own VLANs "
             "at the site, with their ids and the number of their VLANs.",
             use("SiteID"), use("TenantID", Use::Bare))},
        {"Print the definition",
         fmt::format(
             "With {}: build the network definition of the site and print it on standard "
             "output. {} keeps one tenant's VLANs, {} only active ones and {} only the VLANs "
             "marked for the public cloud. The network is named from the site (and tenant) "
             "unless {} names it; it attaches to the Open vSwitch bridge named by {}.",
             use("SiteID"), use("TenantID", Use::Attached), use("NbActiveOnly"),
             use("PubCloudOnly"), use("LvName"), use("LvBridgeIface"))},
        {"Write the definition to a file",
         fmt::format("With {}{} as well: write it to that file instead (see \\fBFILES\\fR).",
                     longFlag(opt("OutFile")), italic("=PATH"))},
        {"Import the definition into libvirt",
         fmt::format(
             "With {} as well: afterwards the daemon at that URI holds the definition as a "
             "persistent network, running and marked to start with the daemon. The definition "
             "the daemon keeps for a network of that name is compared with the new one as XML: "
             "when it is the same (and the network, when it runs, runs it), nothing is stored or "
             "stopped, and the network is only started or marked when it is not; otherwise the "
             "new one is stored and the network stopped when it runs and started again, or, "
             "when it runs its stored definition and only portgroups differ, changed while it "
             "runs. A definition that cannot be read back or parsed is stored again. An import "
             "that does not complete (a start that fails, a stored definition that does not read "
             "back as given, SIGINT, SIGTERM or SIGHUP meanwhile) gives the previous network "
             "back and fails. Without a URI, "
             "\\fBLIBVIRT_DEFAULT_URI\\fR or qemu:///system is used. The out\\-file is then "
             "ignored.",
             use("LvUri"))},
        {"Preview an import",
         fmt::format(
             "With {} and {}: change nothing and print what the import would do, one line per "
             "change: portgroups added (+), removed (\\-) and changed (~), then the forward "
             "mode, the bridge, the virtual port and the persistence of a transient network; or "
             "that the network is unchanged, or would "
             "be started or marked for autostart.",
             use("LvUri"), flags("Diff"))},
        {"Show the version",
         fmt::format("{} prints the version, {} the detailed build information; {} wins over "
                     "{}. Neither needs a token or NetBox.",
                     flags("Version"), flags("DetailVersion"), use("Version"),
                     use("DetailVersion"))},
    };
  }

  void modes() {
    line(".SH MODES");
    line(
        "Each run does one of the following. Every mode but the version needs the NetBox "
        "token.");
    for (const auto& [title, text] : modeEntries()) {
      line(".TP");
      line(title);
      line(text);
    }
  }

  void exitStatus() {
    line(".SH EXIT STATUS");
    for (const auto& [code, meaning] : kExitMeanings) {
      line(".TP");
      line(bold(std::to_string(code)));
      line(roffText(meaning));
    }
  }

  void environment() {
    line(".SH ENVIRONMENT");
    for (const OptionSpec& o : optionTable()) {
      if (o.envVar.empty()) continue;
      line(".TP");
      line(bold(roffText(o.envVar)));
      line(fmt::format("Sets {} when the command line does not.", bothFlags(o)));
    }
    static constexpr std::pair<std::string_view, std::string_view> kOthers[] = {
        {"LIBVIRT_DEFAULT_URI",
         "The libvirt URI of an import whose URI was left empty; qemu:///system when it does "
         "not exist. Existing but empty, it fails the validation."},
        {"SKARNWELL_PAGE_SIZE",
         "The page size, a whole number from 1 to 1000, asked of NetBox for the site, tenant "
         "and VLAN lists: fewer, larger pages save round trips on large sites. NetBox caps it at "
         "its MAX_PAGE_SIZE. Not set, NetBox's default page size applies (1000 with "
         "SKARNWELL_FAST); any other value fails the validation."},
        {"SKARNWELL_FAST",
         "Fast reads of the NetBox lists, for timers on many hosts and sites of thousands of "
         "VLANs: pages of 1000 (or SKARNWELL_PAGE_SIZE), the pages after a list's first fetched "
         "over up to 4 connections at once, and from NetBox 4 on only the fields the run reads. "
         "The output is the same as without it; NetBox serves the run with fewer requests and "
         "less work, in bursts. On with 1, t, T, TRUE, true, True or an empty value, off with 0, "
         "f, F, FALSE, false, False; any other value fails the validation."},
        {"SKARNWELL_LV_TIMEOUT",
         "Seconds, a whole number from 1 to 3600 (default 30), that the libvirt daemon may "
         "take to open the connection of an import and may stay silent during any later call "
         "(libvirt's keepalive); a daemon that is stopped or hung then ends the run with exit "
         "status 5. Any other value fails the validation."},
        {"SKARNWELL_LV_LOCK_WAIT",
         "Seconds, a whole number from 0 to 3600 (default 60), that an import waits for another "
         "import of the same network into the same libvirt daemon on this host to end; then it "
         "fails with exit status 5. Any other value fails the validation."},
        {"NO_COLOR",
         "Set to a non-empty value, the banners, the prompt and the listings are written "
         "without terminal styles (ERROR: and INFO: as plain text), as for a log file or the "
         "journal."},
        {"SSL_CERT_FILE",
         "A file of trusted CA certificates (PEM) that replaces the system store for "
         "verifying the NetBox server."},
        {"SSL_CERT_DIR", "A directory of hashed CA certificates, used the same way."},
        {"https_proxy, HTTPS_PROXY", "The proxy for an https NetBox URI."},
        {"http_proxy", "The proxy for an http NetBox URI (only the lower-case name is read)."},
        {"ALL_PROXY, all_proxy", "The proxy for a scheme that has no variable of its own."},
        {"NO_PROXY, no_proxy",
         "Comma-separated host names (and domains) reached without a proxy; * for all."},
        {"HOME", "The home directory that a leading ~ of the out-file path stands for."},
    };
    for (const auto& [names, meaning] : kOthers) {
      line(".TP");
      line(bold(roffText(names)));
      line(roffText(meaning));
    }
  }

  void files() {
    line(".SH FILES");
    line(fmt::format(
        "\\fBskarnwell\\fR reads no configuration file. The token file named by {} holds the "
        "token alone; its content, without one trailing line break (LF or CRLF), is the token. "
        "It must be a regular file (a symbolic link to one is followed, and the checks apply to "
        "the file it leads to and that file's folder) of at most 4 KiB, not empty, without other "
        "control characters, owned by root or the user running the program, neither readable "
        "nor writable by other users, in a folder that other users cannot write to unless it "
        "has the sticky bit; otherwise the run ends with status 2 and a message that names the "
        "file and what is wrong. A systemd credential (\\fBLoadCredential=\\fR, with "
        "\\fBQD_NBTOKEN_FILE=%d/\\fR\\fIname\\fR) meets these rules as it is.",
        flags("TokenFile")));
    line(".PP");
    line(fmt::format(
        "The file named by {} is written whole: "
        "the definition goes into a temporary file in the same directory, which is flushed to "
        "disk and renamed over it, so a failed write leaves the previous file as it was. A new "
        "file gets the permission bits 0640; an existing one keeps its permission bits and, "
        "where the process may set them, its owner and group. A symbolic link keeps pointing "
        "at the replaced file; a device or FIFO is written in place. Missing parent "
        "directories are created with 0750 (both less the umask). A "
        "leading ~ or ~\\fIuser\\fR stands for a home directory, and a relative path is taken "
        "from the working directory.",
        flags("OutFile")));
    line(".TP");
    line(bold("/run/lock/skarnwell/"));
    line(roffText(
        "An import holds a lock file here (or, for a user who cannot write here, under "
        "$XDG_RUNTIME_DIR/skarnwell/) while it changes libvirt, one per network name and "
        "libvirt daemon, so that two imports of one network on this host run one after the "
        "other. The files stay; they hold nothing."));
  }

  void example(std::string_view what, std::string_view command) {
    line(".PP");
    line(roffText(what));
    line(".PP");
    line(".RS 4");
    line(".nf");
    line(command);
    line(".fi");
    line(".RE");
  }

  void examples() {
    const OptionSpec& tenant = opt("TenantID");
    const OptionSpec& lvuri = opt("LvUri");
    line(".SH EXAMPLES");
    example("List the sites, with the token in the environment:",
            "export QD_NBTOKEN=0123456789abcdef0123456789abcdef01234567\n"
            "skarnwell " +
                roffText(fmt::format("-{} https://netbox.example.org/", opt("NbUri").shortName)));
    example("Read the token from a file and list the sites:",
            "skarnwell " + roffText(fmt::format("-{} /etc/skarnwell/lab-east.token",
                                                opt("TokenFile").shortName)));
    example("Ask for the token at the prompt and list the tenants of site 12:",
            "skarnwell " + roffText(fmt::format("-{} -{} 12 -{}", opt("NbToken").shortName,
                                                opt("SiteID").shortName, tenant.shortName)));
    example("Write the definition of tenant 5's VLANs at site 12 to a file:",
            "skarnwell " + roffText(fmt::format("-{} 12 -{}5 --{}=~/networks/site12.xml",
                                                opt("SiteID").shortName, tenant.shortName,
                                                opt("OutFile").longName)));
    example("Import the active public-cloud VLANs of site 12 into the local libvirt daemon:",
            "skarnwell " + roffText(fmt::format("-{}{} -{} 12 -{}", opt("NbActiveOnly").shortName,
                                                opt("PubCloudOnly").shortName,
                                                opt("SiteID").shortName, lvuri.shortName)));
    example(
        "Import them into the daemon of another host:",
        "skarnwell " + roffText(fmt::format("-{} 12 --{}=qemu+ssh://root@hv1.example.org/system",
                                            opt("SiteID").shortName, lvuri.longName)));
    example("Show what importing site 12 into the local libvirt daemon would change:",
            "skarnwell " + roffText(fmt::format("-{} 12 -{} --{}", opt("SiteID").shortName,
                                                lvuri.shortName, opt("Diff").longName)));
  }

  std::string out_;
  std::vector<std::string> missing_;
};

}  // namespace

std::string roffText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      case '-':
        out += "\\-";
        break;
      default:
        out.push_back(c);
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string roffArg(std::string_view text) {
  std::string out = "\"";
  for (char c : roffText(text)) {
    if (c == '"') {
      out += "\\(dq";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

Result<std::string> manPage(std::string_view version, std::string_view date) {
  return Writer().page(version, date);
}

}  // namespace skarnwell
