// The states saved by an earlier build (tests/fixtures/state): the chunk each file holds, and the values,
// names and current preset that build had in it, so that a later build can be held to load them alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test {

struct FixtureState {
    std::string file;
    bool bank = true;
    int currentPreset = 0;
    std::vector<std::string> names;         // a program: one
    std::vector<std::vector<float>> values; // per preset, in row order
};

// Every fixture with what it holds, from expected.txt.
std::vector<FixtureState> stateFixtures();
std::string stateFixturePath(const std::string& file);
std::vector<std::uint8_t> readFixtureFile(const std::string& file);
// The plug-in's chunk inside the file: after the .fxb/.fxp header, in the base64 of a Turtle state or of
// an Ardour node, or the whole file. Empty when none is found.
std::vector<std::uint8_t> fixtureChunk(const std::string& file);
std::vector<std::uint8_t> decodeBase64(const std::string& text);
// How a bank chunk saved after loading the fixture into a fresh instance differs from what the fixture
// holds (a program: the current preset only); empty when it holds the same values, names and current preset.
std::string fixtureDifference(const std::vector<std::uint8_t>& bankChunk, const FixtureState& want);
const FixtureState& stateFixture(const std::string& file);

} // namespace tolvane::test
