// The hostile-host cases against the built plug-in module, one test each.
#include "HostileHost.h"

#include <gtest/gtest.h>

namespace tolvane::hardening {

// Test listings show the case's name instead of its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

namespace {

class HostileHost : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileHost, Survives) {
    PluginModule module(TOLVANE_PLUGIN_PATH);
    ASSERT_NE(module.entry(), nullptr) << module.error();
    CaseReport report;
    GetParam().run(module, report);
    EXPECT_GT(report.checks, 0);
    for (const std::string& failure : report.failures) {
        ADD_FAILURE() << failure;
    }
}

std::string caseName(const testing::TestParamInfo<HostileCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileHost, testing::ValuesIn(hostileCases()), caseName);

} // namespace
} // namespace tolvane::hardening
