#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest piece of input text a message quotes.
constexpr std::size_t maxQuotedChars = 80;

// The text a message quotes from the input: the whole text when it has at most maxQuotedChars
// characters, else its first maxQuotedChars characters followed by "...". A multi-byte UTF-8
// character is never cut in two. Messages stay short whatever the input holds (a line of a
// million characters, a long token or equation).
std::string clipForMessage(std::string_view text);

// ": " and the system's text for the error number `error` (an errno value), or "" for 0: the end
// of a message that says why a file could not be written or read.
std::string reasonText(int error);
