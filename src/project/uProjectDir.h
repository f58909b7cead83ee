#pragma once

#include <string>
#include <string_view>

// The folder that holds a project file, ending with its separator ('\\' or
// '/'), against which the recorder and the file rows resolve names. Empty
// when the name has no separator.
std::string ExtractProjectDir(std::string_view name);
