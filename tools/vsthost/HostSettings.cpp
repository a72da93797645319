/*
 * Orders a list of preset and parameter settings and plays it into a loaded plug-in.
 * insertPresetRecall only rearranges the list; applySettings then walks it front to back, so the
 * order left by the first decides which preset each value lands in. Names and values are tried as
 * written first and through the alias tables second. A failure ends the walk, but settings already
 * sent to the plug-in stay in force.
 */
#include "HostSettings.h"

#include "ParameterText.h"
#include "PluginHost.h"
#include "SettingAliases.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvane::host {

// With program 3, current 2 and settings {A, Tune}, the list becomes {program 0, Tune, program 3,
// A}.
void insertPresetRecall(std::vector<HostSetting>& settings, int program, int current) {
    const auto recall = [](int p) {
        HostSetting s;
        s.kind = HostSetting::Kind::Program;
        s.program = p;
        return s;
    };
    const auto global = [](const HostSetting& h) {
        std::string n;
        for (char c : h.name) {
            n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The alias result is lowered again because the comparisons below are with lower-case
        // names.
        n = parameterForAlias(n);
        for (char& c : n) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return n == "midi ch" || n == "tune" || n == "input gain" || n == "preset hotkey" || n == "link";
    };
    // The partition is stable, so settings within each group keep the order given, and a later
    // value for the same parameter still wins.
    const auto split = std::stable_partition(settings.begin(), settings.end(), global);
    // Taken before the insert, which may reallocate the vector and leave split invalid.
    const bool anyGlobal = split != settings.begin();
    settings.insert(split, recall(program));
    if (anyGlobal && current != 0) {
        settings.insert(settings.begin(), recall(0));
    }
}

bool applySettings(PluginHost& host, const std::vector<HostSetting>& settings,
                   std::vector<std::string>& applied, std::string& error) {
    for (const HostSetting& s : settings) {
        if (s.kind == HostSetting::Kind::Program) {
            // Without an effect the count is 0, so every program number is refused.
            const int count = host.effect() ? host.effect()->numPrograms : 0;
            if (s.program < 0 || s.program >= count) {
                if (s.fromOne) {
                    error = "no preset " + std::to_string(s.program + 1) + ": the plug-in has " +
                            std::to_string(count) + (count > 0 ? " (1.." + std::to_string(count) + ")" : "");
                    return false;
                }
                error = "no program " + std::to_string(s.program) + ": the plug-in has " +
                        std::to_string(count) +
                        (count > 0 ? " (0.." + std::to_string(count - 1) + ")" : std::string());
                return false;
            }
            host.setProgram(s.program);
            continue;
        }
        if (s.kind == HostSetting::Kind::ProgramName) {
            std::string name = s.value;
            // A writable copy is passed because s is const. The program renamed is the one current
            // at this point in the list.
            host.dispatch(effSetProgramName, 0, 0, &name[0]);
            continue;
        }
        int index = findParameter(host, s.name, error);
        if (index < 0) {
            // The editor's label or the guide's spelling of a name the plug-in calls otherwise.
            std::string aliasError;
            // The second lookup writes to aliasError, so on failure the caller still reads the
            // message about the spelling the user typed.
            const std::string alias = parameterForAlias(s.name);
            if (alias == s.name || (index = findParameter(host, alias, aliasError)) < 0) {
                return false;
            }
            error.clear();
        }
        float value = 0.0f;
        if (s.kind == HostSetting::Kind::Normalised) {
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(s.value.c_str(), &end);
            // strtod stops at the end of an empty string too, hence the separate test. NaN passes
            // both range comparisons, so isfinite must catch it.
            if (s.value.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0.0 || v > 1.0) {
                error = host.parameterName(index) + ": \"" + s.value + "\" is not a normalised value 0..1";
                return false;
            }
            value = static_cast<float>(v);
            host.setParameter(index, value);
        } else if (!resolveValue(host, index, s.value, value, error)) {
            std::string spelled, advice, aliasError;
            if (!valueForAlias(host.parameterName(index), s.value, spelled, advice)) {
                error = advice;
                return false;
            }
            // An unchanged spelling would only fail again, so the first error stands.
            if (spelled == s.value || !resolveValue(host, index, spelled, value, aliasError)) {
                return false;
            }
            error.clear();
        }
        char line[512];
        std::snprintf(line, sizeof line, "%s = %s (%.6f)", host.parameterName(index).c_str(),
                      host.parameterDisplay(index).c_str(), static_cast<double>(host.parameter(index)));
        applied.push_back(line);
    }
    return true;
}

} // namespace tolvane::host
