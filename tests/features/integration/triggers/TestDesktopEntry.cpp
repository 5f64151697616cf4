/*
 * Feeds small desktop files, held in memory, to the parser and compares the name and the hidden
 * flag it returns. Each data row gives the bytes, the preferred languages in order, and whether
 * the parser should return an entry at all.
 */
#include <QTest>

#include "features/integration/triggers/DesktopEntry.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

// The desktop files the trigger rules name applications by.
class TestDesktopEntry final : public QObject
{
    Q_OBJECT

private slots:
    void desktopEntries_data();
    void desktopEntries();
};

void TestDesktopEntry::desktopEntries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noDisplay");

    // The second group has a name and NoDisplay of its own. The rows expect "Terminal" and false,
    // so keys outside [Desktop Entry] must not count.
    const QByteArray terminal = "# a comment\n[Desktop Entry]\nType=Application\nName=Terminal\n"
                                "Name[de]=Terminal\\sDE\nName[de_AT]=Terminal AT\nExec=rm -rf /\n"
                                "[Desktop Action new]\nName=New Window\nNoDisplay=true\n";
    QTest::newRow("plain name") << terminal << QStringList() << true << u"Terminal"_s << false;
    QTest::newRow("country before language") << terminal << QStringList { u"de_AT"_s, u"de"_s } << true
                                             << u"Terminal AT"_s << false;
    // There is no de_CH name, so the next language, de, is used, and its \s turns into a space.
    QTest::newRow("language, with its escapes") << terminal << QStringList { u"de_CH"_s, u"de"_s } << true
                                                << u"Terminal DE"_s << false;
    QTest::newRow("hidden from menus") << QByteArray("[Desktop Entry]\r\nName=Helper\r\nNoDisplay=true\r\n")
                                       << QStringList() << true << u"Helper"_s << true;
    // A missing name is no failure: the entry is returned with an empty one.
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\n") << QStringList() << true
                             << QString() << false;
    QTest::newRow("no entry group") << QByteArray("[Other]\nName=X\n") << QStringList() << false << QString()
                                    << false;
    // The length is given because the data holds zero bytes, at which it would otherwise end.
    QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << QStringList() << false << QString()
                              << false;
    // Valid at its start, but 25 bytes over the limit, so size alone must refuse it.
    QTest::newRow("oversized") << (QByteArray("[Desktop Entry]\nName=Big\n") + QByteArray(desktopEntryMaxBytes, '#'))
                               << QStringList() << false << QString() << false;
}

void TestDesktopEntry::desktopEntries()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, languages);
    QFETCH(bool, reads);
    QFETCH(QString, name);
    QFETCH(bool, noDisplay);
    const std::optional<DesktopEntry> entry = parseDesktopEntry(file, languages);
    QCOMPARE(entry.has_value(), reads);
    if (entry) {
        QCOMPARE(entry->name, name);
        QCOMPARE(entry->noDisplay, noDisplay);
    }
}

VRK_TEST_GUILESS_MAIN(TestDesktopEntry)
#include "TestDesktopEntry.moc"
