/*
 * Drives the gallery's create and filter menus by triggering their actions and then reading what
 * the ScenesModel has been asked to show, filter or export. The live home is started once and
 * serves every test, while init() gives each test a new world and model. Most tests put a menu
 * straight on m_model; the last two go through view(), which builds the whole ScenesView on first
 * use, and they read that view's own model instead. The helper asked() turns the model's state
 * into one short string, so a data row can name its outcome as text.
 */
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "features/scenes/SceneSheets.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "features/scenes/gallery/SceneMenus.h"
#include "features/scenes/gallery/ScenesView.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using scenestest::findAction;
using scenestest::menuTitles;

namespace
{

// A missing id reads as a dash and an empty one as nothing, so the two stay apart in a failed
// comparison.
QString text(const std::optional<std::string> &id)
{
    return id ? QString::fromStdString(*id) : u"-"_s;
}

// What the model was asked to show: "sheet saveCurrent zu", "page harmony -", "importing" or "nothing".
QString asked(const ScenesModel &model)
{
    // The order decides what is reported when more than one thing is set: a sheet hides the path,
    // and the path hides the import flag. With a page open and an import running, the result is
    // still "page ...".
    if (const auto &sheet = model.sheet()) {
        // Any kind other than saveCurrent reads as "duplicate" here.
        return u"sheet "_s + (sheet->kind == SceneSheet::Kind::saveCurrent ? u"saveCurrent "_s : u"duplicate "_s)
            + text(sheet->id);
    }
    if (!model.path().empty()) {
        // Only the top page counts; back() needs the check for an empty path above.
        const SceneRoute &route = model.path().back();
        QString kind;
        switch (route.kind) {
        case SceneRoute::Kind::fromImage:
            kind = u"fromImage"_s;
            break;
        case SceneRoute::Kind::harmony:
            kind = u"harmony"_s;
            break;
        case SceneRoute::Kind::smartEditor:
            kind = u"smartEditor"_s;
            break;
        default:
            kind = u"other"_s;
        }
        return u"page "_s + kind + u" "_s + text(route.id);
    }
    return model.isImporting() ? u"importing"_s : u"nothing"_s;
}

// QIcon has no comparison of its own, so icons are compared by their pixels, drawn at one fixed
// size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

}

class TestSceneMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createItems();
    void createStarts_data();
    void createStarts();
    void importAskedTwiceChangesNothing();
    void filterItems();
    void filterChoosesGroupAndSort();
    void exportVisible_data();
    void exportVisible();
    void toolbarFollowsTabAndKey();
    void shots();

private:
    ScenesView &view();

    // Declared first and so destroyed last: the model and the view below are both built on its
    // clock, and the view on its connection too.
    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<ScenesModel> m_model;
    std::unique_ptr<ScenesView> m_view;
};

void TestSceneMenus::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneMenus::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneMenus::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    // view() dereferences the world's model, so it has to exist before a test asks for the view.
    m_world->makeModel();
    m_model = std::make_unique<ScenesModel>(m_world->settings, m_home.clock);
}

void TestSceneMenus::cleanup()
{
    // The view goes first, then the model, then the world whose settings both were given. Draining
    // afterwards keeps events posted by this test from running in the next one.
    m_view.reset();
    m_model.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

ScenesView &TestSceneMenus::view()
{
    // Within one test each call returns the same view; cleanup() resets it, so the next test that
    // asks gets a new one.
    if (!m_view) {
        m_view = std::make_unique<ScenesView>(
            ScreenContext { *m_home.connection, *m_world->model, m_home.clock, m_world->settings });
        m_view->resize(1180, 760);
        m_view->show();
        (void)QTest::qWaitForWindowExposed(m_view.get());
    }
    return *m_view;
}

void TestSceneMenus::createItems()
{
    SceneCreateMenu menu(*m_model);
    QCOMPARE(menu.text(), u"New Scene"_s);
    // The comparison covers order and separators too, a separator reading as "-". The ellipsis is
    // the single character U+2026, which findAction() is given as well.
    QCOMPARE(menuTitles(menu.content()),
        (QStringList { u"Save Current State as Scene\u2026"_s, u"Scene from Image\u2026"_s,
            u"Generate Colour Harmony\u2026"_s, u"-"_s, u"Import Scenes\u2026"_s, u"-"_s,
            u"New Smart Scene\u2026"_s }));
    const QKeySequence key(Qt::CTRL | Qt::ALT | Qt::Key_N);
    QCOMPARE(findAction(menu.content(), u"Save Current State as Scene\u2026"_s)->shortcut(), key);
    QCOMPARE(menu.toolTip(), u"Create a scene"_s);
}

void TestSceneMenus::createStarts_data()
{
    // An empty filter means that createStarts() leaves the group filter unset, which then shows as
    // the dash in "expected".
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected");

    QTest::newRow("save current, zone") << u"zu"_s << u"Save Current State as Scene\u2026"_s
                                        << u"sheet saveCurrent zu"_s;
    QTest::newRow("save current, all") << QString() << u"Save Current State as Scene\u2026"_s
                                       << u"sheet saveCurrent -"_s;
    QTest::newRow("image, zone") << u"zu"_s << u"Scene from Image\u2026"_s << u"page fromImage zu"_s;
    QTest::newRow("image, all") << QString() << u"Scene from Image\u2026"_s << u"page fromImage -"_s;
    // A room id travels the same way as a zone id: "ra" comes out as "page harmony ra", just as
    // "zu" does for the image page.
    QTest::newRow("harmony, room") << u"ra"_s << u"Generate Colour Harmony\u2026"_s << u"page harmony ra"_s;
    QTest::newRow("harmony, all") << QString() << u"Generate Colour Harmony\u2026"_s << u"page harmony -"_s;
    QTest::newRow("import") << u"zu"_s << u"Import Scenes\u2026"_s << u"importing"_s;
    // On a smartEditor route an id names the smart scene to edit, so a new one must carry none,
    // even with "zu" chosen.
    QTest::newRow("smart scene ignores the filter") << u"zu"_s << u"New Smart Scene\u2026"_s << u"page smartEditor -"_s;
}

void TestSceneMenus::createStarts()
{
    QFETCH(QString, filter);
    QFETCH(QString, item);
    QFETCH(QString, expected);
    SceneCreateMenu menu(*m_model);
    // The filter is read when the item is chosen, not when the menu was made.
    if (!filter.isEmpty()) {
        m_model->setGroupFilter(filter.toStdString());
    }
    // Shows that setting the filter opens nothing, so whatever is found after the trigger came
    // from the menu item.
    QCOMPARE(asked(*m_model), u"nothing"_s);
    findAction(menu.content(), item)->trigger();
    QCOMPARE(asked(*m_model), expected);
}

void TestSceneMenus::importAskedTwiceChangesNothing()
{
    SceneCreateMenu menu(*m_model);
    m_model->setImporting(true);
    // The spy is made after the flag is set, so it counts only what the menu item causes and not
    // that first change.
    QSignalSpy changed(m_model.get(), &ScenesModel::importingChanged);
    findAction(menu.content(), u"Import Scenes\u2026"_s)->trigger();
    QVERIFY(m_model->isImporting());
    QCOMPARE(changed.count(), 0);
}

void TestSceneMenus::filterItems()
{
    SceneFilterMenu menu(*m_model, *m_home.connection);
    QCOMPARE(menu.text(), u"Filter"_s);
    QCOMPARE(menu.toolTip(), u"Filter by room or zone, change sort order"_s);
    // "&&" is how Qt writes a literal ampersand in an action's text. In this listing "-- " leads a
    // section heading, " >" follows a submenu's title and two spaces lead the entries inside it.
    QCOMPARE(menuTitles(menu.content()),
        (QStringList { u"All Rooms && Zones"_s, u"-"_s, u"-- Rooms"_s, u"Attic"_s, u"Bedroom"_s, u"-- Zones"_s,
            u"Upstairs"_s, u"-"_s, u"Sort By >"_s, u"  Name"_s, u"  Recently Recalled"_s, u"-"_s,
            u"Export Visible Scenes\u2026"_s }));
    // With no group filter set, the entry for all groups is the checked one, and a new profile
    // sorts by name.
    QVERIFY(findAction(menu.content(), u"All Rooms && Zones"_s)->isChecked());
    QVERIFY(findAction(menu.content(), u"Name"_s)->isChecked());
    QVERIFY(!findAction(menu.content(), u"Attic"_s)->isChecked());
    QVERIFY(findAction(menu.content(), u"Export Visible Scenes\u2026"_s)->isEnabled());
}

void TestSceneMenus::filterChoosesGroupAndSort()
{
    SceneFilterMenu menu(*m_model, *m_home.connection);
    const QImage open = iconImage(symbolIcon(u"line.3.horizontal.decrease.circle"));
    const QImage filled = iconImage(symbolIcon(u"line.3.horizontal.decrease.circle.fill"));
    // If both symbols drew the same picture, for instance an empty one, the icon checks below
    // would pass without proving anything.
    QVERIFY(open != filled);
    QCOMPARE(iconImage(menu.icon()), open);

    findAction(menu.content(), u"Upstairs"_s)->trigger();
    QCOMPARE(m_model->groupFilter(), std::optional<std::string>("zu"));
    // The icon is compared before refill() runs, so it has to follow the model by itself; the
    // check marks are read after it.
    QCOMPARE(iconImage(menu.icon()), filled);
    menu.refill(); // as when it opens again
    QVERIFY(findAction(menu.content(), u"Upstairs"_s)->isChecked());
    QVERIFY(!findAction(menu.content(), u"All Rooms && Zones"_s)->isChecked());

    findAction(menu.content(), u"All Rooms && Zones"_s)->trigger();
    // Choosing all groups clears the filter to no value, not to an empty id.
    QCOMPARE(m_model->groupFilter(), std::nullopt);
    QCOMPARE(iconImage(menu.icon()), open);

    findAction(menu.content(), u"Recently Recalled"_s)->trigger();
    QCOMPARE(m_model->sort(), SceneSort::recent);
    // The sort order goes into the profile's settings as well as the model, under a readable word.
    QCOMPARE(m_world->settings.value(u"scenes.sort"_s).toString(), u"recent"_s);
    menu.refill();
    QVERIFY(findAction(menu.content(), u"Recently Recalled"_s)->isChecked());
    QVERIFY(!findAction(menu.content(), u"Name"_s)->isChecked());
}

void TestSceneMenus::exportVisible_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("exported"); // empty: no export asked

    QTest::newRow("a zone") << u"zu"_s << QString() << QStringList { u"Sunset"_s };
    // Filter and search both have to match, and the search takes part of a name in any case: "rel"
    // finds "Relax" in room "rb".
    QTest::newRow("a room, searched") << u"rb"_s << u"rel"_s << QStringList { u"Relax"_s };
    QTest::newRow("search over all") << QString() << u"conc"_s << QStringList { u"Concentrate"_s };
    QTest::newRow("search matching nothing") << QString() << u"zzz"_s << QStringList {};
    // "Relax" exists, as the row for "rb" shows, but not in zone "zu", so the combination leaves
    // nothing.
    QTest::newRow("search outside the filter") << u"zu"_s << u"relax"_s << QStringList {};
}

void TestSceneMenus::exportVisible()
{
    QFETCH(QString, filter);
    QFETCH(QString, search);
    QFETCH(QStringList, exported);
    // The menu is made before filter and search are set, so the export has to read both from the
    // model when the item is triggered.
    SceneFilterMenu menu(*m_model, *m_home.connection);
    if (!filter.isEmpty()) {
        m_model->setGroupFilter(filter.toStdString());
    }
    m_model->setSearch(search);
    QSignalSpy asked(m_model.get(), &ScenesModel::exportFileChanged);
    findAction(menu.content(), u"Export Visible Scenes\u2026"_s)->trigger();
    if (exported.isEmpty()) {
        // With no visible scene the model is left untouched: no signal goes out and no empty file
        // is set.
        QCOMPARE(asked.count(), 0);
        QCOMPARE(m_model->exportFile(), nullptr);
        return;
    }
    QVERIFY(m_model->exportFile());
    QStringList names;
    for (const auto &entry : m_model->exportFile()->scenes) {
        names << QString::fromStdString(entry.name);
    }
    QCOMPARE(names, exported);
}

void TestSceneMenus::toolbarFollowsTabAndKey()
{
    ScenesView &section = view();
    // Shortcuts are delivered only to an active window, so without this the key presses below
    // would do nothing.
    section.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&section));
    ScenesHome &home = section.home();
    QVERIFY(home.filterMenu().isVisible());
    QVERIFY(home.createMenu().isVisible());

    // The filter is set before the tab changes, to show that it still applies on the smart tab,
    // where its menu is hidden.
    section.model().setGroupFilter(std::string("ra"));
    section.model().setTab(ScenesTab::smart);
    QVERIFY(!home.filterMenu().isVisible());
    QVERIFY(home.createMenu().isVisible());
    QTest::keyClick(&section, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(asked(section.model()), u"sheet saveCurrent ra"_s);
    // Clearing the sheet makes the second key press set it anew; otherwise the last check would
    // pass on the old value.
    section.model().setSheet(std::nullopt);

    section.model().setTab(ScenesTab::scenes);
    QVERIFY(home.filterMenu().isVisible());
    section.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&section));
    QTest::keyClick(&section, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(asked(section.model()), u"sheet saveCurrent ra"_s);
}

void TestSceneMenus::shots()
{
    ScenesView &section = view();
    // A fixed present keeps text that depends on the current time the same in every run's picture.
    section.findChild<SceneGalleryView *>()->setNow(
        [] { return QDateTime(QDate(2026, 12, 18), QTime(0, 0), QTimeZone::utc()); });
    section.model().setSelection(std::string("sa"));
    QTest::qWait(50);
    // Tried again until the layout has settled; on failure the message lists the texts that are
    // still cut off.
    QTRY_VERIFY2(vrktest::clippedTexts(section.home()).isEmpty(),
        qPrintable(vrktest::clippedTexts(section.home()).join(u", "_s)));
    vrktest::saveShot(section, u"scenes-gallery"_s);
}

VRK_TEST_MAIN(TestSceneMenus)
#include "TestSceneMenus.moc"
