/*
 * Hands the text to the shared switch parser and turns a refusal into an error that quotes the
 * text; parseFastSetting passes that error on unchanged.
 */
#include "cli/fastswitch.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "cli/optvalue.h"

namespace skarnwell {

Result<bool> parseFast(std::string_view text) {
  if (auto on = parseEnvSwitch(text)) return *on;
  return fail(
      fmt::format("invalid value for {} (expected a boolean: 1, t, true or 0, f, false): {}",
                  kFastVar, quoteText(text)));
}

Result<unsigned> parseFastSetting(std::string_view text) {
  auto on = parseFast(text);
  if (!on) return std::unexpected(std::move(on.error()));
  return *on ? 1U : 0U;
}

}  // namespace skarnwell
