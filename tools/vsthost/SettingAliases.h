// Names and values as the editor labels them and the musicians' guide spells them ("input level",
// "harmony 1 scale", "unison", formant "M20", "Z X C V", key "Bb"), turned into the names and display texts
// the plug-in itself uses; and the advice for a key it has no name for ("Em": which key and scales give
// E minor).
#pragma once

#include <string>

namespace tolvane::host {

// The plug-in's own parameter name for an alias, or the name unchanged.
std::string parameterForAlias(const std::string& name);

// The display text the plug-in uses for a value typed as a musician writes it, for the parameter of that
// (plug-in) name; the text unchanged when it has no other spelling. False with advice instead when the
// text names something the parameter cannot be: a minor key.
bool valueForAlias(const std::string& parameter, const std::string& text, std::string& value,
                   std::string& advice);

} // namespace tolvane::host
