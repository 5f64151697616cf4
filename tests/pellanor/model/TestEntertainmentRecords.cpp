/*
 * Checks how entertainment areas and entertainment services read from JSON, and how their nested
 * values write back. Small helpers assemble the literals: one wraps extra members into an area,
 * another wraps a channel id and further members into a channel list, so a row states only what it
 * varies. The tests then cover which keys are required, how the display name and active state are
 * derived, how absent differs from empty, and the exact text that is written.
 */
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "pellanor/model/EntertainmentRecords.h"
#include "support/Json.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;

namespace
{

// Adds the comma itself, so the argument must not start with one: area() gives an object with just
// id and type, and area(R"("channels": [])") appends that member after them.
std::string area(std::string_view rest = {})
{
    std::string text = R"({"id": "e1", "type": "entertainment_configuration")";
    if (!rest.empty()) {
        text += ", ";
        text += rest;
    }
    return text + "}";
}

// The id is pasted in unquoted, so "2.5" becomes the JSON number 2.5. The comma after it is fixed,
// so the rest may not be empty.
std::string channel(std::string_view id, std::string_view rest)
{
    return R"("channels": [{"channel_id": )" + std::string(id) + ", " + std::string(rest) + "}]";
}

// This fragment includes its key and goes straight into a channel, while the one below is a bare
// object that must be put inside a list.
constexpr const char *position = R"("position": {"x": 0.1, "y": -0.2, "z": 1})";
constexpr const char *member = R"({"service": {"rid": "es1", "rtype": "entertainment"}, "index": 0})";

}

class TestEntertainmentRecords final : public QObject
{
    Q_OBJECT

private slots:
    // Runs between data rows too, so events posted during one row are handled before the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void decoding_data();
    void decoding();
    void displayNameAndActive_data();
    void displayNameAndActive();
    void absentAndEmptyDiffer();
    void nestedValuesWrite();
};

void TestEntertainmentRecords::decoding_data()
{
    QTest::addColumn<bool>("service"); // decode as EntertainmentService, else as EntertainmentConfiguration
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    const auto row = [](const char *name, bool service, const std::string &text, bool decodes) {
        QTest::newRow(name) << service << QByteArray::fromStdString(text) << decodes;
    };
    row("area with only id", false, area(), true);
    // An empty member list passes, but the next row shows that leaving the key out does not.
    row("channel with empty members", false, area(channel("0", std::string(position) + R"(, "members": [])")), true);
    row("channel without members", false, area(channel("0", position)), false);
    row("channel without position", false, area(channel("0", std::string(R"("members": [)") + member + "]")), false);
    row("member without index", false,
        area(channel(
            "0", std::string(position) + R"(, "members": [{"service": {"rid": "es1", "rtype": "entertainment"}}])")),
        false);
    // A channel id counts as whole by its value, not its spelling: 2.0 is accepted as 2, while 2.5
    // in the next row fails the entire area.
    row("channel id 2.0", false, area(channel("2.0", std::string(position) + R"(, "members": [])")), true);
    row("channel id 2.5", false, area(channel("2.5", std::string(position) + R"(, "members": [])")), false);
    // A position needs all its coordinates; the missing z is not taken as 0.
    row("position missing z", false, area(channel("0", R"("position": {"x": 0, "y": 0}, "members": [])")), false);
    row("location without service", false, area(R"("locations": {"service_locations": [{"positions": []}]})"), false);
    // Null for an optional field is no error, unlike the missing service in the row above.
    row("null positions", false,
        area(
            R"("locations": {"service_locations": [{"service": {"rid": "es1", "rtype": "entertainment"}, "positions": null}]})"),
        true);
    row("status as a number", false, area(R"("status": 1)"), false);
    row("service without owner", true, R"({"id": "es1", "renderer": true})", false);
    row("service without renderer", true, R"({"id": "es1", "owner": {"rid": "d1", "rtype": "device"}})", true);
    // A fault two levels down, a segment with a start but no length, still fails the outer
    // service.
    row("segment without length", true,
        R"({"id": "es1", "owner": {"rid": "d1", "rtype": "device"}, "segments": {"segments": [{"start": 0}]}})", false);
}

void TestEntertainmentRecords::decoding()
{
    QFETCH(bool, service);
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const std::string text = json.toStdString();
    QCOMPARE(
        service ? decode<EntertainmentService>(text).has_value() : decode<EntertainmentConfiguration>(text).has_value(),
        decodes);
}

// The rows fix the order of choice for the name: metadata name, then top-level name, then
// "Entertainment area". An empty metadata name is present and so wins over "Desk".
void TestEntertainmentRecords::displayNameAndActive_data()
{
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("active");
    QTest::newRow("nothing") << QByteArray() << u"Entertainment area"_qs << false;
    QTest::newRow("top-level name when metadata has none")
        << QByteArray(R"("metadata": {}, "name": "Desk", "status": "active")") << u"Desk"_qs << true;
    QTest::newRow("empty metadata name wins")
        << QByteArray(R"("metadata": {"name": ""}, "name": "Desk")") << QString() << false;
    QTest::newRow("metadata name") << QByteArray(R"("metadata": {"name": "TV"}, "name": "Desk", "status": "inactive")")
                                   << u"TV"_qs << false;
    // The status is compared with its case, so only the lower-case "active" makes the area active.
    QTest::newRow("capital Active") << QByteArray(R"("status": "Active")") << u"Entertainment area"_qs << false;
}

void TestEntertainmentRecords::displayNameAndActive()
{
    QFETCH(QByteArray, rest);
    QFETCH(QString, displayName);
    QFETCH(bool, active);
    const std::optional<EntertainmentConfiguration> configuration
        = decode<EntertainmentConfiguration>(area(rest.toStdString()));
    QVERIFY(configuration);
    QCOMPARE(configuration->displayName(), displayName.toStdString());
    QCOMPARE(configuration->isActive(), active);
}

void TestEntertainmentRecords::absentAndEmptyDiffer()
{
    // A missing channel list and an empty one must stay distinct, and the two records must
    // therefore compare unequal.
    const EntertainmentConfiguration bare = *decode<EntertainmentConfiguration>(area());
    QCOMPARE(bare.channels, std::nullopt);
    const EntertainmentConfiguration empty = *decode<EntertainmentConfiguration>(area(R"("channels": [])"));
    QCOMPARE(empty.channels, std::optional(std::vector<EntertainmentChannel>()));
    QVERIFY(bare != empty);

    const EntertainmentService service = *decode<EntertainmentService>(
        R"({"id": "es1", "owner": {"rid": "d1", "rtype": "device"}, "segments": {"max_segments": 7}})");
    // The first operand guards the second: the segments block must be there before its inner list
    // can be looked at. The block has only a maximum, so that list stays absent rather than empty.
    QVERIFY(service.segments && !service.segments->segments);
    QCOMPARE(service.renderer, std::nullopt);
}

void TestEntertainmentRecords::nestedValuesWrite()
{
    // The keys come out in alphabetical order, whatever order the fields are declared in, and
    // whole coordinates have no fraction: -1 and 0, not -1.0 and 0.0. The expected text relies on
    // both.
    const EntertainmentChannel channel { .channelId = 3,
        .position = Position3D { -1, 0.5, 0 },
        .members = { { .service = { .rid = "es1", .rtype = ResourceType::entertainment }, .index = 1 } } };
    const std::string text = encoded(channel);
    QCOMPARE(text,
        R"({"channel_id":3,"members":[{"index":1,"service":{"rid":"es1","rtype":"entertainment"}}],)"
        R"("position":{"x":-1,"y":0.5,"z":0}})");
    // Reading the written text must give back an equal channel, so nothing is lost on the way out.
    RECORD_COMPARE(*decode<EntertainmentChannel>(text), channel);
    // The absent positions leave no key behind, neither a null nor an empty list.
    QCOMPARE(encoded(EntertainmentConfiguration::ServiceLocation {
                 .service = { .rid = "es1", .rtype = ResourceType::entertainment },
                 .positions = std::nullopt,
                 .equalizationFactor = 0.8 }),
        R"({"equalization_factor":0.8,"service":{"rid":"es1","rtype":"entertainment"}})");
    // A false is written, since it is a set value; only the absent segment list is dropped.
    QCOMPARE(
        encoded(EntertainmentService::Segments { .configurable = false, .maxSegments = 10, .segments = std::nullopt }),
        R"({"configurable":false,"max_segments":10})");
}

VRK_TEST_GUILESS_MAIN(TestEntertainmentRecords)
#include "TestEntertainmentRecords.moc"
