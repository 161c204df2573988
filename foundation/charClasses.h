#pragma once

// Character classes of the text readers of my_string.

inline bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
inline bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// The byte 0xFF ends a read as the end of the stream does.
inline bool isByteFF(char c) { return static_cast<unsigned char>(c) == 0xFF; }
