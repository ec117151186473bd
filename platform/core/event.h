// Multicast events raised synchronously on the main thread.
//
//   Event<StatType, int> OnValueChanged;
//   auto id = OnValueChanged.Add([](StatType t, int v) {...});
//   OnValueChanged.Add(this, &Hud::Refresh);           // a member function of a given object
//   OnValueChanged.Add(this, [this](StatType, int) {...});  // a callback owned by an object
//   OnValueChanged.Remove(this, &Hud::Refresh);
//   OnValueChanged(StatType::health, 10);
//
// A subscription made with an engine object (a component, a scene object) ends by itself when
// that object is destroyed: the event skips it from then on and drops it at the next raise or
// subscription, so a creature, companion or scene that is gone is never called back, even by a
// static event that outlives scene loads. A handler may remove itself or others, or add new
// ones, while the event is being raised: removed ones are not called any more, added ones run
// from the next raise on. Raising allocates nothing; raising an empty event does nothing.
//
// Subscriptions belong to the event, not to its value: copying an event (a component copied by
// Instantiate) copies none of them.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/ref.h"

namespace bf {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    struct Id {
        uint64_t value = 0;
    };

    Event() = default;
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }
    // An event destroyed by one of its own handlers (its owner destroyed at once) ends the raise.
    ~Event() {
        for (Raising* r = innermost_; r; r = r->outer)
            r->gone = true;
    }

    Id Add(Handler h) { return Insert(std::move(h), nullptr, {}, {}); }
    template <class T, class R, class... P>
    Id Add(T* object, R (T::*method)(P...)) {
        return Insert([object, method](Args... a) { (object->*method)(a...); }, object, OwnerOf(object),
                      KeyOf(method));
    }
    // A callback that lives as long as `owner` does.
    template <class T, class F>
    requires std::is_invocable_v<F&, Args...> Id Add(T* owner, F&& callback) {
        return Insert(Handler(std::forward<F>(callback)), owner, OwnerOf(owner), {});
    }
    void Remove(Id id) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i]->id == id.value && !entries_[i]->removed) {
                Drop(i);
                return;
            }
    }
    // Removes the most recently added subscription of this member function of this object.
    template <class T, class R, class... P>
    void Remove(T* object, R (T::*method)(P...)) {
        const MemberKey key = KeyOf(method);
        for (size_t i = entries_.size(); i-- > 0;) {
            const Entry& e = *entries_[i];
            if (!e.removed && e.object == object && e.key == key) {
                Drop(i);
                return;
            }
        }
    }
    // Removes every subscription made by or for this object.
    void RemoveAll(const void* object) {
        for (size_t i = entries_.size(); i-- > 0;)
            if (!entries_[i]->removed && entries_[i]->object == object) Drop(i);
    }
    void Clear() {
        for (size_t i = entries_.size(); i-- > 0;)
            if (!entries_[i]->removed) Drop(i);
    }
    // Subscriptions that would be called now.
    size_t size() const {
        size_t n = 0;
        for (auto& e : entries_)
            n += e->Live() ? 1 : 0;
        return n;
    }
    bool empty() const { return size() == 0; }

    void operator()(Args... args) const { Raise(args...); }
    void Raise(Args... args) const {
        // Entries added by a handler land past `n` and wait for the next raise. Entries are
        // only marked while a raise runs, so the handler being called is never freed under it.
        const size_t n = entries_.size();
        if (n == 0) return;
        Raising scope{*this};
        for (size_t i = 0; i < n; ++i) {
            Entry& e = *entries_[i];
            if (e.removed) continue;
            if (!e.Live()) {
                e.removed = true;
                dirty_ = true;
                continue;
            }
            e.handler(args...);
            if (scope.gone) return;
        }
    }

private:
    // A member function pointer's bytes, which tell two methods of one object apart.
    struct MemberKey {
        std::array<unsigned char, 2 * sizeof(void*)> bytes{};
        bool operator==(const MemberKey&) const = default;
    };
    template <class M>
    static MemberKey KeyOf(M method) {
        static_assert(sizeof(M) <= sizeof(MemberKey::bytes), "member function pointer of unexpected size");
        MemberKey k;
        std::memcpy(k.bytes.data(), &method, sizeof(M));
        return k;
    }
    // The handle of the engine object behind `p`, or none for plain objects.
    template <class T>
    static HandleTable::Handle OwnerOf(const T* p) {
        if constexpr (std::is_base_of_v<Object, T>) {
            return p ? static_cast<const Object*>(p)->handle() : HandleTable::Handle{};
        } else if constexpr (std::is_polymorphic_v<T>) {
            const auto* o = dynamic_cast<const Object*>(p);
            return o ? o->handle() : HandleTable::Handle{};
        } else {
            return {};
        }
    }
    struct Entry {
        uint64_t id;
        Handler handler;
        const void* object;
        HandleTable::Handle owner;  // index 0: not tied to an engine object
        MemberKey key;
        bool removed = false;
        bool Live() const {
            if (removed) return false;
            if (owner.index == 0) return true;
            const Object* o = HandleTable::Get(owner);
            return o && !o->destroyed();
        }
    };
    struct Raising {
        const Event& event;
        Raising* outer;
        bool gone = false;
        // The event points at this scope only while it lives: the destructor below takes it back.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        explicit Raising(const Event& e) : event(e), outer(e.innermost_) {
            ++event.raising_;
            event.innermost_ = this;
        }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        ~Raising() {
            if (gone) return;
            event.innermost_ = outer;
            if (--event.raising_ == 0 && event.dirty_) event.Compact();
        }
    };

    Id Insert(Handler h, const void* object, HandleTable::Handle owner, MemberKey key) {
        // Subscribers that died since the last raise go now, so an event that is rarely raised
        // does not collect the subscriptions of every scene that came and went.
        if (raising_ == 0) Compact();
        Id id{++next_};
        entries_.push_back(std::make_unique<Entry>(Entry{id.value, std::move(h), object, owner, key}));
        return id;
    }
    void Drop(size_t i) const {
        if (raising_ > 0) {
            entries_[i]->removed = true;
            dirty_ = true;
        } else {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    void Compact() const {
        std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return !e->Live(); });
        dirty_ = false;
    }

    // Raising is const to its callers but drops dead subscribers as it meets them.
    mutable std::vector<std::unique_ptr<Entry>> entries_;
    mutable int raising_ = 0;
    mutable bool dirty_ = false;
    mutable Raising* innermost_ = nullptr;
    uint64_t next_ = 0;
};

}  // namespace bf
