// The option table: one row per option of the command. The parser, the
// environment and default pass, the validation, the help text, the manual
// page, the shell completion and the debug dump of the options are all
// driven by it; the settings of the environment alone have a table of their
// own beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/errs.h"
#include "cli/args.h"

namespace skarnwell {

// How an option takes its value on the command line.
enum class Arity {
  None,      // a switch: never takes a value
  Required,  // attached, after "=", or the next word
  Optional,  // attached or after "=" only; bare it takes its bare value
};

// The kind of value an option holds, as shown in conversion errors.
enum class ValueKind { Switch, Text, Unsigned, Signed };

// The check an option's field gets once Args is complete.
enum class Rule {
  None,
  UriOrEmpty,     // empty, or a URI ("uri" tag)
  Required,       // present, possibly empty ("required" tag)
  UriIfPresent,   // absent, or a URI ("uri" tag)
  OnlyWithLvUri,  // off unless LvUri is present ("excluded_without" tag)
  OneForm,        // absent when the setting's other form is present ("excluded_with" tag)
};

// The Args field an option fills; monostate for the help option.
using FieldRef = std::variant<std::monostate, bool Args::*, std::string Args::*,
                              std::optional<std::string> Args::*, std::optional<uint64_t> Args::*,
                              std::optional<int64_t> Args::*>;

// A row of the table, written with designated initializers: what a row
// leaves out is empty, off or None. A row names its Args field once, with
// SKARNWELL_ARGS_FIELD (optable.cpp), which gives both the member and its
// name.
struct OptionSpec {
  std::string_view field{};                        // Args field name ("SiteID"), empty for help
  FieldRef target{};                               // the field itself
  char shortName = 0;                              // the letter after "-"
  std::string_view longName{};                     // the name after "--"
  std::string_view envVar{};                       // environment variable, empty when none
  std::optional<std::string_view> defaultValue{};  // built-in default, shown by the help
  Arity arity = Arity::None;
  // The value of an Optional option given bare; nullopt means a bare option
  // counts as not given at all (the environment still applies).
  std::optional<std::string_view> bareValue{};
  Rule rule = Rule::None;
  std::string_view description{};
  std::string_view placeholder{};  // name of the value, for generated documentation
  // The field of the setting whose other form this option is (the token
  // file's is "NbToken"): one form on the command line overrides both forms
  // in the environment.
  std::string_view formOf{};
};

// A setting that the environment alone gives (no option sets it), kept as
// the environment has it; validateArgs checks it.
struct EnvSetting {
  std::string_view field{};  // Args field name ("PageSize")
  std::optional<std::string> Args::*target = nullptr;
  std::string_view envVar{};
  // The value's rule and error text, for validateArgs.
  Result<unsigned> (*parse)(std::string_view) = nullptr;
};

// The options that fill Args, in record order.
std::span<const OptionSpec> optionTable();

// The environment-only settings, in record order, after the options' fields.
std::span<const EnvSetting> envSettings();

// The built-in help option (-h, --help); not part of Args.
const OptionSpec& helpOption();

// Looks an option up by letter or long name, help included; nullptr if none.
const OptionSpec* findShort(char letter);
const OptionSpec* findLong(std::string_view name);

// The other form of the option's setting (NbToken's is TokenFile and the
// reverse); nullptr for an option that has one form.
const OptionSpec* otherForm(const OptionSpec& opt);

ValueKind valueKind(const OptionSpec& opt);
// The type name shown in conversion errors: bool, string, uint64, int64.
std::string_view kindName(ValueKind kind);

// Whether the option's value is a secret that no message or log shows.
bool isSecret(const OptionSpec& opt);

// The option as shown in messages: "-s, --site-id".
std::string flagLabel(const OptionSpec& opt);

}  // namespace skarnwell
