// Weak handles to scene objects and components. A handle reads as null once its target is
// destroyed; using a null handle throws NullReferenceError with a clear message.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace bf {

class Object;

class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string DemangledName(const std::type_info& t);

// Slots of live objects; a slot's generation changes when its object dies, so stale handles
// never see a later object that reuses the slot.
class HandleTable {
public:
    struct Handle {
        uint32_t index = 0;
        uint32_t generation = 0;
    };
    static Handle Acquire(Object* object);
    static void Release(Handle h);
    static Object* Get(Handle h) {
        if (h.index == 0 || h.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[h.index];
        return s.generation == h.generation ? s.object : nullptr;
    }
    static size_t LiveCount();

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Slot> slots_;
    static std::vector<uint32_t> free_;
};

// Everything a Ref can point at: scene objects and components.
class Object {
public:
    Object() : handle_(HandleTable::Acquire(this)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { HandleTable::Release(handle_); }
    HandleTable::Handle handle() const { return handle_; }
    // Unique for the process; stable for the object's life.
    uint64_t instanceId() const { return (uint64_t(handle_.generation) << 32) | handle_.index; }
    // Set once the world has destroyed the object (its OnDestroy ran); the memory itself goes at
    // the end of that frame's destroys, when its handles read as null.
    bool destroyed() const { return destroyed_; }

private:
    friend class World;
    HandleTable::Handle handle_;
    bool destroyed_ = false;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p) handle_ = static_cast<const Object*>(AsObject(p))->handle();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const {
        Object* o = HandleTable::Get(handle_);
        return o ? Cast(o) : nullptr;
    }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return get() == nullptr ? o.get() == nullptr
                                : static_cast<const void*>(AsObject(get())) == AsObjectOrNull(o.get());
    }
    bool operator==(const T* p) const { return get() == p; }
    HandleTable::Handle handle() const { return handle_; }
    void Reset() { handle_ = {}; }

private:
    static const Object* AsObject(const T* p) {
        if constexpr (std::is_base_of_v<Object, T>) {
            return p;
        } else {
            return dynamic_cast<const Object*>(p);
        }
    }
    template <class U>
    static const void* AsObjectOrNull(const U* p) {
        if (!p) return nullptr;
        if constexpr (std::is_base_of_v<Object, U>) {
            return static_cast<const Object*>(p);
        } else {
            return dynamic_cast<const Object*>(p);
        }
    }
    static T* Cast(Object* o) {
        if constexpr (std::is_base_of_v<Object, T>) {
            return static_cast<T*>(o);
        } else {
            return dynamic_cast<T*>(o);
        }
    }
    T* Checked() const {
        T* p = get();
        if (!p) {
            throw NullReferenceError(
                "reference to " + DemangledName(typeid(T)) +
                (handle_.index ? " used after its object was destroyed" : " used but never set"));
        }
        return p;
    }
    HandleTable::Handle handle_;
};

// A handle to T from a handle to one of its bases, null when the target is not a T.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace bf
