/*
 * Lays out each option as a flag column and a wrapped description column. helpText fixes the
 * column and width once, so that the table's options and the help option line up; appendOption
 * builds one entry and leaves the line breaking to wrapWords.
 */
#include "cli/help.h"

#include <algorithm>

#include "cli/optable.h"
#include "cli/options.h"

namespace skarnwell {
namespace {

constexpr size_t kMinWrapWidth = 10;

// Where descriptions begin: ten characters past the longest long name.
size_t descriptionColumn() {
  size_t longest = helpOption().longName.size();
  for (const OptionSpec& o : optionTable()) longest = std::max(longest, o.longName.size());
  // The lead "  -x, --" takes eight characters and "=" one more, so even the longest name keeps a
  // blank before its description.
  return longest + 10;
}

void appendOption(std::string& out, const OptionSpec& o, size_t column, size_t width) {
  std::string line = "  -";
  line.push_back(o.shortName);
  line += ", --";
  line += o.longName;
  if (o.arity != Arity::None) line.push_back('=');
  line.resize(std::max(column, line.size() + 1), ' ');

  std::string text(o.description);
  if (o.defaultValue) text += " (default: " + std::string(*o.defaultValue) + ")";
  if (!o.envVar.empty()) text += " [$" + std::string(o.envVar) + "]";

  bool first = true;
  for (const std::string& part : wrapWords(text, width)) {
    if (!first) line.append(column, ' ');
    line += part;
    line.push_back('\n');
    first = false;
  }
  // An empty text gives no parts, so the flags still need their line end.
  if (first) line.push_back('\n');
  out += line;
}

}  // namespace

std::vector<std::string> wrapWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (word.empty()) continue;
    // The limit is exclusive: at width 10, "abcd efgh" (9) stays together and "abcde efgh" (10) is
    // split.
    if (!line.empty() && line.size() + 1 + word.size() >= width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line.push_back(' ');
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string helpText(std::string_view progName, unsigned termWidth) {
  const size_t column = descriptionColumn();
  // Compared before subtracting: both are unsigned, and a terminal narrower than the column would
  // wrap round to a huge width.
  const size_t width = std::max(termWidth > column ? termWidth - column : 0, kMinWrapWidth);
  std::string out = "Usage:\n  ";
  out += progName;
  out += " [OPTIONS]\n\nApplication Options:\n";
  for (const OptionSpec& o : optionTable()) appendOption(out, o, column, width);
  out += "\nHelp Options:\n";
  appendOption(out, helpOption(), column, width);
  out.push_back('\n');
  return out;
}

}  // namespace skarnwell
