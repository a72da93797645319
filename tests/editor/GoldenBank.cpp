// golden-bank PLUGIN OUT.fxb: the state of the editor's golden images (named presets, a few voices at
// work) given to a VST 2.x build of the plug-in through the host's calls, saved as a bank, for hosts that
// reach the state only through a file (our host's Windows build under wine).
#include "GoldenState.h"
#include "PluginHost.h"
#include "StateFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace tolvane;
    if (argc != 3) {
        std::fprintf(stderr, "usage: golden-bank PLUGIN OUT.fxb\n");
        return 2;
    }
    host::PluginHost plugin;
    std::string error;
    if (!plugin.load(argv[1], "", error)) {
        std::fprintf(stderr, "golden-bank: %s\n", error.c_str());
        return 1;
    }
    for (int k = 3; k >= 0; --k) {
        plugin.setProgram(k);
        plugin.dispatch(effSetProgramName, 0, 0, const_cast<char*>(test::kGoldenPresetNames[k]));
    }
    for (const test::GoldenSetting& setting : test::goldenSettings()) {
        plugin.setParameter(setting.index, setting.value);
    }
    if (!host::saveStateFile(plugin, argv[2], host::StateKind::bank, error)) {
        std::fprintf(stderr, "golden-bank: %s\n", error.c_str());
        return 1;
    }
    plugin.unload();
    return 0;
}
