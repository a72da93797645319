// Ardour 7 hosts the VST3 build headless (ardour7-lua, dummy backend): its scanner indexes the bundle
// in ~/.vst3, a session inserts "Tolvane" (103 automatable controls: the preset parameter is Ardour's
// program control), sets parameters in Ardour's units (steps of stepped rows), exports the track, and
// the export equals our VST3 host's render of the same input and settings; a session holding a whole
// bank, reopened and saved in a new Ardour process, holds the same bank; MIDI notes from a source before
// the plug-in on the track reach a harmony voice.
#include "ArdourSession.h"
#include "BankState.h"
#include "CorinParams.h"
#include "ProcessRunner.h"
#include "SyntheticVoice.h"
#include "Vst2Reference.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace tolvane::test {
namespace {

const char* const kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        for (int k = 0; k < 4; ++k) {
            out += i * 4 / 3 + k < (bytes.size() * 4 + 2) / 3 ? alphabet[(n >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

void putLittle(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

std::uint64_t little(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes && at + i < in.size(); ++i) {
        v |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
    }
    return v;
}

// The container Ardour keeps a VST3's state in: "VST3", version, the class id in hex, the offset of the
// list; the component's and the controller's streams; the list naming them "Comp" and "Cont".
std::vector<std::uint8_t> stateContainer(const std::string& classId,
                                         const std::vector<std::uint8_t>& component,
                                         const std::vector<std::uint8_t>& controller) {
    std::vector<std::uint8_t> out{'V', 'S', 'T', '3'};
    putLittle(out, 1, 4);
    out.insert(out.end(), classId.begin(), classId.end());
    const std::uint64_t listAt = 48 + component.size() + controller.size();
    putLittle(out, listAt, 8);
    out.insert(out.end(), component.begin(), component.end());
    out.insert(out.end(), controller.begin(), controller.end());
    out.insert(out.end(), {'L', 'i', 's', 't'});
    putLittle(out, 2, 4);
    out.insert(out.end(), {'C', 'o', 'm', 'p'});
    putLittle(out, 48, 8);
    putLittle(out, component.size(), 8);
    out.insert(out.end(), {'C', 'o', 'n', 't'});
    putLittle(out, 48 + component.size(), 8);
    putLittle(out, controller.size(), 8);
    return out;
}

// The stream of one entry ("Comp" or "Cont") of such a container, or empty.
std::vector<std::uint8_t> containerEntry(const std::vector<std::uint8_t>& c, const char* id) {
    if (c.size() < 48 || std::memcmp(c.data(), "VST3", 4) != 0) {
        return {};
    }
    std::size_t at = static_cast<std::size_t>(little(c, 40, 8));
    if (at + 8 > c.size() || std::memcmp(c.data() + at, "List", 4) != 0) {
        return {};
    }
    const std::uint64_t entries = little(c, at + 4, 4);
    at += 8;
    for (std::uint64_t e = 0; e < entries && at + 20 <= c.size(); ++e, at += 20) {
        const std::uint64_t from = little(c, at + 4, 8), size = little(c, at + 12, 8);
        if (std::memcmp(c.data() + at, id, 4) == 0 && from + size <= c.size()) {
            return std::vector<std::uint8_t>(c.begin() + static_cast<long>(from),
                                             c.begin() + static_cast<long>(from + size));
        }
    }
    return {};
}

class ArdourVst3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TOLVANE_FOREIGN_HOSTS_OK) {
            GTEST_SKIP() << "a sanitizer build: Ardour is not instrumented and cannot load these modules";
        }
        if (!haveArdour() || !fileExists(kScanner)) {
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour; scripts/test.d/40-ardour.sh "
                            "installs it)";
        }
        ASSERT_EQ(mkdir(ardour.dir.file(".vst3").c_str(), 0755), 0);
        // Ardour reads the VST3 folders of the home and the scanner's cache, which must be newer than the
        // bundle.
        ASSERT_EQ(runProgram({"cp", "-r", TOLVANE_VST3_BUNDLE, bundle}).exitCode, 0);
        ASSERT_EQ(runProgram({"sh", "-c", "find \"$0\" -exec touch -d '-1 hour' {} +", bundle}).exitCode, 0);
        const RunResult scan =
            runProgram({kScanner, "-q", "-f", bundle}, ardour.env + " LD_LIBRARY_PATH=/usr/lib/ardour7");
        ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
    }
    RunResult lua(const std::string& name, const std::string& script, const std::string& settings = "",
                  const char* limit = "120") {
        return ardour.lua(name, script.c_str(), settings, limit);
    }
    // Settings as Ardour takes them: controls numbered without the preset parameter, stepped rows in steps.
    std::string ardourSettings(const std::vector<NormSetting>& settings) {
        std::string out, error;
        auto m = Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
        vst3::Uid cid{};
        EXPECT_TRUE(m && m->findProcessor("Tolvane", cid)) << error;
        auto in = m ? Vst3Instance::create(*m, cid, error) : nullptr;
        EXPECT_TRUE(in) << error;
        for (const NormSetting& s : settings) {
            vst3::ParameterInfo info{};
            if (in && in->controller()->getParameterInfo(s.index, info) == vst3::kResultOk) {
                const double value =
                    info.stepCount > 0 ? std::floor(s.value * info.stepCount + 0.5) : s.value;
                out += std::to_string(s.index - 1) + "=" + std::to_string(value) + ";";
            }
        }
        return out;
    }
    void placeOnTheTrack(const Stereo& voice) {
        host::AudioData input;
        input.channels = 2;
        input.sampleRate = kRenderRate;
        for (std::size_t i = 0; i < voice.ch[0].size(); ++i) {
            input.samples.insert(input.samples.end(), {voice.ch[0][i], voice.ch[1][i]});
        }
        ardour.placeOnTheTrack(input);
    }
    host::AudioData exportTrack() {
        const RunResult exported = lua("export.lua", kArdourExport, "", "300");
        EXPECT_NE(exported.out.find("tolvane: exported"), std::string::npos) << exported.out << exported.err;
        return loadAudio(ardour.exportedPath());
    }

    ArdourSession ardour{"ardour-vst3"};
    const std::string& session = ardour.session;
    const std::string bundle = ardour.dir.file(".vst3/Tolvane.vst3");
};

TEST_F(ArdourVst3, ExportOfATrackWithTheVst3EqualsOurVst3HostsRender) {
    const RunResult built = lua("build.lua", ardourBuildSession("VST3"), ardourSettings(harmonySettings()));
    ASSERT_NE(built.out.find("tolvane: inserted with 103 parameters"), std::string::npos)
        << built.out << built.err;
    const Stereo voice = sungVoice();
    ASSERT_NO_FATAL_FAILURE(placeOnTheTrack(voice));
    const host::AudioData daw = exportTrack();

    std::string error;
    auto m = Vst3Module::load(TOLVANE_VST3_BUNDLE, error);
    ASSERT_TRUE(m) << error;
    vst3::Uid cid{};
    ASSERT_TRUE(m->findProcessor("Tolvane", cid));
    auto in = Vst3Instance::create(*m, cid, error);
    ASSERT_TRUE(in) << error;
    for (const NormSetting& s : harmonySettings()) {
        in->controller()->setParamNormalized(static_cast<vst3::ParamID>(s.index), s.value);
    }
    ASSERT_TRUE(in->setup(kRenderRate, kRenderBlock, error)) << error;
    Stereo mine;
    ASSERT_TRUE(in->render(voice.ch, mine.ch, kRenderBlock));

    const long frames = static_cast<long>(voice.ch[0].size());
    ASSERT_EQ(daw.channels, 2);
    ASSERT_EQ(daw.frames(), frames);
    // Ardour mutes the first samples after the transport starts (its declick); from there on the two hosts
    // must agree sample for sample.
    constexpr long kSkip = 1024;
    double worst = 0.0, energy = 0.0;
    for (long i = kSkip; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double d = daw.samples[static_cast<std::size_t>(2 * i + c)];
            worst = std::fmax(worst, std::fabs(d - mine.ch[c][static_cast<std::size_t>(i)]));
            energy += d * d;
        }
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_GT(energy, 1.0) << "the harmony voice sounds in Ardour";
}

TEST_F(ArdourVst3, AReopenedSessionHoldsTheWholeBankAndItsCurrentPreset) {
    const RunResult built = lua("build.lua", ardourBuildSession("VST3"), "");
    ASSERT_NE(built.out.find("tolvane: inserted with 103 parameters"), std::string::npos)
        << built.out << built.err;
    // A bank of four distinct presets with names of their own, preset 3 current, as the session's state;
    // the controls hold the current preset's values, in Ardour's units, as Ardour saves them. As in every
    // bank the plug-in saves, the globals ("midi ch", "tune", "input gain", "Preset hotkey", "link", "midi
    // out", "midi out ch", "engine", "unvoiced") are alike in all presets; link is off, so that the presets'
    // mixes differ.
    BankState bank;
    bank.currentPreset = 2;
    for (int p = 0; p < 4; ++p) {
        PresetState preset{std::string("Preset named ") + static_cast<char>('A' + p) + " at length", {}, {}};
        for (int i = 0; i < kNumCorinParams; ++i) {
            const bool global = isGlobalParam(i);
            preset.values.push_back(
                i == 95 ? 0.0f : static_cast<float>((i * 5 + (global ? 0 : p) * 11) % 23) / 22.0f);
        }
        bank.presets.push_back(preset);
    }
    const std::vector<std::uint8_t> chunk = encodeBank(bank, corinStateRows);
    std::string xml = readText(session + "/t.ardour");
    const std::size_t open = xml.find("<chunk>"), close = xml.find("</chunk>");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << "Ardour saved no VST3 state";
    const std::vector<std::uint8_t> saved = fromBase64(xml.substr(open + 7, close - open - 7));
    ASSERT_GE(saved.size(), 40u);
    const std::string classId(saved.begin() + 8, saved.begin() + 40);
    xml.replace(open + 7, close - open - 7, toBase64(stateContainer(classId, chunk, chunk)));
    std::vector<NormSetting> current;
    for (int i = 1; i < kNumCorinParams; ++i) {
        current.push_back({i, bank.presets[2].values[static_cast<std::size_t>(i)]});
    }
    std::istringstream pairs(ardourSettings(current));
    for (std::string pair; std::getline(pairs, pair, ';');) {
        const int index = std::stoi(pair.substr(0, pair.find('=')));
        const std::string port = "<Port id=\"" + std::to_string(index + 1) + "\" value=\"";
        const std::size_t at = xml.find(port);
        ASSERT_NE(at, std::string::npos) << port;
        const std::size_t from = at + port.size();
        xml.replace(from, xml.find('"', from) - from, pair.substr(pair.find('=') + 1));
    }
    writeText(session + "/t.ardour", xml);

    const RunResult reopened = lua("reopen.lua", kArdourReopen);
    ASSERT_NE(reopened.out.find("tolvane: reopened and saved"), std::string::npos)
        << reopened.out << reopened.err;
    const std::string again = readText(session + "/t.ardour");
    const std::size_t a = again.find("<chunk>"), b = again.find("</chunk>");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos);
    const std::vector<std::uint8_t> container = fromBase64(again.substr(a + 7, b - a - 7));
    EXPECT_TRUE(containerEntry(container, "Comp") == chunk) << "the component state changed through Ardour";
    EXPECT_TRUE(containerEntry(container, "Cont") == chunk) << "the controller state changed through Ardour";
}

TEST_F(ArdourVst3, MidiNotesFromASourceBeforeThePluginMoveAHarmonyVoice) {
    ardour.writeNoteSource();
    const RunResult built =
        lua("build.lua", ardourBuildSession("VST3", true), ardourSettings(midiModeSettings()));
    ASSERT_NE(built.out.find("tolvane: inserted after the note source"), std::string::npos)
        << built.out << built.err;
    // A steady A3 sung by the test; the MIDI source says E4.
    Stereo tone;
    for (int i = 0; i < 3 * 44100; ++i) {
        float x = 0;
        for (int h = 1; h <= 6; ++h) {
            x += static_cast<float>(0.3 / h * std::sin(2 * M_PI * 220.0 * h * i / 44100.0));
        }
        tone.ch[0].push_back(x);
        tone.ch[1].push_back(x);
    }
    ASSERT_NO_FATAL_FAILURE(placeOnTheTrack(tone));
    const host::AudioData daw = exportTrack();
    ASSERT_EQ(daw.frames(), static_cast<long>(tone.ch[0].size()));
    expectVoiceOnNote(daw, 64);
}

} // namespace
} // namespace tolvane::test
