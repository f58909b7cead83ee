#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The lines of a recorder's file; each must end with CR LF, and one that
// does not is a failure of the test that reads it.
inline std::vector<std::string> crLfLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without CR LF: " << text.substr(start);
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}
