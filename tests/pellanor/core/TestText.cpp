/*
 * Checks the trimming of blanks and the counting and cutting of text by the characters a reader
 * sees. Both parts are table-driven: one input is compared with the result of each variant.
 */
#include <QTest>

#include "pellanor/core/Text.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

class TestText final : public QObject
{
    Q_OBJECT

private slots:
    void trims_data();
    void trims();
    void characters_data();
    void characters();
};

void TestText::trims_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("blanks");
    QTest::addColumn<QString>("horizontal");
    QTest::newRow("nothing to cut") << u"Lamp"_s << u"Lamp"_s << u"Lamp"_s;
    QTest::newRow("only blanks") << u" \t \t"_s << QString() << QString();
    QTest::newRow("inner spaces stay") << u"  Desk  lamp\t"_s << u"Desk  lamp"_s << u"Desk  lamp"_s;
    // The default cuts only spaces and tabs; the wider set also takes U+00A0 and U+3000.
    QTest::newRow("no-break and ideographic spaces") << u"\u00A0Lamp\u3000"_s << u"\u00A0Lamp\u3000"_s << u"Lamp"_s;
    // The outer line breaks stop the trimming, so the spaces behind them stay too.
    QTest::newRow("line breaks stay") << u"\n Lamp \r\n"_s << u"\n Lamp \r\n"_s << u"\n Lamp \r\n"_s;
}

void TestText::trims()
{
    QFETCH(QString, text);
    QFETCH(QString, blanks);
    QFETCH(QString, horizontal);
    QCOMPARE(trimmed(text), blanks);
    QCOMPARE(trimmed(text, Blanks::horizontalSpace), horizontal);
    // The view points into a temporary string that lives until the end of the full expression,
    // after toQString has run.
    QCOMPARE(toQString(trimmed(std::string_view(toStdString(text)))), blanks); // the UTF-8 form cuts the same
}

void TestText::characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstTwo");
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("letters") << u"abc"_s << 3 << u"ab"_s;
    QTest::newRow("combining accent is one") << u"e\u0301e\u0301x"_s << 3 << u"e\u0301e\u0301"_s;
    QTest::newRow("emoji with a skin tone is one") << u"\U0001F44D\U0001F3FD!"_s << 2 << u"\U0001F44D\U0001F3FD!"_s;
    // Twelve UTF-16 units form six regional indicators, which pair up into three flags.
    QTest::newRow("flags are never split") << u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9"_s << 3
                                           << u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"_s;
    QTest::newRow("fewer than asked") << u"a"_s << 1 << u"a"_s;
}

void TestText::characters()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, firstTwo);
    // QCOMPARE wants both sides to have the same type.
    QCOMPARE(characterCount(text), std::size_t(count));
    QCOMPARE(firstCharacters(text, 2), firstTwo);
}

VRK_TEST_GUILESS_MAIN(TestText)
#include "TestText.moc"
