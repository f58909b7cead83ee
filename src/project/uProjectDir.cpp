#include "uProjectDir.h"

std::string ExtractProjectDir(std::string_view name) {
  // Dots belong to names ("Version 1.2/", "anlage.alt"), not to the folder
  // rule: whatever the path holds, the folder is everything up to the last
  // separator.
  const std::size_t sep = name.find_last_of("\\/");
  if (sep == std::string_view::npos) return {};
  return std::string(name.substr(0, sep + 1));
}
