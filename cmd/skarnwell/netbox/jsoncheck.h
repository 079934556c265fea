// A grammar check for JSON text that the decoder steps over without reading:
// such text must still be JSON, but its numbers may be of any size and its
// nesting of any depth, since nothing converts or descends into them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace skarnwell {

// The length of the JSON number that text begins with, 0 when it begins
// with none. Only the form is checked: "1e400" and a 40-digit integer count.
size_t jsonNumberLength(std::string_view text);

// The number a scalar's token holds, without the JSON white space after it;
// empty when the token is not one number (followed by white space alone).
std::string_view jsonNumberOf(std::string_view token);

// Whether text is exactly one JSON value, white space around it allowed.
// The text must already be known to be UTF-8 whose strings are closed and
// hold no raw control characters (the parser's first pass checks all of
// that for the whole document); escapes are checked here. `open` holds the
// kinds of the containers still open and is reused between calls.
bool isJsonValue(std::string_view text, std::vector<bool>& open);

}  // namespace skarnwell
