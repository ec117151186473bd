// How registered fields are copied from an object to its copy without going through data, for
// Instantiate. A reference into the copied hierarchy is remapped to the copy; any other is kept.
// Facilities whose field types hold references specialise Copier (a UI event's bindings, say);
// everything else copies as a value, and registered records field by field.
#pragma once
#include <map>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/serialize.h"

namespace bf {

class CopyContext {
public:
    // The copy of an object or component inside the copied hierarchy (nullptr for a component
    // that was not copied); anything outside maps to itself.
    GameObject* Map(GameObject* original) const;
    Component* Map(Component* original) const;

    // Instantiate pairs every original with its copy, then calls Seal before copying fields.
    void Pair(const Object* original, Object* copy) { pairs_.emplace_back(original, copy); }
    void Seal();

private:
    Object* Find(const Object* original, bool& inside) const;
    std::vector<std::pair<const Object*, Object*>> pairs_;  // sorted by original once sealed
};

namespace copy_detail {
// Copies the registered fields of a record of type `t` (and of its bases).
void CopyRecord(std::type_index t, const void* from, void* to, CopyContext& ctx);
template <class T>
constexpr bool kRecord = requires {
    typename Serializer<T>::IsRecord;
};
}  // namespace copy_detail

template <class T, class Enable = void>
struct Copier {
    static void Copy(const T& from, T& to, CopyContext& ctx) {
        if constexpr (copy_detail::kRecord<T>) {
            copy_detail::CopyRecord(typeid(T), &from, &to, ctx);
        } else {
            (void)ctx;
            to = from;
        }
    }
};

template <class T>
struct Copier<std::vector<T>> {
    static void Copy(const std::vector<T>& from, std::vector<T>& to, CopyContext& ctx) {
        to.clear();
        to.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i)
            Copier<T>::Copy(from[i], to[i], ctx);
    }
};

template <class K, class V>
struct Copier<std::map<K, V>> {
    static void Copy(const std::map<K, V>& from, std::map<K, V>& to, CopyContext& ctx) {
        to.clear();
        for (const auto& [k, v] : from)
            Copier<V>::Copy(v, to[k], ctx);
    }
};

template <class T>
struct Copier<Ref<T>> {
    static void Copy(const Ref<T>& from, Ref<T>& to, CopyContext& ctx) {
        T* target = from.get();
        if (!target) {
            to = nullptr;
        } else if constexpr (std::is_same_v<T, GameObject>) {
            to = ctx.Map(target);
        } else if constexpr (std::is_base_of_v<Component, T>) {
            // The copy of a component is of the same type as the original.
            to = static_cast<T*>(ctx.Map(static_cast<Component*>(target)));
        } else {
            auto* c = dynamic_cast<Component*>(target);
            to = c ? dynamic_cast<T*>(ctx.Map(c)) : target;
        }
    }
};

}  // namespace bf
