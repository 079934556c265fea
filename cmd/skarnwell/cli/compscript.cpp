#include "cli/compscript.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "cli/completion.h"
#include "cli/optable.h"

namespace skarnwell {
namespace {

// How the scripts complete each kind of value.
struct ValueAction {
  ValueCompletion kind;
  std::string_view zsh;   // the _arguments action; "{}" stands for the option's long name
  std::string_view fish;  // the kind as the fish helpers name it, empty for none
};

constexpr std::array<ValueAction, 3> kValueActions{{
    {ValueCompletion::None, " ", ""},
    {ValueCompletion::Files, "_files", "files"},
    {ValueCompletion::LibvirtUris, "_skarnwell_libvirt_uris {}", "libvirt-uris"},
}};

const ValueAction& valueAction(const OptionSpec& o) {
  const ValueCompletion kind = valueCompletion(o);
  for (const ValueAction& a : kValueActions) {
    if (a.kind == kind) return a;
  }
  return kValueActions[0];
}

// Every option the command takes, help last.
std::vector<const OptionSpec*> allOptions() {
  std::vector<const OptionSpec*> out;
  for (const OptionSpec& o : optionTable()) out.push_back(&o);
  out.push_back(&helpOption());
  return out;
}

// text with each of the characters in special preceded by escape.
std::string escaped(std::string_view text, std::string_view special, std::string_view escape) {
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += escape;
    out += c;
  }
  return out;
}

// A word in single quotes, for zsh: a quote ends them, is escaped, and
// starts them again.
std::string zshWord(std::string_view text) {
  return "'" + escaped(text, "'", "'\\'") + "'";
}

// The same for fish, where a backslash and a quote are escaped inside quotes.
std::string fishWord(std::string_view text) {
  return "'" + escaped(text, "\\'", "\\") + "'";
}

constexpr std::string_view kZshHead = R"sh(#compdef skarnwell
# zsh completion for skarnwell, written from its option table by
# skarnwell-docgen. An optional value is taken attached (-T4, --outfile=PATH),
# a required one attached or as the next word. The libvirt URIs come from the
# program itself.

# Offers the libvirt URIs that the program lists for --LONG=, LONG being the
# last argument; _arguments may put its compadd options before it.
_skarnwell_libvirt_uris() {
  local long=${@[-1]} cmd=${(Q)words[1]}
  [[ $cmd == '~/'* ]] && cmd=$HOME/${cmd#'~/'}
  local -a uris
  uris=(${(f)"$(SKARNWELL_COMPLETE=zsh command $cmd --$long= 2>/dev/null)"})
  compadd "${@[1,-2]}" -- ${uris#--$long=}
}

_arguments -s -S \
)sh";

// zsh's action for the value of o. After a short option, a value may
// follow an "=" (-o=PATH), which the action must not see.
std::string zshAction(const OptionSpec& o, bool shortForm) {
  const std::string action = fmt::format(fmt::runtime(valueAction(o).zsh), o.longName);
  if (!shortForm || valueCompletion(o) == ValueCompletion::None) return action;
  return "{compset -P =; " + action + "}";
}

// The _arguments entries of o's short and long form, which exclude
// each other: "(-s --site-id)-s+[Specify the site ID.]:ID: ".
std::vector<std::string> zshEntries(const OptionSpec& o) {
  const auto text = [](std::string_view t) { return escaped(t, "\\[]:", "\\"); };
  std::string_view shortTail, longTail;
  std::string shortValue, longValue;
  if (o.arity != Arity::None) {
    const std::string head =
        (o.arity == Arity::Optional && o.bareValue ? "::" : ":") + text(o.placeholder) + ":";
    shortValue = head + zshAction(o, true);
    longValue = head + zshAction(o, false);
    shortTail = o.arity == Arity::Required ? "+" : "-";
    longTail = o.arity == Arity::Required ? "=" : "=-";
  }
  const std::string exclude = fmt::format("(-{} --{})", o.shortName, o.longName);
  const std::string desc = "[" + text(o.description) + "]";
  return {
      fmt::format("{}-{}{}{}{}", exclude, o.shortName, shortTail, desc, shortValue),
      fmt::format("{}--{}{}{}{}", exclude, o.longName, longTail, desc, longValue),
  };
}

constexpr std::string_view kFishHead =
    R"sh(# fish completion for skarnwell, written from its option table by
# skarnwell-docgen. An optional value is taken attached (-T4, --outfile=PATH),
# a required one attached or as the next word. The libvirt URIs come from the
# program itself.

# The value being typed after --LONG= or -LETTER.
function __skarnwell_typed --argument-names letter long
    string replace -r -- "^(--$long=|-$letter=?)" '' (commandline -ct)
end

# The values offered for -LETTER/--LONG: file names, or the libvirt URIs that
# the program lists.
function __skarnwell_values --argument-names kind letter long
    set -l value (__skarnwell_typed $letter $long)
    switch $kind
        case files
            __fish_complete_path $value
        case libvirt-uris
            set -l cmd (string replace -r -- '^~/' "$HOME/" (commandline -opc)[1])
            SKARNWELL_COMPLETE=fish command $cmd --$long=$value 2>/dev/null |
                string replace -- --$long= ''
    end
end

# Whether the word being typed is -LETTER with a value attached.
function __skarnwell_attached --argument-names letter
    string match -qr -- "^-$letter." (commandline -ct)
end

# The whole words offered for it.
function __skarnwell_attached_values --argument-names kind letter long
    set -l head (string match -r -- "^-$letter=?" (commandline -ct))
    for value in (__skarnwell_values $kind $letter $long)
        printf '%s\n' $head$value
    end
end

# No file names but for a value that is one.
complete -c skarnwell -f
)sh";

// The fish completions of o: its names, what its value is, what it does.
std::string fishLines(const OptionSpec& o) {
  const std::string desc = fishWord(o.description);
  const std::string_view kind = o.arity == Arity::None ? "" : valueAction(o).fish;
  std::string value;
  if (o.arity == Arity::Required) value = kind == "files" ? " -r -F" : " -x";
  if (!kind.empty() && value != " -r -F") {
    value += " -a " +
             fishWord(fmt::format("(__skarnwell_values {} {} {})", kind, o.shortName, o.longName));
  }
  if (o.arity != Arity::Optional) {
    return fmt::format("complete -c skarnwell -s {} -l {}{} -d {}\n", o.shortName, o.longName,
                       value, desc);
  }
  // An optional value is attached: fish completes a long option's after "="
  // when no -r says it may be the next word. It would take the rest of a
  // short option's word for more letters, so that is a word of its own.
  std::string out = fmt::format("complete -c skarnwell -o {} -d {}\n", o.shortName, desc);
  out += fmt::format("complete -c skarnwell -l {}{} -d {}\n", o.longName, value, desc);
  if (!kind.empty()) {
    out += fmt::format(
        "complete -c skarnwell -n '__skarnwell_attached {0}' -a '(__skarnwell_attached_values {1} "
        "{0} {2})'\n",
        o.shortName, kind, o.longName);
  }
  return out;
}

}  // namespace

std::string zshCompletion() {
  std::string entries;
  for (const OptionSpec* o : allOptions()) {
    for (const std::string& e : zshEntries(*o)) entries += fmt::format("  {} \\\n", zshWord(e));
  }
  entries.resize(entries.size() - 3);  // the last line continues nowhere
  return std::string(kZshHead) + entries + "\n";
}

std::string fishCompletion() {
  std::string out(kFishHead);
  for (const OptionSpec* o : allOptions()) out += fishLines(*o);
  return out;
}

}  // namespace skarnwell
