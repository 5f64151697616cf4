// Reads arbitrary bytes as a scene file and plans its import onto the fixture home: every entry gets a plan, the
// planned targets are rooms or zones of the home, and every scene made of an entry has the keys a create needs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <QCoreApplication>
#include <QFile>

#include "features/scenes/SceneImportPlan.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/store/BridgeConnection.h"

namespace
{

void check(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define CHECK(condition) check((condition), __LINE__)

pellanor::BridgeConnection &home()
{
    static pellanor::ManualClock clock;
    static const std::unique_ptr<pellanor::BridgeConnection> connection = [] {
        auto made = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
        QFile file(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
        if (file.open(QIODevice::ReadOnly)) {
            const std::optional<pellanor::JSONValue> json = pellanor::JSONValue::parse(file.readAll().toStdString());
            if (json && json->find("data") && json->find("data")->asArray()) {
                made->loadOffline(*json->find("data")->asArray());
            }
        }
        return made;
    }();
    return *connection;
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    (void)home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<pellanor::JSONValue> json
        = pellanor::JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!json) {
        return 0;
    }
    std::optional<pellanor::SceneTransferFile> file;
    try {
        file = pellanor::SceneTransferFile::read(*json);
    } catch (const pellanor::SceneFileError &) {
        return 0;
    }
    pellanor::BridgeConnection &bridge = home();
    const vantrelisk::SceneImportPlans plans = vantrelisk::SceneImport::autoPlan(*file, bridge);
    CHECK(plans.size() == file->scenes.size());
    CHECK(vantrelisk::SceneImport::readyCount(*file, plans) <= int(file->scenes.size()));
    for (const pellanor::SceneTransferFile::Entry &entry : file->scenes) {
        const vantrelisk::SceneImportPlan &plan = plans.at(entry.id);
        (void)vantrelisk::SceneImport::sourceLabel(entry, entry.lights.size(), "name");
        if (!plan.groupID) {
            continue;
        }
        std::shared_ptr<const pellanor::HueGroup> target = bridge.room(*plan.groupID);
        if (!target) {
            target = bridge.zone(*plan.groupID);
        }
        CHECK(target != nullptr);
        const pellanor::JSONValue body = vantrelisk::SceneImport::draft(entry, *target, plan.name, bridge).createBody();
        for (const char *key : { "type", "metadata", "group", "actions", "speed", "auto_dynamic" }) {
            CHECK(body.find(key) != nullptr);
        }
    }
    return 0;
}
