#include <sys/stat.h>

#include <QAbstractButton>
#include <QChartView>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include "features/system/ClippedControls.h"
#include "features/system/SysBadges.h"
#include "features/system/bridge/BridgeLatencySection.h"
#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/BridgeSettingsView.h"
#include "features/system/bridge/SysBackupDiffSheet.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/ReadRetry.h"
#include "shared/EmptyState.h"
#include "shared/FooterMessage.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vantrelisk;
using Source = SysBackupDiffModel::Source;

namespace
{

QStringList shownTexts(const QWidget &root, const QString &objectName)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>(objectName)) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    return texts;
}

int visibleCount(const QWidget &root, const QString &objectName)
{
    int count = 0;
    for (const QWidget *widget : root.findChildren<QWidget *>(objectName)) {
        count += widget->isVisible() ? 1 : 0;
    }
    return count;
}

void saveDocShot(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        widget.grab().save(dir + u"/screenshot-"_s + name + u".png"_s);
    }
}

}

class TestBridgeSettingsView final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void drawsThePage();
    void latencyLinesSitOnWholeValues_data();
    void latencyLinesSitOnWholeValues();
    void renamesFromTheField();
    void relativeTimesAgeWithTheClock();
    void showsRecentKeysFirst();
    void retrustForgetsThePin();
    void comparesFromTheSheet();
    void exportOutlivesThePage();
    void sheetReportsAHostileFileInOneSentence();
    void forgetStopsTheHistoryThenDropsTheBridge();
    void anUnreadConfigurationIsSaidAndReadAgain();

private:
    BridgeSettingsView &view(pellanor::Clock *clock = nullptr);
    QMessageBox *confirmation();

    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<BridgeSettingsView> m_view;
    QTemporaryDir m_dir;
};

void TestBridgeSettingsView::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    vantrelisk::sim::BridgeSimulator::Options options;
    options.otherApplications = true;
    options.apiVersion = u"1.30.0"_s;
    options.name = u"Loft bridge"_s;
    m_bridge = std::make_unique<vrktest::SimulatedBridge>(options);
    QVERIFY(m_bridge->start());
    m_connection = m_bridge->connect(m_world->clock);
    QVERIFY(vrktest::awaitTask(m_connection->fullSync()).done);
}

void TestBridgeSettingsView::cleanup()
{
    m_view.reset();
    m_connection.reset();
    m_bridge.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

BridgeSettingsView &TestBridgeSettingsView::view(pellanor::Clock *clock)
{
    if (!m_view) {
        m_view = std::make_unique<BridgeSettingsView>(
            ScreenContext { *m_connection, *m_world->model, clock ? *clock : m_world->clock, m_world->settings });
        m_view->resize(900, 1850);
        m_view->show();
        // The page loads the configuration when it first appears.
        (void)QTest::qWaitFor([this] { return m_connection->v1Config().has_value(); }, 5000);
        testsupport::drainPostedEvents();
    }
    return *m_view;
}

QMessageBox *TestBridgeSettingsView::confirmation()
{
    QMessageBox *box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = view().findChild<QMessageBox *>(u"confirmation"_s)) != nullptr; }, 2000);
    return box;
}

void TestBridgeSettingsView::drawsThePage()
{
    // Real round trips on the system clock, and a running connection, as the page shows them.
    m_connection->connectToBridge();
    QTRY_VERIFY(m_connection->status().isConnected());
    BridgeSettingsView &page = view(&pellanor::Clock::system());
    QTRY_COMPARE(shownTexts(page, u"headerName"_s), QStringList { u"Loft bridge"_s });
    QCOMPARE(shownTexts(page, u"headerSubtitle"_s).value(0),
        u"Hue Bridge (BSB002) \u00B7 "_s + pellanor::toQString(m_connection->info().host));
    QStringList titles = shownTexts(page, u"sectionTitle"_s);
    QCOMPARE(titles,
        (QStringList { u"Bridge"_s, u"Network"_s, u"Software Update"_s, u"Security"_s, u"Network Latency"_s,
            u"Registered Apps (9)"_s, u"Backup"_s }));
    QTRY_VERIFY_WITH_TIMEOUT(page.page().latency().samples().size() >= 3, 10'000); // sampling while shown
    testsupport::drainPostedEvents();
    vrktest::saveShot(page, u"bridge"_s);
    // The value axis draws its lines from zero a whole step apart, so each label ("%d ms") names its line.
    auto *axis = qobject_cast<QValueAxis *>(
        page.findChild<QChartView *>(u"latencyChart"_s)->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(axis);
    QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
    QCOMPARE(axis->tickAnchor(), 0.0);
    QCOMPARE(axis->min(), 0.0);
    QCOMPARE(std::fmod(axis->tickInterval(), 1.0), 0.0);
    QCOMPARE(std::fmod(axis->max(), axis->tickInterval()), 0.0);
    QVERIFY(axis->max() / axis->tickInterval() <= 4);
    VERIFY_NO_CLIPPED_TEXT(page);
    VERIFY_NO_CLIPPED_CONTROLS(page);
    saveDocShot(page, u"bridge"_s);
    page.findChild<QLineEdit *>(u"bridgeName"_s)->setText(u"Hue Bridge Simulator"_s); // a long name fits its field
    VERIFY_NO_CLIPPED_CONTROLS(page);

    m_view->hide();
    QVERIFY(!page.page().latency().isRunning());
}

void TestBridgeSettingsView::latencyLinesSitOnWholeValues_data()
{
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::newRow("no samples") << 0.0 << 2.0 << 1.0;
    QTest::newRow("a fast bridge") << 1.3 << 2.0 << 1.0;
    QTest::newRow("where 0, 1, 3, 5 ms were drawn") << 5.2 << 6.0 << 2.0;
    QTest::newRow("just past four steps") << 3.5 << 6.0 << 2.0;
    QTest::newRow("tens") << 38.0 << 60.0 << 20.0;
    QTest::newRow("a slow answer") << 430.0 << 600.0 << 200.0;
    QTest::newRow("not a number") << qQNaN() << 2.0 << 1.0;
}

void TestBridgeSettingsView::latencyLinesSitOnWholeValues()
{
    QFETCH(double, highest);
    QFETCH(double, top);
    QFETCH(double, step);
    QCOMPARE(latencyScale(highest), (LatencyScale { .top = top, .step = step }));
}

void TestBridgeSettingsView::renamesFromTheField()
{
    BridgeSettingsView &page = view();
    auto *field = page.findChild<QLineEdit *>(u"bridgeName"_s);
    QCOMPARE(field->text(), u"Loft bridge"_s);
    auto rename = [&] { return page.findChild<QPushButton *>(u"rename"_s); };
    QVERIFY(!rename()->isEnabled());
    field->setText(u"Ab "_s);
    QVERIFY(!rename()->isEnabled());
    QCOMPARE(visibleCount(page, u"nameWarning"_s), 1);
    field->setText(u" Attic "_s);
    QVERIFY(rename()->isEnabled());
    QCOMPARE(visibleCount(page, u"nameWarning"_s), 0);
    QTest::mouseClick(rename(), Qt::LeftButton);
    QTRY_COMPARE(shownTexts(page, u"statusText"_s), QStringList { u"Renamed to \u201CAttic\u201D"_s });
    QCOMPARE(visibleCount(page, u"working"_s), 1);
    QTRY_VERIFY(m_world->clock.hasWakeUps());
    m_world->clock.advance(500ms);
    QTRY_COMPARE(shownTexts(page, u"headerName"_s), QStringList { u"Attic"_s });
    QCOMPARE(visibleCount(page, u"working"_s), 0);
    QCOMPARE(field->text(), u" Attic "_s); // what the user typed stays
}

void TestBridgeSettingsView::showsRecentKeysFirst()
{
    BridgeSettingsView &page = view();
    QTRY_COMPARE(visibleCount(page, u"keyRow"_s), 8);
    auto *toggle = page.findChild<QPushButton *>(u"showAllKeys"_s);
    QCOMPARE(toggle->text(), u"Show All 9 Apps"_s);
    // This app's key was used last: it leads, marked and never removable; the others can go below 1.31.
    QCOMPARE(shownTexts(page, u"appName"_s).value(0), u"vantrelisk \u2014 test"_s);
    QCOMPARE(visibleCount(page, u"removeKey"_s), 7);
    // Its chip, and every other, reads on its fill as drawn in each palette.
    QWidget &window = *page.window();
    QVERIFY(!page.findChildren<SysPill *>().isEmpty());
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        window.setPalette(palette);
        const QImage drawn = vrktest::rendered(window);
        for (SysPill *pill : page.findChildren<SysPill *>()) {
            if (!pill->isVisibleTo(&window)) {
                continue;
            }
            const QRect box(pill->mapTo(&window, QPoint()), pill->size());
            const auto [fill, ratio] = vrktest::faceAndStrongest(drawn.copy(box.adjusted(2, 1, -2, -1)));
            QVERIFY2(ratio >= Theme::minimumTextContrast,
                qPrintable(u"%1, \"%2\": %3:1 on %4"_s.arg(name, pill->text()).arg(ratio, 0, 'f', 2).arg(fill.name())));
        }
    }
    window.setPalette(QPalette());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_COMPARE(visibleCount(page, u"keyRow"_s), 9);
    QCOMPARE(page.findChild<QPushButton *>(u"showAllKeys"_s)->text(), u"Show Recent Only"_s);

    QTest::mouseClick(page.findChildren<QPushButton *>(u"removeKey"_s).value(0), Qt::LeftButton);
    QMessageBox *box = confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"The app using this key will lose access to the bridge and must be paired again."_s);
    box->button(QMessageBox::Cancel)->click();
    testsupport::drainPostedEvents();
    QCOMPARE(page.page().working(), std::nullopt); // closing without the action sends nothing
}

void TestBridgeSettingsView::relativeTimesAgeWithTheClock()
{
    BridgeSettingsView &page = view();
    auto synced = [&page] {
        for (QLabel *label : page.findChild<QWidget *>(u"headerSection"_s)->findChildren<QLabel *>()) {
            if (label->text().startsWith(u"synced "_s)) {
                return label->text();
            }
        }
        return QString();
    };
    QCOMPARE(synced(), u"synced just now"_s);
    const QWidget *header = page.findChild<QWidget *>(u"headerSection"_s);
    m_world->clock.advance(std::chrono::minutes(6));
    QCOMPARE(synced(), u"synced 6 min. ago"_s);
    QCOMPARE(page.findChild<QWidget *>(u"headerSection"_s), header); // the page is not drawn anew for it

    // The bridge's local time runs on with the clock, in the bridge's zone, not where the configuration was read.
    auto localTime = [&page]() -> QString {
        for (const QLabel *title : page.findChildren<QLabel *>(u"infoLabel"_s)) {
            if (title->text() == u"Bridge local time"_s) {
                auto *grid = qobject_cast<QGridLayout *>(title->parentWidget()->layout());
                const int index = grid->indexOf(title);
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(index, &row, &column, &rows, &columns);
                return qobject_cast<SysInfoValue *>(grid->itemAtPosition(row, 1)->widget())->value();
            }
        }
        return {};
    };
    const QDateTime shown = QDateTime::fromString(localTime(), u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY2(shown.isValid(), qPrintable(localTime()));
    m_world->clock.advance(std::chrono::minutes(7));
    const QDateTime later = QDateTime::fromString(localTime(), u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY2(std::abs(shown.secsTo(later) - 7 * 60) <= 1, qPrintable(localTime()));
    QCOMPARE(page.findChild<QWidget *>(u"headerSection"_s), header);
}

void TestBridgeSettingsView::retrustForgetsThePin()
{
    BridgeSettingsView &page = view();
    QVERIFY(m_connection->info().certificateSHA256);
    const QString pinned = page.findChild<SysInfoValue *>(u"fingerprint"_s)->value();
    QCOMPARE(pinned.count(u':'), 31);
    QTest::mouseClick(page.findChild<QPushButton *>(u"retrust"_s), Qt::LeftButton);
    QMessageBox *box = confirmation();
    QVERIFY(box);
    QVERIFY(box->text().contains(pellanor::toQString(m_connection->info().host)));
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == u"Re-trust Certificate"_s) {
            button->click();
        }
    }
    QCOMPARE(m_connection->info().certificateSHA256, std::nullopt);
    QTRY_COMPARE(page.findChild<SysInfoValue *>(u"fingerprint"_s)->value(), u"Not yet pinned"_s);
}

void TestBridgeSettingsView::exportOutlivesThePage()
{
    BridgeSettingsView &first = view();
    int askedGonePage = 0;
    first.setSaveChooser(
        [&askedGonePage](const QString &, std::function<void(std::optional<QString>)>) { ++askedGonePage; });
    QTest::mouseClick(first.findChild<QPushButton *>(u"exportBackup"_s), Qt::LeftButton);
    BridgePageModel &model = first.page();
    QPointer<BackupExportJob> job = model.runningExport();
    QVERIFY(job && !job->awaitsFile());
    m_view.reset(); // the user changes section while the bridge is read
    QTRY_VERIFY(job && job->awaitsFile());
    QCOMPARE(askedGonePage, 0);
    QCOMPARE(model.working(), std::optional(u"Exporting"_s));

    // The next visit asks for the file, and the backup is written there.
    const QString path = m_dir.filePath(u"later.json"_s);
    QString proposed;
    auto second = std::make_unique<BridgeSettingsView>(
        ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
    second->setSaveChooser([&](const QString &name, std::function<void(std::optional<QString>)> chosen) {
        proposed = name;
        chosen(path);
    });
    QTRY_COMPARE(model.lastBackup(), std::optional(path));
    QVERIFY(proposed.startsWith(u"Loft bridge backup "_s));
    QVERIFY(model.message() && model.message()->success);
    QCOMPARE(model.working(), std::nullopt);
    QVERIFY(QFile::exists(path));
    second.reset();
    QTRY_VERIFY(!job); // released and done: it goes
}

void TestBridgeSettingsView::comparesFromTheSheet()
{
    BridgeSettingsView &page = view();
    const QString path = m_dir.filePath(u"before.json"_s);
    page.setSaveChooser([path](const QString &, std::function<void(std::optional<QString>)> chosen) { chosen(path); });
    QTest::mouseClick(page.findChild<QPushButton *>(u"exportBackup"_s), Qt::LeftButton);
    QTRY_COMPARE(page.page().lastBackup(), std::optional(path));
    QTRY_COMPARE(shownTexts(page, u"lastExport"_s), QStringList { u"Last export: "_s + path });

    const QJsonArray lights = m_bridge->sim->store().ofType(u"light"_s);
    const QString lightID = lights.first().toObject().value(u"id"_s).toString();
    QVERIFY(m_bridge->sim->changeResource(
        u"light"_s, lightID, QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading lamp"_s } } } }));
    const QJsonArray scenes = m_bridge->sim->store().ofType(u"scene"_s);
    QVERIFY(m_bridge->sim->deleteResource(u"scene"_s, scenes.first().toObject().value(u"id"_s).toString()));

    QTest::mouseClick(page.findChild<QPushButton *>(u"compareBackups"_s), Qt::LeftButton);
    QTRY_VERIFY(page.comparison());
    auto *sheet = page.comparison()->findChild<SysBackupDiffSheet *>();
    QCOMPARE(sheet->model().before(), Source::file(path));
    QCOMPARE(sheet->model().after(), Source::live());
    QVERIFY(!sheet->model().isCompared()); // nothing compared on appearing
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"compare"_s), Qt::LeftButton);
    QTRY_VERIFY(sheet->model().isCompared());
    QVERIFY(!sheet->model().entries().empty());
    QCOMPARE(*sheet->model().selection(), sheet->model().entries().front().id());
    QVERIFY(sheet->model().report().startsWith(u"Vantrelisk backup comparison\nBefore: Loft bridge \u00B7 "_s));
    QVERIFY(sheet->model().report().contains(u"metadata.name: \""_s));
    page.comparison()->resize(1000, 680);
    testsupport::drainPostedEvents();
    vrktest::saveShot(*page.comparison(), u"backup-compare"_s);
    VERIFY_NO_CLIPPED_TEXT(*page.comparison());
    saveDocShot(*page.comparison(), u"backup-compare"_s);

    QTest::mouseClick(sheet->findChild<QPushButton *>(u"done"_s), Qt::LeftButton);
    QTRY_VERIFY(!page.comparison());

    // The same backup on both sides: the list gives way to the empty state of the option in force.
    SysBackupDiffSheet same(*m_connection, m_world->model->splitSettings(), Source::file(path), Source::file(path), true);
    same.resize(1000, 680);
    same.show();
    QTRY_VERIFY(same.model().isCompared());
    QVERIFY(same.model().entries().empty());
    const auto emptyText = [&same](const QString &name) {
        auto *empty = same.findChild<EmptyState *>(name);
        QStringList texts;
        for (const QLabel *label : empty->findChildren<QLabel *>()) {
            texts << label->text();
        }
        return empty->isVisible() ? texts.join(u'|') : QString();
    };
    QCOMPARE(emptyText(u"noDifferences.ignoring"_s), u"No Differences|Configuration is identical (live state ignored)."_s);
    QCOMPARE(emptyText(u"noDifferences"_s), QString());
    same.findChild<QCheckBox *>(u"ignoreLiveState"_s)->setChecked(false);
    QTRY_COMPARE(emptyText(u"noDifferences"_s), u"No Differences|The two snapshots are identical."_s);
    QCOMPARE(emptyText(u"noDifferences.ignoring"_s), QString());
    testsupport::drainPostedEvents();
    const auto hints = [&same] {
        int shown = 0;
        for (const QLabel *label : same.findChildren<QLabel *>()) {
            shown += label->text() == u"Select a resource"_s && label->isVisible() ? 1 : 0;
        }
        return shown;
    };
    QCOMPARE(hints(), 1); // the detail asks for a pick once, and no stale copy stays beside it
    vrktest::saveShot(same, u"backup-compare-identical"_s);
    VERIFY_NO_CLIPPED_TEXT(same);
}

void TestBridgeSettingsView::sheetReportsAHostileFileInOneSentence()
{
    const QString fifo = m_dir.filePath(u"pipe.json"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SysBackupDiffSheet sheet(*m_connection, m_world->model->splitSettings(), Source::file(fifo), Source::live(), true);
    sheet.show();
    QTRY_VERIFY(!sheet.model().isBusy());
    auto *error = sheet.findChild<vantrelisk::FooterMessage *>(u"error"_s);
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), u"\u201Cpipe.json\u201D isn't a file."_s);
    QCOMPARE(error->symbol(), u"exclamationmark.triangle"_s);
    QCOMPARE(error->role(), vantrelisk::Theme::red);
    QVERIFY(!sheet.model().isCompared());
    vrktest::saveShot(sheet, u"backup-compare-error"_s);
    VERIFY_NO_CLIPPED_TEXT(sheet);
}

void TestBridgeSettingsView::forgetStopsTheHistoryThenDropsTheBridge()
{
    vrktest::ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic & Loft"));
    AppModel &model = world.loadModel();
    QTRY_COMPARE(model.connections().size(), std::size_t(1));
    std::vector<std::size_t> connectionsWhenStopped;
    world.sensorHistory.onStop
        = [&](const std::string &) { connectionsWhenStopped.push_back(model.connections().size()); };
    auto page = std::make_unique<BridgeSettingsView>(
        ScreenContext { *model.connections().front(), model, world.clock, world.settings });
    page->show();
    QTest::mouseClick(page->findChild<QPushButton *>(u"forget"_s), Qt::LeftButton);
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = page->findChild<QMessageBox *>(u"confirmation"_s)) != nullptr);
    QCOMPARE(box->windowTitle(), u"Forget this bridge?"_s);
    const QList<QAbstractButton *> buttons = box->buttons();
    const auto forget = std::find_if(buttons.begin(), buttons.end(),
        // The name as written: its "&" doubled, so it reads as it stands rather than marking a mnemonic.
        [](QAbstractButton *button) { return button->text() == u"Forget \u201CAttic && Loft\u201D"_s; });
    QVERIFY(forget != buttons.end());
    (*forget)->click();
    QCOMPARE(world.sensorHistory.stopped, std::vector<std::string> { "AAA" });
    QCOMPARE(connectionsWhenStopped, std::vector<std::size_t> { 1 });
    QVERIFY(model.connections().empty());
    page.reset();
    testsupport::drainPostedEvents();
}

// The classic configuration is refused: the page says so where its values would be, instead of waiting forever
// or showing bare dashes, and reads it again once the bridge answers.
void TestBridgeSettingsView::anUnreadConfigurationIsSaidAndReadAgain()
{
    m_bridge->sim->refuseRequests("GET", u"/api/"_s, 503);
    m_connection->connectToBridge();
    QTRY_VERIFY_WITH_TIMEOUT(m_connection->v1ConfigError().has_value(), 10'000);
    QVERIFY(!m_connection->v1Config());
    m_view = std::make_unique<BridgeSettingsView>(
        ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
    m_view->resize(900, 1850);
    m_view->show();
    BridgeSettingsView &page = *m_view;
    QTRY_COMPARE(shownTexts(page, u"configFailureText"_s).size(), 1);
    const QString failure = shownTexts(page, u"configFailureText"_s).front();
    QVERIFY2(failure.startsWith(u"The bridge's configuration couldn't be read. HTTP 503"_s), qPrintable(failure));
    const QString unknown = u"Not known: the bridge's configuration couldn't be read."_s;
    QCOMPARE(shownTexts(page, u"sectionFooter"_s).filter(unknown).size(), 3); // Bridge, Network, Software Update
    const QStringList all = shownTexts(page, QString());
    QVERIFY2(!all.contains(u"Loading\u2026"_s), qPrintable(all.join(u'\n')));
    QVERIFY(all.contains(unknown)); // where the registered apps would be
    QVERIFY(shownTexts(page, u"sectionTitle"_s).contains(u"Registered Apps"_s));
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"bridge-config-not-read"_s);

    // The bridge answers again: once the retry's wait has passed the configuration is read again, without Refresh.
    m_bridge->sim->stopRefusingRequests();
    for (int told = 0; told < 10 && !m_connection->v1Config(); ++told) {
        m_world->clock.advance(pellanor::retryWait(told + 1));
        if (QTest::qWaitFor([&] { return m_connection->v1Config().has_value(); }, 2000)) {
            break;
        }
    }
    QVERIFY(m_connection->v1Config().has_value());
    QVERIFY(!m_connection->v1ConfigError());
    QTRY_VERIFY(shownTexts(page, u"configFailureText"_s).isEmpty());
    QVERIFY(shownTexts(page, u"sectionFooter"_s).filter(unknown).isEmpty());
    QTRY_VERIFY2(shownTexts(page, u"sectionTitle"_s).contains(u"Registered Apps (9)"_s),
        qPrintable(shownTexts(page, u"sectionTitle"_s).join(u',')));
}

VRK_TEST_MAIN(TestBridgeSettingsView)
#include "TestBridgeSettingsView.moc"
