// The System navigator: each request handed over once, writes of equal values notifying nobody, and reveal and
// compose switching the mode and the main window's section in their order.

#include <functional>

#include <QSignalSpy>
#include <QTest>

#include "shell/AppSection.h"
#include "shell/SystemNavigator.h"
#include "support/AppWorld.h"
#include "support/Events.h"

using namespace vantrelisk;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

ResourceRef ref(const char *id, ResourceType type)
{
    return ResourceRef { .rid = id, .rtype = type };
}

// Each call makes a draft with a new id, so two calls with the same path give unequal drafts.
// Tests that need an equal draft must reuse or copy one.
SysRequestDraft draft(const QString &path)
{
    SysRequestDraft made;
    made.path = path;
    return made;
}

}

// Apart from eachModelOwnsItsNavigator, the tests work on navigators they create themselves, not
// on one owned by an application model, so no request carries over from one test to the next.
class TestSystemNavigator : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyInRequestMode()
    {
        SystemNavigator navigator;
        QCOMPARE(navigator.explorerMode(), SystemNavigator::ExplorerMode::request);
        QVERIFY(!navigator.browserTarget() && !navigator.composerPreset() && !navigator.devicesSelection()
            && !navigator.sensorsSelection());
        QCOMPARE(SystemNavigator::rawValue(SystemNavigator::ExplorerMode::request), QStringLiteral("Request"));
        QCOMPARE(SystemNavigator::rawValue(SystemNavigator::ExplorerMode::resources), QStringLiteral("Resources"));
        // A mode added to the list fails here, a reminder to check its raw value above as well.
        QCOMPARE(SystemNavigator::allExplorerModes().size(), 2u);
    }

    // No process-wide state: a request waits in the navigator of its own application model only.
    void eachModelOwnsItsNavigator()
    {
        vrktest::ModelWorld first;
        vrktest::ModelWorld second;
        first.loadModel().systemNavigator().setDevicesSelection("d1");
        QCOMPARE(second.loadModel().systemNavigator().devicesSelection(), std::nullopt);
        // Reads through `first.model` because another loadModel() would replace the model, and
        // with it the navigator that holds "d1". The other model is asked first, while the request
        // is still waiting.
        QCOMPARE(first.model->systemNavigator().takeDevicesSelection(), std::optional<std::string>("d1"));
    }

    // Two writes in a row: the second notifies only when it differs from the first.
    void notifiesOnlyOnChange()
    {
        using Write = std::function<void(SystemNavigator &)>;
        const SysRequestDraft preset = draft(QStringLiteral("/resource/light"));
        // The copy shares the preset's id, so the new id on the next line is the only difference
        // between the two drafts.
        SysRequestDraft otherID = preset;
        otherID.id = QUuid::createUuid();
        // These helpers bind a value to its setter and give back one common type, so a single
        // table can mix writes to four properties. The value is captured by copy because the write
        // runs long after the helper has returned.
        const auto target = [](std::optional<ResourceRef> value) {
            return Write([value](SystemNavigator &n) { n.setBrowserTarget(value); });
        };
        const auto devices = [](std::optional<std::string> value) {
            return Write([value](SystemNavigator &n) { n.setDevicesSelection(value); });
        };
        const auto sensors = [](std::optional<SysSensorSelection> value) {
            return Write([value](SystemNavigator &n) { n.setSensorsSelection(value); });
        };
        const auto composer
            = [](SysRequestDraft value) { return Write([value](SystemNavigator &n) { n.setComposerPreset(value); }); };
        struct Case
        {
            const char *name;
            Write first;
            Write second;
            bool secondNotifies;
        };
        // The first write sets the starting state and the second is the one judged. In the row
        // "devices: nil to nil" even the first write changes nothing, as a new navigator has no
        // selection.
        const Case cases[] = {
            { "target: same rid and type", target(ref("a", ResourceType::light)), target(ref("a", ResourceType::light)),
                false },
            { "target: same rid, other type", target(ref("a", ResourceType::light)),
                target(ref("a", ResourceType::device)), true },
            { "target: present to nil", target(ref("a", ResourceType::light)), target(std::nullopt), true },
            { "devices: nil to nil", devices(std::nullopt), devices(std::nullopt), false },
            { "devices: other id", devices("d1"), devices("d2"), true },
            { "sensors: device to area, same id", sensors(SysSensorSelection::device("x")),
                sensors(SysSensorSelection::area("x")), true },
            { "sensors: same area", sensors(SysSensorSelection::area("x")), sensors(SysSensorSelection::area("x")),
                false },
            { "sensors: overview to overview", sensors(SysSensorSelection::overview()),
                sensors(SysSensorSelection::overview()), false },
            { "sensors: home to overview", sensors(SysSensorSelection::home()), sensors(SysSensorSelection::overview()),
                true },
            { "preset: equal in every field", composer(preset), composer(preset), false },
            { "preset: another id", composer(preset), composer(otherID), true },
        };
        // A new navigator for each row keeps one row's values from deciding whether the next row's
        // write is a change.
        for (const Case &test : cases) {
            SystemNavigator navigator;
            int notified = 0;
            // All five signals feed one counter, so a write that also announced some other
            // property would give 2 and fail, not just one that stayed silent.
            for (auto signal : { &SystemNavigator::browserTargetChanged, &SystemNavigator::devicesSelectionChanged,
                     &SystemNavigator::sensorsSelectionChanged, &SystemNavigator::composerPresetChanged,
                     &SystemNavigator::explorerModeChanged }) {
                // The lambda holds a reference to this round's counter. The connection ends when
                // the navigator is destroyed at the end of the same round, so it cannot reach a
                // counter from an earlier one.
                connect(&navigator, signal, this, [&notified] { ++notified; });
            }
            test.first(navigator);
            // Discards what the first write announced. For "devices: other id" the counter goes to
            // 1 for "d1", back to 0 here, and to 1 again for "d2".
            notified = 0;
            test.second(navigator);
            // The row's name is the failure message, since a plain loop has no data tags. A
            // failure leaves the function, so later rows do not run.
            QVERIFY2(notified == (test.secondNotifies ? 1 : 0), test.name);
        }
    }

    void revealAndComposeSwitchModeAndSection()
    {
        vrktest::ModelWorld world;
        AppModel &model = world.loadModel();
        // This is not the model's own navigator; the model is passed to reveal and compose, and is
        // checked here for its selected section.
        SystemNavigator navigator;
        // The spies are attached before the first call and never cleared, so the counts below are
        // running totals for the whole test.
        QSignalSpy mode(&navigator, &SystemNavigator::explorerModeChanged);
        QSignalSpy target(&navigator, &SystemNavigator::browserTargetChanged);
        QSignalSpy preset(&navigator, &SystemNavigator::composerPresetChanged);

        // A new navigator is in request mode, so this first reveal has to change the mode, which
        // gives the single signal counted below.
        navigator.reveal(ref("d1", ResourceType::device), model);
        QCOMPARE(navigator.browserTarget(), ref("d1", ResourceType::device));
        QCOMPARE(navigator.explorerMode(), SystemNavigator::ExplorerMode::resources);
        QCOMPARE(model.selectedSection(), AppSection::explorer);
        QCOMPARE(mode.count(), 1);

        // Already showing resources: the mode is not written again.
        model.setSelectedSection(AppSection::devices);
        // The section was moved away just before, so reveal must set it again even though the mode
        // already fits. The target differs from "d1", which brings its count to 2.
        navigator.reveal(ref("d2", ResourceType::device), model);
        QCOMPARE(mode.count(), 1);
        QCOMPARE(target.count(), 2);
        QCOMPARE(model.selectedSection(), AppSection::explorer);

        // The same draft again: no news of the preset, but mode and section still switch.
        const SysRequestDraft get = draft(QStringLiteral("/resource/device/d2"));
        // The first compose goes from no preset to this draft and is announced once.
        navigator.compose(get, model);
        QCOMPARE(preset.count(), 1);
        model.setSelectedSection(AppSection::devices);
        // Puts mode and section back to something else, so the second compose has both to switch.
        // It passes the same object, as a draft newly made from the same path would have another
        // id and be announced.
        navigator.setExplorerMode(SystemNavigator::ExplorerMode::resources);
        navigator.compose(get, model);
        QCOMPARE(preset.count(), 1);
        QCOMPARE(navigator.explorerMode(), SystemNavigator::ExplorerMode::request);
        QCOMPARE(model.selectedSection(), AppSection::explorer);
        // Lets events that are still posted run while the world, the navigator and the spies
        // exist, before they are destroyed on return.
        vrktest::drainEvents();
    }

    // A waiting request is handed over once; a consumer that finds nothing keeps what it had.
    void handsOverOnce()
    {
        SystemNavigator navigator;
        const SysRequestDraft kept = draft(QStringLiteral("/resource/kept"));
        const SysRequestDraft asked = draft(QStringLiteral("/resource/asked"));
        // Nothing is waiting yet, so the composer gets back the draft it passed in.
        QCOMPARE(composerDraftOnAppear(navigator, kept), kept);
        navigator.setComposerPreset(asked);
        // The waiting preset wins over the kept draft and is cleared by being handed over, so the
        // same call two lines down gives the kept draft again.
        QCOMPARE(composerDraftOnAppear(navigator, kept), asked);
        QVERIFY(!navigator.composerPreset());
        QCOMPARE(composerDraftOnAppear(navigator, kept), kept);

        navigator.setDevicesSelection("d1");
        navigator.setDevicesSelection("d2"); // a second request replaces the first
        QCOMPARE(navigator.takeDevicesSelection(), std::optional<std::string>("d2"));
        QCOMPARE(navigator.takeDevicesSelection(), std::nullopt);

        navigator.setSensorsSelection(SysSensorSelection::device("s1"));
        // Attached after the selection was set, so it counts only what taking does: emptying the
        // selection is a change and is announced once, while taking from an empty navigator
        // announces nothing and the count stays at 1.
        QSignalSpy sensors(&navigator, &SystemNavigator::sensorsSelectionChanged);
        QVERIFY(navigator.takeSensorsSelection() == SysSensorSelection::device("s1"));
        QCOMPARE(sensors.count(), 1);
        QVERIFY(!navigator.takeSensorsSelection());
        QCOMPARE(sensors.count(), 1);

        // The browser target follows the same rule: taking it returns the value and leaves none
        // behind.
        navigator.setBrowserTarget(ref("l1", ResourceType::light));
        QCOMPARE(navigator.takeBrowserTarget(), ref("l1", ResourceType::light));
        QVERIFY(!navigator.browserTarget());
    }
};

VRK_TEST_MAIN(TestSystemNavigator)
#include "TestSystemNavigator.moc"
