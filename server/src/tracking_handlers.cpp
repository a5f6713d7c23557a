/*
 * Registers the signed-in HTTP routes for time tracking (start, switch, stop, the current entry,
 * the entries of a day, deletion, suggestions and offline sync) and for tile positions, plus the
 * handler for tracking messages on a WebSocket. Changes to the running entry happen inside a
 * Storage transaction. The matching push to the user's connections is sent only after that commits
 * and is built from entries reread from storage. Entries returned as current go through
 * current_json, which cuts them at the start of today in the user's zone.
 */
#include "app.h"
#include "input.h"
#include "records.h"
#include "suggestions.h"
#include "sync_offline.h"
#include "timeutil.h"

#include <libsoup/soup.h>
#include <set>

using nlohmann::json;
using Access = Router::Access;

namespace {

// Caps how many recent entries the suggestion functions see, bounding the work per request.
constexpr int kSuggestionEntryLimit = 5000;
// Upper bounds on tile rows and tile count keep one save request small.
constexpr int kMaxTileRow = 10000;
constexpr size_t kMaxTiles = 2000;

std::string user_zone(App& app, Id user_id) {
    auto u = app.storage().find_user(user_id);
    // A missing user falls back to UTC instead of failing.
    return u ? u->timezone : "UTC";
}

// The running entry as "now" sees it: today_start_time is set when it began before today.
json current_json(App& app, Id user_id, const std::optional<Entry>& e) {
    if (!e)
        return nullptr;
    std::string zone = user_zone(app, user_id);
    Millis now = timeutil::now_ms();
    // Today is recomputed from the clock on each call, so the same entry serialized before and
    // after local midnight gets a different day boundary.
    return records::entry(*e, timeutil::day_start(zone, timeutil::local_date_of(zone, now)));
}

Activity trackable_activity(App& app, Id user_id, Id activity_id) {
    auto a = app.storage().find_activity(user_id, activity_id);
    if (!a)
        throw ApiError::detail(404, "This activity does not exist.");
    // Unknown activities give 404 and folders give 400; the activity record is returned for
    // callers that need it.
    if (!a->trackable)
        throw ApiError::detail(400, "\"" + a->name + "\" is a folder and cannot be tracked.");
    return *a;
}

struct StartResult {
    std::optional<Entry> old_entry; // the entry this start finished
    Entry new_entry;
    // False only when the requested activity already runs; old_entry then stays empty and nothing
    // is pushed.
    bool changed = true;
};

// Starts `activity_id`, finishing whatever ran. Starting what already runs changes nothing.
StartResult start_activity(App& app, Id user_id, Id activity_id) {
    // Validation runs before the transaction opens, so a bad activity id throws without touching
    // storage.
    trackable_activity(app, user_id, activity_id);
    Storage& db = app.storage();
    Storage::Transaction tx(db);
    auto running = db.running_entry(user_id);
    // Returning here leaves the transaction uncommitted; nothing has been written by then.
    if (running && running->activity_id == activity_id)
        return {std::nullopt, *running, false};
    Millis now = timeutil::now_ms();
    // The max keeps the end from falling before the start when the clock is behind: start 5000 and
    // now 4000 give end 5000, a zero-length entry.
    if (running)
        db.set_entry_times(user_id, running->id, running->start_time,
                           std::max(now, running->start_time));
    Id id;
    try {
        id = db.insert_entry(user_id, activity_id, now, std::nullopt);
    } catch (const ConstraintError&) {
        throw ApiError::detail(409, "Another activity was started at the same moment. Please "
                                    "try again.");
    }
    StartResult r;
    // Reread so that the pushed old entry carries the end time just written.
    if (running)
        r.old_entry = db.find_entry(user_id, running->id);
    r.new_entry = *db.find_entry(user_id, id);
    tx.commit();
    return r;
}

void push_start(App& app, Id user_id, const StartResult& r) {
    if (!r.changed)
        return;
    // The finished entry is sent as stored, and the new one goes through current_json with today's
    // boundary.
    if (r.old_entry)
        app.push(user_id, {{"type", "tracking_switched"},
                           {"old_entry", records::entry(*r.old_entry)},
                           {"new_entry", current_json(app, user_id, r.new_entry)}});
    else
        app.push(user_id, {{"type", "tracking_started"},
                           {"entry", current_json(app, user_id, r.new_entry)}});
}

std::set<Id> trackable_ids(App& app, Id user_id) {
    std::set<Id> out;
    for (const auto& a : app.storage().list_activities(user_id))
        if (a.trackable)
            out.insert(a.id);
    return out;
}

// Entries started within the suggestion history window, at most kSuggestionEntryLimit of them.
std::vector<Entry> history(App& app, Id user_id) {
    return app.storage().entries_started_since(
        user_id, timeutil::now_ms() - suggestions::kHistoryWindowMs, kSuggestionEntryLimit);
}

json id_list(const std::vector<Id>& ids) {
    // Starting from json::array() makes an empty list serialize as [] rather than null.
    json out = json::array();
    for (Id id : ids)
        out.push_back(id);
    return out;
}

} // namespace

void add_tracking_routes(Router& r, App& app) {
    // Each handler captures app by reference, so the App must outlive the router.
    r.add("POST", "time-tracking/start/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              auto result =
                  start_activity(app, ctx.user_id, input::required_id(body, "activity_id"));
              push_start(app, ctx.user_id, result);
              // 201 when a new entry was started; 200 when the activity was already running and
              // the response repeats that entry.
              return Response::json(current_json(app, ctx.user_id, result.new_entry),
                                    result.changed ? 201 : 200);
          });

    // Does the same work as start, but the response carries both entries and always uses the
    // default status. old_entry is null when nothing ran or nothing changed.
    r.add("POST", "time-tracking/switch/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              auto result =
                  start_activity(app, ctx.user_id, input::required_id(body, "activity_id"));
              push_start(app, ctx.user_id, result);
              return Response::json(
                  {{"old_entry", result.old_entry ? records::entry(*result.old_entry) : nullptr},
                   {"new_entry", current_json(app, ctx.user_id, result.new_entry)}});
          });

    r.add("POST", "time-tracking/stop/", Access::SignedIn, [&app](const auto& ctx, const Request&) {
        Storage& db = app.storage();
        Storage::Transaction tx(db);
        auto running = db.running_entry(ctx.user_id);
        // Stopping when nothing runs (say, another device stopped first) is no failure.
        if (!running)
            return Response::json(nullptr);
        // The entry is finished at now, or at its start if the clock reads earlier.
        db.set_entry_times(ctx.user_id, running->id, running->start_time,
                           std::max(timeutil::now_ms(), running->start_time));
        auto finished = *db.find_entry(ctx.user_id, running->id);
        tx.commit();
        json entry = records::entry(finished);
        // The push comes after the commit, so other connections never see an end that was rolled
        // back.
        app.push(ctx.user_id, {{"type", "tracking_stopped"}, {"entry", entry}});
        return Response::json(entry);
    });

    r.add("GET", "time-tracking/current/", Access::SignedIn,
          [&app](const auto& ctx, const Request&) {
              return Response::json(
                  current_json(app, ctx.user_id, app.storage().running_entry(ctx.user_id)));
          });

    r.add("GET", "time-tracking/entries/by-date/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              auto it = req.query.find("date");
              auto date = it == req.query.end() ? std::nullopt : timeutil::parse_date(it->second);
              // A missing or malformed date gives 400; a valid one is turned into its local day in
              // the user's zone.
              if (!date)
                  throw ApiError::detail(400, "The parameter date must be a day written as "
                                              "yyyy-MM-dd.");
              auto range = timeutil::day_range(user_zone(app, ctx.user_id), *date);
              json out = json::array();
              // Entries overlapping the day, including one that began the day before or still
              // runs, are serialized with the day's start as boundary.
              for (const auto& e :
                   app.storage().entries_overlapping(ctx.user_id, range.start, range.end))
                  out.push_back(records::entry(e, range.start));
              return Response::json(out);
          });

    r.add("DELETE", "time-tracking/entries/{id}/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              // The 404 check comes before the delete; the push names only the id, since the entry
              // is gone.
              if (!app.storage().find_entry(ctx.user_id, req.ids[0]))
                  throw ApiError::detail(404, "This entry does not exist.");
              app.storage().delete_entry(ctx.user_id, req.ids[0]);
              app.push(ctx.user_id, {{"type", "entry_deleted"}, {"entry_id", req.ids[0]}});
              return Response::no_content();
          });

    r.add("GET", "time-tracking/recent-activities/", Access::SignedIn,
          [&app](const auto& ctx, const Request&) {
              // Only trackable activities are offered; trackable_ids filters out folders.
              return Response::json(id_list(
                  suggestions::recent(history(app, ctx.user_id), trackable_ids(app, ctx.user_id))));
          });

    r.add("GET", "time-tracking/next-activities/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              auto after = input::query_id(req, "after");
              // after must be given as an activity id; without it the request is rejected.
              if (!after)
                  throw ApiError::detail(400, "The parameter after must name an activity.");
              return Response::json(id_list(
                  suggestions::next_after(history(app, ctx.user_id), *after,
                                          trackable_ids(app, ctx.user_id), timeutil::now_ms())));
          });

    r.add("GET", "time-tracking/around-now/", Access::SignedIn,
          [&app](const auto& ctx, const Request&) {
              return Response::json(id_list(
                  suggestions::around_now(history(app, ctx.user_id), user_zone(app, ctx.user_id),
                                          timeutil::now_ms(), trackable_ids(app, ctx.user_id))));
          });

    r.add("POST", "time-tracking/sync-offline/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              // parse throws on a wrong shape before apply runs, so a malformed upload writes
              // nothing.
              auto upload = offline::parse(body);
              auto outcome = offline::apply(app.storage(), ctx.user_id, upload, timeutil::now_ms());
              // Pushes are sent after apply has committed. The response lists the client_ids that
              // apply reports, including ones applied on an earlier try, so a retrying client can
              // drop them. It also carries the running entry as read afterwards.
              for (const auto& m : outcome.pushes)
                  app.push(ctx.user_id, m);
              return Response::json(
                  {{"applied", outcome.applied},
                   {"current_entry",
                    current_json(app, ctx.user_id, app.storage().running_entry(ctx.user_id))}});
          });

    r.add("GET", "tile-positions/", Access::SignedIn, [&app](const auto& ctx, const Request&) {
        json out = json::array();
        for (const auto& t : app.storage().list_tiles(ctx.user_id))
            out.push_back(records::tile(t));
        return Response::json(out);
    });

    r.add("POST", "tile-positions/save/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              auto list = body.find("positions");
              // positions must be present and be a list. Each item is checked before anything is
              // written, so one bad tile rejects the whole save.
              if (list == body.end() || !list->is_array())
                  throw ApiError::field("positions", "Must be a list of tiles.");
              if (list->size() > kMaxTiles)
                  throw ApiError::field("positions", "Too many tiles.");
              std::vector<Tile> tiles;
              std::set<Id> seen;
              for (const auto& item : *list) {
                  if (!item.is_object())
                      throw ApiError::field("positions", "Each tile must be an object.");
                  Tile t;
                  try {
                      t.activity_id = input::required_id(item, "activityId");
                      t.col = static_cast<int>(input::required_int(item, "col", 0, 11));
                      t.row = static_cast<int>(input::required_int(item, "row", 0, kMaxTileRow));
                  } catch (const ApiError&) {
                      // Any error from the three field reads becomes this one message; col 12 and
                      // a missing row both end up here.
                      throw ApiError::field("positions",
                                            "Each tile needs an activityId, a col from 0 to 11 "
                                            "and a row of 0 or more.");
                  }
                  // insert reports false for an activity seen earlier in the list, so two tiles
                  // for one activity are refused.
                  if (!seen.insert(t.activity_id).second)
                      throw ApiError::field("positions", "An activity can have only one tile.");
                  if (!app.storage().find_activity(ctx.user_id, t.activity_id))
                      throw ApiError::field("positions", "A tile names an activity that does "
                                                         "not exist.");
                  tiles.push_back(t);
              }
              // The whole set is replaced, and the response is reread from storage rather than
              // echoed.
              app.storage().replace_tiles(ctx.user_id, tiles);
              json out = json::array();
              for (const auto& t : app.storage().list_tiles(ctx.user_id))
                  out.push_back(records::tile(t));
              return Response::json(out);
          });
}

void handle_tracking_socket_message(App& app, Id user_id, SoupWebsocketConnection* connection,
                                    const json& message) {
    const std::string type = message["type"].get<std::string>();
    if (type == "ping") {
        app.send(connection, {{"type", "pong"}});
    } else if (type == "get_current_state") {
        app.send(connection,
                 {{"type", "current_state"},
                  {"entry", current_json(app, user_id, app.storage().running_entry(user_id))}});
    } else if (type == "get_pomodoro_state") {
        json state = {{"active", false}};
        if (auto stored = app.storage().pomodoro_state(user_id)) {
            // Parsing runs without exceptions: stored text that is not a JSON object falls back to
            // the inactive state.
            auto parsed = json::parse(*stored, nullptr, false);
            if (parsed.is_object())
                state = parsed;
        }
        app.send(connection, {{"type", "pomodoro_state"}, {"state", state}});
    } else if (type == "update_pomodoro_state") {
        auto it = message.find("state");
        // The state must be an object with a boolean active; otherwise only the sender gets an
        // error and nothing is stored.
        if (it == message.end() || !it->is_object() || !it->contains("active") ||
            !(*it)["active"].is_boolean()) {
            app.send(connection, {{"type", "error"},
                                  {"message", "update_pomodoro_state needs a state with active."}});
            return;
        }
        // An inactive state is stored as just {active: false}, dropping any other fields the
        // client sent.
        json state = (*it)["active"].get<bool>() ? *it : json{{"active", false}};
        app.storage().set_pomodoro_state(user_id, state.dump());
        // This branch sends no direct reply; the sending connection is passed to push along with
        // the message.
        app.push(user_id, {{"type", "pomodoro_state_changed"}, {"state", state}}, connection);
    } else {
        // Unknown types get an error that names the type instead of being ignored.
        app.send(connection, {{"type", "error"}, {"message", "Unknown message type: " + type}});
    }
}
