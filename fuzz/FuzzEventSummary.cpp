// Reads arbitrary bytes as the data of one event item and runs what the event log derives from it: its one-line
// summary for every kind, its detail phrases, its resource's name against a store holding the same item, and its
// exported line. Beyond running without a crash, leak or undefined behaviour, each exported line must read back
// as the object it was written from, a summary must never be empty where the wording always says something, and a
// name is empty only where the stored name, or the display name of the type it falls back to, is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QCoreApplication>
#include <QUuid>

#include "features/system/SysEventSummary.h"
#include "features/system/events/SysEventRows.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;
using Kind = pellanor::HueEvent::Kind;

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define CHECK(condition) checkAt((condition), __LINE__)

// Whether a resource's name may be empty: its name is kept as stored, so an empty stored name is shown as it is,
// and so is a type whose display name is empty (one of underscores only), where the owners lead there.
bool nameMayBeEmpty(pellanor::ResourceRef ref, pellanor::BridgeConnection &bridge)
{
    const pellanor::ResourceType start = ref.rtype;
    for (int step = 0; step < 64; ++step) {
        const JSONValue *json = bridge.bucket(ref.rtype).find(ref.rid);
        if (!json) {
            return ref.rtype.displayName().empty();
        }
        const JSONValue *metadata = json->find("metadata");
        const JSONValue *stored = metadata ? metadata->find("name") : nullptr;
        if (stored && stored->asString()) {
            return stored->asString()->empty();
        }
        if (const JSONValue *name = json->find("name"); name && name->asString()) {
            return name->asString()->empty();
        }
        const JSONValue *owner = json->find("owner");
        const JSONValue *rid = owner ? owner->find("rid") : nullptr;
        const JSONValue *rtype = owner ? owner->find("rtype") : nullptr;
        if (!rid || !rid->asString() || !rtype || !rtype->asString() || *rtype->asString() == ref.rtype.rawValue()) {
            return ref.rtype.displayName().empty();
        }
        ref = { .rid = *rid->asString(), .rtype = pellanor::ResourceType::fromRawValue(*rtype->asString()) };
    }
    return start.displayName().empty(); // owners that come round again end at the start's type
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "FuzzEventSummary";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv); // the collator and locale want an application

    const auto item = JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!item) {
        return 0;
    }
    const JSONValue *typeValue = item->find("type");
    const JSONValue *idValue = item->find("id");
    const pellanor::ResourceType type = pellanor::ResourceType::fromRawValue(
        typeValue && typeValue->asString() ? std::string_view(*typeValue->asString()) : std::string_view("unknown"));
    const std::string rid = idValue && idValue->asString() ? *idValue->asString() : std::string();

    pellanor::BridgeConnection bridge(pellanor::BridgeInfo::make("FUZZ", "Fuzz", "127.0.0.1"), { "key", {} });
    if (item->asObject() && !rid.empty() && typeValue && typeValue->asString()) {
        bridge.loadOffline(pellanor::JSONArray { *item });
    }

    (void)SysEventSummary::detail(*item);
    CHECK(!SysEventSummary::name({ rid, type }, bridge).isEmpty() || nameMayBeEmpty({ rid, type }, bridge));
    CHECK(SysEventSummary::describe(*item, Kind::delete_) == QStringLiteral("removed"));
    CHECK(SysEventSummary::describe(*item, Kind::add).startsWith(QStringLiteral("added")));
    CHECK(SysEventSummary::describe(*item, Kind::error).startsWith(QStringLiteral("error")));
    (void)SysEventSummary::describe(*item, Kind::update);

    SysEventEntries entries;
    for (const Kind kind : { Kind::update, Kind::add, Kind::delete_, Kind::error }) {
        pellanor::EventLog::Entry entry;
        entry.id = QUuid::createUuid();
        entry.kind = kind;
        entry.type = type;
        entry.rid = rid;
        entry.data = *item;
        entries.push_back(entry);
    }
    const auto rows = sysEventRows(entries, false, {}, { { SysEventColumn::name, true } }, bridge);
    const QByteArray exported = sysEventExport(rows);
    const QList<QByteArray> lines = exported.split('\n');
    CHECK(lines.last().isEmpty());
    std::size_t read = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto back = JSONValue::parse(std::string_view(lines[i].constData(), std::size_t(lines[i].size())));
        CHECK(back.has_value());
        // Lines follow arrival; rows were sorted by name, which keeps arrival for one resource.
        const SysEventRow &row = rows[std::size_t(i)];
        CHECK(back->find("data") && *back->find("data") == row.entry->data);
        CHECK(back->find("rid") && back->find("rid")->asString() && *back->find("rid")->asString() == row.entry->rid);
        CHECK(back->find("name") && back->find("name")->asString()
            && QString::fromStdString(*back->find("name")->asString()) == row.name);
        CHECK(back->find("summary") && back->find("summary")->asString()
            && QString::fromStdString(*back->find("summary")->asString()) == row.summary);
        ++read;
    }
    CHECK(read == rows.size());
    return 0;
}
