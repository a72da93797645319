// Opens a plug-in's editor inside a window of ours (X11 on Linux, Win32 on Windows), pumps idle, injects
// clicks and saves a screenshot.
#pragma once

#include <cstddef>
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
    // Clicks move the real pointer and press its button (X11: the XTest extension), as a mouse does,
    // instead of sending button events to the window under the point.
    bool pointer = false;
    std::string screenshot; // PNG on Linux, BMP on Windows
    int idleMs = 500;       // idle time after opening and after every click
};

// The editor's size from effEditGetRect; false when the plug-in gives none.
bool editorSize(PluginHost& host, int& width, int& height);
// Prints the automation and edit gestures the plug-in reported since the last call (printed counts them).
void printNewAutomation(PluginHost& host, std::size_t& printed);

// 0 on success; otherwise the message says why.
int runEditor(PluginHost& host, const EditorOptions& options, bool printAutomation, std::string& error);

} // namespace tolvane::host
