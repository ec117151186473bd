// The runner's script: JSON lines, each run at its time `t` (seconds since start). See
// docs/automation.md for the commands and their forms.
#pragma once
#include <string>
#include <vector>

#include "platform/core/json.h"

namespace bf {

class World;

struct ScriptLine {
    int line = 0;  // 1-based line number in the file
    double t = 0;
    std::string command;
    Json args;
};

// Parses the whole file up front; false with "FILE:LINE: reason" on the first bad line.
bool ParseScript(const std::string& path, std::vector<ScriptLine>& out, std::string& error);
bool ParseScriptText(const std::string& text, const std::string& name, std::vector<ScriptLine>& out,
                     std::string& error);

// Runs one line against the world; false with the reason when it names nothing that exists.
bool RunScriptLine(World& world, const ScriptLine& line, std::string& error);

}  // namespace bf
