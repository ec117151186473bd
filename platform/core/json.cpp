/*
 * Parses JSON from outside input with stricter rules than the library's and turns each failure
 * into a short message naming the place. ParseJson first looks for a NUL byte, then lets the
 * library parse while a callback keeps a stack of open arrays and objects; that stack supplies the
 * nesting count, the keys seen so far and the path for messages. A refusal leaves the callback as
 * an exception and is caught in ParseJson. Clip shortens whatever outside text a message quotes.
 */
#include "platform/core/json.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

namespace bf {

namespace {

// Where the parser stands: one entry per open array or object.
struct Level {
    bool array = false;
    size_t index = 0;  // of the element being read, in an array
    std::string key;   // being read, in an object
    std::set<std::string, std::less<>> keys;
};

struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Levels holding key "areas", index 2 and key "fog" give "areas[2].fog". An object whose first key
// has not been read yet adds nothing, and a path already past 80 bytes ends in "…".
std::string PathOf(const std::vector<Level>& levels) {
    std::string p;
    for (const Level& l : levels) {
        if (p.size() > 80) return p + "…";
        if (l.array) {
            p += "[" + std::to_string(l.index) + "]";
        } else if (!l.key.empty()) {
            p += (p.empty() ? "" : ".") + Clip(l.key, 40);
        }
    }
    return p;
}

// The parser's message without its library tag: "[json.exception.parse_error.101] parse error at
// line 1, column 2: ..." becomes "line 1, column 2: ...".
std::string ParseMessage(const std::string& what) {
    std::string_view m = what;
    if (m.rfind("[json.exception.", 0) == 0) {
        if (size_t close = m.find("] "); close != std::string_view::npos) m.remove_prefix(close + 2);
    }
    constexpr std::string_view at = "parse error at ";
    if (m.rfind(at, 0) == 0) m.remove_prefix(at.size());
    return Clip(m, 160);
}

}  // namespace

std::string Clip(std::string_view raw, size_t max) {
    // Control characters are written as escapes: a key holding a line feed would otherwise break
    // the message onto two lines.
    std::string escaped;
    if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (char c : raw) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\n') escaped += "\\n";
            else if (c == '\r') escaped += "\\r";
            else if (c == '\t') escaped += "\\t";
            else if (u < 0x20 || u == 0x7F) escaped += std::string("\\u00") + kHex[u >> 4] + kHex[u & 15];
            else escaped += c;
        }
        raw = escaped;
    }
    const std::string_view text = raw;
    if (text.size() <= max) return std::string(text);
    // With max 4, "abcé" has five bytes and byte 4 is the second half of "é"; the cut moves back
    // to 3 and the result is "abc…".
    size_t cut = max;
    // Back off to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "…";
}

bool ParseJson(std::string_view text, Json& out, std::string* error) {
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) {
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
            *error = "line " + std::to_string(line) + ": a NUL byte (a text file has none)";
        }
        return false;
    }
    std::vector<Level> levels;
    // An element of an array is done when its value, array or object ends.
    auto elementDone = [&] {
        if (!levels.empty() && levels.back().array) ++levels.back().index;
    };
    // The check comes before the push, so level 128 still opens and level 129 is refused, with the
    // path of the place that would hold it.
    auto open = [&](bool array) {
        if (static_cast<int>(levels.size()) >= kMaxJsonDepth)
            throw Refusal(PathOf(levels) + (levels.empty() ? "" : ": ") + "nests deeper than " +
                          std::to_string(kMaxJsonDepth) + " levels");
        levels.push_back({array, 0, {}, {}});
    };
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
            case Json::parse_event_t::object_start:
                open(false);
                break;
            case Json::parse_event_t::array_start:
                open(true);
                break;
            case Json::parse_event_t::key: {
                Level& l = levels.back();
                const std::string& k = parsed.get_ref<const std::string&>();
                if (!l.keys.insert(k).second) {
                    // The key is stored before the throw so that the path ends in it: {"fog":
                    // {"a": 1, "a": 2}} reports "fog.a".
                    l.key = k;
                    throw Refusal(PathOf(levels) + ": the key \"" + Clip(k) + "\" is given twice");
                }
                l.key = k;
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                // The finished level goes first, so that elementDone advances the array around it
                // and not the one just closed.
                levels.pop_back();
                elementDone();
                break;
            case Json::parse_event_t::value:
                elementDone();
                break;
        }
        return true;
    };
    try {
        out = Json::parse(text.begin(), text.end(), callback);
        return true;
    } catch (const Refusal& r) {
        if (error) *error = r.what();
    } catch (const Json::exception& e) {
        if (error) *error = ParseMessage(e.what());
    }
    out = Json();
    return false;
}

bool JsonDeeperThan(const Json& j, int maxDepth) {
    struct Open {
        const Json* value;
        int depth;
    };
    // An explicit stack replaces recursion, so the depth of the value cannot exhaust the call
    // stack. A plain value counts 0, {} counts 1 and [[1]] counts 2.
    std::vector<Open> todo{{&j, j.is_structured() ? 1 : 0}};
    while (!todo.empty()) {
        Open o = todo.back();
        todo.pop_back();
        if (o.depth > maxDepth) return true;
        if (!o.value->is_structured()) continue;
        for (const Json& child : *o.value)
            if (child.is_structured()) todo.push_back({&child, o.depth + 1});
    }
    return false;
}

}  // namespace bf
