/*
 * Serves the catalog a signed-in user organises their time with: areas, which carry a name, colour
 * and order, and activities, which form a tree of folders and trackable items. Each route
 * validates the JSON body, reads or writes through `app.storage()` scoped to `ctx.user_id`, and
 * answers with the records built by `records`. Reordering for both kinds goes through `place`,
 * which picks a position between neighbours or renumbers all siblings. Activity bodies pass
 * through `read_activity_members`, which checks parents for cycles and area splits for totals.
 * Deleting an activity works on its whole `subtree` and can notify clients through `app.push` once
 * the transaction commits.
 */
#include "app.h"
#include "input.h"
#include "records.h"
#include "timeutil.h"
#include "validation.h"

#include <algorithm>
#include <set>

using nlohmann::json;
using Access = Router::Access;

namespace {

// Gap between consecutive positions, used both for appending and when siblings are renumbered, so
// later moves usually find room for a midpoint.
constexpr int64_t kPositionStep = 1024;
constexpr size_t kMaxIconLength = 100;

// Timezone used to decide which calendar day counts as today; a user row that cannot be found
// falls back to "UTC".
std::string user_zone(App& app, Id user_id) {
    auto u = app.storage().find_user(user_id);
    return u ? u->timezone : "UTC";
}

// Finished tracked seconds per activity id for the user's current local day, from the start to the
// end of that day's range in the user's zone.
std::map<Id, int64_t> today_seconds(App& app, Id user_id) {
    std::string zone = user_zone(app, user_id);
    Millis now = timeutil::now_ms();
    auto range = timeutil::day_range(zone, timeutil::local_date_of(zone, now));
    return app.storage().finished_seconds_by_activity(user_id, range.start, range.end);
}

// Every activity of the user with today's seconds attached; an activity with no finished time
// today gets 0 instead of being left out of the map lookup.
json activity_list(App& app, Id user_id) {
    auto seconds = today_seconds(app, user_id);
    json out = json::array();
    for (const auto& a : app.storage().list_activities(user_id))
        out.push_back(records::activity(a, seconds.count(a.id) ? seconds[a.id] : 0));
    return out;
}

// Same record as one element of `activity_list`, for a single activity; today's totals are still
// fetched for all activities and one is picked out.
json one_activity(App& app, Id user_id, Id activity_id) {
    auto a = app.storage().find_activity(user_id, activity_id);
    auto seconds = today_seconds(app, user_id);
    return records::activity(*a, seconds.count(activity_id) ? seconds[activity_id] : 0);
}

std::string required_name(const json& body) {
    // Reads up to 1000 characters and trims before the checks, so whitespace alone is rejected as
    // blank and surrounding spaces do not count against the length limit.
    std::string name = validation::trim(input::required_string(body, "name", 1000));
    if (name.empty())
        throw ApiError::field("name", "Name must not be blank.");
    if (name.size() > validation::kMaxNameLength)
        throw ApiError::field("name", "Name must be at most 200 characters long.");
    return name;
}

// Reads an optional colour member; absent, null or empty gives no colour, and any other text must
// normalise to a valid colour or the request fails on that field.
std::optional<std::string> color_member(const json& body, const char* name) {
    auto text = input::optional_string(body, name, 32);
    if (!text || text->empty())
        return std::nullopt;
    auto color = validation::normalize_color(*text);
    if (!color)
        throw ApiError::field(name, "Colours are written as # followed by six hexadecimal "
                                    "digits, like #3b82f6.");
    return color;
}

// New positions for `ids` in this order, keeping everyone else's. Moving `moved` to `index`
// takes the midpoint between its new neighbours; when there is no room, every sibling is
// renumbered and the move reports rebalanced.
struct Placement {
    // New position for the moved item; when rebalanced it lies on the same `kPositionStep` grid as
    // the renumbered siblings.
    int64_t position;
    bool rebalanced;
    // Sibling ids with their new positions, filled only when rebalanced; the caller writes each
    // one back before writing the moved item.
    std::vector<std::pair<Id, int64_t>> renumbered;
};

// Siblings must be in position order without the moved item. Example: positions 1024 and 2048 with
// index 1 give 1536; positions 1024 and 1025 with index 1 leave no gap, so siblings become 1024
// and 3072 and the moved item 2048.
Placement place(const std::vector<std::pair<Id, int64_t>>& siblings_without_moved, size_t index,
                Id moved) {
    size_t n = siblings_without_moved.size();
    // An index past the end means "last", so the large caps callers accept cannot go out of range.
    index = std::min(index, n);
    // Before the first sibling the lower bound is 0, so moving to the front of siblings starting
    // at 1024 gives 512.
    int64_t before = index == 0 ? 0 : siblings_without_moved[index - 1].second;
    std::optional<int64_t> after =
        index < n ? std::optional<int64_t>(siblings_without_moved[index].second) : std::nullopt;
    // Placing after the last sibling, or into an empty list, appends one step beyond the previous
    // position (1024 for an empty list).
    if (!after)
        return {before + kPositionStep, false, {}};
    // A gap of at least 2 always leaves a whole number strictly between the neighbours; a gap of 0
    // or 1 does not.
    if (*after - before >= 2)
        return {before + (*after - before) / 2, false, {}};
    Placement p{0, true, {}};
    int64_t pos = kPositionStep;
    // Runs one step past the last sibling so that an index equal to `n` still gets its slot in the
    // renumbering.
    for (size_t i = 0; i <= n; ++i) {
        if (i == index) {
            p.position = pos;
            pos += kPositionStep;
        }
        if (i < n) {
            p.renumbered.push_back({siblings_without_moved[i].first, pos});
            pos += kPositionStep;
        }
    }
    (void)moved;
    return p;
}

// Validates and fills the writable members of an activity from a create or update body.
void read_activity_members(App& app, Id user_id, const json& body, Activity& a, bool creating,
                           bool& assignments_given, std::vector<Assignment>& assignments) {
    // On create the name is required; on update it is changed only when the body names it.
    if (creating || input::has(body, "name"))
        a.name = required_name(body);
    if (input::has(body, "icon")) {
        auto icon = input::optional_string(body, "icon", kMaxIconLength);
        // An empty icon string clears the icon, just as null or absence would.
        a.icon = icon && !icon->empty() ? icon : std::nullopt;
    }
    if (input::has(body, "icon_color"))
        a.icon_color = color_member(body, "icon_color");
    if (input::has(body, "trackable")) {
        // Only a JSON boolean is accepted, not 0/1 or strings.
        if (!body["trackable"].is_boolean())
            throw ApiError::field("trackable", "Must be true or false.");
        a.trackable = body["trackable"].get<bool>();
    }
    if (input::has(body, "goal")) {
        if (auto problem = validation::goal_problem(body["goal"]))
            throw ApiError::field("goal", *problem);
        // The goal is stored as given once `goal_problem` has found nothing to object to.
        a.goal = body["goal"];
    }
    if (input::has(body, "parent_id")) {
        auto parent = input::optional_id(body, "parent_id");
        if (parent) {
            if (!app.storage().find_activity(user_id, *parent))
                throw ApiError::field("parent_id", "The parent activity does not exist.");
            // A new activity has no descendants yet, so only updates need the cycle walk.
            if (!creating) {
                // The new parent must not be the activity itself or one of its descendants.
                auto all = app.storage().list_activities(user_id);
                std::map<Id, std::optional<Id>> parent_of;
                for (const auto& x : all)
                    parent_of[x.id] = x.parent_id;
                // Walks upward from the proposed parent through stored parents; reaching the
                // activity itself means the move would make it its own ancestor. Example: moving A
                // under C where C's parent is B and B's parent is A walks C, B, A and is rejected.
                // `seen` ends the walk if stored parents already loop.
                std::optional<Id> walk = parent;
                std::set<Id> seen;
                while (walk && seen.insert(*walk).second) {
                    if (*walk == a.id)
                        throw ApiError::field("parent_id",
                                              "An activity cannot be placed inside itself or one "
                                              "of its own sub-activities.");
                    walk = parent_of.count(*walk) ? parent_of[*walk] : std::nullopt;
                }
            }
        }
        // A null `parent_id` moves the activity to the top level.
        a.parent_id = parent;
    }
    // Reports to the caller whether the stored split must be replaced; when false the existing
    // assignments stay untouched.
    assignments_given = input::has(body, "assignments");
    if (assignments_given) {
        const json& list = body["assignments"];
        // Null clears the split, just like an empty list.
        if (list.is_null()) {
            assignments.clear();
        } else if (!list.is_array()) {
            throw ApiError::field("assignments", "Must be a list of areas and percentages.");
        } else {
            std::set<Id> seen;
            int total = 0;
            for (const auto& item : list) {
                if (!item.is_object())
                    throw ApiError::field("assignments",
                                          "Each assignment needs an area_id and a percentage.");
                Id area_id = 0;
                int64_t pct = 0;
                // Any failure reading an item is reported under the single `assignments` field
                // rather than the inner member names.
                try {
                    area_id = input::required_id(item, "area_id");
                    pct = input::required_int(item, "percentage", 1, 100);
                } catch (const ApiError&) {
                    throw ApiError::field("assignments", "Each assignment needs an area and a "
                                                         "percentage from 1 to 100.");
                }
                auto area = app.storage().find_area(user_id, area_id);
                if (!area)
                    throw ApiError::field("assignments", "An assigned area does not exist.");
                if (!seen.insert(area_id).second)
                    throw ApiError::field("assignments", "Each area can be assigned only once.");
                total += static_cast<int>(pct);
                // The area's current name is copied into the assignment alongside its id.
                assignments.push_back({area_id, area->name, static_cast<int>(pct)});
            }
            // An empty list is allowed and means no split; otherwise the percentages must sum to
            // exactly 100, e.g. 60 and 40, not 60 and 30.
            if (!assignments.empty() && total != 100)
                throw ApiError::field("assignments", "The area percentages must add up to 100.");
        }
    }
    // Checked after `trackable` has been applied, so a body that turns an activity into a folder
    // is judged as a folder.
    if (!a.trackable) {
        if (assignments_given && !assignments.empty())
            throw ApiError::field("assignments", "Folders are not assigned to areas.");
        // A folder carries no area split; becoming one drops the old split.
        assignments_given = true;
        assignments.clear();
    }
}

// Collects `root` and all its descendants by repeated passes over the flat list until a pass adds
// nothing, so input order does not matter. The result comes out of a `std::set`, so it is in
// ascending id order and always contains `root`, even when `root` is not in `all`.
std::vector<Id> subtree(const std::vector<Activity>& all, Id root) {
    std::set<Id> ids = {root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& a : all)
            if (a.parent_id && ids.count(*a.parent_id) && !ids.count(a.id)) {
                ids.insert(a.id);
                grew = true;
            }
    }
    return {ids.begin(), ids.end()};
}

} // namespace

// Registers the area and activity routes; every handler requires a signed-in user and scopes all
// storage calls to that user.
void add_catalog_routes(Router& r, App& app) {
    r.add("GET", "areas/", Access::SignedIn, [&app](const auto& ctx, const Request&) {
        json out = json::array();
        for (const auto& a : app.storage().list_areas(ctx.user_id))
            out.push_back(records::area(a));
        return Response::json(out);
    });

    r.add("POST", "areas/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        json body = input::object_body(req);
        std::string name = required_name(body);
        auto color = color_member(body, "color");
        Id id = app.storage().insert_area(ctx.user_id, name, color);
        // The row is read back after the insert so the response shows what storage actually holds,
        // such as its assigned position.
        return Response::json(records::area(*app.storage().find_area(ctx.user_id, id)), 201);
    });

    // Partial update: only members present in the body change, and the stored area is rewritten as
    // a whole.
    r.add("PATCH", "areas/{id}/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        json body = input::object_body(req);
        auto area = app.storage().find_area(ctx.user_id, req.ids[0]);
        if (!area)
            throw ApiError::detail(404, "This area does not exist.");
        if (input::has(body, "name"))
            area->name = required_name(body);
        if (input::has(body, "color"))
            area->color = color_member(body, "color");
        app.storage().update_area(ctx.user_id, *area);
        return Response::json(records::area(*app.storage().find_area(ctx.user_id, area->id)));
    });

    r.add("DELETE", "areas/{id}/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        if (!app.storage().find_area(ctx.user_id, req.ids[0]))
            throw ApiError::detail(404, "This area does not exist.");
        // An area still named in some activity's split cannot go, so no split is left pointing at
        // a missing area.
        if (app.storage().area_in_use(ctx.user_id, req.ids[0]))
            throw ApiError::detail(409, "This area is still assigned to activities. Remove it "
                                        "from those activities first.");
        app.storage().delete_area(ctx.user_id, req.ids[0]);
        return Response::no_content();
    });

    r.add("POST", "areas/reorder/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        json body = input::object_body(req);
        Id area_id = input::required_id(body, "area_id");
        // `new_order` is the index among the other areas, with the moved area left out; values
        // past the end are clamped by `place`.
        int64_t index = input::required_int(body, "new_order", 0, 1000000);
        Storage& db = app.storage();
        // Reading the current order and writing the new positions happen in one transaction, so a
        // concurrent reorder cannot interleave between them.
        Storage::Transaction tx(db);
        auto areas = db.list_areas(ctx.user_id);
        std::vector<std::pair<Id, int64_t>> others;
        bool found = false;
        for (const auto& a : areas) {
            if (a.id == area_id)
                found = true;
            else
                others.push_back({a.id, a.position});
        }
        if (!found)
            throw ApiError::detail(404, "This area does not exist.");
        // `others` keeps storage's listing order, which `place` relies on being position order.
        auto p = place(others, static_cast<size_t>(index), area_id);
        for (auto& [id, pos] : p.renumbered)
            db.set_area_position(ctx.user_id, id, pos);
        db.set_area_position(ctx.user_id, area_id, p.position);
        // The list is read again inside the transaction so the response already shows the new
        // order.
        json list = json::array();
        for (const auto& a : db.list_areas(ctx.user_id))
            list.push_back(records::area(a));
        tx.commit();
        return Response::json({{"areas", list}, {"rebalanced", p.rebalanced}});
    });

    r.add("GET", "activities/", Access::SignedIn, [&app](const auto& ctx, const Request&) {
        return Response::json(activity_list(app, ctx.user_id));
    });

    r.add("POST", "activities/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        json body = input::object_body(req);
        Activity a;
        bool assignments_given = false;
        std::vector<Assignment> assignments;
        // Validation runs before the transaction opens, so a rejected body writes nothing.
        read_activity_members(app, ctx.user_id, body, a, true, assignments_given, assignments);
        Storage& db = app.storage();
        Storage::Transaction tx(db);
        // The new activity goes after its future siblings under the chosen parent, or at the top
        // level when there is none.
        a.position = db.next_activity_position(ctx.user_id, a.parent_id);
        Id id = db.insert_activity(ctx.user_id, a);
        // Called even when no split was given, with an empty list in that case.
        db.set_assignments(ctx.user_id, id, assignments);
        tx.commit();
        return Response::json(one_activity(app, ctx.user_id, id), 201);
    });

    r.add("PATCH", "activities/{id}/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              auto a = app.storage().find_activity(ctx.user_id, req.ids[0]);
              if (!a)
                  throw ApiError::detail(404, "This activity does not exist.");
              // Captured before `read_activity_members` changes `parent_id`, so a change of parent
              // can be detected afterwards.
              auto old_parent = a->parent_id;
              bool assignments_given = false;
              std::vector<Assignment> assignments;
              read_activity_members(app, ctx.user_id, body, *a, false, assignments_given,
                                    assignments);
              Storage& db = app.storage();
              Storage::Transaction tx(db);
              db.update_activity(ctx.user_id, *a);
              // A moved activity is appended after the children already under its new parent; a
              // plain edit keeps its position.
              if (a->parent_id != old_parent)
                  db.set_activity_position(ctx.user_id, a->id, a->parent_id,
                                           db.next_activity_position(ctx.user_id, a->parent_id));
              if (assignments_given)
                  db.set_assignments(ctx.user_id, a->id, assignments);
              tx.commit();
              return Response::json(one_activity(app, ctx.user_id, a->id));
          });

    r.add("DELETE", "activities/{id}/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              Storage& db = app.storage();
              if (!db.find_activity(ctx.user_id, req.ids[0]))
                  throw ApiError::detail(404, "This activity does not exist.");
              // A query flag counts as set only for the exact values "true" or "1"; anything else,
              // or absence, is false.
              auto flag = [&](const char* name) {
                  auto it = req.query.find(name);
                  return it != req.query.end() && (it->second == "true" || it->second == "1");
              };
              bool keep = flag("keep_entries");
              bool force = flag("force");
              if (keep && force)
                  throw ApiError::detail(400, "Choose either keeping or deleting the history, "
                                              "not both.");
              auto all = db.list_activities(ctx.user_id);
              auto ids = subtree(all, req.ids[0]);
              // Any descendant makes the delete refuse unless `cascade` is given, so a subtree is
              // never removed by accident.
              if (ids.size() > 1 && !flag("cascade"))
                  throw ApiError::detail(409, "This activity has sub-activities. Delete them "
                                              "together with it, or move them first.");
              Millis now = timeutil::now_ms();
              auto stats = db.entry_stats_for_activities(ctx.user_id, ids, now);
              // Time tracked on any activity in the subtree needs an explicit choice; the 409 body
              // carries the entry count and seconds for the client to show.
              if (!keep && !force && stats.count > 0)
                  throw ApiError(409, {{"detail", "This activity has tracked time. Choose "
                                                  "whether to keep or delete its history."},
                                       {"time_entry_count", stats.count},
                                       {"tracked_seconds", stats.seconds}});
              std::vector<json> pushes;
              Storage::Transaction tx(db);
              // The running entry is looked up inside the transaction, where it cannot start or
              // stop between the check and the delete.
              auto running = db.running_entry(ctx.user_id);
              bool running_inside =
                  running && std::find(ids.begin(), ids.end(), running->activity_id) != ids.end();
              // When history is kept, a running entry in the subtree is ended at the request time,
              // and clients are told it stopped. Otherwise it goes with the history and clients
              // are told it was deleted.
              if (running_inside && keep) {
                  db.set_entry_times(ctx.user_id, running->id, running->start_time, now);
                  pushes.push_back(
                      {{"type", "tracking_stopped"},
                       {"entry", records::entry(*db.find_entry(ctx.user_id, running->id))}});
              } else if (running_inside) {
                  pushes.push_back({{"type", "entry_deleted"}, {"entry_id", running->id}});
              }
              // Children first, so parents never point at a deleted row midway.
              std::reverse(ids.begin(), ids.end());
              for (Id id : ids) {
                  if (keep)
                      db.remove_activity_keep_history(ctx.user_id, id);
                  else
                      db.delete_activity_and_history(ctx.user_id, id);
              }
              tx.commit();
              // Notifications go out only after the commit, so none is sent for a change that
              // rolled back.
              for (const auto& m : pushes)
                  app.push(ctx.user_id, m);
              return Response::no_content();
          });

    r.add("POST", "activities/reorder/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              Id activity_id = input::required_id(body, "activity_id");
              // A missing or null `new_parent_id` means the top level.
              auto new_parent = input::optional_id(body, "new_parent_id");
              int64_t index = input::required_int(body, "new_order", 0, 1000000);
              Storage& db = app.storage();
              Storage::Transaction tx(db);
              auto all = db.list_activities(ctx.user_id);
              auto me = std::find_if(all.begin(), all.end(),
                                     [&](const Activity& a) { return a.id == activity_id; });
              if (me == all.end())
                  throw ApiError::detail(404, "This activity does not exist.");
              if (new_parent) {
                  auto ids = subtree(all, activity_id);
                  // The target parent may not lie in the moved activity's own subtree, the
                  // activity itself included.
                  if (std::find(ids.begin(), ids.end(), *new_parent) != ids.end())
                      throw ApiError::field("new_parent_id",
                                            "An activity cannot be placed inside itself or one "
                                            "of its own sub-activities.");
                  if (!db.find_activity(ctx.user_id, *new_parent))
                      throw ApiError::field("new_parent_id", "The parent activity does not exist.");
              }
              // Siblings are the activities that will share the new parent, the moved one left
              // out; for the top level, `nullopt == nullopt` matches every root activity.
              std::vector<std::pair<Id, int64_t>> siblings;
              for (const auto& a : all)
                  if (a.parent_id == new_parent && a.id != activity_id)
                      siblings.push_back({a.id, a.position});
              auto p = place(siblings, static_cast<size_t>(index), activity_id);
              for (auto& [id, pos] : p.renumbered)
                  db.set_activity_position(ctx.user_id, id, new_parent, pos);
              // The moved activity takes its new parent and position in the same write, so moving
              // to another parent and reordering are one step.
              db.set_activity_position(ctx.user_id, activity_id, new_parent, p.position);
              tx.commit();
              return Response::json(
                  {{"activities", activity_list(app, ctx.user_id)}, {"rebalanced", p.rebalanced}});
          });
}
