#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

// The demo project's sections by name, each with its key lines: generated
// projects are made of real sections, so every key line a file holds is read.
inline std::map<std::string, std::vector<std::string>> DemoSections() {
  std::ifstream in(std::string(PULTORA_EXAMPLES) + "/demo.pult", std::ios::binary);
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == 'P') {
      current = out.count(line) ? nullptr : &out[line];
      continue;
    }
    if (current) current->push_back(line);
  }
  return out;
}
