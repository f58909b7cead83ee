#include "uProjectDir.h"

std::string ExtractProjectDir(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  const std::size_t sep = name.find_last_of("\\/");
  if (sep == std::string_view::npos || dot < sep) return {};
  return std::string(name.substr(0, sep + 1));
}
