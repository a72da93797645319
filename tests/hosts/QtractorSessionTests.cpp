// Qtractor hosts the built VST 2.x plug-in in a session file the test writes: a track with the plug-in and
// a bank of our own as its chunk. Qtractor opens it, saves it (SIGUSR1, its session-manager save) and
// quits (SIGTERM); a new Qtractor process opens the saved session, saves and quits again. Qtractor saves
// its cache of the plug-in's values beside the chunk and applies them after the chunk when it reopens, so
// the second save shows whether that cache matched the plug-in: the bank must come back whole and sound
// the same. Qtractor runs on a JACK server of the test's own (dummy backend) in an X server of its own;
// on machines without an ALSA sequencer device, a preloaded stand-in answers its sequencer calls.
#include "HostRig.h"

#ifdef TOLVANE_LV2_BUNDLE
#include "Lv2Ports.h"
#include "Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvane::test {
namespace {

bool haveQtractor() {
    return runProgram({"sh", "-c", "command -v qtractor"}).exitCode == 0;
}

// The text from the end of the tag that holds the first `open` (an attribute, say) to `close`.
std::string between(const std::string& xml, const std::string& open, const std::string& close) {
    const std::size_t at = xml.find(open);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = xml.find('>', at) + 1, to = xml.find(close, from);
    return to == std::string::npos ? std::string() : xml.substr(from, to - from);
}

class Qtractor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveQtractor()) {
            GTEST_SKIP() << "Qtractor is not installed (Debian package qtractor, scripts/packages.d)";
        }
        std::string error;
        ASSERT_TRUE(desktop.start(dir.path(), error)) << error;
        ASSERT_TRUE(jack.start(error)) << error;
        ASSERT_EQ(mkdir(dir.file("home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("home/.config").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("home/.config/rncbc.org").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("session").c_str(), 0755), 0);
    }

    // No autosave or crash-recovery question, messages in a log of this run's own, no editor opened.
    void writeSettings(const std::string& messages) {
        writeText(dir.file("home/.config/rncbc.org/Qtractor.conf"),
                  "[AutoSave]\nEnabled=false\n\n[Options]\nDisplay\\StdoutCapture=false\n"
                  "Logging\\MessagesLog=true\nLogging\\MessagesLogPath=" +
                      messages + "\n\n[Plugins]\nOpenEditor=false\n");
    }

    // A session with one audio track and the plug-in element given (Qtractor's own form of it).
    void writeSession(const std::string& plugin) {
        writeText(session, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qtractorSession>\n"
                           "<session version=\"0.9.31\" name=\"t\">\n"
                           " <properties><directory>" +
                               dir.file("session") +
                               "</directory><sample-rate>48000</sample-rate></properties>\n"
                               " <tracks>\n  <track name=\"voice\" type=\"audio\">\n"
                               "   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus>"
                               "</properties>\n   <plugins>\n" +
                               plugin + "   </plugins>\n  </track>\n </tracks>\n</session>\n");
    }

    // The plug-in of Qtractor's type `type` from `file`, its state blob under `key`.
    void writeChunkSession(const std::string& type, const std::string& file, const std::string& key,
                           const std::vector<std::uint8_t>& chunk) {
        writeSession("    <plugin type=\"" + type + "\">\n     <filename>" + file +
                     "</filename>\n     <index>0</index>\n     <activated>1</activated>\n"
                     "     <configs><config key=\"" +
                     key + "\">" + packedBlob(chunk) + "</config></configs>\n    </plugin>\n");
    }

    // The build opens, saves, reopens in a new process and saves again: the first save keeps the bank
    // to the byte, the second brings it back whole, and it sounds the same.
    void expectTheBankBackWhole(const std::string& type, const std::string& file, const std::string& key) {
        const std::vector<std::uint8_t> reference =
            referenceChunk(TOLVANE_PLUGIN_FILE, dir.file("reference.fxb"));
        ASSERT_FALSE(reference.empty());
        writeChunkSession(type, file, key, reference);

        ASSERT_NO_FATAL_FAILURE(openSaveAndQuit(1));
        const std::vector<std::uint8_t> first = savedChunk(key);
        ASSERT_FALSE(first.empty()) << "Qtractor saved no state:\n" << readText(session);
        EXPECT_TRUE(first == reference) << "the first save changed the bank";
        // Qtractor keeps the current preset's values in its own cache too (attributes in any order), and
        // re-applies them on reopening.
        ASSERT_NE(readText(session).find("name=\"h1 scale\""), std::string::npos) << readText(session);

        ASSERT_NO_FATAL_FAILURE(openSaveAndQuit(2));
        const std::vector<std::uint8_t> second = savedChunk(key);
        ASSERT_FALSE(second.empty()) << "Qtractor saved no state:\n" << readText(session);
        // Qtractor writes its cached values with six significant digits.
        ASSERT_NO_FATAL_FAILURE(expectSameBank(reference, second, 6));
        // Every format holds the same bank: the VST 2.x build renders it.
        expectSameSound(TOLVANE_PLUGIN_FILE, dir, reference, second);
    }

    static bool waitLogged(const std::string& log, const std::string& what, double seconds) {
        for (double waited = 0; waited < seconds; waited += 0.1) {
            if (readText(log).find(what) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A new Qtractor process opens the session, saves it and quits.
    void openSaveAndQuit(int run) {
        std::vector<std::string> env{
            "HOME=" + dir.file("home"),      "XDG_CONFIG_HOME=" + dir.file("home/.config"),
            "DISPLAY=" + desktop.display(),  jack.environment(),
            "XDG_RUNTIME_DIR=" + dir.path(), "LV2_PATH=" + lv2Path};
        if (access("/dev/snd/seq", F_OK) != 0) {
            env.push_back(std::string("LD_PRELOAD=") + TOLVANE_ALSA_SEQ_STAND_IN);
        }
        const std::string out = dir.file("qtractor-" + std::to_string(run) + ".log");
        const std::string log = dir.file("messages-" + std::to_string(run) + ".log");
        writeSettings(log);
        ChildProcess qtractor;
        ASSERT_TRUE(qtractor.start({"qtractor", session}, env, out, out));
        ASSERT_TRUE(waitLogged(log, "Open session:", 60.0)) << readText(log) << readText(out);
        // The audio engine runs the plug-in for a moment before the save, as it would for a musician.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        qtractor.signal(SIGUSR1);
        ASSERT_TRUE(waitLogged(log, "Save session:", 30.0)) << readText(log) << readText(out);
        qtractor.signal(SIGTERM);
        EXPECT_EQ(qtractor.wait(30.0), 0) << readText(out);
    }

    std::vector<std::uint8_t> savedChunk(const std::string& key) {
        return unpackedBlob(between(readText(session), "key=\"" + key + "\"", "</config>"));
    }

    TempFolder dir{"qtractor"};
    DesktopForTest desktop;
    JackTestServer jack;
    const std::string session = dir.file("session/t.qtr");
#ifdef TOLVANE_LV2_BUNDLE
    const std::string lv2Path =
        std::string(TOLVANE_LV2_BUNDLE).substr(0, std::string(TOLVANE_LV2_BUNDLE).rfind('/'));
#else
    const std::string lv2Path;
#endif
};

TEST_F(Qtractor, ReopenedSessionBringsBackTheWholeBankAndItsSound) {
    expectTheBankBackWhole("VST2", TOLVANE_PLUGIN_FILE, "chunk");
}

#ifdef TOLVANE_CLAP_FILE
// The CLAP build: Qtractor keeps its state stream, packed the same way, under "state".
TEST_F(Qtractor, ReopenedSessionBringsBackTheClapBuildsWholeBankAndItsSound) {
    expectTheBankBackWhole("CLAP", TOLVANE_CLAP_FILE, "state");
}
#endif

#ifdef TOLVANE_LV2_BUNDLE
// The LV2 build in the same host: Qtractor keeps the plug-in's state as lilv writes it (packed as the VST
// 2.x chunk is) and its own cache of the port values, and sets both again when it reopens a session.
TEST_F(Qtractor, ReopenedSessionBringsBackTheLv2BuildsWholeBank) {
    const std::vector<std::uint8_t> reference =
        referenceChunk(TOLVANE_PLUGIN_FILE, dir.file("reference.fxb"));
    ASSERT_FALSE(reference.empty());
    // The bank in a state as a lilv host saves it: the bank, the ports and their values at the save.
    Lv2TestHost lv2;
    std::string error;
    ASSERT_TRUE(lv2.load(TOLVANE_LV2_BUNDLE, lv2::kPluginUri, error)) << error;
    ASSERT_TRUE(lv2.instantiate(48000.0, 1024, error)) << error;
    Lv2TestHost::Property bank;
    bank.key = lv2.urids().map(lv2::kBankStateUri);
    bank.type = lv2.urids().map(LV2_ATOM__Chunk);
    bank.flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    bank.value = reference;
    ASSERT_EQ(0, lv2.restoreProperties({bank}));
    std::string state = lv2.saveSession();
    const std::string subject = "urn:tolvane:test-session";
    ASSERT_NE(state.find(subject), std::string::npos) << state;
    state.replace(state.find(subject), subject.size(), "urn:qtractor:state");
    writeSession("    <plugin type=\"LV2\">\n     <filename>" + std::string(lv2::kPluginUri) +
                 "</filename>\n     <index>0</index>\n     <activated>1</activated>\n"
                 "     <configs><config type=\"urn:qtractor:state#type\" key=\"urn:qtractor:state#key\">" +
                 packedBlob(std::vector<std::uint8_t>(state.begin(), state.end())) +
                 "</config></configs>\n    </plugin>\n");

    for (int run = 1; run <= 2; ++run) {
        ASSERT_NO_FATAL_FAILURE(openSaveAndQuit(run));
        const std::vector<std::uint8_t> saved =
            unpackedBlob(between(readText(session), "key=\"urn:qtractor:state#key\"", "</config>"));
        const std::string turtle(saved.begin(), saved.end());
        const std::size_t key = turtle.find(std::string("<") + lv2::kBankStateUri + ">");
        ASSERT_NE(key, std::string::npos) << "Qtractor saved no bank:\n" << readText(session);
        std::size_t from = turtle.find('"', key);
        while (from != std::string::npos && turtle[from] == '"') {
            ++from;
        }
        const std::size_t to = turtle.find('"', from);
        ASSERT_NE(to, std::string::npos) << turtle;
        SCOPED_TRACE("save " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(expectSameBank(reference, fromBase64(turtle.substr(from, to - from)), 6));
    }
}
#endif

} // namespace
} // namespace tolvane::test
