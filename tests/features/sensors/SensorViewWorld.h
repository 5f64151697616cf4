/*
 * Builds the offline world in which the tests open the Sensors screen. ViewWorld loads the fixture
 * into a bridge connection, makes the screen's context, starts a recorder on that connection and
 * then writes samples to it, and the later steps need the loaded connection. Samples are placed
 * around the fixed time `now`, so the texts a test expects are the same on every run. The free
 * functions change a stored resource, or read and click widgets.
 */
#pragma once

// The sensors fixture held offline with a day of recorded history, shared by the Sensors screen's tests.

#include <QFile>
#include <QLabel>
#include <QTest>

#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"

namespace sensorsviewtest
{

using Kind = vantrelisk::SysHistorySample::Kind;
using namespace vantrelisk;
using namespace Qt::StringLiterals;

inline constexpr double now = 1'750'000'000; // 2025-06-15 15:06:40 UTC
inline const std::string hall = "11111111-0000-4000-8000-000000000001";
inline const std::string kitchenHall = "11111111-0000-4000-8000-000000000002";
inline const std::string hallMotion = "21111111-0000-4000-8000-000000000001";
inline const std::string hallTemperature = "31111111-0000-4000-8000-000000000001";
inline const std::string hallLight = "41111111-0000-4000-8000-000000000001";
inline const std::string kitchenTemperature = "31111111-0000-4000-8000-000000000002";
inline const std::string area10 = "a1111111-0000-4000-8000-000000000001";

inline pellanor::JSONArray sensorFixture()
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/sensors.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read the sensors fixture");
    }
    // The array is returned by value, since the parsed document is a temporary that ends with this
    // statement.
    return *pellanor::JSONValue::parse(file.readAll().toStdString())->find("data")->arrayValue();
}

// The sensors fixture held offline, a day of recorded history, and the screen's context.
struct ViewWorld
{
    vrktest::ModelWorld model;
    pellanor::ManualClock clock;
    double wall = now;
    pellanor::BridgeConnection connection { vrktest::bridgeInfo("001788fffe5a1b2c", "Home"), vrktest::keyFor("HOME"),
        nullptr, clock };
    pellanor::AppSupport support { model.folder.path() };
    // Members are built in the order they are declared: this one uses support and clock, and
    // support uses the folder of model. The lambda holds `this` and reads wall at each call, so a
    // ViewWorld must stay where it was built.
    SensorHistoryRecorders recorders { support, clock, [this] { return wall; } };
    std::optional<ScreenContext> context;

    ViewWorld()
    {
        model.loadModel();
        connection.loadOffline(sensorFixture());
        context.emplace(ScreenContext { .connection = connection, .model = *model.model, .clock = clock,
            .settings = model.settings });
        // The fixture is already loaded here, so the recorder's first readings have resources to
        // come from.
        recorders.ensureRecorder(connection);
        SensorHistoryRecorder &recorder = *recorders.recorder(connection.id());
        if (!QTest::qWaitFor([&] { return recorder.isLoaded(); }, 5000)) {
            qFatal("history not loaded");
        }
        // A day: temperatures every two hours, light rising and falling, motion now and then.
        for (int hour = 24; hour >= 0; hour -= 2) {
            // Thirteen passes, from a day ago to now. hour % 6 is 0, 2 or 4, so the hall reads 20,
            // 21 or 22; light is 165 to 325 for hours 8 to 16 and 0.4 otherwise.
            const double t = now - hour * 3600.0;
            recorder.record({ .t = t, .r = hallTemperature, .k = Kind::temperature, .v = 20 + (hour % 6) * 0.5 });
            recorder.record({ .t = t + 60, .r = kitchenTemperature, .k = Kind::temperature, .v = 18.5 + (hour % 4) * 0.5 });
            recorder.record({ .t = t + 120, .r = hallLight, .k = Kind::lux, .v = hour > 6 && hour < 18 ? 5 + hour * 20.0 : 0.4 });
            recorder.record({ .t = t + 300, .r = hallMotion, .k = Kind::motion, .v = 1 });
            recorder.record({ .t = t + 900, .r = hallMotion, .k = Kind::motion, .v = 0 });
        }
        recorder.record({ .t = now - 30, .r = hallMotion, .k = Kind::motion, .v = 1 });
    }

    SensorHistoryRecorder &recorder() { return *recorders.recorder(connection.id()); }
};

// Sets one member of a stored resource outright (no merge), or removes it for an empty text.
inline void setMember(pellanor::BridgeConnection &connection, pellanor::ResourceType type, const std::string &id,
    std::string_view key, const std::string &json)
{
    pellanor::JSONValue stored = *connection.bucket(type).value(id);
    stored.asObject()->erase(key);
    if (!json.empty()) {
        stored.asObject()->insert_or_assign(std::string(key), vrktest::json(json));
    }
    // The old resource goes first, because merging onto it could bring back the member just
    // erased.
    connection.bucket(type).remove(id);
    connection.bucket(type).merge(id, stored);
}

inline QString valueOf(QWidget &page, const QString &tile)
{
    // A tile that isn't on the page gives an empty text; one that is must hold a label named
    // "value".
    QWidget *card = page.findChild<QWidget *>(u"stat-"_s + tile);
    return card ? card->findChild<QLabel *>(u"value"_s)->text() : QString();
}

inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}

