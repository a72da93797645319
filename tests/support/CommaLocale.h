// A comma decimal point in LC_NUMERIC while one of these lives, as a host that follows a German desktop
// sets it. Where the system has no such locale installed, it is compiled from the system's locale
// sources with localedef into a folder of this process's own, found through LOCPATH; without those
// sources active() is false and the test says it is skipped.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tolvane::test {

class CommaLocale {
public:
    CommaLocale() {
        if (take()) {
            return;
        }
        folder_ = std::filesystem::temp_directory_path() / ("tolvane-locale-" + std::to_string(getpid()));
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder_ / kName).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", folder_.c_str(), 1);
            take();
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (!folder_.empty()) {
            unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    static constexpr const char* kName = "de_DE.UTF-8";
    bool take() {
        active_ = std::setlocale(LC_NUMERIC, kName) != nullptr;
        if (active_) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 0.5);
            active_ = std::string(text) == "0,5";
        }
        return active_;
    }

    std::filesystem::path folder_;
    bool active_ = false;
};

} // namespace tolvane::test
