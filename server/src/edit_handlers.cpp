/*
 * Handles the routes that correct recorded time entries: moving a start or end, changing an
 * entry's activity, splitting an entry and adding one by hand. Each handler opens a transaction,
 * then builds an `Editor` that fixes "now" for the request and gives the shared steps. `carve`
 * clears a time range of other entries, `merge_neighbours` joins touching same-activity entries,
 * and the editor keeps lists of removed and touched ids. The handler reads back the changed
 * entries with `fresh`, commits, and sends the same answer, tagged with a message type, to the
 * user's clients via `app.push`.
 */
#include "app.h"
#include "input.h"
#include "records.h"
#include "timeutil.h"

#include <algorithm>
#include <limits>

// Correcting the record: moving a boundary, replacing an activity, splitting and adding
// entries. Every edit keeps the user's entries free of overlaps, joins touching entries of the
// same activity (reporting the ids that disappear), and never reaches into the future.

using nlohmann::json;
using Access = Router::Access;

namespace {

// Shortest length an entry may have after an edit, in milliseconds (one second).
constexpr Millis kMinLength = 1000;
// Clocks of client and server differ a little; a time this close to now counts as now.
constexpr Millis kFutureToleranceMs = 5000;
// Stands in for the end of a running entry, so it sorts after every real time in comparisons.
constexpr Millis kOpen = std::numeric_limits<Millis>::max();

Millis end_or_open(const Entry& e) {
    return e.end_time.value_or(kOpen);
}

// Holds one request's edit state; all checks use one `m_now`, and `m_removed`/`m_touched` collect
// ids for the response. Meant to be built inside the handler's transaction.
class Editor {
  public:
    Editor(App& app, Id user) : m_app(app), m_db(app.storage()), m_user(user) {}

    Entry entry(Id id) {
        auto e = m_db.find_entry(m_user, id);
        if (!e)
            throw ApiError::detail(404, "This entry does not exist.");
        return *e;
    }

    Activity trackable(Id activity_id, const char* field) {
        auto a = m_db.find_activity(m_user, activity_id);
        if (!a)
            throw ApiError::field(field, "This activity does not exist.");
        if (!a->trackable)
            throw ApiError::field(field, "\"" + a->name + "\" is a folder and cannot be tracked.");
        return *a;
    }

    Millis instant(const json& body, const char* field) {
        auto t = timeutil::parse_iso(input::required_string(body, field, 64));
        if (!t)
            throw ApiError::field(field, "Not a valid time.");
        // Times slightly ahead are accepted and clamped to now. Example: with now at 10000, 13000
        // becomes 10000, while 16000 is rejected.
        if (*t > m_now + kFutureToleranceMs)
            throw ApiError::field(field, "Entries cannot reach into the future.");
        return std::min(*t, m_now);
    }

    // Writes the new times and updates the caller's copy too, so later steps on `e` see the stored
    // values.
    void set(Entry& e, Millis start, std::optional<Millis> end) {
        m_db.set_entry_times(m_user, e.id, start, end);
        e.start_time = start;
        e.end_time = end;
    }

    // Deletes the entry and records its id for the `removed`/`merged` lists in the response.
    void remove(const Entry& e) {
        m_db.delete_entry(m_user, e.id);
        m_removed.push_back(e.id);
    }

    // Clears [from, to) of every entry except `keep`: entries inside go, entries across an edge
    // are cut back, an entry across the whole range is cut in two.
    void carve(Millis from, Millis to, Id keep) {
        // An open-ended range is queried only up to just past now, since no entry starts in the
        // future.
        for (auto other : m_db.entries_overlapping(m_user, from, to == kOpen ? m_now + 1 : to)) {
            if (other.id == keep)
                continue;
            Millis o_end = end_or_open(other);
            // Each overlapping entry falls into exactly one case by how it sits against [from,
            // to).
            if (other.start_time >= from && o_end <= to) {
                remove(other);
            } else if (other.start_time < from && o_end > to) {
                // The original keeps [start, from) and a new entry takes [to, old end), staying
                // running when the original was. Example: [100, 500) carved by [200, 300) leaves
                // [100, 200) and a new [300, 500). The new entry's id is not reported.
                std::optional<Millis> tail_end = other.end_time;
                set(other, other.start_time, from);
                m_db.insert_entry(m_user, other.activity_id, to, tail_end);
                m_touched.push_back(other.id);
            } else if (other.start_time < from) {
                set(other, other.start_time, from);
                m_touched.push_back(other.id);
            } else {
                // The entry starts inside the range and runs past `to`, so only its start moves to
                // `to`; a running entry stays running.
                if (other.running())
                    set(other, to, std::nullopt);
                else
                    set(other, to, other.end_time);
                m_touched.push_back(other.id);
            }
        }
    }

    // Joins `e` with touching entries of the same activity on both sides.
    void merge_neighbours(Entry& e) {
        // Only an entry ending exactly at `e`'s start counts as touching; the first match is
        // joined and the search stops.
        for (const auto& p : m_db.entries_overlapping(m_user, e.start_time - 1, e.start_time)) {
            if (p.id != e.id && p.end_time && *p.end_time == e.start_time &&
                p.activity_id == e.activity_id) {
                Millis start = p.start_time;
                remove(p);
                set(e, start, e.end_time);
                break;
            }
        }
        // A running entry has no end, so nothing can follow it.
        if (!e.end_time)
            return;
        // An entry starting exactly at `e`'s end is joined; `e` takes over its end, which may be
        // none, making `e` the running entry.
        for (const auto& n : m_db.entries_overlapping(m_user, *e.end_time, *e.end_time + 1)) {
            if (n.id != e.id && n.start_time == *e.end_time && n.activity_id == e.activity_id) {
                auto end = n.end_time;
                remove(n); // first, so that a running neighbour leaves its place to `e`
                set(e, e.start_time, end);
                break;
            }
        }
    }

    // An entry deleted by a merge comes back as JSON null instead of failing.
    json fresh(Id id) {
        auto e = m_db.find_entry(m_user, id);
        return e ? records::entry(*e) : json(nullptr);
    }
    std::vector<Id> removed() const { return m_removed; }
    std::vector<Id> touched() const { return m_touched; }
    Millis now() const { return m_now; }

  private:
    App& m_app;
    Storage& m_db;
    Id m_user;
    // Taken once when the editor is built, so every time check and clamp in one request uses the
    // same instant.
    Millis m_now = timeutil::now_ms();
    std::vector<Id> m_removed;
    std::vector<Id> m_touched;
};

// The body is taken by value, so the caller's answer is left without the `type` member.
json message(const char* type, json body) {
    body["type"] = type;
    return body;
}

json ids(const std::vector<Id>& v) {
    json out = json::array();
    for (Id id : v)
        out.push_back(id);
    return out;
}

} // namespace

// Registers the correction routes; each runs wholly in one transaction, and the push to other
// clients follows the commit.
void add_edit_routes(Router& r, App& app) {
    r.add("POST", "time-tracking/adjust-boundary/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              Storage::Transaction tx(app.storage());
              Editor ed(app, ctx.user_id);
              Entry e = ed.entry(input::required_id(body, "entry_id"));
              std::string boundary = input::required_string(body, "boundary", 10);
              Millis t = ed.instant(body, "new_time");
              std::optional<Id> adjacent;
              // Moving the end: the new end must leave at least one second after the start.
              if (boundary == "end") {
                  if (e.running())
                      throw ApiError::detail(400, "A running entry has no end to move yet.");
                  if (t < e.start_time + kMinLength)
                      throw ApiError::field("new_time", "An entry must end after it starts.");
                  // Shrinking hands the freed time to the entry that started exactly at the old
                  // end: that neighbour's start moves back to `t`. Growing instead carves [old
                  // end, t) out of whatever lay there.
                  Millis old_end = *e.end_time;
                  // The neighbour that touched the old end follows the boundary.
                  for (auto n :
                       app.storage().entries_overlapping(ctx.user_id, old_end, old_end + 1))
                      if (n.id != e.id && n.start_time == old_end && t < old_end) {
                          app.storage().set_entry_times(ctx.user_id, n.id, t, n.end_time);
                          adjacent = n.id;
                      }
                  ed.set(e, e.start_time, t);
                  if (t > old_end)
                      ed.carve(old_end, t, e.id);
              } else if (boundary == "start") {
                  // For a finished entry the new start must leave at least one second before the
                  // end; a running entry skips this check.
                  if (t > end_or_open(e) - kMinLength && e.end_time)
                      throw ApiError::field("new_time", "An entry must start before it ends.");
                  if (e.running() && t > ed.now())
                      throw ApiError::field("new_time", "Entries cannot reach into the future.");
                  Millis old_start = e.start_time;
                  // Mirror of the end case: moving the start later extends the entry that ended
                  // exactly at the old start, moving it earlier carves [t, old start).
                  for (auto p :
                       app.storage().entries_overlapping(ctx.user_id, old_start - 1, old_start))
                      if (p.id != e.id && p.end_time && *p.end_time == old_start && t > old_start) {
                          app.storage().set_entry_times(ctx.user_id, p.id, p.start_time, t);
                          adjacent = p.id;
                      }
                  ed.set(e, t, e.end_time);
                  if (t < old_start)
                      ed.carve(t, old_start, e.id);
              } else {
                  throw ApiError::field("boundary", "Must be \"start\" or \"end\".");
              }
              // When no direct neighbour followed the boundary, the first entry cut back by the
              // carve is reported as the adjacent one.
              auto touched = ed.touched();
              if (!adjacent && !touched.empty())
                  adjacent = touched.front();
              // Runs last so the boundary move and any carve are already in place when touching
              // same-activity entries are joined.
              ed.merge_neighbours(e);
              json answer = {{"entry", ed.fresh(e.id)},
                             {"adjacent_entry", adjacent ? ed.fresh(*adjacent) : json(nullptr)},
                             {"removed_entry_ids", ids(ed.removed())}};
              // The key is left out rather than sent as null when there is no adjacent entry or it
              // vanished in a merge.
              if (answer["adjacent_entry"].is_null())
                  answer.erase("adjacent_entry");
              tx.commit();
              app.push(ctx.user_id, message("entries_adjusted", answer));
              return Response::json(answer);
          });

    r.add("POST", "time-tracking/replace-activity/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              Storage::Transaction tx(app.storage());
              Editor ed(app, ctx.user_id);
              Entry e = ed.entry(input::required_id(body, "entry_id"));
              auto activity =
                  ed.trackable(input::required_id(body, "new_activity_id"), "new_activity_id");
              // The local copy is updated as well, since `merge_neighbours` compares activity ids
              // from it.
              app.storage().set_entry_activity(ctx.user_id, e.id, activity.id);
              e.activity_id = activity.id;
              ed.merge_neighbours(e);
              json answer = {{"entry", ed.fresh(e.id)}, {"merged_entry_ids", ids(ed.removed())}};
              tx.commit();
              app.push(ctx.user_id, message("entry_activity_replaced", answer));
              return Response::json(answer);
          });

    r.add("POST", "time-tracking/split-entry/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              Storage::Transaction tx(app.storage());
              Editor ed(app, ctx.user_id);
              Entry e = ed.entry(input::required_id(body, "entry_id"));
              Millis t = ed.instant(body, "split_time");
              auto activity =
                  ed.trackable(input::required_id(body, "new_activity_id"), "new_activity_id");
              // A running entry is split against the request time. Example: for [0, 10000) the
              // split must lie in [1000, 9000], so both parts are at least a second long.
              Millis end = e.end_time.value_or(ed.now());
              if (t < e.start_time + kMinLength || t > end - kMinLength)
                  throw ApiError::field("split_time", "The split must fall inside the entry, at "
                                                      "least a second from either end.");
              // The first part keeps the entry's id and ends at `t`; the new second part runs to
              // the old end and stays running if the entry was.
              auto old_end = e.end_time;
              ed.set(e, e.start_time, t);
              Id second_id = app.storage().insert_entry(ctx.user_id, activity.id, t, old_end);
              Entry second = *app.storage().find_entry(ctx.user_id, second_id);
              // The new part is checked against its neighbours first, then the original part.
              ed.merge_neighbours(second);
              ed.merge_neighbours(e);
              json answer = {{"first_entry", ed.fresh(e.id)},
                             {"second_entry", ed.fresh(second.id)},
                             {"merged_entry_ids", ids(ed.removed())}};
              tx.commit();
              app.push(ctx.user_id, message("entry_split", answer));
              return Response::json(answer);
          });

    r.add("POST", "time-tracking/create-entry/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              Storage::Transaction tx(app.storage());
              Editor ed(app, ctx.user_id);
              auto activity = ed.trackable(input::required_id(body, "activity_id"), "activity_id");
              Millis start = ed.instant(body, "start_time");
              Millis end = ed.instant(body, "end_time");
              // Both ends have already been clamped to now by `instant`, and the entry must still
              // last at least one second.
              if (end < start + kMinLength)
                  throw ApiError::field("end_time", "The end must be after the start.");
              // What the user adds by hand replaces what was recorded in that time.
              ed.carve(start, end, 0);
              // The range was cleared first, with 0 passed as the kept id, so the new entry does
              // not overlap anything recorded there.
              Id id = app.storage().insert_entry(ctx.user_id, activity.id, start, end);
              Entry e = *app.storage().find_entry(ctx.user_id, id);
              ed.merge_neighbours(e);
              json answer = {{"entry", ed.fresh(e.id)}, {"merged_entry_ids", ids(ed.removed())}};
              tx.commit();
              app.push(ctx.user_id, message("entry_created", answer));
              return Response::json(answer, 201);
          });
}
