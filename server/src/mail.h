#pragma once

#include <string>

// There is no mail server: each message becomes a file in the outbox directory, and its link
// is printed in the log so a person running the server can follow it.
class Outbox {
  public:
    explicit Outbox(std::string directory);
    void send(const std::string& to, const std::string& subject, const std::string& text,
              const std::string& link);
    const std::string& directory() const { return m_directory; }

  private:
    std::string m_directory;
    unsigned m_counter = 0;
};
