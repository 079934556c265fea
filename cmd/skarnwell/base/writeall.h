// Writing a whole text to a file descriptor.
#pragma once

#include <expected>
#include <string_view>

namespace skarnwell {

// Writes all of data to fd, going on after short writes and interrupted
// ones. Fails with the errno of the write that failed; what went out before
// it stays written.
std::expected<void, int> writeAll(int fd, std::string_view data);

}  // namespace skarnwell
