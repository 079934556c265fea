// Standard output: its writers, the banners and the text styles.
#pragma once

#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// The text styles of a terminal (SGR sequences) that the output uses: bold,
// and back to plain text.
inline constexpr std::string_view kStyleBold = "\033[1m";
inline constexpr std::string_view kStylePlain = "\033[0;0;0m";

// A style as written: the sequence itself, or nothing when NO_COLOR is set
// to a non-empty value (banners, prompts and listings then go as plain
// text, for a log file or the journal).
std::string_view styled(std::string_view sgr);

// Writes everything to standard output. A reader that has gone away (EPIPE,
// as under "| head") is not an error: it took what it wanted. Any other
// failure (a full disk, an I/O error) is, and the rest is not written.
Status writeOutput(std::string_view s);

// writeOutput for banners and prompts, whose failure is ignored.
void writeStdout(std::string_view s);

// Writes the network definition's document and one line feed to standard
// output (writeOutput).
Status printDocument(std::string_view doc);

// The error banner, the text and a line feed.
void PromptErrorStr(std::string_view text);
void PromptError(const Error& err);
// The information banner and a message that ends in its own line feed.
void PromptInfo(std::string_view message);

}  // namespace skarnwell
