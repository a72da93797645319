// Only the VST 2.x shell, the VST 2.x interface and the tools that host VST 2.x plug-ins include the
// interface; every other layer builds without it.
#include "LayerCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace tolvane::test {
namespace {
namespace fs = std::filesystem;

std::string describe(const std::vector<LayerViolation>& violations) {
    std::ostringstream out;
    for (const LayerViolation& v : violations)
        out << v.file << ":" << v.line << " includes " << v.header << "\n";
    return out.str();
}

TEST(Layers, NoLayerBelowTheVst2ShellIncludesTheVst2Interface) {
    const std::vector<LayerViolation> found = vst2LayerViolations(TOLVANE_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << describe(found);
}

// A small tree with each way in: the check must see all of them, and nothing where the rule allows it.
class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tolvane-layers-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    fs::path root;
};

TEST_F(LayerFixture, FindsDirectAndIndirectIncludesOnly) {
    write("interface/vst2/VstInterface.h", "#pragma once\n");
    write("interface/vst2/AudioEffectX.h", "#include \"VstInterface.h\"\n");
    write("harmonizer/shells/vst2/CorinEffect.h", "#include \"AudioEffectX.h\"\n");
    write("harmonizer/shells/vst2/Deeper.h", "#include \"CorinEffect.h\"\n");
    write("harmonizer/shells/vst2/CorinEffect.cpp", "#include \"CorinEffect.h\"\n"); // allowed here
    write("tools/vsthost/PluginHost.h", "#include \"VstInterface.h\"\n");            // a host: allowed
    write("toolkit/Keys.h", "#pragma once\n");
    write("toolkit/src/Editor.cpp", "#include \"toolkit/Keys.h\"\n  #  include \"VstInterface.h\"\n");
    write("harmonizer/core/CorinPlugin.cpp", "#include <VstInterface.h>\n#include \"Deeper.h\"\n");
    write("harmonizer/shells/lv2/Lv2Ui.cpp",
          "// #include \"AEffEditor.h\" once\n#include \"toolkit/Keys.h\"\n");
    write("framework/PluginBase.h", "#include \"../interface/vst2/AudioEffectX.h\"\n");

    const std::vector<LayerViolation> found = vst2LayerViolations(root);
    ASSERT_EQ(found.size(), 3u) << describe(found);
    std::vector<std::string> where;
    for (const LayerViolation& v : found) where.push_back(v.file + ":" + std::to_string(v.line));
    std::sort(where.begin(), where.end());
    EXPECT_EQ(where,
              (std::vector<std::string>{"framework/PluginBase.h:1", "harmonizer/core/CorinPlugin.cpp:2",
                                        "toolkit/src/Editor.cpp:2"}));
}

} // namespace
} // namespace tolvane::test
