// Multicast events raised synchronously on the main thread. Raising works on a snapshot, so a
// handler may remove itself or add others while the event is being raised; raising an empty
// event does nothing.
//
//   Event<StatType, int> OnValueChanged;
//   auto id = OnValueChanged.Add([](StatType t, int v) {...});
//   OnValueChanged.Add(this, &Hud::Refresh);     // a member function of a given object
//   OnValueChanged.Remove(this, &Hud::Refresh);
//   OnValueChanged(StatType::health, 10);
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace bf {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    struct Id {
        uint64_t value = 0;
    };

    Id Add(Handler h) {
        Id id{++next_};
        entries_.push_back(std::make_shared<Entry>(Entry{id.value, std::move(h), nullptr, {}}));
        return id;
    }
    template <class T, class R, class... P>
    Id Add(T* object, R (T::*method)(P...)) {
        Id id{++next_};
        MemberKey key = KeyOf(method);
        entries_.push_back(std::make_shared<Entry>(
            Entry{id.value, [object, method](Args... a) { (object->*method)(a...); }, object, key}));
        return id;
    }
    void Remove(Id id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if ((*it)->id == id.value) {
                (*it)->removed = true;
                entries_.erase(it);
                return;
            }
    }
    // Removes the most recently added subscription of this member function of this object.
    template <class T, class R, class... P>
    void Remove(T* object, R (T::*method)(P...)) {
        MemberKey key = KeyOf(method);
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if ((*it)->object == object && (*it)->key == key) {
                (*it)->removed = true;
                entries_.erase(std::next(it).base());
                return;
            }
    }
    // Removes every subscription made by this object.
    void RemoveAll(const void* object) {
        for (auto& e : entries_)
            if (e->object == object) e->removed = true;
        std::erase_if(entries_, [object](auto& e) { return e->object == object; });
    }
    void Clear() {
        for (auto& e : entries_)
            e->removed = true;
        entries_.clear();
    }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

    void operator()(Args... args) const { Raise(args...); }
    void Raise(Args... args) const {
        if (entries_.empty()) return;
        // Entries removed during the raise are skipped; entries added run from the next raise on.
        auto snapshot = entries_;
        for (auto& e : snapshot)
            if (!e->removed) e->handler(args...);
    }

private:
    using MemberKey = std::vector<unsigned char>;
    template <class M>
    static MemberKey KeyOf(M method) {
        MemberKey k(sizeof(M));
        std::memcpy(k.data(), &method, sizeof(M));
        return k;
    }
    struct Entry {
        uint64_t id;
        Handler handler;
        const void* object;
        MemberKey key;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t next_ = 0;
};

}  // namespace bf
