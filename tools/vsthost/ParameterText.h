// Parameters by name and values by the text the plug-in itself displays ("h1 scale=High 3rd|Modal 1",
// "key=E", "tune=442", "h1 level=-6"). The plug-in's display texts are the only source of truth: the value
// is searched by setting candidates and reading the display back, so this works for any plug-in; the
// search and its spellings are ValueText.h's, the same the plug-in's own text entry uses.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

class ParameterAccess;

// Exact name, then a unique case-insensitive match, then a symbol ("h1_scale", "user2_7"), then a
// parameter index ("17" or "#17").
// -1 with a message naming the nearest names when nothing matches.
int findParameter(ParameterAccess& access, const std::string& name, std::string& error);

// The normalised value whose display is `text` (or, for numeric displays, the displayed value nearest to
// the number, within the displayed range). Probes the parameter with setParameter and leaves it at the
// value found. On failure the parameter is restored, and the message names the nearest valid values.
bool resolveValue(ParameterAccess& access, int index, const std::string& text, float& value,
                  std::string& error);

// A setting NAME=TEXT, split at the first '=': parameter names hold none.
bool splitSetting(const std::string& setting, std::string& name, std::string& text);

// The nearest of the candidates to the word, best first (case-insensitive edit distance, prefixes first).
std::vector<std::string> nearestWords(const std::string& word, const std::vector<std::string>& candidates,
                                      size_t count);

} // namespace tolvane::host
