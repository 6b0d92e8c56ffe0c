#pragma once
// A value behind its own lock. A holder that fails midway leaves the value half changed: the lock is then
// marked broken and every later user stops the program rather than act on a torn value.
#include <mutex>
#include <typeinfo>
#include <utility>

#include "state.hpp"

namespace kova::fw {

template <class T>
class Guarded {
public:
    template <class F>
    auto with(F&& fn) -> decltype(fn(std::declval<T&>())) {
        std::lock_guard lock(mu_);
        if (broken_) fatal("a lock was left broken by a failed holder:", typeid(T).name());
        try {
            return fn(value_);
        } catch (...) {
            broken_ = true;
            throw;
        }
    }

private:
    std::mutex mu_;
    T value_{};
    bool broken_ = false;
};

}  // namespace kova::fw
