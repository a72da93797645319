// Opens a plug-in's editor inside a window of ours (X11 on Linux, Win32 on Windows), pumps idle, injects
// clicks and saves a screenshot.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::host {

class PluginHost;

struct EditorOptions {
    bool open = false;
    struct Click {
        int x = 0, y = 0;
        int button = 1; // 3: the right button
    };
    std::vector<Click> clicks;
    // Clicks move the real pointer and press its button (X11: the XTest extension), as a mouse does,
    // instead of sending button events to the window under the point.
    bool pointer = false;
    std::string screenshot; // PNG on Linux, BMP on Windows
    int idleMs = 500;       // idle time after opening and after every click
    int scale = 0;          // percent; 0 leaves the plug-in's own
    int hostScale = 0;      // percent, as hosts ask for it; 0: none
};

// Asks for the editor at `percent` (100, 150, 200) before it opens: the scale request hosts send, then
// Tolvane's own, which makes it the user's choice, kept with the plug-in's state.
void tellEditorScale(PluginHost& host, int percent);
// Only the scale request hosts on scaled screens send (a vendor-specific call with the factor).
void tellHostScale(PluginHost& host, int percent);

// The editor's size from effEditGetRect; false when the plug-in gives none.
bool editorSize(PluginHost& host, int& width, int& height);
// Prints the automation and edit gestures the plug-in reported since the last call (printed counts them).
void printNewAutomation(PluginHost& host, std::size_t& printed);

// 0 on success; otherwise the message says why.
int runEditor(PluginHost& host, const EditorOptions& options, bool printAutomation, std::string& error);

// The editor in a titled window of ours that stays until the user closes it, for a program that idles
// the editor in its own loop. X11 only; elsewhere open() says why not.
class EditorWindow {
public:
    // Called, on the thread that found it, when the connection to the display is lost (the X server
    // ended); it must not return, or the process ends as Xlib ends it (status 1). Set before open().
    using DisplayLost = void (*)(void* context);
    static void setDisplayLostAction(DisplayLost action, void* context);

    EditorWindow();
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    bool open(PluginHost& host, const std::string& title, std::string& error);
    // Handles the window's events and gives the editor its idle call: call it at 30 to 50 Hz.
    // False once the user has closed the window.
    bool pump();
    void close();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

} // namespace tolvane::host
