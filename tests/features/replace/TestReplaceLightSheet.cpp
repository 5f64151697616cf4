#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "features/replace/ReplaceLightSheet.h"
#include "pellanor/core/Clock.h"
#include "pellanor/network/HueClient.h"
#include "shared/SheetDialog.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::ReplaceLightController;
using vantrelisk::ReplaceLightSheet;
using Phase = ReplaceLightController::Phase;

namespace
{

// Two lights of the home fixture in different rooms, each with a classic number: the old one first.
std::pair<std::string, std::string> twoLights(pellanor::HueClient &client)
{
    const auto snapshot = vrktest::finish(pellanor::BridgeSnapshot::capture(client)).snapshot;
    std::vector<std::pair<std::string, std::string>> lights; // device, room
    for (const pellanor::JSONValue &room : snapshot.all("room")) {
        for (const auto &child : pellanor::refList(*room.find("children"))) {
            auto light = pellanor::ReplacementLight::read(child.rid, snapshot);
            if (light && !light->lightServices().empty() && light->v1ID) {
                lights.emplace_back(child.rid, *room.find("id")->asString());
            }
        }
    }
    for (const auto &[other, room] : lights) {
        if (room != lights.front().second) {
            return { lights.front().first, other };
        }
    }
    return {};
}

template <class T> T *child(QWidget &root, const QString &name)
{
    return root.findChild<T *>(name);
}

}

class TestReplaceLightSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replaceThenUndoAll();
    void dryRunWritesNothing();
    void choosingGuardsAndBackupErrors();

private:
    std::shared_ptr<ReplaceLightController> controller(bool readOnly, bool withLights = true);
    void settle(ReplaceLightController &controller, Phase phase);

    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<QTemporaryDir> m_journal;
    std::pair<std::string, std::string> m_lights;
};

void TestReplaceLightSheet::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(pellanor::Clock::system());
    vrktest::finish(m_connection->fullSync());
    m_journal = std::make_unique<QTemporaryDir>();
    m_lights = twoLights(m_connection->client());
    QVERIFY(!m_lights.first.empty());
}

void TestReplaceLightSheet::cleanup()
{
    m_connection.reset();
    m_bridge.reset();
    m_journal.reset();
    testsupport::drainPostedEvents();
}

std::shared_ptr<ReplaceLightController> TestReplaceLightSheet::controller(bool readOnly, bool withLights)
{
    vantrelisk::ReplaceLightRequest request { QUuid::createUuid(), std::nullopt, std::nullopt };
    if (withLights) {
        request.oldDeviceID = m_lights.first;
        request.newDeviceID = m_lights.second;
    }
    return std::make_shared<ReplaceLightController>(
        *m_connection, pellanor::ReplacementJournal(m_journal->path()), request, readOnly);
}

void TestReplaceLightSheet::settle(ReplaceLightController &controller, Phase phase)
{
    QTRY_VERIFY_WITH_TIMEOUT(controller.phase() == phase && !controller.working(), 20'000);
}

void TestReplaceLightSheet::replaceThenUndoAll()
{
    vantrelisk::SheetDialog dialog(nullptr);
    auto shared = controller(false);
    auto *sheet = new ReplaceLightSheet(dialog, shared, false);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ReplaceLightController &c = *shared;
    // Without autoPlan both lights wait, chosen, on the first page.
    QCOMPARE(c.phase(), Phase::choose);
    QCOMPARE(c.oldID(), std::optional(m_lights.first));
    QVERIFY(child<QPushButton>(*sheet, u"reviewChanges"_s)->isEnabled());
    QVERIFY(child<QListWidget>(*sheet, u"oldList"_s)->count() > 1);
    vrktest::saveShot(dialog, u"replace-choose"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);

    sheet->reviewChanges();
    settle(c, Phase::review);
    QVERIFY(c.plan());
    const auto changes = c.plan()->changes.size();
    QVERIFY(changes >= 3);
    QCOMPARE(child<QLabel>(*sheet, u"changeCount"_s)->text(), QString::number(changes) + u" changes"_s);
    QCOMPARE(c.applyMessage(),
        u"This makes %1 changes to your bridge. A record is kept so you can undo them."_s.arg(changes));
    QCOMPARE(c.subtitle(), u"Check the changes, then replace"_s);
    vrktest::saveShot(dialog, u"replace-review"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);

    sheet->confirmReplace();
    settle(c, Phase::done);
    QCOMPARE(c.subtitle(), u"Done"_s);
    QCOMPARE(c.outcomes().size(), changes);
    QVERIFY(child<QPushButton>(*sheet, u"undoAll"_s)->isVisible());
    QVERIFY(child<QPushButton>(*sheet, u"deleteOld"_s)->isVisible());
    QCOMPARE(c.history().size(), std::size_t(1));
    vrktest::saveShot(dialog, u"replace-result"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);

    // Closing the sheet mid-undo drops nothing: the controller finishes and saves the record.
    sheet->undoAll();
    dialog.reject();
    delete sheet;
    settle(c, Phase::done);
    QVERIFY(!c.record()->applied.empty());
    const auto journal = pellanor::ReplacementJournal(m_journal->path()).load(pellanor::toQString(m_connection->id()));
    QCOMPARE(journal.size(), std::size_t(1));
    // Undone only when everything is back; otherwise each thing left is named.
    QCOMPARE(journal.front().undone, c.undoLeft().isEmpty());
    QCOMPARE(c.subtitle(), c.undoLeft().isEmpty() ? u"Undone"_s : u"Done"_s);
}

void TestReplaceLightSheet::dryRunWritesNothing()
{
    vantrelisk::SheetDialog dialog(nullptr);
    auto shared = controller(true);
    auto *sheet = new ReplaceLightSheet(dialog, shared, true);
    dialog.setContent(sheet);
    m_bridge->sim->clearRequests();
    dialog.show();
    settle(*shared, Phase::review); // autoPlan with both lights
    QVERIFY(child<QWidget>(*sheet, u"dryRun"_s));
    QVERIFY(!child<QPushButton>(*sheet, u"replaceLight"_s)->isEnabled());
    sheet->confirmReplace();
    QCOMPARE(shared->phase(), Phase::review);
    QCOMPARE(m_bridge->count(u"PUT"_s, {}), 0);
    QVERIFY(pellanor::ReplacementJournal(m_journal->path()).load(pellanor::toQString(m_connection->id())).empty());
}

void TestReplaceLightSheet::choosingGuardsAndBackupErrors()
{
    auto c = controller(false, false);
    c->appear();
    QVERIFY(!c->canReview());
    c->setOldID(m_lights.first);
    c->setNewID(m_lights.first);
    QVERIFY(!c->canReview()); // the same light on both sides
    // A light chosen on one side is not offered on the other.
    const auto others = c->candidates(false);
    QVERIFY(std::none_of(others.begin(), others.end(), [&](const auto &row) { return row.id == m_lights.first; }));

    c->setSource(ReplaceLightController::Source::backup);
    QVERIFY(!c->oldID());
    c->setOldID(m_lights.first);
    c->setNewID(m_lights.second);
    ReplaceLightController::makePlan(c);
    settle(*c, Phase::choose);
    QCOMPARE(c->error(), u"The light being replaced wasn't found."_s);

    QTemporaryDir files;
    const QString notJSON = files.filePath(u"a.json"_s);
    QFile file(notJSON);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":");
    file.close();
    c->loadBackup(notJSON);
    QVERIFY2(c->error().startsWith(u"Couldn't read the backup: "_s), qPrintable(c->error()));
    QVERIFY(!c->backup());
}

VRK_TEST_MAIN(TestReplaceLightSheet)
#include "TestReplaceLightSheet.moc"
