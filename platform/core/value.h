// The one argument a method called by name may take: nothing, an int, a float, a bool or a text.
#pragma once
#include <string>
#include <variant>

namespace bf {

struct Value {
    std::variant<std::monostate, int, float, bool, std::string> v;
    Value() = default;
    Value(int i) : v(i) {}
    Value(float f) : v(f) {}
    Value(double d) : v(static_cast<float>(d)) {}
    Value(bool b) : v(b) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    bool empty() const { return std::holds_alternative<std::monostate>(v); }
    std::string Describe() const;
};

}  // namespace bf
