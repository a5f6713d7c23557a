#include "sync_offline.h"

#include "http.h"
#include "input.h"
#include "records.h"
#include "timeutil.h"

#include <algorithm>
#include <cstdio>
#include <limits>

// Merging segments recorded offline with the service's entries
//
// - Each client_id is applied at most once per user (offline_uploads). A retry lists it in
//   `applied` again, so a client whose first answer was lost can still drop it.
// - The service's entries win where they overlap: an uploaded segment fills only the time no
//   entry covers, so nothing recorded elsewhere is lost and no two entries overlap.
// - A segment with a server_id continues that entry: the free time right after the entry
//   extends it instead of becoming a new entry.
// - The open segment is the device's latest intent. If it began after the running entry
//   started, it replaces it (the running entry stops where the segment begins); if another
//   device started something later, that keeps running and the segment ends there.
// - When the client's clock is off by more than kSkewToleranceMs, its times are shifted by the
//   difference; no time is later than now.
// - A segment whose activity no longer exists, or that has no length, is dropped but still
//   reported as applied, so it does not come back forever.

namespace offline {
namespace {

constexpr Millis kSkewToleranceMs = 10 * 1000;
constexpr Millis kMinPieceMs = 1000;
constexpr Millis kOpenEnded = std::numeric_limits<Millis>::max();
constexpr size_t kMaxSegments = 5000;

Segment read_segment(const nlohmann::json& s, bool open) {
    const char* where = open ? "open_segment" : "segments";
    if (!s.is_object())
        throw ApiError::field(where, "Each segment must be an object.");
    Segment out;
    try {
        out.client_id = input::required_string(s, "client_id", 100);
        out.server_id = input::optional_id(s, "server_id");
        out.activity_id = input::required_id(s, "activity_id");
        auto start = timeutil::parse_iso(input::required_string(s, "start_time", 64));
        if (!start)
            throw ApiError::field("start_time", "Not a valid time.");
        out.start = *start;
        if (!open) {
            auto end = timeutil::parse_iso(input::required_string(s, "end_time", 64));
            if (!end)
                throw ApiError::field("end_time", "Not a valid time.");
            out.end = *end;
        }
    } catch (const ApiError& e) {
        throw ApiError::field(where,
                              "A segment is incomplete or malformed: " + e.body().begin().key() +
                                  " " + e.body().begin().value()[0].get<std::string>());
    }
    if (out.client_id.empty())
        throw ApiError::field(where, "Each segment needs a client_id.");
    return out;
}

struct Interval {
    Millis start;
    Millis end; // kOpenEnded for the running entry
};

// Parts of [from, to) that none of `taken` covers.
std::vector<Interval> free_parts(Millis from, Millis to, std::vector<Interval> taken) {
    std::sort(taken.begin(), taken.end(),
              [](const Interval& a, const Interval& b) { return a.start < b.start; });
    std::vector<Interval> out;
    Millis cursor = from;
    for (const auto& t : taken) {
        if (t.end <= cursor)
            continue;
        if (t.start >= to)
            break;
        if (t.start > cursor)
            out.push_back({cursor, std::min(t.start, to)});
        cursor = std::max(cursor, t.end);
        if (cursor >= to)
            break;
    }
    if (cursor < to)
        out.push_back({cursor, to});
    return out;
}

class Merger {
  public:
    Merger(Storage& db, Id user, Millis now) : m_db(db), m_user(user), m_now(now) {}

    // Fills the free time of [from, to) with `activity`; `to` == kOpenEnded makes the last
    // part the running entry.
    void fill(Id activity, Millis from, Millis to) {
        auto existing = m_db.entries_overlapping(m_user, from, to == kOpenEnded ? m_now + 1 : to);
        std::vector<Interval> taken;
        for (const auto& e : existing)
            taken.push_back({e.start_time, e.end_time.value_or(kOpenEnded)});
        for (const auto& part : free_parts(from, to, taken)) {
            bool running = part.end == kOpenEnded;
            if (!running && part.end - part.start < kMinPieceMs)
                continue;
            if (extend_neighbour(activity, part))
                continue;
            Id id = m_db.insert_entry(m_user, activity, part.start,
                                      running ? std::nullopt : std::optional<Millis>(part.end));
            if (!running)
                m_created.push_back(id);
        }
    }

    std::vector<Id> created() const { return m_created; }
    std::vector<Id> extended() const { return m_extended; }

  private:
    // A part that begins where an entry of the same activity ends grows that entry instead.
    bool extend_neighbour(Id activity, const Interval& part) {
        auto before = m_db.entries_overlapping(m_user, part.start - 1, part.start);
        for (const auto& e : before) {
            if (!e.end_time || *e.end_time != part.start)
                continue;
            if (e.activity_id != activity)
                continue;
            bool running = part.end == kOpenEnded;
            m_db.set_entry_times(m_user, e.id, e.start_time,
                                 running ? std::nullopt : std::optional<Millis>(part.end));
            if (!running)
                m_extended.push_back(e.id);
            return true;
        }
        return false;
    }

    Storage& m_db;
    Id m_user;
    Millis m_now;
    std::vector<Id> m_created;
    std::vector<Id> m_extended;
};

} // namespace

Upload parse(const nlohmann::json& body) {
    Upload up;
    auto segments = body.find("segments");
    if (segments != body.end() && !segments->is_null()) {
        if (!segments->is_array())
            throw ApiError::field("segments", "Must be a list of segments.");
        if (segments->size() > kMaxSegments)
            throw ApiError::field("segments", "Too many segments in one upload.");
        for (const auto& s : *segments)
            up.closed.push_back(read_segment(s, false));
    }
    auto open = body.find("open_segment");
    if (open != body.end() && !open->is_null())
        up.open = read_segment(*open, true);
    if (auto text = input::optional_string(body, "client_now", 64))
        up.client_now = timeutil::parse_iso(*text);
    return up;
}

Outcome apply(Storage& db, Id user, const Upload& upload, Millis now) {
    Outcome out;
    Millis shift = 0;
    if (upload.client_now && std::llabs(now - *upload.client_now) > kSkewToleranceMs)
        shift = now - *upload.client_now;
    auto fix = [&](Millis t) { return std::min(t + shift, now); };

    Storage::Transaction tx(db);
    auto running_before = db.running_entry(user);
    Merger merger(db, user, now);

    std::vector<Segment> closed = upload.closed;
    std::sort(closed.begin(), closed.end(),
              [](const Segment& a, const Segment& b) { return a.start < b.start; });

    auto already = [&](const Segment& s) {
        if (db.upload_applied(user, s.client_id)) {
            out.applied.push_back(s.client_id);
            return true;
        }
        return false;
    };
    auto done = [&](const Segment& s) {
        db.mark_upload_applied(user, s.client_id, now);
        out.applied.push_back(s.client_id);
    };
    auto continued_entry = [&](const Segment& s) -> std::optional<Entry> {
        if (!s.server_id)
            return std::nullopt;
        return db.find_entry(user, *s.server_id);
    };

    for (const auto& s : closed) {
        if (already(s))
            continue;
        Millis start = fix(s.start), end = fix(*s.end);
        if (end <= start || !db.find_activity(user, s.activity_id, true)) {
            done(s);
            continue;
        }
        if (auto entry = continued_entry(s)) {
            // The entry ran on: it ends where the device stopped it, unless something else
            // began earlier.
            Millis stop = end;
            for (const auto& other : db.entries_overlapping(user, entry->start_time, end))
                if (other.id != entry->id && other.start_time > entry->start_time)
                    stop = std::min(stop, other.start_time);
            Millis current_end = entry->end_time.value_or(kOpenEnded);
            if (entry->running() || stop > current_end) {
                Millis new_end = std::max(stop, entry->start_time);
                db.set_entry_times(user, entry->id, entry->start_time, new_end);
                if (!entry->running())
                    out.pushes.push_back(
                        {{"type", "entries_adjusted"},
                         {"entry", records::entry(*db.find_entry(user, entry->id))},
                         {"removed_entry_ids", nlohmann::json::array()}});
            }
        }
        merger.fill(s.activity_id, start, end);
        done(s);
    }

    if (upload.open && !already(*upload.open)) {
        const Segment& s = *upload.open;
        Millis start = fix(s.start);
        auto running = db.running_entry(user);
        auto entry = continued_entry(s);
        if (!db.find_activity(user, s.activity_id, true)) {
            // dropped: the activity is gone
        } else if (entry) {
            // Still running: nothing changed. Stopped elsewhere: that stop came later and wins.
        } else if (running && running->activity_id == s.activity_id &&
                   running->start_time <= start) {
            // Already tracking the same activity since before: nothing to change.
        } else if (running && running->start_time > start) {
            merger.fill(s.activity_id, start, running->start_time);
        } else {
            if (running)
                db.set_entry_times(user, running->id, running->start_time,
                                   std::max(start, running->start_time));
            merger.fill(s.activity_id, start, kOpenEnded);
        }
        done(s);
    }

    auto running_after = db.running_entry(user);
    tx.commit();

    for (Id id : merger.created())
        if (auto e = db.find_entry(user, id))
            out.pushes.push_back({{"type", "entry_created"}, {"entry", records::entry(*e)}});
    for (Id id : merger.extended())
        if (auto e = db.find_entry(user, id))
            out.pushes.push_back({{"type", "entries_adjusted"},
                                  {"entry", records::entry(*e)},
                                  {"removed_entry_ids", nlohmann::json::array()}});
    bool changed = (running_before.has_value() != running_after.has_value()) ||
                   (running_before && running_after && running_before->id != running_after->id);
    if (changed) {
        auto finished = running_before ? db.find_entry(user, running_before->id) : std::nullopt;
        if (running_before && running_after)
            out.pushes.push_back({{"type", "tracking_switched"},
                                  {"old_entry", finished ? records::entry(*finished) : nullptr},
                                  {"new_entry", records::entry(*running_after)}});
        else if (running_after)
            out.pushes.push_back(
                {{"type", "tracking_started"}, {"entry", records::entry(*running_after)}});
        else if (finished)
            out.pushes.push_back(
                {{"type", "tracking_stopped"}, {"entry", records::entry(*finished)}});
    }
    return out;
}

} // namespace offline
