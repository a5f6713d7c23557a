#pragma once

#include "oauth/oauth_state.h"
#include "oauth/result.h"

#include <exception>
#include <mutex>
#include <string>
#include <type_traits>

namespace plenta::oauth {

// A value behind a mutex that stays unusable once a holder failed while holding it: the value
// may be half-changed, so every later holder is refused with the lock-failure text.
template <typename T> class Guarded {
  public:
    // `f` takes T& and returns a Result; a failure inside it becomes that call's error text.
    template <typename F> std::invoke_result_t<F, T&> with_lock(F&& f) {
        std::lock_guard lock(m_mutex);
        if (m_poisoned)
            return Failure{std::string(kLockFailure)};
        try {
            return std::forward<F>(f)(m_value);
        } catch (const std::exception& e) {
            m_poisoned = true;
            return Failure{e.what()};
        } catch (...) {
            m_poisoned = true;
            return Failure{"unknown failure while holding the sign-in state"};
        }
    }

    // For tear-down, which must release what the value holds even after a failure.
    template <typename F> void with_lock_ignoring_poison(F&& f) noexcept {
        std::lock_guard lock(m_mutex);
        try {
            std::forward<F>(f)(m_value);
        } catch (...) {
        }
    }

  private:
    std::mutex m_mutex;
    bool m_poisoned = false;
    T m_value{};
};

} // namespace plenta::oauth
