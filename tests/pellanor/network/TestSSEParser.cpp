/*
 * Feeds server-sent event lines to SSEParser and checks which Hue events come out and what the
 * parser still holds. Whole lines go in through feed(), which returns their events; raw bytes go
 * through feedBytes(), which appends events to a vector and returns how many bytes it took. While
 * hasUnparsed() is true after feedBytes(), parseSome() has to be called, and only then is the rest
 * of the bytes fed. A blank line or an id line ends pending text, and input that grows too long
 * shows in overflowed(). No parser is shared between tests.
 */
#include <chrono>

#include <QStringList>
#include <QTest>

#include "pellanor/network/SSEParser.h"
#include "support/DrainPostedEvents.h"

using pellanor::HueEvent;
using pellanor::JSONValue;
using pellanor::SSEParser;
using namespace Qt::StringLiterals;

namespace
{

// The event objects of the bridge, as text.
constexpr std::string_view buttonEvent
    = R"({"creationtime":"2024-03-01T12:00:05Z","id":"e-1","type":"update","data":[{"id":"b1","type":"button"}]})";

// Reduces events to their ids, so that one comparison checks count, order and naming together.
std::vector<std::string> ids(const std::vector<HueEvent> &events)
{
    std::vector<std::string> result;
    for (const auto &event : events) {
        result.push_back(event.id);
    }
    return result;
}

}

class TestSSEParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and, for tests with data, after each row.
    void cleanup() { testsupport::drainPostedEvents(); }
    void readsOneEventCompletely();
    void idLineNamesEventsWithoutTheirOwn();
    void elementsAreFilteredOneByOne();
    void creationTimeFallsBackToNow_data();
    void creationTimeFallsBackToNow();
    void splitArrayIsJoinedWithoutSeparator();
    void pendingTextIsClearedByBlankOrIdLine();
    void linesThatChangeNothing();
    void bytesAreCutAtEveryKindOfLineBreak_data();
    void bytesAreCutAtEveryKindOfLineBreak();
    void textThatCannotParseIsNotKept();
    void endlessLineOverflows();
    void endlessSplitArrayOverflows();
    void longTextIsParsedAStepAtATime_data();
    void longTextIsParsedAStepAtATime();
    void internetDateTime_data();
    void internetDateTime();
};

void TestSSEParser::readsOneEventCompletely()
{
    SSEParser parser;
    // The line is passed without its line break. Its array closes on the same line, so the event
    // comes back from this very call.
    const auto events = parser.feed("data: [" + std::string(buttonEvent) + "]");
    QCOMPARE(events.size(), 1u);
    const HueEvent &event = events.front();
    QCOMPARE(event.id, "e-1");
    QVERIFY(event.kind == HueEvent::Kind::update);
    // This only shows that the text went through parseInternetDateTime(); the absolute values are
    // checked in internetDateTime().
    QCOMPARE(event.creationTime, *pellanor::parseInternetDateTime("2024-03-01T12:00:05Z"));
    QCOMPARE(event.data.size(), 1u);
    QVERIFY(event.data.front() == JSONValue::object({ { "id", "b1" }, { "type", "button" } }));
    QVERIFY(!parser.hasPendingData());
}

void TestSSEParser::idLineNamesEventsWithoutTheirOwn()
{
    SSEParser parser;
    // An id line gives no event itself, but its value stays with the parser and names later events
    // that lack an id.
    QVERIFY(parser.feed("id: 42:0").empty());
    QCOMPARE(*parser.lastEventID(), "42:0");
    auto events = parser.feed(R"(data: [{"type":"add","data":[]},{"type":"delete","id":"own"}])");
    QCOMPARE(ids(events), (std::vector<std::string> { "42:0", "own" }));

    SSEParser fresh; // no id line: a new UUID each
    events = fresh.feed(R"(data: [{"type":"add"},{"type":"add"}])");
    QCOMPARE(events.size(), 2u);
    // A UUID in text form has 32 hex digits and 4 hyphens, hence 36 characters.
    QCOMPARE(events[0].id.size(), 36u);
    QVERIFY(events[0].id != events[1].id);
}

void TestSSEParser::elementsAreFilteredOneByOne()
{
    SSEParser parser;
    // Only "e" and "f" pass: 1 is no object, "Update" differs in case, "other" is no known type,
    // "c" has no type and the type of "d" is a number. A rejected element does not cost its
    // neighbours their events.
    const auto events = parser.feed(
        R"(data: [1, {"type":"Update","id":"a"}, {"type":"other","id":"b"}, {"id":"c"}, {"type":7,"id":"d"},)"
        R"( {"type":"error","id":"e","data":{"not":"array"}}, {"type":"add","id":"f","data":[1,2]}])");
    QCOMPARE(ids(events), (std::vector<std::string> { "e", "f" }));
    QVERIFY(events[0].kind == HueEvent::Kind::error);
    // Data that is not an array leaves the event in place with an empty list, whereas the elements
    // of a real array are kept whatever they are, here two plain numbers.
    QVERIFY(events[0].data.empty());
    QCOMPARE(events[1].data.size(), 2u);

    QVERIFY(parser.feed("data: []").empty()); // parsed: nothing stays pending
    QVERIFY(!parser.hasPendingData());
}

void TestSSEParser::creationTimeFallsBackToNow_data()
{
    // Each text carries its own trailing comma, because it is pasted directly before the type
    // member; the empty row then still gives valid JSON.
    QTest::addColumn<QByteArray>("member");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("fractional seconds") << QByteArray(R"("creationtime":"2024-03-01T12:00:05.123Z",)");
    QTest::newRow("no zone") << QByteArray(R"("creationtime":"2024-03-01T12:00:05",)");
    QTest::newRow("not a string") << QByteArray(R"("creationtime":1700000000,)");
}

void TestSSEParser::creationTimeFallsBackToNow()
{
    QFETCH(QByteArray, member);
    SSEParser parser;
    // Cut to whole milliseconds, so that a creation time cut the same way is not earlier than this
    // bound. Taken at 5.0007 s, an uncut bound would lie after an event stamped 5.000 s.
    const auto before = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const auto events = parser.feed("data: [{" + member.toStdString() + R"("type":"update"}])");
    const auto after = std::chrono::system_clock::now();
    QCOMPARE(events.size(), 1u);
    QVERIFY(events[0].creationTime >= before && events[0].creationTime <= after);
}

void TestSSEParser::splitArrayIsJoinedWithoutSeparator()
{
    SSEParser parser;
    // A string value split across lines shows that no line break is put between the fragments.
    QVERIFY(parser.feed(R"(data: [{"type":"update","id":"ab)").empty());
    QVERIFY(parser.hasPendingData());
    // The quoted bracket must not be counted. The inner array opens and closes here, which leaves
    // the outer one open, so the text is complete only with the next line.
    QVERIFY(parser.feed(R"(data: cd","data":[{"x":"]"}]})").empty());
    const auto events = parser.feed("data: ]");
    QCOMPARE(ids(events), (std::vector<std::string> { "abcd" }));
    QVERIFY(!parser.hasPendingData());

    // An escape that ends one line still escapes the first byte of the next; brackets inside strings count not.
    QVERIFY(parser.feed(R"(data: [{"type":"update","id":"a\)").empty());
    // Joined, the id reads a, an escaped quote, b and an escaped backslash, and the quote after
    // that ends the string. The value of x holds closing and opening brackets around an escaped
    // quote, none of which may change the nesting depth.
    QVERIFY(parser.feed(R"(data: "b\\","data":[{"x":"]}\"[{"}]})").empty());
    QCOMPARE(ids(parser.feed("data: ]")), (std::vector<std::string> { "a\"b\\" }));
    QVERIFY(!parser.hasPendingData());
}

void TestSSEParser::pendingTextIsClearedByBlankOrIdLine()
{
    // A new parser for each pass, so the second clearing line is not tested on what the first one
    // left behind.
    for (const std::string_view clearing : { "", "id: 7" }) {
        SSEParser parser;
        QVERIFY(parser.feed(R"(data: {"type":"update"})").empty()); // an object, not an array: stays pending
        QVERIFY(parser.hasPendingData());
        QVERIFY(parser.feed(clearing).empty());
        QVERIFY(!parser.hasPendingData());
        // What follows is read on its own, not joined to the dropped object.
        QCOMPARE(parser.feed(R"(data: [{"type":"add","id":"n"}])").size(), 1u);
    }
}

void TestSSEParser::linesThatChangeNothing()
{
    SSEParser parser;
    QVERIFY(parser.feed("data: [").empty());
    // None of these may clear or extend the open bracket: a line of blanks is not a blank line,
    // and "dataless" is a different field name although it begins with "data".
    for (const std::string_view line : { ": hi", "event: message", "retry: 10", "   ", "dataless" }) {
        QVERIFY(parser.feed(line).empty());
    }
    QVERIFY(parser.hasPendingData());
    QVERIFY(!parser.lastEventID());
    // Joined to the bracket from before, this makes a complete array of one event.
    QCOMPARE(parser.feed(R"(data: {"type":"add","id":"z"}])").size(), 1u);
    QVERIFY(parser.flush().empty()); // nothing pending
}

void TestSSEParser::bytesAreCutAtEveryKindOfLineBreak_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<int>("chunk");
    QTest::newRow("LF, byte by byte") << QByteArray("\n") << 1;
    // The two bytes of the break arrive in separate calls here. Were they taken as two breaks, a
    // blank line would seem to stand between the two data lines of the first array and its first
    // half would be dropped.
    QTest::newRow("CRLF, byte by byte") << QByteArray("\r\n") << 1;
    QTest::newRow("CR, byte by byte") << QByteArray("\r") << 1;
    QTest::newRow("CRLF, in sevens") << QByteArray("\r\n") << 7;
    QTest::newRow("LF, whole stream") << QByteArray("\n") << 100000;
}

void TestSSEParser::bytesAreCutAtEveryKindOfLineBreak()
{
    QFETCH(QByteArray, lineBreak);
    QFETCH(int, chunk);
    const std::string br = lineBreak.toStdString();
    // The first array spans two data lines and names its event "x" itself; the second event has no
    // id and so takes "2:0" from the line before it.
    const std::string stream = ": hi" + br + "id: 1:0" + br + R"(data: [{"type":"update","id":)" + br + R"(data: "x"}])"
        + br + br + "id: 2:0" + br + R"(data: [{"type":"add"}])" + br + br;
    SSEParser parser;
    std::vector<HueEvent> events;
    for (std::size_t at = 0; at < stream.size(); at += std::size_t(chunk)) {
        parser.feedBytes(std::string_view(stream).substr(at, std::size_t(chunk)), events);
    }
    QCOMPARE(ids(events), (std::vector<std::string> { "x", "2:0" }));
    QVERIFY(!parser.overflowed());
}

void TestSSEParser::longTextIsParsedAStepAtATime_data()
{
    QTest::addColumn<QString>("elements"); // the array's text between its brackets, {event} standing for buttonEvent
    QTest::addColumn<QStringList>("expected"); // the events' ids
    // One event is 103 bytes, so forty with their separators and the outer brackets make 4200
    // bytes, many times the parse step of 256.
    const QString many = QStringList(40, u"{event}"_s).join(u", "_s);
    QTest::newRow("forty events") << many << QStringList(40, u"e-1"_s);
    QTest::newRow("elements that give no event are left out")
        << many + u", 7, {\"type\":\"Update\"}, {\"type\":\"add\",\"id\":\"last\"}"_s
        << QStringList(40, u"e-1"_s) + QStringList { u"last"_s };
    QTest::newRow("without its own id, the line's") << many + u",{\"type\":\"add\"}"_s
                                                   << QStringList(40, u"e-1"_s) + QStringList { u"7:0"_s };
    // The fault comes after forty good events, so events already parsed from this text must be
    // discarded as well.
    QTest::newRow("one element broken: none at all") << many + u", {\"type\":tru}"_s << QStringList();
    QTest::newRow("a comma too many: none at all") << many + u","_s << QStringList();
    QTest::newRow("two elements without a comma: none") << many + u" {event}"_s << QStringList();
    // The outer array adds one more level, which makes 257 in all.
    QTest::newRow("nested past the reader's limit: none")
        << many + u","_s + QString(256, u'[') + QString(256, u']') << QStringList();
    QTest::newRow("closed by a brace: none") << many + u"}"_s << QStringList();
    QTest::newRow("only blanks: an empty array") << QString(1000, u' ') << QStringList();
}

// A text longer than the parse step waits after its line and is parsed over several calls, each about a step of
// it; its events, the same as at once, come out together after the last, and the lines after it wait.
void TestSSEParser::longTextIsParsedAStepAtATime()
{
    QFETCH(QString, elements);
    QFETCH(QStringList, expected);
    const std::string text
        = "[" + elements.replace(u"{event}"_s, QString::fromUtf8(buttonEvent.data(), qsizetype(buttonEvent.size())))
                    .toStdString()
        + "]";
    // The second id line already lies in the same bytes. An event without an id in the long text
    // must still get "7:0", which it does only if the later lines wait.
    const std::string stream = "id: 7:0\ndata: " + text + "\n\nid: 8:0\ndata: [{\"type\":\"add\"}]\n\n";
    constexpr std::size_t step = 256;
    SSEParser parser;
    parser.setParseStep(step);
    std::vector<HueEvent> events;
    // The count stops short of the whole stream when a text waits; the caller must feed the
    // remainder itself later.
    std::size_t taken = parser.feedBytes(stream, events);
    // A text that nesting alone rules out is dropped as it is read; any other waits.
    QCOMPARE(parser.hasUnparsed(), taken < stream.size());
    QVERIFY(!parser.hasUnparsed() || events.empty());
    int calls = 0;
    while (parser.hasUnparsed()) {
        QVERIFY(events.empty());
        parser.parseSome(step, events);
        ++calls;
    }
    // About a step a call: never the whole text at once, never far more calls than its steps.
    const int steps = int(text.size() / step);
    QVERIFY2(calls <= steps + 2, qPrintable(QString::number(calls)));
    // Rows that expect no events are exempt, since a broken text may be given up early.
    QVERIFY(expected.isEmpty() || calls > 1);
    // If the text was dropped while being read, everything was taken already and this feeds an
    // empty remainder.
    taken += parser.feedBytes(std::string_view(stream).substr(taken), events);
    QCOMPARE(taken, stream.size());
    QStringList got;
    for (const HueEvent &event : events) {
        got.append(QString::fromStdString(event.id));
    }
    // The event after the long text arrives in every row, so a text that failed does not disturb
    // the next one.
    QCOMPARE(got, expected + QStringList { u"8:0"_s });

    // Fed a line at a time, the same text gives the same events at once.
    SSEParser whole;
    QCOMPARE(qsizetype(whole.feed("id: 7:0").size() + whole.feed("data: " + text).size()), expected.size());
}

void TestSSEParser::textThatCannotParseIsNotKept()
{
    SSEParser parser(1024, 64);
    // Closed but broken: no later text can repair it, so it is dropped and more of it does not overflow.
    QVERIFY(parser.feed("data: [1,]").empty());
    for (int i = 0; i < 100; ++i) {
        // Valid on its own, but it still belongs to the broken text before it, because no blank or
        // id line has come between them.
        QVERIFY(parser.feed("data: [{\"type\":\"add\"}]").empty());
    }
    QVERIFY(!parser.overflowed());
    // Dropping the text does not end it: it counts as pending until the blank line below.
    QVERIFY(parser.hasPendingData());
    QVERIFY(parser.feed("").empty());
    QCOMPARE(parser.feed(R"(data: [{"type":"add"}])").size(), 1u);
}

void TestSSEParser::endlessLineOverflows()
{
    SSEParser parser(1024, 1024);
    std::vector<HueEvent> events;
    const std::string filler(100, 'a');
    parser.feedBytes("data: [", events);
    // The line never ends, so only its length can stop it: eleven rounds bring it to 1107 bytes,
    // past the 1024 given to the parser. The bound on the loop keeps a missing overflow from
    // hanging the test.
    for (int i = 0; i < 100 && !parser.overflowed(); ++i) {
        parser.feedBytes(filler, events);
    }
    QVERIFY(parser.overflowed());
    QVERIFY(events.empty());
}

void TestSSEParser::endlessSplitArrayOverflows()
{
    SSEParser parser(1024, 1024);
    QVERIFY(parser.feed("data: [").empty());
    for (int i = 0; i < 200 && !parser.overflowed(); ++i) {
        // These lines are short and complete, so what grows is the joined array. An element takes
        // 38 bytes, and 27 of them after the bracket make 1027.
        QVERIFY(parser.feed(R"(data: {"type":"update","id":"never-closed"},)").empty());
    }
    QVERIFY(parser.overflowed());
}

void TestSSEParser::internetDateTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("seconds"); // -1: not a date-time
    QTest::newRow("UTC") << QByteArray("2024-03-01T12:00:05Z") << qint64(1709294405);
    // The offset is subtracted to reach UTC: 13:00:05 less +01:00 is 12:00:05, and 07:30:05 less
    // -04:30 is 12:00:05 too, so three rows share one result.
    QTest::newRow("offset") << QByteArray("2024-03-01T13:00:05+01:00") << qint64(1709294405);
    QTest::newRow("negative offset") << QByteArray("2024-03-01T07:30:05-04:30") << qint64(1709294405);
    QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << qint64(1709164800);
    QTest::newRow("no leap day") << QByteArray("2023-02-29T00:00:00Z") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("2024-03-01T12:00:05.5Z") << qint64(-1);
    QTest::newRow("lower-case zone") << QByteArray("2024-03-01T12:00:05z") << qint64(-1);
    QTest::newRow("hour 24") << QByteArray("2024-03-01T24:00:00Z") << qint64(-1);
    QTest::newRow("year 1") << QByteArray("0001-01-01T00:00:00Z") << qint64(-62135596800);
}

void TestSSEParser::internetDateTime()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, seconds);
    const auto parsed = pellanor::parseInternetDateTime(text.toStdString());
    // As a time, -1 would be the last second of 1969, so no row may use that moment as a valid
    // date.
    if (seconds == -1) {
        QVERIFY(!parsed);
    } else {
        QVERIFY(parsed);
        QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(parsed->time_since_epoch()).count(), seconds);
    }
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
VRK_TEST_GUILESS_MAIN(TestSSEParser)
#include "TestSSEParser.moc"
