/*
 * Registers the event intake and hands the operator page the same event store. A posted batch goes
 * through an optional token check, JSON parsing, validation of its events and a single Store call,
 * so one bad event refuses the batch before anything is stored. Validation reports through a bool
 * and an error text, which the intake prefixes with the event's index in the list.
 */
#include "services_server/analytics/handlers.h"

#include "services_server/analytics/event_store.h"
#include "services_server/analytics/operator_page.h"
#include "services_server/common/util.h"

#include <memory>

namespace services::server {

namespace {

constexpr size_t kMaxBatch = 500;
constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxParamsBytes = 4096;
// Moments up to 2100-01-01: a later one is a broken clock, not an event.
constexpr int64_t kLatestMoment = 4'102'444'800'000;

// The cast to unsigned char matters because isalnum is undefined for a negative char, such as a
// byte of UTF-8 text.
bool IsEventId(std::string_view id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// Counts bytes, not characters, and lets UTF-8 through, since bytes of 0x80 and above pass both
// tests.
bool IsEventName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Fills e as it goes and stops at the first problem, so e may be half written after a false. The
// returns use the comma operator: the message is assigned, then false is the result.
bool ReadEvent(const nlohmann::json& j, Event* e, std::string* error) {
    if (!j.is_object()) return *error = "every event must be an object", false;
    // An unknown key is refused, so a misspelt "param" fails the event instead of being dropped
    // silently.
    for (const auto& [key, value] : j.items())
        if (key != "id" && key != "service" && key != "name" && key != "params" && key != "moment")
            return *error = "unknown event key \"" + key + "\"", false;
    auto id = j.find("id");
    if (id == j.end() || !id->is_string() || !IsEventId(id->get_ref<const std::string&>()))
        return *error = "\"id\" must be 8 to 64 letters, digits, '-' or '_'", false;
    e->id = id->get<std::string>();
    auto service = j.find("service");
    if (service == j.end() || !service->is_string() ||
        (*service != "analytics" && *service != "social" && *service != "attribution"))
        return *error = "\"service\" must be \"analytics\", \"social\" or \"attribution\"", false;
    e->service = service->get<std::string>();
    auto name = j.find("name");
    if (name == j.end() || !name->is_string() || !IsEventName(name->get_ref<const std::string&>()))
        return *error = "\"name\" must be 1 to 128 bytes of text without control characters", false;
    e->name = name->get<std::string>();
    if (auto params = j.find("params"); params != j.end()) {
        if (!params->is_object()) return *error = "\"params\" must be an object", false;
        for (const auto& [key, value] : params->items())
            if (value.is_object() || value.is_array())
                return *error = "\"params\" values must be strings, numbers, booleans or null", false;
        // The limit applies to the re-serialized text, so spaces between tokens in the request do
        // not count: {"a": 1} measures 7 bytes.
        if (params->dump().size() > kMaxParamsBytes) return *error = "\"params\" is too large", false;
        e->params = *params;
    }
    auto moment = j.find("moment");
    // The type test comes first because get would cut a fraction such as 1.5 and throw on a
    // string.
    if (moment == j.end() || !moment->is_number_integer() || moment->get<int64_t>() < 0 ||
        moment->get<int64_t>() > kLatestMoment)
        return *error = "\"moment\" must be milliseconds since 1970-01-01 UTC", false;
    e->momentMs = moment->get<int64_t>();
    return true;
}

Response Intake(EventStore& store, Authenticator& auth, const Request& request) {
    // Events come from players signed in or not; a token that is given must be good.
    std::optional<Caller> caller;
    if (request.FindHeader("authorization")) {
        caller = CallerOf(request, auth);
        // A bad token ends in a 401 rather than in events stored without a user.
        if (!caller) return Unauthorized();
    }
    std::string error;
    auto body = ParseJsonObject(request.body, &error);
    if (!body) return Response::Error(400, error);
    if (body->size() != 1 || !body->contains("events") || !(*body)["events"].is_array())
        return Response::Error(400, "the body must be {\"events\": [...]}");
    const nlohmann::json& list = (*body)["events"];
    if (list.empty() || list.size() > kMaxBatch) return Response::Error(400, "a batch holds 1 to 500 events");
    std::vector<Event> events(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (!ReadEvent(list[i], &events[i], &error))
            return Response::Error(400, "event " + std::to_string(i) + ": " + error);
    auto stored = store.Store(events, caller ? std::optional<std::string>(caller->userId) : std::nullopt, NowMs());
    return Response::Json(200, {{"accepted", stored.accepted}, {"duplicates", stored.duplicates}});
}

}  // namespace

void RegisterAnalyticsRoutes(Router& router, ServerContext& context) {
    auto store = std::make_shared<EventStore>(context.database);
    // The lambda's reference binds to the authenticator itself, not to this local name, so the
    // authenticator must outlive the router.
    Authenticator& auth = context.authenticator;
    router.Add("POST", "/v1/events", [store, &auth](const Request& r) { return Intake(*store, auth, r); });
    RegisterOperatorPage(router, store, context.options.operatorPassword);
}

}  // namespace services::server
