#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "features/system/SysCodeView.h"
#include "features/system/SysCodeViewLines.h"
#include "features/system/SysJSONTree.h"
#include "features/system/SysJSONViewer.h"
#include "pellanor/core/Text.h"
#include "support/Shots.h"

using vrktest::saveShot;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;

namespace
{

JSONValue sample()
{
    return *JSONValue::parse(R"({"type": "light", "id": "l1", "metadata": {"name": "Desk"}, "href": "a/b",
                                 "on": {"on": true}, "dimming": {"brightness": 42.5}})");
}

QWidget *shownContent(const SysJSONViewer &viewer)
{
    return viewer.findChild<QStackedWidget *>()->currentWidget();
}


}

class TestSysJSONViewer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<QSettings>(m_dir->filePath(u"settings.ini"_s), QSettings::IniFormat);
    }

    void storedModeChoosesTheForm_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("showsTree");
        QTest::addColumn<bool>("treeChecked");
        QTest::addColumn<bool>("textChecked");
        QTest::newRow("nothing stored") << QVariant() << true << true << false;
        QTest::newRow("tree") << QVariant(u"tree"_s) << true << true << false;
        QTest::newRow("text") << QVariant(u"text"_s) << false << false << true;
        QTest::newRow("any other word: text, no segment") << QVariant(u"raw"_s) << false << false << false;
        QTest::newRow("a number: text, no segment") << QVariant(3) << false << false << false;
    }

    void storedModeChoosesTheForm()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, showsTree);
        QFETCH(bool, treeChecked);
        QFETCH(bool, textChecked);
        if (stored.isValid()) {
            m_store->setValue(u"sys.jsonViewer.mode"_s, stored);
        }
        SysJSONViewer viewer(sample(), {}, *m_store);
        QCOMPARE(shownContent(viewer) == viewer.tree(), showsTree);
        QCOMPARE(shownContent(viewer) == viewer.text(), !showsTree);
        QCOMPARE(viewer.findChild<QToolButton *>(u"treeSegment"_s)->isChecked(), treeChecked);
        QCOMPARE(viewer.findChild<QToolButton *>(u"textSegment"_s)->isChecked(), textChecked);
    }

    void switchingShowsInEveryViewerAndPersists()
    {
        SysJSONViewer first(sample(), {}, *m_store);
        SysJSONViewer second(JSONValue::array({ 1, 2 }), {}, *m_store);
        QSettings otherStore(m_dir->filePath(u"other.ini"_s), QSettings::IniFormat);
        SysJSONViewer elsewhere(sample(), {}, otherStore);
        QTest::mouseClick(first.findChild<QToolButton *>(u"textSegment"_s), Qt::LeftButton);
        QCOMPARE(m_store->value(u"sys.jsonViewer.mode"_s).toString(), u"text"_s);
        QCOMPARE(shownContent(second), second.text());
        QCOMPARE(second.text()->codeView()->text(), u"[\n  1,\n  2\n]"_s);
        QCOMPARE(shownContent(elsewhere), elsewhere.tree()); // another profile's store
        SysJSONViewer later(sample(), {}, *m_store);
        QCOMPARE(shownContent(later), later.text());
        QTest::mouseClick(second.findChild<QToolButton *>(u"treeSegment"_s), Qt::LeftButton);
        QCOMPARE(shownContent(first), first.tree());
    }

    void copyJSONIsTheTextForm()
    {
        SysJSONViewer viewer(sample(), {}, *m_store);
        viewer.findChild<QToolButton *>(u"copyJSON"_s)->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(copied.contains(u"\"href\" : \"a/b\""_s)); // slashes not escaped
        viewer.setMode(u"text"_s);
        QCOMPARE(viewer.text()->codeView()->text(), copied);
        QCOMPARE(copied, pellanor::toQString(sample().prettyString()));
    }

    void newValueReachesBothForms()
    {
        SysJSONViewer viewer(sample(), {}, *m_store);
        viewer.setMode(u"text"_s);
        viewer.setValue(JSONValue::object({ { "x", 1 } }));
        QCOMPARE(viewer.text()->codeView()->text(), u"{\n  \"x\" : 1\n}"_s);
        viewer.setMode(u"tree"_s);
        QCOMPARE(viewer.tree()->model()->index(0, 0).data().toString(), u"{1}"_s);
    }

    void rendersReadably()
    {
        SysJSONViewer viewer(sample(), {}, *m_store);
        viewer.resize(380, 260);
        saveShot(viewer, u"json-viewer-tree"_s);
        viewer.setMode(u"text"_s);
        saveShot(viewer, u"json-viewer-text"_s);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_store;
};

VRK_TEST_MAIN(TestSysJSONViewer)
#include "TestSysJSONViewer.moc"
