/*
 * Stands in for mail delivery: each message is written as a file in a directory. Its subject,
 * address and link are also logged to stderr.
 */
#include "mail.h"

#include "timeutil.h"

#include <cstdio>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdexcept>
#include <unistd.h>

Outbox::Outbox(std::string directory) : m_directory(std::move(directory)) {
    // The directory is created owner-only, along with any missing parents.
    if (g_mkdir_with_parents(m_directory.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create the outbox " + m_directory);
}

void Outbox::send(const std::string& to, const std::string& subject, const std::string& text,
                  const std::string& link) {
    Millis now = timeutil::now_ms();
    char name[64];
    // Milliseconds plus a counter modulo 10000, e.g. time 5000 with counter 3 gives
    // "5000-0003.eml".
    std::snprintf(name, sizeof name, "%lld-%04u.eml", static_cast<long long>(now),
                  m_counter++ % 10000);
    gchar* path = g_build_filename(m_directory.c_str(), name, nullptr);
    std::string message = "Date: " + timeutil::format_iso(now) + "\nTo: " + to +
                          "\nSubject: " + subject + "\n\n" + text + "\n";
    // The message holds a live token: readable by the owner only.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL never overwrites an existing file; a name clash or a short write is only logged, and
    // the link below is still printed.
    bool written = fd >= 0 && write(fd, message.data(), message.size()) ==
                                  static_cast<ssize_t>(message.size());
    if (fd >= 0)
        close(fd);
    if (!written)
        std::fprintf(stderr, "plenta-server: could not write %s to the outbox\n", name);
    std::fprintf(stderr, "plenta-server: mail \"%s\" to %s: %s\n", subject.c_str(), to.c_str(),
                 link.c_str());
    std::fflush(stderr);
    g_free(path);
}
