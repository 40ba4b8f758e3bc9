#pragma once
// Line splitting and trimming as the engine's text lists do them.

#include <string>
#include <string_view>
#include <vector>

// Lines of a text split at CR, LF, CR LF and U+2028; a final line break adds
// no empty line.
std::vector<std::string> plxSplitLines(std::string_view Text);

// Trim of blanks and control characters at both ends.
std::string_view plxTrim(std::string_view S);
