/*
 * Hands out slot indexes for live objects from a last-in, first-out free list, growing the table
 * only when that list is empty, and turns C++ type names into readable ones for messages.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/core/ref.h"

namespace bf {

std::vector<HandleTable::Slot> HandleTable::slots_(1);  // slot 0 is the null handle
std::vector<uint32_t> HandleTable::free_;

HandleTable::Handle HandleTable::Acquire(Object* object) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].object = object;
    return {index, slots_[index].generation};
}

void HandleTable::Release(Handle h) {
    if (h.index == 0 || h.index >= slots_.size()) return;
    Slot& s = slots_[h.index];
    // A second release of the same handle stops here, because the first one moved the generation
    // on; otherwise the index would enter the free list twice and two objects could share a slot.
    if (s.generation != h.generation) return;
    s.object = nullptr;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;  // 0 never names a live object
    free_.push_back(h.index);
}

size_t HandleTable::LiveCount() {
    return slots_.size() - 1 - free_.size();
}

std::string DemangledName(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> p(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                             std::free);
    std::string name = status == 0 && p ? p.get() : t.name();
    if (name.rfind("bf::", 0) == 0) name = name.substr(4);
    return name;
}

}  // namespace bf
