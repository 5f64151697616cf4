#include <malloc.h>

#include <string>
#include <vector>

#include <QTest>

#include "pellanor/network/EventBacklog.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/SSEParser.h"

using pellanor::HueEvent;
using pellanor::SSEParser;

namespace
{

// The sanitizer pads every block and keeps freed ones, so the allocator's figures say nothing of what is held.
#ifdef __SANITIZE_ADDRESS__
constexpr bool allocatorIsMeasured = false;
#else
constexpr bool allocatorIsMeasured = true;
#endif

std::string itemOfLight(int light, int event)
{
    const std::string number = std::to_string(100'000'000 + light);
    return R"({"dimming":{"brightness":)" + std::to_string(event % 100) + R"(.5},"id":"f1000d00-0000-4000-8000-000)"
        + number + R"(","id_v1":"/lights/)" + std::to_string(light + 1)
        + R"(","owner":{"rid":"f1000de0-0000-4000-8000-000)" + number + R"(","rtype":"device"},"type":"light"})";
}

// A line of `events` update events of `items` lights each, the lights repeating after 200 as a bridge's would.
std::string lineOfEvents(int events, int items)
{
    std::string text = "data: [";
    for (int e = 0; e < events; ++e) {
        text += e > 0 ? "," : "";
        text += R"({"creationtime":"2026-01-01T00:00:00Z","data":[)";
        for (int i = 0; i < items; ++i) {
            text += (i > 0 ? "," : "") + itemOfLight(i % 200, e);
        }
        text += R"(],"id":"e7e40000-0000-4000-8000-)" + std::to_string(100'000'000'000 + e) + R"(","type":"update"})";
    }
    return text + "]\n\n";
}

std::size_t allocatorInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The events of a line as the event stream parses them.
std::vector<HueEvent> parsedAsTheStreamDoes(const std::string &text)
{
    SSEParser parser;
    parser.setParseStep(std::size_t(pellanor::EventStream::stepBytes));
    std::vector<HueEvent> events;
    for (std::size_t at = 0; at < text.size();) {
        at += parser.feedBytes(std::string_view(text).substr(at), events);
        while (parser.hasUnparsed()) {
            parser.parseSome(std::size_t(pellanor::EventStream::stepBytes), events);
        }
    }
    return events;
}

}

class TestEventBacklog final : public QObject
{
    Q_OBJECT

private slots:
    void heldBytesIsWhatEventsOccupy_data();
    void heldBytesIsWhatEventsOccupy();
};

void TestEventBacklog::heldBytesIsWhatEventsOccupy_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("items");
    QTest::newRow("1,000 events of one light") << 1000 << 1;
    QTest::newRow("12,000 events of one light") << 12'000 << 1;
    QTest::newRow("50 events of 200 lights") << 50 << 200;
    QTest::newRow("one event of 18,000 items") << 1 << 18'000;
}

// The backlog's byte limit holds for the memory its events take: what the allocator hands out for them is never
// much more than heldBytes() says (where one line's events share a text, it errs high).
void TestEventBacklog::heldBytesIsWhatEventsOccupy()
{
    if (!allocatorIsMeasured) {
        QSKIP("the sanitizer's allocator");
    }
    QFETCH(int, events);
    QFETCH(int, items);
    const std::string text = lineOfEvents(events, items);
    (void)parsedAsTheStreamDoes(text); // the reader's buffers grow to the line once and are kept
    const std::size_t before = allocatorInUse();
    const std::vector<HueEvent> kept = parsedAsTheStreamDoes(text);
    const double occupied = double(allocatorInUse() - before);
    std::size_t counted = 0;
    for (const HueEvent &event : kept) {
        counted += pellanor::heldBytes(event);
    }
    QCOMPARE(kept.size(), std::size_t(events));
    qInfo("%.2f MB occupied, %.2f MB counted", occupied / 1e6, double(counted) / 1e6);
    QVERIFY2(occupied <= 1.25 * double(counted), qPrintable(QString::number(occupied / double(counted))));
}

VRK_TEST_GUILESS_MAIN(TestEventBacklog)
#include "TestEventBacklog.moc"
