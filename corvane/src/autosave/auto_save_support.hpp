#pragma once
// Whether this session can auto-save: the shell's answer to the interface.

namespace corvane::autosave {

// True when an X server is reachable through DISPLAY and has XTest.
bool auto_save_supported();

}  // namespace corvane::autosave
