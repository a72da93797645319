// Opens a plug-in's editor inside a window of ours (X11 on Linux, Win32 on Windows), pumps idle, injects
// clicks and saves a screenshot.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

class PluginHost;

struct EditorOptions {
    bool open = false;
    struct Click {
        int x = 0, y = 0;
    };
    std::vector<Click> clicks;
    std::string screenshot; // PNG on Linux, BMP on Windows
    int idleMs = 500;       // idle time after opening and after every click
};

// 0 on success; otherwise the message says why.
int runEditor(PluginHost& host, const EditorOptions& options, bool printAutomation, std::string& error);

} // namespace tolvane::host
