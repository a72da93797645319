// The bank (.fxb) and program (.fxp) files that hosts exchange, in their opaque-chunk form: a big-endian
// header naming the effect, then the effect's own chunk (effGetChunk / effSetChunk) as it gave it.
#pragma once

#include "PluginHost.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::host {

enum class StateKind { bank, program };

// No state comes near this; a larger file is refused unread.
constexpr std::size_t kMaxStateFileBytes = std::size_t{4} << 20;

// .fxb (bank) or .fxp (program) in the opaque-chunk form; false with a reason; an earlier file is kept.
bool saveStateFile(PluginHost& host, const std::string& path, StateKind kind, std::string& error);
// The bytes saveStateFile writes, and the atomic write itself: for a program that saves only on a change.
bool stateFileBytes(PluginHost& host, StateKind kind, std::vector<std::uint8_t>& bytes, std::string& error);
bool writeStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
// Loads an .fxb or .fxp file; false with a reason when the file is bad or the effect refuses it.
bool loadStateFile(PluginHost& host, const std::string& path, std::string& error);

// The file's bytes for a chunk, and the chunk back out of a file's bytes (checked against uniqueId);
// exposed for tests.
std::vector<std::uint8_t> stateFileBytes(StateKind kind, std::int32_t uniqueId, std::int32_t fxVersion,
                                         std::int32_t count, std::int32_t currentProgram,
                                         const std::string& programName, const void* chunk, std::size_t size);
bool parseStateFile(const std::vector<std::uint8_t>& bytes, std::int32_t uniqueId, StateKind& kind,
                    std::vector<std::uint8_t>& chunk, std::string& error);

} // namespace tolvane::host
