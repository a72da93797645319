// The real hosts' scanners index our plug-ins: Ardour 7's VST3 scanner writes a cache record with the
// class, its buses and its MIDI input; Qtractor's scanner lists a CLAP with its ports and parameters.
#include "Scanners.h"

#include <gtest/gtest.h>

namespace tolvane::test {
namespace {

// One bundle to scan, with the name and category its cache record must carry. The bus and MIDI
// counts are the same for each entry, so the test body holds them.
struct Vst3Case {
    const char* bundle;
    const char* name;
    const char* category;
};

// The probe is in the list in each build; the second row only where TOLVANE_VST3_BUNDLE is
// defined, so a build without it still has something to scan.
const Vst3Case kVst3Bundles[] = {
    {TOLVANE_VST3_PROBE, "TolvaneProbe", "Fx"},
#ifdef TOLVANE_VST3_BUNDLE
    {TOLVANE_VST3_BUNDLE, "Tolvane", "Fx|Pitch Shift"},
#endif
};

TEST(Scanners, ArdoursVst3ScannerIndexesTheBundleWithStereoBusesAndAMidiInput) {
    if (!TOLVANE_FOREIGN_HOSTS_OK) {
        GTEST_SKIP() << "a sanitizer build: the scanner is not instrumented and cannot load these modules";
    }
    if (!haveArdourVst3Scanner()) {
        GTEST_SKIP() << "Ardour 7's VST3 scanner is not installed (Debian package ardour)";
    }
    for (const Vst3Case& c : kVst3Bundles) {
        std::string log;
        const std::string record = ardourVst3Record(c.bundle, log);
        // An assertion, not an expectation: without a record the attributes below would all come
        // back empty and bury the scanner's log. It ends the whole test, later bundles included.
        ASSERT_NE(record.find("<VST3Info "), std::string::npos) << c.bundle << "\n" << log;
        EXPECT_EQ(attribute(record, "name"), c.name) << record;
        EXPECT_EQ(attribute(record, "category"), c.category) << record;
        EXPECT_EQ(attribute(record, "n_inputs"), "2") << record;
        EXPECT_EQ(attribute(record, "n_outputs"), "2") << record;
        EXPECT_EQ(attribute(record, "n_midi_inputs"), "1") << record;
    }
}

struct ClapCase {
    const char* file;
    const char* expected; // name|audio|MIDI|params
};

// The second row reads: audio 2 in and 2 out, MIDI 1 in and 1 out, 104 input parameters and no
// output ones.
const ClapCase kClapModules[] = {
    {TOLVANE_CLAP_PROBE, "TolvaneProbe|2:2|1:0|1:0"},
#ifdef TOLVANE_CLAP_MODULE
    {TOLVANE_CLAP_MODULE, "Tolvane|2:2|1:1|104:0"},
#endif
};

TEST(Scanners, QtractorsScannerListsTheClapWithItsPortsAndParameters) {
    if (!TOLVANE_FOREIGN_HOSTS_OK) {
        GTEST_SKIP() << "a sanitizer build: the scanner is not instrumented and cannot load these modules";
    }
    if (!haveQtractorScanner()) {
        GTEST_SKIP() << "Qtractor's plug-in scanner is not installed (Debian package qtractor)";
    }
    for (const ClapCase& c : kClapModules) {
        std::string log;
        const std::string line = qtractorClapLine(c.file, log);
        // rfind with position 0 can match only at the start, so this is a prefix test. The closing
        // "|" ends the last field, and what follows it is free.
        ASSERT_EQ(line.rfind(std::string("CLAP|") + c.expected + "|", 0), 0u) << line << "\n" << log;
    }
}

} // namespace
} // namespace tolvane::test
