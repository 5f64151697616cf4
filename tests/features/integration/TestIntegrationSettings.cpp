/*
 * Checks how settings are read from a store, repaired when unreadable, saved, and passed on to the
 * parts that depend on them. Each test builds its own temporary profile and bridge list, so no
 * stored value leaks from one test or row into another. Tests of reading put raw values in the
 * store before they construct the settings object. Tests of writing call the setters, then look at
 * the stored bytes, the signals and the callbacks, or construct a second settings object on the
 * same store to see what was really saved.
 */
#include <QSignalSpy>
#include <QTest>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationWorld.h"
#include "pellanor/core/Clock.h"
#include "support/AppWorld.h"
#include "support/Json.h"
#include "support/Profile.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// A complete binding that loads. The row without "enabled" below uses the same id and action, so
// that field alone makes the difference.
const QByteArray oneBinding
    = R"([{"id":"0F8A2C4E-1B3D-4E5F-8A9B-0C1D2E3F4A5B","action":{"kind":"toggle"},"enabled":true}])";

}

// The desktop integration's settings: what stored values read as, what each assignment saves and sets off.
class TestIntegrationSettings final : public QObject
{
    Q_OBJECT

private slots:
    void emptyStoreGivesDefaults();
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row it added.
    void storedValues_data();
    void storedValues();
    void writeLimits_data();
    void writeLimits();
    void unreadableListIsKeptBeforeItIsReplaced();
    void assignmentsSaveAndFollowUp();
    void favourites();
    void taskbarEntry_data();
    void taskbarEntry();
};

void TestIntegrationSettings::emptyStoreGivesDefaults()
{
    vrktest::TemporaryProfile profile;
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    QCOMPARE(settings.defaultTransitionMs(), 0);
    QVERIFY(settings.hotkeys().empty());
    QVERIFY(settings.triggers().empty());
    QVERIFY(settings.favouriteScenes().empty());
    // Compared with a default-constructed value, so this test need not repeat the default numbers.
    QCOMPARE(settings.writeLimits(), WriteLimitSettings {});
    QVERIFY(settings.showDockIcon());
    QVERIFY(!settings.menuBarShowsZones());
    QVERIFY(profile.settings.allKeys().isEmpty()); // reading writes nothing
}

void TestIntegrationSettings::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("reads"); // the value as text

    QTest::newRow("transition") << IntegrationSettings::defaultTransitionKey << QVariant(400) << u"400"_s;
    // Text that is no number reads as 0, the same as an absent key.
    QTest::newRow("transition as text") << IntegrationSettings::defaultTransitionKey << QVariant(u"slow"_s) << u"0"_s;
    QTest::newRow("dock off") << IntegrationSettings::showDockIconKey << QVariant(false) << u"false"_s;
    // QVariant turns text other than empty, "0" or "false" into true, so "maybe" leaves the icon
    // shown.
    QTest::newRow("dock as text") << IntegrationSettings::showDockIconKey << QVariant(u"maybe"_s) << u"true"_s;
    QTest::newRow("zones") << IntegrationSettings::menuBarShowsZonesKey << QVariant(true) << u"true"_s;
    QTest::newRow("one binding") << IntegrationSettings::hotkeysKey << QVariant(oneBinding) << u"1"_s;
    // A missing "enabled" is not filled in with a default: the binding is not loaded and the count
    // is 0.
    QTest::newRow("binding without enabled")
        << IntegrationSettings::hotkeysKey
        << QVariant(QByteArray(R"([{"id":"0F8A2C4E-1B3D-4E5F-8A9B-0C1D2E3F4A5B","action":{"kind":"toggle"}}])"))
        << u"0"_s;
    QTest::newRow("bindings not JSON") << IntegrationSettings::hotkeysKey << QVariant(QByteArray("[{")) << u"0"_s;
}

void TestIntegrationSettings::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, reads);
    vrktest::TemporaryProfile profile;
    profile.settings.setValue(key, stored);
    // setValue may keep the change in memory, so it is written out before a second QSettings opens
    // the same path.
    profile.settings.sync();
    // Read back through the file, as at the next start.
    QSettings reopened(profile.settings.fileName(), QSettings::IniFormat);
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(reopened, bridges);
    QString actual;
    if (key == IntegrationSettings::defaultTransitionKey) {
        actual = QString::number(settings.defaultTransitionMs());
    } else if (key == IntegrationSettings::showDockIconKey) {
        actual = settings.showDockIcon() ? u"true"_s : u"false"_s;
    } else if (key == IntegrationSettings::menuBarShowsZonesKey) {
        actual = settings.menuBarShowsZones() ? u"true"_s : u"false"_s;
    } else {
        // For the binding rows only the number of loaded entries is compared, not their content.
        actual = QString::number(settings.hotkeys().size());
    }
    QCOMPARE(actual, reads);
}

void TestIntegrationSettings::writeLimits_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("global");
    QTest::addColumn<int>("light");
    QTest::addColumn<int>("group");

    // Fractions are dropped, not rounded: 350.99 gives 350, where rounding would give 351.
    QTest::newRow("whole milliseconds cut")
        << QByteArray(R"({"globalMs":80.9,"lightMs":100.2,"groupMs":350.99})") << 80 << 100 << 350;
    // The three values stand or fall together: without groupMs, the valid 10 and 20 are discarded
    // as well.
    QTest::newRow("one missing gives all defaults")
        << QByteArray(R"({"globalMs":10,"lightMs":20})") << 80 << 100 << 350;
    QTest::newRow("negative") << QByteArray(R"({"globalMs":-1,"lightMs":20,"groupMs":30})") << 80 << 100 << 350;
    // 1e300 does not fit an int, so the range has to be checked on the floating-point value before
    // it is converted.
    QTest::newRow("over ten seconds") << QByteArray(R"({"globalMs":10,"lightMs":20,"groupMs":1e300})") << 80 << 100
                                      << 350;
    QTest::newRow("not a number") << QByteArray(R"({"globalMs":"fast","lightMs":20,"groupMs":30})") << 80 << 100 << 350;
    // Both ends of the range are accepted: 0 and 10000 come through unchanged.
    QTest::newRow("own values") << QByteArray(R"({"globalMs":0,"lightMs":20,"groupMs":10000})") << 0 << 20 << 10000;
}

void TestIntegrationSettings::writeLimits()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, global);
    QFETCH(int, light);
    QFETCH(int, group);
    vrktest::TemporaryProfile profile;
    profile.settings.setValue(IntegrationSettings::writeLimitsKey, stored);
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    // The settings hold floating-point milliseconds; limits() turns them into the whole intervals
    // the scheduler takes.
    const pellanor::WriteScheduler::Limits limits = settings.writeLimits().limits();
    QCOMPARE(limits.globalInterval.count(), global);
    QCOMPARE(limits.lightInterval.count(), light);
    QCOMPARE(limits.groupInterval.count(), group);
}

void TestIntegrationSettings::unreadableListIsKeptBeforeItIsReplaced()
{
    vrktest::TemporaryProfile profile;
    // Valid JSON with an action kind that does not load, while the triggers below are not JSON at
    // all. Both kinds of damage must be backed up byte for byte.
    const QByteArray broken
        = R"([{"id":"0F8A2C4E-1B3D-4E5F-8A9B-0C1D2E3F4A5B","action":{"kind":"new"},"enabled":true}])";
    profile.settings.setValue(IntegrationSettings::hotkeysKey, broken);
    profile.settings.setValue(IntegrationSettings::triggersKey, QByteArray("{\n\x01 not json"));
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    QVERIFY(settings.hotkeys().empty());
    // Loading alone makes no backup; the damaged value stays under its own key until something
    // replaces it.
    QVERIFY(!profile.settings.contains(IntegrationSettings::hotkeysKey + IntegrationSettings::unreadableSuffix));

    settings.setHotkeys({ HotkeyBinding {} });
    QCOMPARE(
        profile.settings.value(IntegrationSettings::hotkeysKey + IntegrationSettings::unreadableSuffix).toByteArray(),
        broken);
    QCOMPARE(settings.hotkeys().size(), std::size_t(1));
    // The list in memory is already empty, yet this assignment still overwrites the stored text,
    // so the backup is needed here too.
    settings.setTriggers({});
    QCOMPARE(
        profile.settings.value(IntegrationSettings::triggersKey + IntegrationSettings::unreadableSuffix).toByteArray(),
        QByteArray("{\n\x01 not json"));

    // A later save keeps the backup as it was.
    settings.setHotkeys({});
    QCOMPARE(
        profile.settings.value(IntegrationSettings::hotkeysKey + IntegrationSettings::unreadableSuffix).toByteArray(),
        broken);
    // The main keys now hold readable empty lists, and the backups beside them are not loaded as
    // bindings.
    IntegrationSettings reread(profile.settings, bridges);
    QVERIFY(reread.hotkeys().empty());
    QVERIFY(reread.triggers().empty());
}

void TestIntegrationSettings::assignmentsSaveAndFollowUp()
{
    vrktest::TemporaryProfile profile;
    // Declared before the connection, so it is destroyed after it.
    pellanor::ManualClock clock;
    auto connection = vrktest::syncedConnection(clock);
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    IntegrationSettings settings(profile.settings, bridges);
    int reloads = 0;
    std::vector<bool> policies;
    // Installing the callbacks calls neither of them: the counts below start with the first
    // assignment.
    settings.setHotkeysReload([&] { ++reloads; });
    settings.setActivationPolicyHandler([&](bool taskbar) { policies.push_back(taskbar); });
    QSignalSpy hotkeys(&settings, &IntegrationSettings::hotkeysChanged);
    QSignalSpy dock(&settings, &IntegrationSettings::showDockIconChanged);

    settings.setHotkeys({}); // unchanged: saved and grabbed again, nobody told
    QCOMPARE(reloads, 1);
    QCOMPARE(hotkeys.count(), 0);
    QCOMPARE(profile.settings.value(IntegrationSettings::hotkeysKey).toByteArray(), QByteArray("[]"));
    HotkeyBinding binding;
    settings.setHotkeys({ binding });
    QCOMPARE(reloads, 2);
    QCOMPARE(hotkeys.count(), 1);
    // A second object on the same store proves the binding was saved, not just held in memory.
    IntegrationSettings reread(profile.settings, bridges);
    QCOMPARE(reread.hotkeys(), std::vector<HotkeyBinding> { binding });

    // True is already the value, so no signal is sent, but the policy callback still runs.
    settings.setShowDockIcon(true);
    QCOMPARE(dock.count(), 0);
    QCOMPARE(policies, std::vector<bool> { true });

    settings.setWriteLimits(WriteLimitSettings { .globalMs = 120.7, .lightMs = 100, .groupMs = 350 });
    // QTRY_COMPARE runs the event loop and retries, so the new limit may reach the scheduler at
    // once or later. 120.7 arrives as 120.
    QTRY_COMPARE(connection->scheduler().limits().globalInterval.count(), 120);
}

void TestIntegrationSettings::favourites()
{
    vrktest::TemporaryProfile profile;
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    // "s1" is listed twice on purpose. This assignment comes before the spy, so its signal is not
    // counted.
    settings.setFavouriteScenes({ { "B", { "s1", "s2", "s1" } }, { "other", { "x" } } });
    QSignalSpy changed(&settings, &IntegrationSettings::favouriteScenesChanged);
    settings.toggleFavourite("s1", "B");
    // Toggling removes the first match only: s1, s2, s1 becomes s2, s1.
    QCOMPARE(settings.favouriteScenes().at("B"), (std::vector<std::string> { "s2", "s1" }));
    settings.toggleFavourite("s3", "B");
    settings.toggleFavourite("s3", "B");
    settings.toggleFavourite("only", "C");
    settings.toggleFavourite("only", "C");
    // One signal for each of the five toggles, whether it added or removed a scene.
    QCOMPARE(changed.count(), 5);
    // Removing the last scene keeps the bridge's entry with an empty list; at() would throw if the
    // entry were gone.
    QVERIFY(settings.favouriteScenes().at("C").empty());
    QCOMPARE(settings.favouriteScenes().at("other"), std::vector<std::string> { "x" });
    // Exact bytes: compact JSON with the bridges in key order, and "other" untouched by toggles
    // elsewhere.
    QCOMPARE(profile.settings.value(IntegrationSettings::favouritesKey).toByteArray(),
        QByteArray(R"({"B":["s2","s1"],"C":[],"other":["x"]})"));
}

void TestIntegrationSettings::taskbarEntry_data()
{
    QTest::addColumn<bool>("dock");
    QTest::addColumn<QVariant>("tray");
    QTest::addColumn<bool>("taskbar");

    // The entry is wanted when the dock icon is on or the tray icon is off, so the app always
    // keeps one of the two.
    QTest::newRow("both") << true << QVariant(true) << true;
    QTest::newRow("tray only") << false << QVariant(true) << false;
    QTest::newRow("tray absent counts as on") << false << QVariant() << false;
    QTest::newRow("neither keeps the entry") << false << QVariant(false) << true;
}

void TestIntegrationSettings::taskbarEntry()
{
    QFETCH(bool, dock);
    QFETCH(QVariant, tray);
    QFETCH(bool, taskbar);
    vrktest::TemporaryProfile profile;
    // An invalid QVariant stands for a key that was never written, which differs from a stored
    // false.
    if (tray.isValid()) {
        profile.settings.setValue(IntegrationSettings::showMenuBarIconKey, tray);
    }
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    settings.setShowDockIcon(dock);
    QCOMPARE(settings.wantsTaskbarEntry(), taskbar);
}

VRK_TEST_MAIN(TestIntegrationSettings)
#include "TestIntegrationSettings.moc"
