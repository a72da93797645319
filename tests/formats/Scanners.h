// The real hosts' scanners here, run on a built plug-in: Ardour 7's VST3 scanner and Qtractor's
// plug-in scanner (which lists CLAP plug-ins without a display).
#pragma once

#include <string>

namespace tolvane::test {

// The VST3 cache record Ardour's scanner writes for the bundle (a copy of it is scanned in a fresh
// home), or empty with the scanner's output in `log`. The scanner exits 0 even when it rejects a
// module, so only the record says that the plug-in was indexed.
bool haveArdourVst3Scanner();
std::string ardourVst3Record(const std::string& bundle, std::string& log);

// The line Qtractor's scanner prints for a .clap: kind|name|audio in:out|MIDI in:out|params in:out|...
bool haveQtractorScanner();
std::string qtractorClapLine(const std::string& clapFile, std::string& log);

// The text of attribute `name` in the first element that has it, or empty.
std::string attribute(const std::string& xml, const std::string& name);

} // namespace tolvane::test
