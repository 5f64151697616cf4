/*
 * Checks the text matching that turns a typed name into an item: folding text to a comparable
 * form, measuring edits and gaps, scoring a query against one candidate, then ranking or resolving
 * a list. The later steps build on the earlier ones, so a change in folding or scoring shows up in
 * the expected ranks and resolutions too. Scores fall into bands, from 1000 for equal folded texts
 * down to 50 for scattered characters in order. Most checks are tables; one generates words from a
 * fixed seed and compares scores with the edit distance.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include "pellanor/integration/FuzzyMatch.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::Literals::StringLiterals;

namespace {

// Stands for an empty optional in integer columns. Real scores and gap counts are not negative, so
// the two cannot be confused.
constexpr int absent = -1;

int orAbsent(std::optional<int> value)
{
    return value.value_or(absent);
}

// Lengthens a name by an exact number of characters, which sets its score: 20 extra after "Lamp"
// gives 800 - 20 = 780 for the query "lamp".
QString withXs(const char *start, int count)
{
    return QString::fromUtf8(start) + QString(count, u'x');
}

struct Item
{
    int id;
    std::string name;
};

}

class TestFuzzyMatch final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void normalize_data();
    void normalize();
    void levenshtein_data();
    void levenshtein();
    void subsequenceGaps_data();
    void subsequenceGaps();
    void score_data();
    void score();
    void typingScoresFollowTheEditDistance();
    void rank_data();
    void rank();
    void rankTakesAnyNameFunction();
    void rankKeepsInputOrderOfEqualScores();
    void resolve_data();
    void resolve();
};

void TestFuzzyMatch::normalize_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("normalized");
    QTest::newRow("case, spaces and punctuation") << QByteArray("Living Room #2!") << QByteArray("livingroom2");
    // Accents fall away as combining marks, so precomposed and combining spellings end up the
    // same.
    QTest::newRow("accents") << QByteArray("Crème Brûlée") << QByteArray("cremebrulee");
    QTest::newRow("combining sequence") << QByteArray("Cafe\u0301") << QByteArray("cafe");
    QTest::newRow("sharp s") << QByteArray("Straße") << QByteArray("strasse");
    QTest::newRow("dotted capital I") << QByteArray("İstanbul") << QByteArray("istanbul");
    QTest::newRow("Greek with tonos") << QByteArray("ΆΛΦΑ") << QByteArray("αλφα");
    QTest::newRow("Arabic vowel marks") << QByteArray("\u0645\u064E\u0631\u062D\u064E\u0628\u064B\u0627")
                                        << QByteArray("\u0645\u0631\u062D\u0628\u0627");
    QTest::newRow("full-width letters, digits and space") << QByteArray("Ｌａｍｐ　１２") << QByteArray("lamp12");
    // Half-width letters become full-width, and voiced marks are dropped like accents. The
    // full-width row below must give the same result so that both spellings match.
    QTest::newRow("half-width katakana with voiced marks") << QByteArray("ﾘﾋﾞﾝｸﾞ") << QByteArray("リヒンク");
    QTest::newRow("full-width katakana loses voicing") << QByteArray("リビング") << QByteArray("リヒンク");
    QTest::newRow("CJK kept, space dropped") << QByteArray("客厅 灯") << QByteArray("客厅灯");
    // Jamo are composed into one syllable, so both ways of writing Hangul compare equal.
    QTest::newRow("Hangul jamo composed") << QByteArray("\u1100\u1161\u11A8") << QByteArray("\uAC01");
    QTest::newRow("emoji dropped") << QByteArray("💡 Desk ✨") << QByteArray("desk");
    QTest::newRow("emoji ZWJ sequence and flag dropped") << QByteArray("👨‍👩‍👧 Family 🇩🇪") << QByteArray("family");
    // Other numerals are kept without being turned into ASCII digits, while full-width digits
    // above become 12. The Roman numeral is only lower-cased.
    QTest::newRow("numbers of other kinds") << QByteArray("Room ½ Ⅻ ² \u0661") << QByteArray("room½ⅻ²\u0661");
    QTest::newRow("only spaces and punctuation") << QByteArray(" -_!? ") << QByteArray();
    QTest::newRow("lone combining mark") << QByteArray("\u0301x") << QByteArray("x");
    // The literal is split so that the c is not read as part of the hex escape.
    QTest::newRow("invalid UTF-8 dropped") << QByteArray("ab\xFF" "c") << QByteArray("abc");
}

void TestFuzzyMatch::normalize()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, normalized);
    QCOMPARE(QByteArray::fromStdString(FuzzyMatch::normalize(text.toStdString())), normalized);
}

void TestFuzzyMatch::levenshtein_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("distance");
    // Distances count user-visible characters, not bytes or code points, and no folding is applied
    // beyond canonical equivalence.
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 0;
    QTest::newRow("one empty") << QByteArray() << QByteArray("abc") << 3;
    QTest::newRow("kitten, sitting") << QByteArray("kitten") << QByteArray("sitting") << 3;
    // Swapping neighbours is no single edit; it costs two.
    QTest::newRow("transposition costs two") << QByteArray("ab") << QByteArray("ba") << 2;
    QTest::newRow("case is not folded") << QByteArray("Lamp") << QByteArray("lamp") << 1;
    QTest::newRow("precomposed equals combining") << QByteArray("caf\u00E9") << QByteArray("cafe\u0301") << 0;
    QTest::newRow("combining sequence is one character") << QByteArray("e\u0301") << QByteArray("e") << 1;
    QTest::newRow("Hangul syllable equals its jamo") << QByteArray("\uAC01") << QByteArray("\u1100\u1161\u11A8") << 0;
    // The joined family emoji is one character, so replacing it with the man alone is a single
    // substitution.
    QTest::newRow("emoji ZWJ sequence is one character") << QByteArray("👨‍👩‍👧") << QByteArray("👨") << 1;
    QTest::newRow("flag is one character") << QByteArray("🇩🇪🇫🇷") << QByteArray("🇩🇪") << 1;
    QTest::newRow("CJK") << QByteArray("客厅") << QByteArray("客房") << 1;
}

void TestFuzzyMatch::levenshtein()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, distance);
    QCOMPARE(FuzzyMatch::levenshtein(a.toStdString(), b.toStdString()), distance);
    // The distance must not depend on the order of its arguments.
    QCOMPARE(FuzzyMatch::levenshtein(b.toStdString(), a.toStdString()), distance);
}

void TestFuzzyMatch::subsequenceGaps_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("candidate");
    QTest::addColumn<int>("gaps");
    QTest::newRow("empty query") << QByteArray() << QByteArray() << 0;
    QTest::newRow("empty candidate") << QByteArray("a") << QByteArray() << absent;
    QTest::newRow("contiguous") << QByteArray("abc") << QByteArray("abc") << 0;
    QTest::newRow("before the first and after the last not counted") << QByteArray("bc") << QByteArray("xxbcxx") << 0;
    // The l matches at 0, the first m after it at 10 and p at 15, so 9 + 4 = 13 characters are
    // skipped.
    QTest::newRow("gaps add up") << QByteArray("lmp") << QByteArray("living room lamp") << 13;
    // Matching takes the first a, leaving one character before the b, although starting from the
    // second a would leave none.
    QTest::newRow("first occurrence taken") << QByteArray("ab") << QByteArray("aab") << 1;
    QTest::newRow("out of order") << QByteArray("ba") << QByteArray("ab") << absent;
    QTest::newRow("each character used once") << QByteArray("aa") << QByteArray("a") << absent;
    QTest::newRow("canonically equivalent") << QByteArray("\u00E9t") << QByteArray("e\u0301xt") << 1;
    QTest::newRow("base letter is not its accented character") << QByteArray("e") << QByteArray("cafe\u0301")
                                                                << absent;
    QTest::newRow("CJK") << QByteArray("客灯") << QByteArray("客厅的灯") << 2;
}

void TestFuzzyMatch::subsequenceGaps()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, candidate);
    QFETCH(int, gaps);
    QCOMPARE(orAbsent(FuzzyMatch::subsequenceGaps(query.toStdString(), candidate.toStdString())), gaps);
}

void TestFuzzyMatch::score_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<int>("score");

    const auto row = [](const char *name, const char *query, const QString &candidate, int score) {
        QTest::newRow(name) << QString::fromUtf8(query) << candidate << score;
    };
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };

    // A text that folds to nothing has no score, so these rows must not count as two equal empty
    // strings.
    row("empty query", "", text("Lamp"), absent);
    row("punctuation-only query", " -!? ", text("Lamp"), absent);
    row("empty candidate", "lamp", text(""), absent);
    row("emoji-only texts", "💡", text("💡"), absent);

    row("case, spaces and punctuation", "living-room", text("Living Room"), 1000);
    row("accents", "cafe", text("Café"), 1000);
    row("canonical forms", "Cafe\u0301", text("CAF\u00C9"), 1000);
    row("full-width", "ｌｉｖｉｎｇ　ｒｏｏｍ", text("Living Room"), 1000);
    row("half-width katakana", "ﾘﾋﾞﾝｸﾞ", text("リビング"), 1000);
    row("Hangul jamo", "\u1100\u1161\u11A8 \uC2E4", text("\uAC01\uC2E4"), 1000);
    row("CJK with space", "客 厅", text("客厅"), 1000);
    row("emoji ignored", "💡 desk", text("Desk"), 1000);

    // A prefix scores 800 less the extra length after folding: "lampnorth" is 5 longer than
    // "lamp", giving 795. The next row shows the deduction stopping at 100.
    row("prefix, five longer", "lamp", text("Lamp North"), 795);
    row("prefix, 150 longer", "lamp", withXs("Lamp", 150), 700);
    row("prefix across words", "livingr", text("Living Room"), 797);

    // Each query word must start some word of the candidate, in any order. The score is 700 less
    // the length difference: 10 - 7 = 3, giving 697.
    row("word prefixes in another order", "room liv", text("Living Room"), 697);
    row("word prefixes fold accents", "ro CAF", text("Café Room"), 697);
    // The length difference keeps its sign. The query folds to 12 characters and the candidate to
    // 8, so 700 - (8 - 12) = 704.
    row("repeated query words exceed the band", "lamp lamp lamp", text("Desk Lamp"), 704);
    row("one query word starts no word", "room kit", text("Living Room"), absent);

    // Text found inside scores 600 less the length difference: 10 - 4 = 6, giving 594.
    row("inside a word", "ving", text("Living Room"), 594);
    row("two characters inside a word", "vi", text("Living Room"), 592);
    row("CJK inside", "厅", text("客厅灯"), 598);

    // Typing errors score 450 less 50 for each edit. One edit is allowed below eight characters
    // and two from eight on.
    row("five characters, one wrong", "lighr", text("Light"), 400);
    row("four characters, one missing", "lamo", text("Lamp"), 400);
    row("nine characters, two edits", "beedroomm", text("Bedroom"), 350);
    row("nine characters, two extra at the end", "bedroomxx", text("Bedroom"), 350);
    row("eight characters, edits at both ends", "xedroomx", text("Bedroom"), 350);
    // Three edits exceed the limit of two, but the letters occur in order with three skipped, so
    // the gap score applies: 200 - 5 * 3 = 185.
    row("nine characters, three edits fall through", "gustbdrom", text("Guest Bedroom"), 185);
    // A single word within the edit limit scores 380 less 50 per edit and less the length
    // difference: 380 - 50 - (8 - 4) = 326.
    row("word within one edit", "lamo", text("Desk Lamp"), 326);
    row("word within one edit, accented", "lamo", text("Desk Lämp"), 326);
    // The candidate is 100 characters longer, but the deduction stops at 60: 380 - 50 - 60 = 270.
    row("word step length difference capped", "lamo", text("Lamp ") + QString(100, u'x'), 270);
    // Two edits from "hallway", and the candidate is one character shorter than the query: 380 -
    // 100 + 1 = 281.
    row("word step candidate shorter than query", "hallwayxy", text("A Hallway"), 281);
    row("three characters get no typing score", "lmp", text("lap"), absent);

    // One, three and two characters are skipped, so the score is 200 - 5 * 6 = 170.
    row("in order with gaps", "lvrm", text("Living Room"), 170);
    row("three characters in order", "lap", text("Lamp"), 195);
    row("CJK in order", "客厅灯", text("客厅的吊灯"), 190);
    // Forty skipped characters would bring the score to 0; the floor holds it at 50.
    row("gap score floors at 50", "abc", withXs("A", 20) + withXs("B", 20) + text("C"), 50);
    // Two letters in order would match far too many names, so this step needs at least three.
    row("two characters apart", "lr", text("Living Room"), absent);
}

void TestFuzzyMatch::score()
{
    QFETCH(QString, query);
    QFETCH(QString, candidate);
    QFETCH(int, score);
    QCOMPARE(orAbsent(FuzzyMatch::score(query.toStdString(), candidate.toStdString())), score);
}

// Names that share no start, word or inside with the query are scored by the edit distance alone, however far
// apart: drawn from three letters, so that distances of every size near the limits come up.
void TestFuzzyMatch::typingScoresFollowTheEditDistance()
{
    // A fixed seed gives the same words on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        // Unsigned arithmetic wraps at 2^32 by definition. The upper half is returned because the
        // low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    const auto word = [&next] {
        // Lengths run from 4 to 10: long enough for typing scores, and on both sides of the step
        // at eight characters.
        std::string text(4 + next() % 7, 'a');
        for (char &c : text) {
            c = char('a' + next() % 3);
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string query = word();
        const std::string candidate = word();
        if (candidate.find(query) != std::string::npos) {
            continue; // the start and inside bands come first
        }
        const int allowed = query.size() < 8 ? 1 : 2;
        const int edits = FuzzyMatch::levenshtein(query, candidate);
        const std::optional<int> score = FuzzyMatch::score(query, candidate);
        if (edits <= allowed) {
            // Equal words were skipped above, so this means 400 for one edit and 350 for two.
            QCOMPARE(orAbsent(score), 450 - 50 * edits);
        } else {
            // Past the limit only the in-order score can remain, and that does not exceed 200.
            QVERIFY2(!score || *score <= 200, (query + " against " + candidate).c_str());
        }
    }
}

namespace {

QStringList describe(const std::vector<FuzzyMatch::Ranked<Item>> &ranked)
{
    QStringList out;
    for (const auto &entry : ranked) {
        out << QString::number(entry.item.id) + u':' + QString::number(entry.score);
    }
    return out;
}

// Ids 3 and 5 differ only in case, so they tie at 1000 and show that input order is kept. Kitchen
// is the miss that must not appear.
const std::vector<Item> lamps {
    { 1, "Desk Lamp" }, { 2, "Kitchen" }, { 3, "Lamp" }, { 4, "Lamp Post" }, { 5, "lamp" }, { 6, "Floor Lamp" },
};

}

void TestFuzzyMatch::rank_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ranked");
    // "lamp" starts a word in Desk Lamp and Floor Lamp, so they score 700 - 4 and 700 - 5 rather
    // than falling into the lower band for text found inside.
    QTest::newRow("best first, ties in input order, misses left out")
        << u"lamp"_s << QStringList { u"3:1000"_s, u"5:1000"_s, u"4:796"_s, u"1:696"_s, u"6:695"_s };
    QTest::newRow("empty query") << QString() << QStringList();
    QTest::newRow("only punctuation") << u" ?! "_s << QStringList();
}

void TestFuzzyMatch::rank()
{
    QFETCH(QString, query);
    QFETCH(QStringList, ranked);
    QCOMPARE(describe(FuzzyMatch::rank(query.toStdString(), lamps, &Item::name)), ranked);
}

void TestFuzzyMatch::rankTakesAnyNameFunction()
{
    const auto byMember = FuzzyMatch::rank("lamp", lamps, &Item::name);
    // The function returns a new string by value, while the member pointer refers into the item.
    // Folding removes the exclamation mark, so the scores must agree.
    const auto byTemporary = FuzzyMatch::rank("lamp", lamps, [](const Item &item) { return item.name + "!"; });
    QCOMPARE(describe(byTemporary), describe(byMember));
}

void TestFuzzyMatch::rankKeepsInputOrderOfEqualScores()
{
    // Enough items that an unstable sort would reorder them.
    std::vector<Item> items;
    QStringList expected;
    for (int id = 0; id < 64; ++id) {
        // Odd ids score 1000 and even ids 796, so the result is two runs of 32 ties, each expected
        // in rising id order.
        items.push_back({ id, id % 2 ? "Lamp" : "Lamp Post" });
    }
    for (int id = 1; id < 64; id += 2) {
        expected << QString::number(id) + u":1000"_s;
    }
    for (int id = 0; id < 64; id += 2) {
        expected << QString::number(id) + u":796"_s;
    }
    QCOMPARE(describe(FuzzyMatch::rank("lamp", items, &Item::name)), expected);
}

void TestFuzzyMatch::resolve_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("resolution");

    const QString lamp = u"lamp"_s;
    QTest::newRow("no items") << lamp << QStringList() << u"none"_s;
    QTest::newRow("empty query") << QString() << QStringList { u"Lamp"_s } << u"none"_s;
    QTest::newRow("only punctuation") << u"?!"_s << QStringList { u"Lamp"_s } << u"none"_s;
    QTest::newRow("nothing matches") << u"zzzz"_s << QStringList { u"Lamp"_s, u"Kitchen"_s } << u"none"_s;
    // Lamp Post scores 796 and Lamps 799, more than 50 behind the exact match.
    QTest::newRow("one exact among close ones")
        << lamp << QStringList { u"Lamp Post"_s, u"Lamp"_s, u"Lamps"_s } << u"found 1"_s;
    QTest::newRow("same name twice")
        << u"Desk"_s << QStringList { u"Desk"_s, u"Kitchen"_s, u"desk"_s } << u"ambiguous 0 2"_s;
    QTest::newRow("1000, 1000 and 796")
        << lamp << QStringList { u"Lamp"_s, u"Lamp Post"_s, u"LAMP"_s } << u"ambiguous 0 2"_s;
    // A lone candidate is accepted even with a low score, here 170.
    QTest::newRow("single match through in-order characters")
        << u"lvrm"_s << QStringList { u"Kitchen"_s, u"Living Room"_s } << u"found 1"_s;
    // The scores are 740 and 780. A lead of 40 is too small to decide, and the better item is
    // listed first.
    QTest::newRow("lead of 40") << lamp << QStringList { withXs("Lamp", 60), withXs("Lamp", 20) }
                                << u"ambiguous 1 0"_s;
    // 780 against 730: a lead of exactly 50 is enough to settle on one item.
    QTest::newRow("lead of exactly 50") << lamp << QStringList { withXs("Lamp", 70), withXs("Lamp", 20) }
                                        << u"found 1"_s;
    // The scores are 780, 725 and 760. The second is 55 behind the best and drops out, while the
    // third is 20 behind and keeps the result ambiguous.
    QTest::newRow("only those within 50 of the best")
        << lamp << QStringList { withXs("Lamp", 20), withXs("Lamp", 75), withXs("Lamp", 40) }
        << u"ambiguous 0 2"_s;
    QStringList eight;
    // Index 0 gets eight extra characters and index 7 one, so the scores rise from 792 to 799 and
    // the best match comes last in the input.
    for (int extra = 8; extra >= 1; --extra) {
        eight << withXs("Lamp", extra);
    }
    QTest::newRow("at most six offered") << lamp << eight << u"ambiguous 7 6 5 4 3 2"_s;
}

void TestFuzzyMatch::resolve()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    QFETCH(QString, resolution);

    std::vector<int> items;
    for (int i = 0; i < names.size(); ++i) {
        items.push_back(i);
    }
    // The items are plain indices, so the outcome shows which entry was chosen even when two names
    // are equal.
    const auto result = FuzzyMatch::resolve(query.toStdString(), items, [&](int i) { return names[i].toStdString(); });

    QString described;
    if (const auto *found = std::get_if<FuzzyMatch::Found<int>>(&result)) {
        described = u"found "_s + QString::number(found->item);
    } else if (const auto *ambiguous = std::get_if<FuzzyMatch::Ambiguous<int>>(&result)) {
        described = u"ambiguous"_s;
        // The items are written in the order returned, so the test checks their order as well as
        // their selection.
        for (const int item : ambiguous->items) {
            described += u' ' + QString::number(item);
        }
    } else {
        described = u"none"_s;
    }
    QCOMPARE(described, resolution);
}

VRK_TEST_GUILESS_MAIN(TestFuzzyMatch)
#include "TestFuzzyMatch.moc"
