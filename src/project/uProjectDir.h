#pragma once

#include <string>
#include <string_view>

// The directory part of a project file name, ending with its separator ('\\'
// or '/'), against which the recorder and the file rows resolve names.
// Empty when the name has no '.', ends with its first '.', has no separator,
// or has its first '.' before the last separator (a dotted folder name).
std::string ExtractProjectDir(std::string_view name);
