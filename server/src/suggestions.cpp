#include "suggestions.h"

#include "timeutil.h"

#include <algorithm>
#include <cmath>
#include <map>

// Ranking of the three suggestion lists
//
// recent:      every activity the user tracked in the last 60 days, ordered by when it was last
//              started (newest first). The running entry counts as the newest use.
//
// next-after:  "what do I usually do after X?". Walking the entries in time order, every time an
//              entry of X is followed by an entry of another activity that starts within 30
//              minutes of X's end, that activity gains a vote. Votes fade with age (half weight
//              after 14 days), so a habit that changed last week overtakes an older one. Ties go
//              to the activity followed more recently.
//
// around-now:  "what do I usually do at this time of day?". For each of the last 28 days, take
//              the window from 45 minutes before to 45 minutes after the current local time of
//              day and add up the minutes each activity was tracked inside it. Minutes count
//              double on the same weekday as today and fade with age like the votes above.
//              Today itself is left out: what runs now is not a prediction.
//
// Each list holds only activities that still exist and can be tracked, best first.

namespace suggestions {
namespace {

constexpr Millis kFollowGapMs = 30LL * 60 * 1000;
constexpr double kHalfLifeDays = 14.0;
constexpr int kAroundNowDays = 28;
constexpr int kAroundNowHalfWindowMinutes = 45;

double fade(Millis age) {
    double days = static_cast<double>(std::max<Millis>(age, 0)) / (24.0 * 3600 * 1000);
    return std::pow(0.5, days / kHalfLifeDays);
}

std::vector<Id> best_first(const std::map<Id, std::pair<double, Millis>>& scores, size_t limit) {
    std::vector<std::pair<Id, std::pair<double, Millis>>> items(scores.begin(), scores.end());
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.second.first != b.second.first)
            return a.second.first > b.second.first;
        if (a.second.second != b.second.second)
            return a.second.second > b.second.second;
        return a.first < b.first;
    });
    std::vector<Id> out;
    for (const auto& item : items) {
        if (out.size() >= limit)
            break;
        out.push_back(item.first);
    }
    return out;
}

} // namespace

std::vector<Id> recent(const std::vector<Entry>& entries, const std::set<Id>& allowed,
                       size_t limit) {
    std::vector<Id> out;
    std::set<Id> seen;
    for (const auto& e : entries) {
        if (out.size() >= limit)
            break;
        if (allowed.count(e.activity_id) && seen.insert(e.activity_id).second)
            out.push_back(e.activity_id);
    }
    return out;
}

std::vector<Id> next_after(const std::vector<Entry>& entries, Id after, const std::set<Id>& allowed,
                           Millis now, size_t limit) {
    std::map<Id, std::pair<double, Millis>> scores;
    // entries are newest first: entries[i + 1] is the one before entries[i]
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        const Entry& next = entries[i];
        const Entry& prev = entries[i + 1];
        if (prev.activity_id != after || next.activity_id == after || !prev.end_time)
            continue;
        if (next.start_time - *prev.end_time > kFollowGapMs || !allowed.count(next.activity_id))
            continue;
        auto& s = scores[next.activity_id];
        s.first += fade(now - next.start_time);
        s.second = std::max(s.second, next.start_time);
    }
    return best_first(scores, limit);
}

std::vector<Id> around_now(const std::vector<Entry>& entries, const std::string& zone, Millis now,
                           const std::set<Id>& allowed, size_t limit) {
    std::map<Id, std::pair<double, Millis>> scores;
    auto today = timeutil::local_date_of(zone, now);
    int minute = timeutil::local_minute_of_day(zone, now);
    int weekday = timeutil::local_weekday(zone, now);
    for (int k = 1; k <= kAroundNowDays; ++k) {
        auto day = timeutil::add_days(today, -k);
        Millis centre = timeutil::day_start(zone, day) + static_cast<Millis>(minute) * 60000;
        Millis from = centre - kAroundNowHalfWindowMinutes * 60000LL;
        Millis to = centre + kAroundNowHalfWindowMinutes * 60000LL;
        bool same_weekday = timeutil::local_weekday(zone, centre) == weekday;
        for (const auto& e : entries) {
            Millis end = e.end_time.value_or(now);
            Millis overlap = std::min(end, to) - std::max(e.start_time, from);
            if (overlap <= 0 || !allowed.count(e.activity_id))
                continue;
            auto& s = scores[e.activity_id];
            s.first += static_cast<double>(overlap) / 60000.0 * (same_weekday ? 2.0 : 1.0) *
                       fade(now - centre);
            s.second = std::max(s.second, e.start_time);
        }
    }
    return best_first(scores, limit);
}

} // namespace suggestions
