#include <algorithm>

#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "features/replace/ReplaceLightSheet.h"
#include "pellanor/core/Clock.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/store/DeviceCommands.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/DisplayText.h"
#include "shared/ElidedLabel.h"
#include "shared/FooterMessage.h"
#include "shared/SheetDialog.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/FailingDisk.h"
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

// The texts of the labels under `root`, wrapping or on one line, in the order they were made.
QStringList labelTexts(const QWidget &root)
{
    QStringList texts;
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            text = label->text();
        } else if (const auto *line = qobject_cast<const vantrelisk::ElidedLabel *>(widget)) {
            text = line->text();
        }
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    return texts;
}

// A released controller goes once idle (its deletion is the event loop's business): done when none runs.
bool idle(const QPointer<ReplaceLightController> &controller)
{
    return !controller || (controller->isReleased() && !controller->isRunning());
}

template <class T> T *child(QWidget &root, const QString &name)
{
    return root.findChild<T *>(name);
}

// `tint` at `alpha` over the widget's window colour, as a faint fill draws it.
QColor faintOver(const QWidget &widget, const QColor &tint, double alpha)
{
    const QColor face = widget.palette().color(QPalette::Window);
    const auto mix = [&](int under, int over) { return int(std::lround(under + (over - under) * alpha)); };
    return QColor(mix(face.red(), tint.red()), mix(face.green(), tint.green()), mix(face.blue(), tint.blue()));
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

}

class TestReplaceLightSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replaceThenUndoAll();
    void resultTellsEachChangeApart();
    void reviewDrawsWarningsNotesAndDividers();
    void aJournalThatCannotBeSavedStops_data();
    void aJournalThatCannotBeSavedStops();
    void undoThatLeavesSomethingSaysSo();
    void outsideTheBridgeNamesBothLightsIDs();
    void closingMidApplyFinishesTheRun();
    void candidatesInNameOrderInACLocaleSession();
    void dryRunWritesNothing();
    void choosingGuardsAndBackupErrors();
    void theLightItOpensForIsInView();
    void recentMenuListsTheNewestEight();

private:
    QPointer<ReplaceLightController> controller(bool readOnly, bool withLights = true, QString journal = {});
    // The simulator's Kitchen pendant to be replaced by its Pantry light.
    QPointer<ReplaceLightController> pendantByPantry(bool readOnly);
    // A sheet shown in a dialog, planned and on its review page.
    ReplaceLightSheet *reviewing(vantrelisk::SheetDialog &dialog, ReplaceLightController &controller);
    void settle(ReplaceLightController &controller, Phase phase);

    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<QTemporaryDir> m_journal;
    QTemporaryDir m_profile;
    std::unique_ptr<QSettings> m_settings; // the profile's
    std::pair<std::string, std::string> m_lights;
};

void TestReplaceLightSheet::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(pellanor::Clock::system());
    vrktest::finish(m_connection->fullSync());
    m_journal = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_profile.filePath(u"profile.ini"_s), QSettings::IniFormat);
    m_lights = twoLights(m_connection->client());
    QVERIFY(!m_lights.first.empty());
}

void TestReplaceLightSheet::cleanup()
{
    m_connection.reset();
    m_bridge.reset();
    m_settings.reset();
    m_journal.reset();
    testsupport::drainPostedEvents();
}

QPointer<ReplaceLightController> TestReplaceLightSheet::controller(bool readOnly, bool withLights, QString journal)
{
    vantrelisk::ReplaceLightRequest request { QUuid::createUuid(), std::nullopt, std::nullopt };
    if (withLights) {
        request.oldDeviceID = m_lights.first;
        request.newDeviceID = m_lights.second;
    }
    return new ReplaceLightController(*m_connection,
        pellanor::ReplacementJournal(journal.isEmpty() ? m_journal->path() : journal), request, readOnly);
}

QPointer<ReplaceLightController> TestReplaceLightSheet::pendantByPantry(bool readOnly)
{
    const vantrelisk::ReplaceLightRequest request { QUuid::createUuid(), "f4e8e875-6819-4b0a-b598-ee3995a99173",
        "b1cf6589-230d-4917-95a1-bc0e730b623d" };
    return new ReplaceLightController(
        *m_connection, pellanor::ReplacementJournal(m_journal->path()), request, readOnly);
}

ReplaceLightSheet *TestReplaceLightSheet::reviewing(vantrelisk::SheetDialog &dialog, ReplaceLightController &c)
{
    auto *sheet = new ReplaceLightSheet(dialog, c, true, *m_settings);
    dialog.setContent(sheet);
    dialog.show();
    settle(c, Phase::review);
    return sheet;
}

// The new light takes the old one's name and, apart, its settings: two changes of one light, each its own row.
void TestReplaceLightSheet::resultTellsEachChangeApart()
{
    QPointer<ReplaceLightController> shared = pendantByPantry(false);
    vantrelisk::SheetDialog dialog(nullptr);
    ReplaceLightSheet *sheet = reviewing(dialog, *shared);
    sheet->confirmReplace();
    settle(*shared, Phase::done);
    QStringList rows;
    for (const QWidget *summary : sheet->findChildren<vantrelisk::ElidedLabel *>(u"changeSummary"_s)) {
        rows << labelTexts(*summary->parentWidget()).join(u" / "_s);
    }
    QCOMPARE(rows.size(), qsizetype(shared->plan()->changes.size()));
    QCOMPARE(rows.filter(u"New light: Pantry / "_s).size(), 2);
    QStringList distinct = rows;
    distinct.removeDuplicates();
    QCOMPARE(distinct, rows);
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-result-two-changes"_s);
}

// A colour light replaced by one that only dims, on a bridge whose older interface does not answer: the plan warns
// on its faint orange box, its notes read in orange, and a line stands under every row.
void TestReplaceLightSheet::reviewDrawsWarningsNotesAndDividers()
{
    m_bridge->sim->refuseRequests("GET", u"/api/"_s, 503);
    QPointer<ReplaceLightController> shared = pendantByPantry(true);
    vantrelisk::SheetDialog dialog(nullptr);
    ReplaceLightSheet *sheet = reviewing(dialog, *shared);
    QVERIFY(!shared->plan()->warnings.empty());
    testsupport::drainPostedEvents();

    QWidget *box = child<QWidget>(*sheet, u"warnings"_s);
    QVERIFY(box && box->isVisible());
    const QImage drawn = box->grab().toImage();
    const QColor orange = vantrelisk::Theme::color(vantrelisk::Theme::orange, box->palette());
    const QColor fill = faintOver(*box, orange, 0.08);
    const QPoint inside(4, box->height() / 2);
    QVERIFY2(near(drawn.pixelColor(inside), fill) && !near(fill, box->palette().color(QPalette::Window)),
        qPrintable(drawn.pixelColor(inside).name() + u" "_s + fill.name()));
    QVERIFY(labelTexts(*box).contains(QString::fromStdString(shared->plan()->warnings.front())));

    QStringList notes;
    for (const pellanor::ReplacementChange &change : shared->plan()->changes) {
        for (const std::string &note : change.notes) {
            notes << QString::fromStdString(note);
        }
    }
    QVERIFY(!notes.isEmpty());
    int noted = 0;
    for (QWidget *row : sheet->findChildren<QWidget *>(u"changeRow"_s)) {
        for (QLabel *label : row->findChildren<QLabel *>()) {
            if (notes.contains(label->text())) {
                QCOMPARE(label->palette().color(QPalette::WindowText), orange);
                ++noted;
            }
        }
        // The row's divider: a line of one pixel right below it.
        QWidget *section = row->parentWidget();
        const auto lines = section->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                     [&](const QFrame *line) {
                         return line->isVisible() && line->height() == 1 && line->y() == row->geometry().bottom() + 1;
                     }),
            qPrintable(labelTexts(*row).join(u" / "_s)));
    }
    QCOMPARE(noted, notes.size());
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-review-warnings"_s);
}

void TestReplaceLightSheet::settle(ReplaceLightController &controller, Phase phase)
{
    QTRY_VERIFY_WITH_TIMEOUT(controller.phase() == phase && !controller.working(), 20'000);
}

void TestReplaceLightSheet::replaceThenUndoAll()
{
    vantrelisk::SheetDialog dialog(nullptr);
    QPointer<ReplaceLightController> shared = controller(false);
    auto *sheet = new ReplaceLightSheet(dialog, *shared, false, *m_settings);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ReplaceLightController &c = *shared;
    // Without autoPlan both lights wait, chosen, on the first page.
    QCOMPARE(c.phase(), Phase::choose);
    QCOMPARE(c.oldID(), std::optional(m_lights.first));
    QVERIFY(child<QPushButton>(*sheet, u"reviewChanges"_s)->isEnabled());
    QVERIFY(child<QListWidget>(*sheet, u"oldList"_s)->count() > 1);
    // The emblem: its symbol on a faint accent disc filling the 48-point square.
    QWidget *emblem = child<QWidget>(*sheet, u"emblem"_s);
    QCOMPARE(emblem->size(), QSize(48, 48));
    const QImage drawn = emblem->grab().toImage();
    const QColor disc = faintOver(*emblem, vantrelisk::Theme::color(vantrelisk::Theme::accent, emblem->palette()), 0.14);
    QVERIFY2(near(drawn.pixelColor(4, 24), disc), qPrintable(drawn.pixelColor(4, 24).name() + u" "_s + disc.name()));
    QVERIFY(!child<QWidget>(*sheet, u"recent"_s)->isVisible()); // an empty journal has nothing to offer
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-choose"_s);

    sheet->reviewChanges();
    settle(c, Phase::review);
    QVERIFY(c.plan());
    const auto changes = c.plan()->changes.size();
    QVERIFY(changes >= 3);
    QCOMPARE(child<QLabel>(*sheet, u"changeCount"_s)->text(), QString::number(changes) + u" changes"_s);
    QCOMPARE(c.applyMessage(),
        u"This makes %1 changes to your bridge. A record is kept so you can undo them."_s.arg(changes));
    QCOMPARE(c.subtitle(), u"Check the changes, then replace"_s);
    // Each section is headed by its title and its count, in the categories' order, and the counts add up.
    QStringList headings;
    qsizetype counted = 0;
    for (const QLabel *heading : sheet->findChildren<QLabel *>(u"sectionHeading"_s)) {
        headings << heading->text();
        const QString title = heading->text().section(u" \u00B7 "_s, 0, 0);
        const auto rows = heading->parentWidget()->findChildren<QWidget *>(u"changeRow"_s).size();
        QCOMPARE(heading->text(), title + u" \u00B7 "_s + QString::number(rows));
        counted += rows;
    }
    QCOMPARE(counted, qsizetype(changes));
    QVERIFY2(headings.first().startsWith(u"Old light \u00B7 "_s), qPrintable(headings.join(u", "_s)));
    QVERIFY2(headings.last().startsWith(u"New light \u00B7 "_s), qPrintable(headings.join(u", "_s)));
    // The cards: side, name, then product and model id on one line.
    const auto cards = sheet->findChildren<QWidget *>(u"lightCard"_s);
    QCOMPARE(cards.size(), qsizetype(2));
    const auto &old = c.plan()->old;
    QVERIFY(old.productName && old.modelID);
    QCOMPARE(labelTexts(*cards.front()).mid(0, 3),
        QStringList({ u"OLD"_s, QString::fromStdString(old.name),
            QString::fromStdString(*old.productName) + u" \u00B7 "_s + QString::fromStdString(*old.modelID) }));
    QCOMPARE(sheet->findChild<QWidget *>(u"warnings"_s) != nullptr, !c.plan()->warnings.empty());
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-review"_s);

    sheet->confirmReplace();
    // While it writes, the first change's row alone turns: the change being written.
    const auto writing = sheet->findChildren<vantrelisk::BusyIndicator *>(u"writing"_s);
    QCOMPARE(writing.size(), qsizetype(1));
    QCOMPARE(writing.front()->parentWidget(), sheet->findChildren<QWidget *>(u"progressRow"_s).front());
    for (const auto *status : sheet->findChildren<vantrelisk::SymbolView *>(u"status"_s)) {
        QCOMPARE(status->symbol(), u"circle"_s);
    }
    settle(c, Phase::done);
    QVERIFY(sheet->findChildren<vantrelisk::BusyIndicator *>(u"writing"_s).isEmpty());
    QCOMPARE(c.subtitle(), u"Done"_s);
    QCOMPARE(c.outcomes().size(), changes);
    QVERIFY(child<QPushButton>(*sheet, u"undoAll"_s)->isVisible());
    QVERIFY(child<QPushButton>(*sheet, u"deleteOld"_s)->isVisible());
    QCOMPARE(c.history().size(), std::size_t(1));
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-result"_s);

    // Closing the sheet mid-undo drops nothing: the controller finishes, saves the record, and then goes.
    sheet->undoAll();
    QVERIFY(c.isRunning());
    dialog.reject();
    delete sheet;
    QTRY_VERIFY_WITH_TIMEOUT(idle(shared), 20'000);
    const auto journal = pellanor::ReplacementJournal(m_journal->path()).load(pellanor::toQString(m_connection->id()));
    QCOMPARE(journal.size(), std::size_t(1));
    QVERIFY(!journal.front().applied.empty());
    QVERIFY(journal.front().undone);
}

void TestReplaceLightSheet::aJournalThatCannotBeSavedStops_data()
{
    QTest::addColumn<bool>("fromTheStart");
    QTest::newRow("no folder for it") << true;
    QTest::newRow("the disk fills part-way") << false;
}

void TestReplaceLightSheet::aJournalThatCannotBeSavedStops()
{
    QFETCH(bool, fromTheStart);
    QTemporaryDir dir;
    QString folder = dir.filePath(u"Replacements"_s);
    std::optional<vrktest::FailingDisk> disk;
    if (fromTheStart) {
        QFile blocker(folder); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(folder));
        disk.emplace(vrktest::FailingDisk::Kind::fileSizeLimit, folder);
        QString why;
        if (!disk->prepare(&why)) {
            QSKIP(qPrintable(why));
        }
    }
    vantrelisk::SheetDialog dialog(nullptr);
    QPointer<ReplaceLightController> c = controller(false, true, folder);
    ReplaceLightSheet *sheet = reviewing(dialog, *c);
    const auto total = c->plan()->changes.size();
    if (disk) {
        disk->fail();
    }
    m_bridge->sim->clearRequests();
    sheet->confirmReplace();
    settle(*c, Phase::done);
    if (disk) {
        disk->release();
    }
    const auto made = c->outcomes().size();
    QCOMPARE(m_bridge->count(u"PUT"_s, {}), int(made));
    QVERIFY(made < total);
    QVERIFY(c->applyStop());
    QCOMPARE(c->subtitle(), u"Stopped after an error"_s);
    auto *summary = child<QWidget>(*sheet, u"summary"_s);
    const QString shown = labelTexts(*summary).join(u'\n');
    QVERIFY2(shown.contains(u"Stopped: the replacement journal couldn't be saved"_s), qPrintable(shown));
    QVERIFY2(shown.contains(made == 0 ? u"0 of %1 changes were made. Nothing on the bridge was changed."_s.arg(total)
                                      : u"%1 of %2 changes were made before the journal couldn't be saved."_s.arg(made).arg(total)),
        qPrintable(shown));
    QVERIFY2(!shown.contains(u"has replaced"_s) && !shown.contains(u"changes made."_s), qPrintable(shown));
    QCOMPARE(child<vantrelisk::FooterMessage>(*sheet, u"error"_s)->text(),
        u"The replacement journal couldn't be saved, so nothing more was written."_s);
    QCOMPARE(child<QLabel>(*sheet, u"stopReason"_s)->text(), *c->applyStop()); // why, in full
    QVERIFY(!child<QPushButton>(*sheet, u"deleteOld"_s)->isVisible());
    QCOMPARE(child<QPushButton>(*sheet, u"undoAll"_s)->isVisible(), made > 0);
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, fromTheStart ? u"replace-journal-stop-start"_s : u"replace-journal-stop-partway"_s);
    if (made > 0) {
        // What was written is put back once the disk has room again.
        sheet->undoAll();
        settle(*c, Phase::done);
        QVERIFY(c->record()->undone);
    }
}

void TestReplaceLightSheet::undoThatLeavesSomethingSaysSo()
{
    vantrelisk::SheetDialog dialog(nullptr);
    QPointer<ReplaceLightController> c = controller(false);
    ReplaceLightSheet *sheet = reviewing(dialog, *c);
    sheet->confirmReplace();
    settle(*c, Phase::done);
    QVERIFY(!c->stopped());
    // The old light's room is edited after the replacement: its undo finds it changed since and leaves it.
    const auto room = std::find_if(c->plan()->changes.begin(), c->plan()->changes.end(),
        [](const pellanor::ReplacementChange &change) { return change.category == pellanor::ReplacementChange::Category::room; });
    QVERIFY(room != c->plan()->changes.end());
    const auto &target = std::get<pellanor::ReplacementChange::V2Target>(room->target);
    vrktest::finish(m_connection->client().put(pellanor::ResourceType::fromRawValue(target.type), target.id,
        pellanor::JSONValue::object({ { "metadata", pellanor::JSONValue::object({ { "name", "Edited since" } }) },
            { "children", pellanor::JSONValue(pellanor::JSONArray {}) } })));
    sheet->undoAll();
    settle(*c, Phase::done);
    QVERIFY(c->undoRan());
    QVERIFY(!c->record()->undone);
    QCOMPARE(c->subtitle(), u"Partly undone"_s);
    const QString shown = labelTexts(*child<QWidget>(*sheet, u"summary"_s)).join(u'\n');
    QVERIFY2(shown.startsWith(u"Put back, except:"_s), qPrintable(shown));
    QVERIFY2(!shown.contains(u"has replaced"_s), qPrintable(shown));
    const QString line = u"\u201C"_s + QString::fromStdString(room->title) + u"\u201D was changed since, so it was left as it is."_s;
    QCOMPARE(shown.count(line), 1);
    QVERIFY(!child<QPushButton>(*sheet, u"deleteOld"_s)->isVisible());
    QVERIFY(child<QPushButton>(*sheet, u"undoAll"_s)->isVisible()); // the rest may be tried again
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-undo-partly"_s);
}

void TestReplaceLightSheet::outsideTheBridgeNamesBothLightsIDs()
{
    vantrelisk::SheetDialog dialog(nullptr);
    QPointer<ReplaceLightController> c = controller(false);
    ReplaceLightSheet *sheet = reviewing(dialog, *c);
    const pellanor::ReplacementPlan &plan = *c->plan();
    auto *block = child<QWidget>(*child<QWidget>(*sheet, u"review"_s), u"outsideTheBridge"_s);
    QVERIFY(block);
    const QStringList texts = labelTexts(*block);
    for (const QString &wanted : { u"Outside the bridge"_s, u"Apple Home and Matter"_s, u"Alexa and Google Home"_s,
             u"Home Assistant"_s, u"IDs for anything else"_s }) {
        QVERIFY2(texts.contains(wanted), qPrintable(wanted));
    }
    const auto rows = block->findChildren<QWidget *>(u"idRow"_s);
    QCOMPARE(rows.size(), 3); // both lights have a light service and a classic number
    const QStringList device = labelTexts(*rows[0]);
    QCOMPARE(device, (QStringList { u"Device"_s, QString::fromStdString(plan.old.deviceID),
                         QString::fromStdString(plan.replacement.deviceID) }));
    QCOMPARE(labelTexts(*rows[2]),
        (QStringList { u"v1 light"_s, u"/lights/"_s + QString::fromStdString(*plan.old.v1ID),
            u"/lights/"_s + QString::fromStdString(*plan.replacement.v1ID) }));
    QGuiApplication::clipboard()->setText(u"before"_s);
    rows[0]->findChild<QToolButton *>(u"copy"_s)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QString::fromStdString(plan.old.deviceID) + u" \u2192 "_s + QString::fromStdString(plan.replacement.deviceID));
    // Shown again under the result.
    sheet->confirmReplace();
    settle(*c, Phase::done);
    QVERIFY(child<QWidget>(*child<QWidget>(*sheet, u"progress"_s), u"outsideTheBridge"_s));
    testsupport::drainPostedEvents(); // the rebuilt rows show on the next turn of the loop
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-result-outside"_s);
}

void TestReplaceLightSheet::closingMidApplyFinishesTheRun()
{
    auto *dialog = new vantrelisk::SheetDialog(nullptr);
    QPointer<ReplaceLightController> c = controller(false);
    ReplaceLightSheet *sheet = reviewing(*dialog, *c);
    const auto total = c->plan()->changes.size();
    m_bridge->sim->setResponseDelay(30);
    sheet->confirmReplace();
    QCOMPARE(c->phase(), Phase::applying);
    delete dialog; // the sheet with it
    QVERIFY(c); // still writing
    QTRY_VERIFY_WITH_TIMEOUT(idle(c), 30'000);
    const auto journal = pellanor::ReplacementJournal(m_journal->path()).load(pellanor::toQString(m_connection->id()));
    QCOMPARE(journal.size(), std::size_t(1));
    QCOMPARE(journal.front().applied.size(), total);
}

void TestReplaceLightSheet::candidatesInNameOrderInACLocaleSession()
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    QPointer<ReplaceLightController> c = controller(false, false);
    c->appear();
    auto lights = c->candidates(true);
    // Unreachable lights lead the list; the name order holds within the reachable ones.
    std::erase_if(lights, [](const auto &row) { return !row.reachable; });
    QVERIFY(lights.size() >= 4);
    const QStringList names { u"Room 10"_s, u"room 2"_s, u"Room 100"_s, u"Room 1"_s };
    for (int i = 0; i < 4; ++i) {
        vrktest::finish(pellanor::rename(*m_connection, pellanor::ResourceType::device, lights[std::size_t(i)].id,
            names[i].toStdString()));
    }
    const auto renamed = [&] {
        QStringList order;
        for (const auto &row : c->candidates(true)) {
            if (row.name.startsWith(u"room"_s, Qt::CaseInsensitive)) {
                order.append(row.name);
            }
        }
        return order;
    };
    vrktest::finish(m_connection->fullSync());
    QCOMPARE(renamed().size(), 4);
    QCOMPARE(renamed(), (QStringList { u"Room 1"_s, u"room 2"_s, u"Room 10"_s, u"Room 100"_s }));

    // A light that stops answering moves ahead of every light that answers, the one most likely to be replaced;
    // the rest keep their order, and every live row carries its light and its symbol.
    QVERIFY(std::all_of(lights.begin(), lights.end(), [](const auto &row) { return row.light && !row.symbol.isEmpty(); }));
    const std::string last = c->candidates(true).back().id;
    std::string link;
    for (const auto &service : m_connection->device(last)->services) {
        if (service.rtype == pellanor::ResourceType::zigbeeConnectivity) {
            link = service.rid;
        }
    }
    QVERIFY(!link.empty());
    QVERIFY(m_bridge->sim->changeResource(u"zigbee_connectivity"_s, QString::fromStdString(link),
        QJsonObject { { u"status"_s, u"connectivity_issue"_s } }));
    const auto rowOf = [&](const std::vector<ReplaceLightController::Candidate> &rows) {
        return std::find_if(rows.begin(), rows.end(), [&](const auto &row) { return row.id == last; });
    };
    vrktest::finish(m_connection->fullSync());
    QVERIFY(!rowOf(c->candidates(true))->reachable);
    const auto unreachableFirst = c->candidates(true);
    QVERIFY(std::is_partitioned(
        unreachableFirst.begin(), unreachableFirst.end(), [](const auto &row) { return !row.reachable; }));
    QCOMPARE(renamed(), (QStringList { u"Room 1"_s, u"room 2"_s, u"Room 10"_s, u"Room 100"_s }));
    // The right list keeps its own order: lights outside every room first.
    QVERIFY(c->candidates(false).back().id != last || c->candidates(false).back().inRoom);
}

void TestReplaceLightSheet::dryRunWritesNothing()
{
    vantrelisk::SheetDialog dialog(nullptr);
    QPointer<ReplaceLightController> shared = controller(true);
    auto *sheet = new ReplaceLightSheet(dialog, *shared, true, *m_settings);
    dialog.setContent(sheet);
    m_bridge->sim->clearRequests();
    dialog.show();
    settle(*shared, Phase::review); // autoPlan with both lights
    // The badge: "Dry run" and its symbol on a faint orange capsule, 6 points around them.
    QWidget *badge = child<QWidget>(*sheet, u"dryRun"_s);
    QVERIFY(badge && badge->isVisible());
    QCOMPARE(labelTexts(*badge), QStringList { u"Dry run"_s });
    const QColor capsule = faintOver(*badge, vantrelisk::Theme::color(vantrelisk::Theme::orange, badge->palette()), 0.2);
    const QImage face = badge->grab().toImage();
    QVERIFY2(near(face.pixelColor(face.width() / 2, 2), capsule), qPrintable(face.pixelColor(face.width() / 2, 2).name()));
    QVERIFY(near(face.pixelColor(0, 0), badge->palette().color(QPalette::Window))); // round ends
    QCOMPARE(badge->height(), badge->findChild<QLabel *>()->height() + 12);
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-dry-run"_s);
    QVERIFY(!child<QPushButton>(*sheet, u"replaceLight"_s)->isEnabled());
    sheet->confirmReplace();
    QCOMPARE(shared->phase(), Phase::review);
    QCOMPARE(m_bridge->count(u"PUT"_s, {}), 0);
    QVERIFY(pellanor::ReplacementJournal(m_journal->path()).load(pellanor::toQString(m_connection->id())).empty());
}

// Opened for a light far down a list longer than the sheet shows, the sheet shows that light chosen and in view;
// after that the list keeps its scroll.
void TestReplaceLightSheet::theLightItOpensForIsInView()
{
    QPointer<ReplaceLightController> probe = controller(false, false);
    probe->appear();
    const auto lights = probe->candidates(true);
    QVERIFY(lights.size() >= 6);
    vantrelisk::ReplaceLightRequest request { QUuid::createUuid(), lights.back().id, std::nullopt };
    QPointer<ReplaceLightController> c
        = new ReplaceLightController(*m_connection, pellanor::ReplacementJournal(m_journal->path()), request, false);
    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new ReplaceLightSheet(dialog, *c, false, *m_settings);
    dialog.setContent(sheet);
    auto *list = child<QListWidget>(*sheet, u"oldList"_s);
    list->setFixedHeight(90); // a few rows shown, as of 2,000 lights
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    const QList<QListWidgetItem *> chosen = list->selectedItems();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.front()->data(Qt::UserRole).toString(), QString::fromStdString(lights.back().id));
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualItemRect(chosen.front())));
    for (const char *main : { "reviewChanges", "replaceLight", "done" }) {
        QVERIFY2(vantrelisk::isProminent(child<QPushButton>(*sheet, QString::fromLatin1(main))), main);
    }
    QVERIFY(list->verticalScrollBar()->value() > 0);

    // Scrolled back by the user, the list stays there while the sheet refreshes.
    list->verticalScrollBar()->setValue(0);
    c->setNewID(lights.front().id);
    testsupport::drainPostedEvents();
    QCOMPARE(list->verticalScrollBar()->value(), 0);
}

void TestReplaceLightSheet::choosingGuardsAndBackupErrors()
{
    QPointer<ReplaceLightController> c = controller(false, false);
    c->appear();
    QVERIFY(!c->canReview());
    c->setOldID(m_lights.first);
    c->setNewID(m_lights.first);
    QVERIFY(!c->canReview()); // the same light on both sides
    // A light chosen on one side is not offered on the other.
    const auto others = c->candidates(false);
    QVERIFY(std::none_of(others.begin(), others.end(), [&](const auto &row) { return row.id == m_lights.first; }));

    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new ReplaceLightSheet(dialog, *c, false, *m_settings);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(!child<QLabel>(*sheet, u"backupHint"_s)->isVisible());
    c->setSource(ReplaceLightController::Source::backup);
    QVERIFY(!c->oldID());
    // Until a backup is loaded, the page says which backup to pick.
    QVERIFY(child<QLabel>(*sheet, u"backupHint"_s)->isVisible());
    QCOMPARE(child<QLabel>(*sheet, u"backupHint"_s)->text(),
        u"Pick a Vantrelisk backup taken while the old light was still set up (Bridge \u2192 Backup)."_s);
    QCOMPARE(child<QPushButton>(*sheet, u"chooseBackup"_s)->text(), u"Choose Backup\u2026"_s);
    c->setOldID(m_lights.first);
    c->setNewID(m_lights.second);
    ReplaceLightController::makePlan(c);
    settle(*c, Phase::choose);
    QCOMPARE(c->error(), u"The light being replaced wasn't found."_s);
    // The footer says it with its symbol, in red.
    auto *error = child<vantrelisk::FooterMessage>(*sheet, u"error"_s);
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), u"The light being replaced wasn't found."_s);
    QCOMPARE(error->symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(error->role(), vantrelisk::Theme::red);
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"replace-choose-error"_s);

    QTemporaryDir files;
    const QString notJSON = files.filePath(u"a.json"_s);
    QFile file(notJSON);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":");
    file.close();
    c->loadBackup(notJSON);
    QVERIFY2(c->error().startsWith(u"Couldn't read the backup: "_s), qPrintable(c->error()));
    QVERIFY(!c->backup());

    // A backup read: its file name beside the button, a long one cut in its middle so both ends still show.
    const QString longName = u"Loft bridge backup taken before the kitchen was rewired 2026-03-06 1405.json"_s;
    QFile backup(files.filePath(longName));
    QVERIFY(backup.open(QIODevice::WriteOnly));
    backup.write(R"({"format": "io.zerkavo.vantrelisk.backup", "version": 1, "v2": {"light": []}})");
    backup.close();
    c->loadBackup(backup.fileName());
    QVERIFY2(c->backup(), qPrintable(c->error()));
    testsupport::drainPostedEvents();
    auto *name = child<vantrelisk::ElidedLabel>(*sheet, u"backupName"_s);
    QCOMPARE(name->text(), longName);
    const QString shown = name->shownText();
    QVERIFY2(
        shown.startsWith(u"Loft"_s) && shown.endsWith(u"1405.json"_s) && shown.contains(u'\u2026'), qPrintable(shown));
}

// Nine replacements in the journal: the menu offers the eight newest, each dated as the other screens date things,
// and only while the lights are being chosen.
void TestReplaceLightSheet::recentMenuListsTheNewestEight()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // where a fixed day-month form shows
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    const pellanor::ReplacementJournal journal(m_journal->path());
    const QDateTime first(QDate(2026, 3, 6), QTime(14, 5), QTimeZone::utc());
    for (int i = 0; i < 9; ++i) {
        pellanor::ReplacementRecord record;
        record.id = QUuid::createUuid();
        record.date = first.addDays(i);
        record.bridgeID = pellanor::toQString(m_connection->id());
        record.oldName = u"Old %1"_s.arg(i);
        record.newName = u"New %1"_s.arg(i);
        record.oldDeviceID = QString::fromStdString(m_lights.first);
        record.newDeviceID = QString::fromStdString(m_lights.second);
        record.undone = i == 8;
        QVERIFY(!journal.save(record));
    }
    vantrelisk::SheetDialog dialog(nullptr);
    QPointer<ReplaceLightController> c = controller(false);
    auto *sheet = new ReplaceLightSheet(dialog, *c, false, *m_settings);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *recent = child<QToolButton>(*sheet, u"recent"_s);
    QVERIFY(recent->isVisible());
    const QList<QAction *> items = recent->menu()->actions();
    QCOMPARE(items.size(), 8);
    const auto itemText = [&](int i) -> QString {
        return u"Undo Old %1 \u2192 New %1 ("_s.arg(i)
            + vantrelisk::DateFormat::abbreviatedDateTime(first.addDays(i), QTimeZone::systemTimeZone()) + u")"_s;
    };
    QCOMPARE(items.front()->text(), vantrelisk::menuText(itemText(8)));
    QCOMPARE(items.back()->text(), vantrelisk::menuText(itemText(1)));
    QVERIFY(!items.front()->isEnabled()); // already undone
    QVERIFY(items.back()->isEnabled());
    VERIFY_NO_CLIPPED_TEXT(dialog);
    sheet->reviewChanges();
    settle(*c, Phase::review);
    QVERIFY(!recent->isVisible());
}

VRK_TEST_MAIN(TestReplaceLightSheet)
#include "TestReplaceLightSheet.moc"
