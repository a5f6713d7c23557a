#pragma once

#include "storage.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class App;

namespace offline {

struct Segment {
    std::string client_id;
    std::optional<Id> server_id;
    Id activity_id = 0;
    Millis start = 0;
    std::optional<Millis> end; // nullopt for the open segment
};

struct Upload {
    std::vector<Segment> closed;
    std::optional<Segment> open;
    std::optional<Millis> client_now;
};

// Reads the upload body; throws ApiError on a wrong shape, before anything is applied.
Upload parse(const nlohmann::json& body);

struct Outcome {
    std::vector<std::string> applied;
    std::vector<nlohmann::json> pushes;
};

// Applies the upload in one transaction; see sync_offline.cpp for the merge rules.
Outcome apply(Storage& db, Id user_id, const Upload& upload, Millis now);

} // namespace offline
