#pragma once

#include <string>
#include <utility>
#include <variant>

namespace plenta::oauth {

// The error half of a result: the text a command rejects with.
struct Failure {
    std::string message;
};

// Either a value or the text of why there is none. The shell's commands report errors as
// plain texts, so nothing richer is carried.
template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_value(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(m_value); }
    const T& value() const { return std::get<0>(m_value); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(m_value).message; }

  private:
    std::variant<T, Failure> m_value;
};

} // namespace plenta::oauth
