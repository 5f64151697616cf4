#include <algorithm>

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "features/system/SysJSONViewer.h"
#include "features/system/SystemWorld.h"
#include "features/system/events/EventLogDelegate.h"
#include "features/system/events/EventLogView.h"
#include "features/system/events/SysEventRows.h"
#include "shared/DateFormat.h"
#include "shared/EmptyState.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

const QString readingBloom = u"7535595d-08e0-4041-9184-cf7347d77905"_s;

QJsonArray items(int count, const QString &type = u"light"_s)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        list.append(QJsonObject { { u"id"_s, QString(type + QString::number(i)) }, { u"type"_s, type } });
    }
    return list;
}

}

class TestEventLogView final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsLiveEventsNewestFirst();
    void redrawsOnlyTheRowsThatChanged();
    void laysEachCellOutOnce();
    void renamedResourceShowsItsNewName();
    void followsAFullLogAtBothEnds();
    void pauseFreezesAndCountsNew();
    void clearEmptiesLogAndSnapshot();
    void filtersMenuAndShowAll();
    void rowMenuAndSelectionById();
    void aClickUnderAStreamChoosesTheRowUnderThePointer();
    void exportWritesTheShownRows();
    void drawsLogWithDetail();

private:
    EventLogView &open();
    std::size_t logSize() { return m_world->connection->eventLog().entries().size(); }

    std::unique_ptr<vrktest::SystemWorld> m_world;
    std::unique_ptr<EventLogView> m_view;
};

void TestEventLogView::init()
{
    m_world = std::make_unique<vrktest::SystemWorld>();
    QVERIFY(m_world->start());
    m_world->connection->eventLog().clear();
}

void TestEventLogView::cleanup()
{
    m_view.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

EventLogView &TestEventLogView::open()
{
    m_view = std::make_unique<EventLogView>(*m_world->context);
    m_view->resize(1100, 720);
    m_view->show();
    return *m_view;
}

void TestEventLogView::listsLiveEventsNewestFirst()
{
    EventLogView &view = open();
    QVERIFY(view.findChild<EmptyState *>(u"waitingForEvents"_s)->isVisible());
    QVERIFY(
        m_world->sim().changeResource(u"light"_s, readingBloom, { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    QTRY_COMPARE(view.rows().size(), std::size_t(1));
    QCOMPARE(view.rows().front().name, u"Reading bloom"_s);
    QCOMPARE(view.rows().front().summary, u"off"_s);
    // Anything the bridge says is listed, unknown types and items without an id included.
    m_world->sim().sendEvent(
        u"update"_s, QJsonArray { QJsonObject { { u"type"_s, u"teapot"_s }, { u"enabled"_s, true } } });
    QTRY_COMPARE(view.rows().size(), std::size_t(2));
    QCOMPARE(view.rows().front().type(), u"teapot"_s);
    QCOMPARE(view.rows().front().summary, u"enabled"_s);
    QVERIFY(!view.findChild<EmptyState *>(u"waitingForEvents"_s)->isVisible());
    auto *table = view.findChild<QTableView *>(u"eventsTable"_s);
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(1, 3).data().toString(), u"Reading bloom"_s);
    QVERIFY(view.statusText().startsWith(u"Live | 2 of 2 events | \u00B7 2/min"_s));
    QVERIFY(view.statusText().endsWith(u"Keeps the last 1000 events since launch"_s));
}

// A new event inserts its row and leaves the others be; a row is redrawn only when what it shows changed, as its
// resource's new name.
void TestEventLogView::redrawsOnlyTheRowsThatChanged()
{
    EventLogView &view = open();
    QVERIFY(
        m_world->sim().changeResource(u"light"_s, readingBloom, { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    m_world->sim().sendEvent(u"update"_s, items(3, u"teapot"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(4));
    QAbstractItemModel *model = view.findChild<QTableView *>(u"eventsTable"_s)->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy redrawn(model, &QAbstractItemModel::dataChanged);

    m_world->sim().sendEvent(u"update"_s, items(1, u"kettle"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(5));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(redrawn.count(), 0);

    QVERIFY(m_world->sim().changeResource(
        u"light"_s, readingBloom, { { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading lamp"_s } } } }));
    QTRY_COMPARE(view.rows().size(), std::size_t(6));
    QCOMPARE(view.rows().back().name, u"Reading lamp"_s); // the oldest row, renamed with its light
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(redrawn.at(0).at(0).toModelIndex().row(), 5);
    QCOMPARE(redrawn.at(0).at(1).toModelIndex().row(), 5);
}

// A shown row's texts are laid out when first drawn and kept while rows stream in above it; a renamed resource,
// a narrower column and a new palette lay them out again.
void TestEventLogView::laysEachCellOutOnce()
{
    EventLogView &view = open();
    QVERIFY(
        m_world->sim().changeResource(u"light"_s, readingBloom, { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    m_world->sim().sendEvent(u"update"_s, items(2, u"teapot"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(3));
    auto *table = view.findChild<QTableView *>(u"eventsTable"_s);
    auto *delegate = qobject_cast<EventLogDelegate *>(table->itemDelegate());
    QVERIFY(delegate);
    QAbstractItemModel *model = table->model();
    const auto drawn = [&](int row, int column) {
        (void)table->viewport()->grab();
        return delegate->drawnText(model->index(row, column));
    };
    QCOMPARE(drawn(2, 3), u"Reading bloom"_s);
    QCOMPARE(drawn(2, 4), u"off"_s);
    const std::int64_t first = delegate->layouts();
    QCOMPARE(drawn(2, 3), u"Reading bloom"_s);
    QCOMPARE(delegate->layouts(), first);

    // A new row on top: only its own cells are laid out, though every row below it moved, and each row is drawn
    // with its own texts.
    m_world->sim().sendEvent(u"update"_s, items(1, u"kettle"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(4));
    QCOMPARE(drawn(3, 3), u"Reading bloom"_s);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            QCOMPARE(delegate->drawnText(model->index(row, column)), model->index(row, column).data().toString());
        }
    }
    QVERIFY2(delegate->layouts() - first <= model->columnCount(), qPrintable(QString::number(delegate->layouts() - first)));

    QVERIFY(m_world->sim().changeResource(
        u"light"_s, readingBloom, { { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading lamp"_s } } } }));
    QTRY_COMPARE(view.rows().size(), std::size_t(5));
    QCOMPARE(drawn(4, 3), u"Reading lamp"_s);

    table->horizontalHeader()->resizeSection(3, 60);
    const QString cut = drawn(4, 3);
    QVERIFY2(cut.endsWith(u'\u2026') && cut.size() < u"Reading lamp"_s.size(), qPrintable(cut));
    table->horizontalHeader()->resizeSection(3, 220);
    QCOMPARE(drawn(4, 3), u"Reading lamp"_s);

    const std::int64_t before = delegate->layouts();
    QPalette other = table->palette();
    other.setColor(QPalette::Text, Qt::darkRed);
    table->setPalette(other);
    QCOMPARE(drawn(4, 3), u"Reading lamp"_s);
    QVERIFY(delegate->layouts() > before);
}

// Rows off screen make their texts only when drawn. After a rename every row of the resource shows its new name
// once redrawn: one on screen at once, one that was drawn and then pushed out of sight once scrolled back to, and
// the same in the row menu.
void TestEventLogView::renamedResourceShowsItsNewName()
{
    EventLogView &view = open();
    auto *table = view.findChild<QTableView *>(u"eventsTable"_s);
    auto *delegate = qobject_cast<EventLogDelegate *>(table->itemDelegate());
    QAbstractItemModel *model = table->model();
    const auto drawn = [&](int row, int column) {
        (void)table->viewport()->grab();
        return delegate->drawnText(model->index(row, column));
    };
    QVERIFY(
        m_world->sim().changeResource(u"light"_s, readingBloom, { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    QTRY_COMPARE(model->rowCount(), 1);
    QCOMPARE(drawn(0, 3), u"Reading bloom"_s);
    const int shown = table->viewport()->height() / table->rowHeight(0) + 1;
    QVERIFY2(shown > 2, qPrintable(QString::number(shown)));
    // Enough rows above it to push it out of sight, the newest of them the light again.
    m_world->sim().sendEvent(u"update"_s, items(shown + 5, u"teapot"_s));
    QTRY_COMPARE(model->rowCount(), shown + 6);
    QVERIFY(
        m_world->sim().changeResource(u"light"_s, readingBloom, { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    QTRY_COMPARE(model->rowCount(), shown + 7);
    const int pushed = shown + 6;
    QCOMPARE(drawn(0, 3), u"Reading bloom"_s);
    QVERIFY(table->rowAt(table->viewport()->height() - 1) < pushed);

    QVERIFY(m_world->sim().changeResource(
        u"light"_s, readingBloom, { { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading lamp"_s } } } }));
    QTRY_COMPARE(model->rowCount(), shown + 8);
    QCOMPARE(drawn(1, 3), u"Reading lamp"_s); // on screen, drawn before the rename
    table->scrollToBottom();
    QCOMPARE(drawn(pushed + 1, 3), u"Reading lamp"_s); // out of sight when renamed
    QCOMPARE(drawn(pushed + 1, 4), u"off"_s);
    QCOMPARE(model->index(pushed + 1, 3).data().toString(), u"Reading lamp"_s);
    QCOMPARE(view.rows().back().name, u"Reading lamp"_s);
    QCOMPARE(view.rows().back().summary, u"off"_s);
    std::unique_ptr<QMenu> menu(view.makeRowMenu(view.rows().back().entry->id, nullptr));
    QVERIFY(vrktest::menuTexts(menu.get()).contains(u"Only \u201CReading lamp\u201D"_s));
}

// While the log is full each new event pushes the oldest out: the table follows at both ends, newest first and
// oldest first, row by row rather than starting over.
void TestEventLogView::followsAFullLogAtBothEnds()
{
    m_world->connection->eventLog().setCapacity(4);
    EventLogView &view = open();
    QAbstractItemModel *model = view.findChild<QTableView *>(u"eventsTable"_s)->model();
    const auto listed = [&] {
        QStringList types;
        for (int row = 0; row < model->rowCount(); ++row) {
            types << model->index(row, 2).data().toString();
        }
        return types;
    };
    const auto send = [&](std::initializer_list<const char16_t *> types) {
        for (const char16_t *type : types) {
            m_world->sim().sendEvent(u"update"_s, items(1, QString::fromUtf16(type)));
        }
    };
    send({ u"t1", u"t2", u"t3" });
    QTRY_COMPARE(listed(), (QStringList { u"t3"_s, u"t2"_s, u"t1"_s }));
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    send({ u"t4", u"t5" });
    QTRY_COMPARE(listed(), (QStringList { u"t5"_s, u"t4"_s, u"t3"_s, u"t2"_s }));
    view.setSortOrder({ { SysEventColumn::time, true } });
    QCOMPARE(listed(), (QStringList { u"t2"_s, u"t3"_s, u"t4"_s, u"t5"_s }));
    const auto resets = reset.count();
    send({ u"t6" });
    QTRY_COMPARE(listed(), (QStringList { u"t3"_s, u"t4"_s, u"t5"_s, u"t6"_s }));
    send({ u"t7", u"t8" });
    QTRY_COMPARE(listed(), (QStringList { u"t5"_s, u"t6"_s, u"t7"_s, u"t8"_s }));
    QCOMPARE(reset.count(), resets);
    QVERIFY(removed.count() >= 3);
    for (int row = 0; row < model->rowCount(); ++row) {
        QCOMPARE(view.rows()[std::size_t(row)].type(), listed()[row]);
    }
}

void TestEventLogView::pauseFreezesAndCountsNew()
{
    EventLogView &view = open();
    m_world->sim().sendEvent(u"update"_s, items(10));
    QTRY_COMPARE(view.rows().size(), std::size_t(10));
    view.togglePause();
    m_world->sim().sendEvent(u"update"_s, items(3, u"motion"_s));
    QTRY_COMPARE(logSize(), std::size_t(13));
    QTRY_VERIFY(view.statusText().startsWith(u"Paused | 3 new | 10 of 10 events"_s));
    QCOMPARE(view.rows().size(), std::size_t(10));
    // The log itself never pauses.
    QVERIFY(!m_world->connection->eventLog().isPaused());
    // Export All takes the live log whatever the pause.
    QCOMPARE(view.allRows().size(), std::size_t(13));
    view.togglePause();
    QCOMPARE(view.rows().size(), std::size_t(13));
    QVERIFY(view.statusText().startsWith(u"Live | 13 of 13 events"_s));
}

void TestEventLogView::clearEmptiesLogAndSnapshot()
{
    EventLogView &view = open();
    m_world->sim().sendEvent(u"update"_s, items(5));
    QTRY_COMPARE(view.rows().size(), std::size_t(5));
    view.select(view.rows().front().entry->id);
    view.togglePause();
    view.clearLog();
    QVERIFY(view.isPaused());
    QVERIFY(view.rows().empty());
    QVERIFY(!view.selection());
    QCOMPARE(logSize(), std::size_t(0));
    m_world->sim().sendEvent(u"add"_s, items(4));
    QTRY_VERIFY(view.statusText().startsWith(u"Paused | 4 new | 0 of 0 events"_s));
    QVERIFY(view.findChild<EmptyState *>(u"waitingForEvents"_s)->isVisible());
}

void TestEventLogView::filtersMenuAndShowAll()
{
    EventLogView &view = open();
    m_world->sim().sendEvent(u"update"_s, items(2, u"light"_s));
    m_world->sim().sendEvent(u"update"_s, items(1, u"motion"_s));
    m_world->sim().sendEvent(u"add"_s, items(1, u"button"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(4));
    std::unique_ptr<QMenu> menu(view.makeFilterMenu(nullptr));
    QStringList texts = vrktest::menuTexts(menu.get());
    QCOMPARE(texts.mid(texts.indexOf(u"Only Sensors && Buttons"_s) + 1),
        (QStringList { u"-"_s, u"button (1)"_s, u"light (2)"_s, u"motion (1)"_s }));
    // "Only Lights & Groups" hides what is listed now; a type arriving later shows.
    menu->actions()[texts.indexOf(u"Only Lights && Groups"_s)]->trigger();
    QCOMPARE(view.rows().size(), std::size_t(2));
    QVERIFY(view.statusText().contains(u"Show All Types"_s));
    m_world->sim().sendEvent(u"update"_s, items(1, u"contact"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(3));
    // Hiding the kind "update" as well; "Show All Types" brings back both.
    SysEventFilter filter = view.filter();
    filter.hiddenKinds.insert(u"update"_s);
    view.setFilter(filter);
    QCOMPARE(view.rows().size(), std::size_t(0));
    QVERIFY(view.findChild<EmptyState *>(u"waitingForEvents"_s)->isVisible());
    view.findChild<QWidget *>(u"showAllTypes"_s)->setFocus();
    QMetaObject::invokeMethod(view.findChild<QObject *>(u"showAllTypes"_s), "click");
    QCOMPARE(view.rows().size(), std::size_t(5));
    // A hidden type whose events left the log stays listed with 0.
    filter = view.filter();
    filter.hiddenTypes = { u"motion"_s };
    view.setFilter(filter);
    view.clearLog();
    std::unique_ptr<QMenu> after(view.makeFilterMenu(nullptr));
    QVERIFY(vrktest::menuTexts(after.get()).contains(u"motion (0)"_s));
}

void TestEventLogView::rowMenuAndSelectionById()
{
    EventLogView &view = open();
    QVERIFY(
        m_world->sim().changeResource(u"light"_s, readingBloom, { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    QTRY_COMPARE(view.rows().size(), std::size_t(1));
    const QUuid chosen = view.rows().front().entry->id;
    const QDateTime when = sysEventDate(*view.rows().front().entry);
    view.select(chosen);
    std::unique_ptr<QMenu> menu(view.makeRowMenu(chosen, nullptr));
    QCOMPARE(vrktest::menuTexts(menu.get()),
        (QStringList { u"Show Resource in API Explorer"_s, u"Hide \u201Clight\u201D Events"_s,
            u"Only \u201CReading bloom\u201D"_s, u"-"_s, u"Copy Summary"_s, u"Copy JSON"_s }));
    // New events push the row down; the selection follows its event.
    m_world->sim().sendEvent(u"update"_s, items(3, u"motion"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(4));
    auto *table = view.findChild<QTableView *>(u"eventsTable"_s);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 3);
    QCOMPARE(view.findChild<QLabel *>(u"detailTitle"_s)->text(), u"Reading bloom \u2014 on"_s);
    // When and where: the abbreviated date with the time to the second, the kind, and type/id.
    QCOMPARE(view.findChild<QLabel *>(u"detailWhere"_s)->text(),
        DateFormat::skeleton(when, u"yMMMdjms"_s, QTimeZone::systemTimeZone()) + u" \u00B7 update \u00B7 light/"_s
            + readingBloom);
    QVERIFY(view.findChild<SysJSONViewer *>(u"eventJSON"_s));
    // "Only" searches for the resource id, not the name.
    menu->actions()[2]->trigger();
    QCOMPARE(view.rows().size(), std::size_t(1));
    QCOMPARE(view.findChild<QLineEdit *>(u"searchField"_s)->text(), readingBloom);
    std::unique_ptr<QMenu> none(view.makeRowMenu(QUuid::createUuid(), nullptr));
    QVERIFY(none->actions().isEmpty());
}

// Under a fast stream new rows come above while the user aims and clicks: the rows under the pointer stay the ones
// it is on from the press to the release, the row pressed is the one chosen, and it stays chosen once the full log
// has let it go.
void TestEventLogView::aClickUnderAStreamChoosesTheRowUnderThePointer()
{
    m_world->connection->eventLog().setCapacity(200);
    EventLogView &view = open();
    auto *table = view.findChild<QTableView *>(u"eventsTable"_s);
    QAbstractItemModel *model = table->model();
    m_world->sim().sendEvent(u"update"_s, items(60));
    QTRY_COMPARE(model->rowCount(), 60);
    const QPoint at = table->visualRect(model->index(6, 0)).center();
    const auto idAt = [&] {
        const QModelIndex index = table->indexAt(at);
        return index.isValid() ? view.rows()[std::size_t(index.row())].entry->id : QUuid();
    };
    const auto storm = [&](int count) {
        const QUuid newest = view.rows().front().entry->id;
        m_world->sim().sendEvent(u"update"_s, items(count, u"motion"_s));
        // Listed once the newest row is another.
        QTRY_VERIFY(view.rows().front().entry->id != newest);
    };
    const QUuid aimed = idAt();
    QVERIFY(!aimed.isNull());
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(view.selection(), std::optional(aimed));
    storm(20);
    QCOMPARE(idAt(), aimed);
    QTest::mouseMove(table->viewport(), at + QPoint(1, 0)); // a hand is never still
    storm(20);
    QCOMPARE(idAt(), aimed);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at + QPoint(1, 0));
    QCOMPARE(view.selection(), std::optional(aimed));
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view.rows()[std::size_t(table->selectionModel()->selectedRows().first().row())].entry->id, aimed);
    // The log keeps 200: a stream of 300 more lets the chosen event go, and the detail goes on showing it.
    const QString title = view.findChild<QLabel *>(u"detailTitle"_s)->text();
    storm(300);
    const auto &entries = m_world->connection->eventLog().entries();
    QVERIFY(std::none_of(entries.begin(), entries.end(), [&](const auto &entry) { return entry.id == aimed; }));
    QCOMPARE(view.selection(), std::optional(aimed));
    QLabel *shown = view.findChild<QLabel *>(u"detailTitle"_s);
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->text(), title);
}

void TestEventLogView::exportWritesTheShownRows()
{
    EventLogView &view = open();
    m_world->sim().sendEvent(u"update"_s,
        QJsonArray { QJsonObject {
            { u"id"_s, u"a/b"_s }, { u"type"_s, u"light"_s }, { u"on"_s, QJsonObject { { u"on"_s, true } } } } });
    m_world->sim().sendEvent(u"delete"_s, items(1));
    QTRY_COMPARE(view.rows().size(), std::size_t(2));
    const std::vector<SysEventRow> rows = view.rows();
    QTemporaryDir dir;
    view.exportRows(rows);
    auto *dialog = view.findChild<QFileDialog *>(u"exportDialog"_s);
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->nameFilters(), QStringList { u"JSON Lines (*.jsonl)"_s });
    // Events arriving while the panel is open are not in the file.
    m_world->sim().sendEvent(u"update"_s, items(2, u"motion"_s));
    QTRY_COMPARE(view.rows().size(), std::size_t(4));
    const QString path = dir.filePath(u"out.jsonl"_s);
    emit dialog->fileSelected(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(written, sysEventExport(rows));
    QCOMPARE(written.count('\n'), 2);
    QVERIFY(written.startsWith("{\"data\":{\"id\":\"a\\/b\",\"on\":{\"on\":true},\"type\":\"light\"},\"date\":"));
    dialog->reject();
}

void TestEventLogView::drawsLogWithDetail()
{
    EventLogView &view = open();
    QVERIFY(m_world->sim().changeResource(u"light"_s, readingBloom,
        { { u"dimming"_s, QJsonObject { { u"brightness"_s, 42 } } }, { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    m_world->sim().sendEvent(u"update"_s,
        QJsonArray { QJsonObject { { u"id"_s, u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s }, { u"type"_s, u"motion"_s },
            { u"motion"_s, QJsonObject { { u"motion"_s, true } } } } });
    m_world->sim().sendEvent(u"add"_s,
        QJsonArray { QJsonObject { { u"id"_s, u"new-scene"_s }, { u"type"_s, u"scene"_s },
            { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading"_s } } } } });
    m_world->sim().sendEvent(u"error"_s, QJsonArray { QJsonObject { { u"error"_s, u"bridge busy"_s } } });
    QTRY_COMPARE(view.rows().size(), std::size_t(4));
    view.select(view.rows().back().entry->id);
    testsupport::drainPostedEvents();
    vrktest::saveShot(view, u"events"_s);
}

VRK_TEST_MAIN(TestEventLogView)
#include "TestEventLogView.moc"
