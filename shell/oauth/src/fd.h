/*
 * A move-only owner of a POSIX descriptor: -1 means none, a move hands the number over and leaves
 * the source at -1, and reset or destruction closes it once.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace plenta::oauth {

// Owns one file descriptor and closes it when it goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // The self-check keeps a self-move from closing the descriptor it is about to keep.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
};

} // namespace plenta::oauth
