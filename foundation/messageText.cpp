#include "foundation/messageText.h"

#include <cstring>

std::string clipForMessage(std::string_view text) {
  if (text.size() <= maxQuotedChars) return std::string(text);
  std::size_t cut = maxQuotedChars;
  // Back up over continuation bytes (10xxxxxx) so that the cut falls between characters.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

std::string reasonText(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }
