#pragma once

// The words of a line of an input file: which of them are values, and which a comment.

#include <string>
#include <string_view>
#include <vector>

// True when a word begins with a number: a digit, or a sign or a point followed by a digit
// ("12", "-3", ".5", "+.5", "2e-8x"). Words after the values of a line that do not begin with a
// number are a comment; a word that does is one value too many.
inline bool beginsWithNumber(std::string_view word) {
  size_t at = 0;
  if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
  if (at < word.size() && word[at] == '.') ++at;
  return at < word.size() && word[at] >= '0' && word[at] <= '9';
}

// Drops the comment that follows the first `needed` words of a line: from the first word after
// them that does not begin with a number on ("1 historical event" keeps "1").
inline void dropCommentWords(std::vector<std::string>& words, size_t needed) {
  for (size_t k = needed; k < words.size(); ++k) {
    if (!beginsWithNumber(words[k])) {
      words.resize(k);
      return;
    }
  }
}

// Removes the UTF-8 byte-order mark that some editors put at the start of a text file.
inline void removeByteOrderMark(std::string& firstLine) {
  if (firstLine.compare(0, 3, "\xEF\xBB\xBF") == 0) firstLine.erase(0, 3);
}
