#pragma once
// Typed state slots shared by the whole application. Each slot holds one value of one type; users keep
// their own locks inside the value.
#include <any>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kova::fw {

[[noreturn]] void fatal(const char* message, const char* detail = nullptr);

class StateSlots {
public:
    // Registers a value unless the type already has one; an existing value is kept.
    template <class T, class... Args>
    T& manage(Args&&... args) {
        std::lock_guard lock(mu_);
        auto it = slots_.find(typeid(T));
        if (it == slots_.end())
            it = slots_.emplace(typeid(T), std::make_shared<T>(std::forward<Args>(args)...)).first;
        return *static_cast<T*>(it->second.get());
    }

    // Takes over every slot of `other` whose type has no value here yet.
    void adopt(StateSlots& other) {
        std::scoped_lock lock(mu_, other.mu_);
        for (auto& [type, value] : other.slots_) slots_.emplace(type, std::move(value));
        other.slots_.clear();
    }

    template <class T>
    bool has() const {
        std::lock_guard lock(mu_);
        return slots_.count(typeid(T)) != 0;
    }

    // Reading a slot that was never registered is a programming error.
    template <class T>
    T& get() const {
        std::lock_guard lock(mu_);
        auto it = slots_.find(typeid(T));
        if (it == slots_.end()) fatal("state slot read before it was registered:", typeid(T).name());
        return *static_cast<T*>(it->second.get());
    }

private:
    mutable std::mutex mu_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace kova::fw
