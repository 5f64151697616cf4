/*
 * Checks how HotkeyCenter turns the bindings in IntegrationSettings into numbered grabs, mostly
 * with a fake grabber that can refuse keys. A test builds settings, runner and center around local
 * fakes, sets bindings, and compares what the grabber holds with the center's count and conflicts.
 * A reload comes either from the callback given to setHotkeysReload or from a direct call to
 * reload(). Grab numbers start at 1 and follow list order, passing over bindings that got no keys.
 * Presses go in by that number and are read back from lastFired().
 */
#include <QSignalSpy>
#include <QTest>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "pellanor/core/Clock.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"

using namespace vantrelisk;
namespace home = vrktest::homeIDs;

namespace
{

// Refuses the combinations listed in `held`, as when another program holds them.
class FakeGrabber final : public GlobalKeyGrabber
{
public:
    // Matched by key code alone, so a held 'a' is refused whatever its modifiers.
    std::vector<std::uint32_t> held;
    // Granted grabs under the number the center gave them; tests read this as the keys now in
    // force.
    std::map<std::uint32_t, KeyCombo> grabbed;

    bool grab(std::uint32_t id, const KeyCombo &combo) override
    {
        if (std::find(held.begin(), held.end(), combo.keyCode) != held.end()) {
            return false;
        }
        grabbed[id] = combo;
        return true;
    }
    // Erasing a number that was never granted does nothing, so no check is needed.
    void ungrab(std::uint32_t id) override { grabbed.erase(id); }
};

// Builds a binding that toggles the living room, with the command bit as modifier. The label is
// the same for all keysyms, so tests tell bindings apart by key code or id, and the ids must
// differ between calls.
HotkeyBinding binding(std::uint32_t keysym, bool enabled = true, bool withCombo = true)
{
    HotkeyBinding made;
    made.enabled = enabled;
    // Without this the optional combo stays empty: a binding with no keys, which is neither
    // grabbed nor counted as a conflict.
    if (withCombo) {
        made.combo = KeyCombo { .keyCode = keysym, .carbonModifiers = KeyCombo::command, .keyLabel = "K" };
    }
    made.action = MacAction { .kind = MacAction::Kind::toggle,
        .target = MacActionTarget { .type = "room", .id = home::livingRoom },
        .transitionMs = 0 };
    return made;
}

}

// The hot-key centre: what it grabs and numbers, what it reports refused, and what a press does.
class TestHotkeyCenter final : public QObject
{
    Q_OBJECT

private slots:
    // Events still queued at the end of one test must not run during the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void grabsEnabledCombinationsInOrder();
    void aCombinationBoundTwiceIsUnavailableTheSecondTime();
    void suspendedGrabsNothingAndKeepsConflicts();
    void pressRunsTheActionAtOnce();
    void withoutAGrabberEveryBindingIsUnavailable();
};

void TestHotkeyCenter::grabsEnabledCombinationsInOrder()
{
    vrktest::TemporaryProfile profile;
    pellanor::ManualClock clock;
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock, [] { return 0; }, nullptr);
    FakeGrabber grabber;
    // Set before the first reload, because a refusal only shows when the grab is tried.
    grabber.held = { 'a' };
    HotkeyCenter center(&grabber, settings, runner);
    // With this callback setHotkeys() alone brings the grabs up to date, so the test has no
    // reload() of its own.
    settings.setHotkeysReload([&] { center.reload(); });

    const HotkeyBinding refused = binding('a');
    const HotkeyBinding first = binding('b');
    const HotkeyBinding second = binding('c');
    // Of five bindings, 'a' is refused, 'd' is disabled and 'e' has no keys. That leaves 'b' as
    // number 1 and 'c' as number 2: the refused grab does not use up a number.
    settings.setHotkeys({ refused, binding('d', false), first, binding('e', true, false), second });
    QCOMPARE(center.registeredCount(), std::size_t(2));
    QCOMPARE(grabber.grabbed.at(1).keyCode, std::uint32_t('b'));
    QCOMPARE(grabber.grabbed.at(2).keyCode, std::uint32_t('c'));
    QCOMPARE(center.conflicts(), std::set<QUuid> { refused.id });

    settings.setHotkeys({});
    QVERIFY(grabber.grabbed.empty());
    QVERIFY(center.conflicts().empty());
}

void TestHotkeyCenter::aCombinationBoundTwiceIsUnavailableTheSecondTime()
{
    vrktest::TemporaryProfile profile;
    pellanor::ManualClock clock;
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock, [] { return 0; }, nullptr);
    FakeGrabber grabber; // grants every grab, as X11 does a program's second grab of its own keys
    HotkeyCenter center(&grabber, settings, runner);
    settings.setHotkeysReload([&] { center.reload(); });
    // Attached before the bindings are set, so that the change they bring is counted.
    QSignalSpy changed(&center, &HotkeyCenter::conflictsChanged);

    HotkeyBinding brighter = binding('u');
    HotkeyBinding dimmer = binding('u');
    const HotkeyBinding other = binding('x');
    HotkeyBinding sameKeyOtherModifiers = binding('u');
    // A combination is key and modifiers together, so the same 'u' with shift added does not clash
    // with the first.
    sameKeyOtherModifiers.combo->carbonModifiers = KeyCombo::command | KeyCombo::shift;
    // QTest fails the test if this message never comes, so the line also checks the logged counts:
    // dimmer is the one left out.
    QTest::ignoreMessage(QtInfoMsg, "registered 3 hotkeys, 1 unavailable");
    settings.setHotkeys({ brighter, dimmer, other, sameKeyOtherModifiers });
    QCOMPARE(center.conflicts(), std::set<QUuid> { dimmer.id });
    QCOMPARE(center.registeredCount(), std::size_t(3));
    QCOMPARE(grabber.grabbed.size(), std::size_t(3)); // the second is never grabbed
    QCOMPARE(changed.count(), 1);
    center.fire(1); // the keys run the first binding, which holds them
    QCOMPARE(center.lastFired()->binding, brighter.id);

    // Until one of them changes: the second gets keys of its own, or the first lets them go.
    dimmer.combo->keyCode = 'd';
    // The braces copy the bindings, so a change to a local one counts only once the list is set
    // again.
    settings.setHotkeys({ brighter, dimmer, other, sameKeyOtherModifiers });
    QVERIFY(center.conflicts().empty());
    QCOMPARE(center.registeredCount(), std::size_t(4));
    dimmer.combo->keyCode = 'u';
    settings.setHotkeys({ brighter, dimmer });
    QCOMPARE(center.conflicts(), std::set<QUuid> { dimmer.id });
    // A disabled binding no longer claims its keys, so dimmer, with 'u' again, is now grabbed and
    // takes number 1.
    brighter.enabled = false;
    settings.setHotkeys({ brighter, dimmer });
    QVERIFY(center.conflicts().empty());
    QCOMPARE(grabber.grabbed.at(1).keyCode, std::uint32_t('u'));
    center.fire(1);
    QCOMPARE(center.lastFired()->binding, dimmer.id);
}

void TestHotkeyCenter::suspendedGrabsNothingAndKeepsConflicts()
{
    vrktest::TemporaryProfile profile;
    pellanor::ManualClock clock;
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock, [] { return 0; }, nullptr);
    FakeGrabber grabber;
    grabber.held = { 'a' };
    HotkeyCenter center(&grabber, settings, runner);
    // No reload callback is set in this test, so the center picks up the list only at the reload()
    // below.
    settings.setHotkeys({ binding('a'), binding('b') });
    center.reload();
    center.setSuspended(true);
    // Reloading while suspended must neither grab anything nor forget that 'a' was refused
    // earlier.
    center.reload();
    QVERIFY(grabber.grabbed.empty());
    QCOMPARE(center.conflicts().size(), std::size_t(1));
    // A press of a combination grabbed before the suspension does nothing.
    center.fire(1);
    QVERIFY(!center.lastFired());
}

void TestHotkeyCenter::pressRunsTheActionAtOnce()
{
    vrktest::TemporaryProfile profile;
    pellanor::ManualClock clock;
    // Declared before the runner and center, so it outlives them; they reach it through the raw
    // pointer in bridges.list.
    auto connection = vrktest::syncedConnection(clock);
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock, [] { return 0; }, nullptr);
    FakeGrabber grabber;
    HotkeyCenter center(&grabber, settings, runner);
    const HotkeyBinding toggle = binding('l');
    settings.setHotkeys({ toggle });
    center.reload();
    // The light has to start on, or finding it off after the press would prove nothing.
    QVERIFY(connection->groupedLight(home::livingGrouped)->isOn());

    QSignalSpy finished(&center, &HotkeyCenter::actionFinished);
    // Enters through the grabber's callback, as a real key press does, instead of calling fire()
    // on the center.
    grabber.pressed(1);
    QCOMPARE(center.lastFired()->binding, toggle.id);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toString(), QString());
    // Shown before any answer; the write waits in the scheduler.
    QVERIFY(!connection->groupedLight(home::livingGrouped)->isOn());
    QVERIFY(connection->overlays().size() == 1);
}

void TestHotkeyCenter::withoutAGrabberEveryBindingIsUnavailable()
{
    vrktest::TemporaryProfile profile;
    pellanor::ManualClock clock;
    vrktest::FixedConnections bridges;
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock, [] { return 0; }, nullptr);
    HotkeyCenter center(nullptr, settings, runner);
    // The disabled 'b' asks for no keys, so only 'a' counts as unavailable.
    settings.setHotkeys({ binding('a'), binding('b', false) });
    center.reload();
    QCOMPARE(center.conflicts().size(), std::size_t(1));
    QCOMPARE(center.registeredCount(), std::size_t(0));
}

VRK_TEST_MAIN(TestHotkeyCenter)
#include "TestHotkeyCenter.moc"
