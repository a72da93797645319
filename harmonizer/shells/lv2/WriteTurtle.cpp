// Build-time writer of the bundle's Turtle: manifest.ttl and Tolvane.ttl, every control port taken from
// the parameter table, so that the table stays the one description of a parameter.
//   tolvane-lv2-ttl OUTPUT_DIR PLUGIN_BINARY [UI_BINARY]
#include "CorinParams.h"
#include "Lv2Ports.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace tolvane;
using namespace tolvane::lv2;

// Both Turtle files open with this head, so the manifest declares prefixes it does not use, which
// Turtle allows. A term from a further vocabulary needs its prefix added here, or a parser rejects
// the file.
const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                              "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Turtle decimals: always with a point, so that they read as xsd:decimal whatever the value.
std::string number(double v) {
    // Whole values below 1e9 in size get one decimal: 440 becomes "440.0" and -12 becomes "-12.0".
    if (v == std::floor(v) && std::fabs(v) < 1e9) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", v);
        return text;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    std::string s = text;
    // A fraction can round to a whole number at nine digits: 2.00000000001 prints as "2" and
    // leaves as "2.0". Text with an exponent stays as it is, since a suffix after it would not
    // parse.
    if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) {
        s += ".0";
    }
    return s;
}

// Makes a Turtle string literal, with a backslash before each quote and backslash. Line breaks
// pass through unchanged and may not stand in such a literal, so the text must hold none, and it
// must not be null.
std::string quoted(const char* text) {
    std::string s = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') {
            s += '\\';
        }
        s += *c;
    }
    return s + "\"";
}

// The test is for the shared offOnNames, not for two values: a two-valued list with names of its
// own counts as enumerated.
bool isSwitch(const ParamInfo& row) {
    return row.kind == ParamKind::list && row.valueNames == offOnNames;
}

// Rows whose values a host should offer as a list: the list rows and the MIDI channel.
bool isEnumerated(int index, const ParamInfo& row) {
    return (row.kind == ParamKind::list && !isSwitch(row)) || index == kParamMidiChannel;
}

// Writes the inside of one port's brackets, which pluginTurtle opens and closes. Each statement
// ends in a semicolon, which Turtle accepts before a closing bracket, so the optional lines can
// come or go freely. The index is not checked and must lie from 0 to kNumCorinParams - 1.
void writeControlPort(std::ostream& out, int index) {
    const ParamInfo& row = corinParamTable[index];
    out << "        a lv2:InputPort, lv2:ControlPort ;\n";
    out << "        lv2:index " << portOfParam(index) << " ;\n";
    out << "        lv2:symbol \"" << row.symbol << "\" ;\n";
    out << "        lv2:name " << quoted(row.name) << " ;\n";
    out << "        lv2:default " << number(portValueOf(row, row.defaultValue())) << " ;\n";
    out << "        lv2:minimum " << number(portMinimum(row)) << " ;\n";
    out << "        lv2:maximum " << number(portMaximum(row)) << " ;\n";
    // A level row counts as decibels whatever its unit text says. Wrapping the unit in std::string
    // compares characters rather than pointers, and needs a unit that is not null.
    if (row.kind == ParamKind::level || std::string(row.unit) == "dB") {
        out << "        units:unit units:db ;\n";
    } else if (std::string(row.unit) == "Hz") {
        out << "        units:unit units:hz ;\n";
    }
    if (row.kind == ParamKind::integer || row.kind == ParamKind::list) {
        out << "        lv2:portProperty lv2:integer ;\n";
    }
    if (isSwitch(row)) {
        out << "        lv2:portProperty lv2:toggled ;\n";
    }
    if (isEnumerated(index, row)) {
        out << "        lv2:portProperty lv2:enumeration ;\n";
    }
    // Wider than isEnumerated: a switch gets labelled points as well, though it is marked toggled
    // and not enumeration.
    if (row.kind == ParamKind::list || index == kParamMidiChannel) {
        // Both ends count, hence the 1: a row from 1 to 16 yields 16 points, a switch from 0 to 1
        // yields two.
        const int count = static_cast<int>(row.max - row.min) + 1;
        for (int k = 0; k < count; ++k) {
            const double plain = row.min + k;
            char label[64];
            row.formatValue(row.normalizedValue(plain), label, sizeof label);
            out << (k == 0 ? "        lv2:scalePoint " : ",\n            ");
            out << "[ rdfs:label " << quoted(label) << " ; rdf:value " << number(plain) << " ]";
        }
        out << " ;\n";
    }
}

// "midi out": the lead and the harmony voices as notes. Symbol and name differ from the "midi out" row's.
void writeMidiOutPort(std::ostream& out) {
    out << "        a lv2:OutputPort, atom:AtomPort ;\n";
    out << "        atom:bufferType atom:Sequence ;\n";
    out << "        atom:supports midi:MidiEvent ;\n";
    out << "        lv2:index " << kPortMidiOut << " ;\n";
    out << "        lv2:symbol \"midi_output\" ;\n";
    out << "        lv2:name \"MIDI Output\" ;\n";
}

// The ports form one list of bracketed nodes: the first bracket is opened once, "] , [" stands
// between ports, and "] ." closes both the last port and the plug-in's statement. A port added
// here must keep these separators in step.
std::string pluginTurtle(bool withUi) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kPluginUri << ">\n";
    out << "    a lv2:Plugin, lv2:PitchPlugin ;\n";
    out << "    doap:name " << quoted(corinPluginInfo.effectName) << " ;\n";
    out << "    rdfs:comment " << quoted(corinPluginInfo.product) << " ;\n";
    out << "    lv2:project [ a doap:Project ; doap:name " << quoted(corinPluginInfo.effectName)
        << " ; doap:maintainer [ a foaf:Person ; foaf:name " << quoted(corinPluginInfo.vendor) << " ] ] ;\n";
    out << "    lv2:minorVersion 0 ;\n";
    out << "    lv2:microVersion " << corinPluginInfo.vendorVersion << " ;\n";
    out << "    lv2:requiredFeature urid:map ;\n";
    out << "    lv2:optionalFeature lv2:hardRTCapable, work:schedule ;\n";
    out << "    lv2:extensionData state:interface, work:interface ;\n";
    if (withUi) {
        out << "    ui:ui <" << kUiUri << "> ;\n";
    }
    out << "    lv2:port [\n";
    // Each row holds symbol, name and port class, and its position is written as the port index,
    // so reordering the rows renumbers audio ports 0 to 3.
    const char* const audio[4][3] = {{"in_l", "In L", "lv2:InputPort"},
                                     {"in_r", "In R", "lv2:InputPort"},
                                     {"out_l", "Out L", "lv2:OutputPort"},
                                     {"out_r", "Out R", "lv2:OutputPort"}};
    for (int i = 0; i < 4; ++i) {
        out << "        a " << audio[i][2] << ", lv2:AudioPort ;\n";
        out << "        lv2:index " << i << " ;\n";
        out << "        lv2:symbol \"" << audio[i][0] << "\" ;\n";
        out << "        lv2:name \"" << audio[i][1] << "\" ;\n";
        out << "    ] , [\n";
    }
    out << "        a lv2:InputPort, atom:AtomPort ;\n";
    out << "        atom:bufferType atom:Sequence ;\n";
    out << "        atom:supports midi:MidiEvent ;\n";
    out << "        lv2:designation lv2:control ;\n";
    out << "        lv2:index " << kPortControl << " ;\n";
    out << "        lv2:symbol \"control\" ;\n";
    out << "        lv2:name \"Control\" ;\n";
    out << "    ] , [\n";
    out << "        a lv2:OutputPort, atom:AtomPort ;\n";
    out << "        atom:bufferType atom:Sequence ;\n";
    out << "        lv2:designation lv2:control ;\n";
    out << "        rsz:minimumSize 8192 ;\n";
    out << "        lv2:index " << kPortNotify << " ;\n";
    out << "        lv2:symbol \"notify\" ;\n";
    out << "        lv2:name \"Notify\" ;\n";
    out << "    ] , [\n";
    out << "        a lv2:OutputPort, lv2:ControlPort ;\n";
    out << "        lv2:index " << kPortLatency << " ;\n";
    out << "        lv2:symbol \"latency\" ;\n";
    out << "        lv2:name \"Latency\" ;\n";
    out << "        lv2:designation lv2:latency ;\n";
    out << "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n";
    out << "        units:unit units:frame ;\n";
    out << "        lv2:minimum 0 ;\n";
    out << "        lv2:maximum 0 ;\n";
    out << "        lv2:default 0 ;\n";
    // In port order: the MIDI output sits between the rows that came before it and those after.
    for (int i = 0; i <= kNumCorinParams; ++i) {
        // The loop runs one step past the last row, so that the MIDI port is still written when
        // kRowsBeforeMidiOut equals kNumCorinParams; the check below keeps that extra step off the
        // table.
        if (i == kRowsBeforeMidiOut) {
            out << "    ] , [\n";
            writeMidiOutPort(out);
        }
        if (i < kNumCorinParams) {
            out << "    ] , [\n";
            writeControlPort(out, i);
        }
    }
    out << "    ] .\n";
    if (withUi) {
        out << "\n<" << kUiUri << ">\n";
        out << "    a ui:X11UI ;\n";
        out << "    lv2:requiredFeature urid:map, ui:parent ;\n";
        out << "    lv2:optionalFeature ui:idleInterface, ui:touch ;\n";
        out << "    lv2:extensionData ui:idleInterface ;\n";
        // The port is named by its symbol, so this must stay the same text as the notify port's
        // lv2:symbol above.
        out << "    ui:portNotification [ ui:plugin <" << kPluginUri
            << "> ; lv2:symbol \"notify\" ; "
               "ui:protocol atom:eventTransfer ] .\n";
    }
    return out.str();
}

// Hosts read the manifest first and follow rdfs:seeAlso for the rest. The binary names go
// unescaped into angle brackets and resolve against the manifest's own place, so they must be
// valid relative references, without spaces for instance. An empty uiBinary drops the whole UI
// entry.
std::string manifestTurtle(const std::string& binary, const std::string& uiBinary) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kPluginUri << ">\n";
    out << "    a lv2:Plugin ;\n";
    out << "    lv2:binary <" << binary << "> ;\n";
    out << "    rdfs:seeAlso <Tolvane.ttl> .\n";
    if (!uiBinary.empty()) {
        out << "\n<" << kUiUri << ">\n";
        out << "    a ui:X11UI ;\n";
        out << "    ui:binary <" << uiBinary << "> ;\n";
        out << "    rdfs:seeAlso <Tolvane.ttl> .\n";
    }
    return out.str();
}

// Writes only when the text differs, so that an unchanged table rebuilds nothing downstream.
bool writeFile(const std::string& path, const std::string& text) {
    {
        // Binary mode, here and in the write below, keeps line ends untranslated, so the
        // comparison is byte for byte. The inner block closes this reader before the same path is
        // opened for writing.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text) {
                return true;
            }
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream in its failed state, so this one test covers
    // opening, writing and flushing.
    return static_cast<bool>(out.flush());
}

} // namespace

// Exits with 2 for a wrong argument count, 1 for a failed write, and 0 when both files hold the
// current text, rewritten or not.
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR PLUGIN_BINARY [UI_BINARY]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string uiBinary = argc == 4 ? argv[3] : "";
    // The directory must exist already, as ofstream creates none. A failed manifest skips the
    // second file; if only the second fails, the new manifest stays.
    if (!writeFile(dir + "/manifest.ttl", manifestTurtle(argv[2], uiBinary)) ||
        !writeFile(dir + "/Tolvane.ttl", pluginTurtle(!uiBinary.empty()))) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
