/*
 * Checks the sentence and the equality of HueError, and that describeError() finds words for the
 * errors a client call can end in. The sentences come from a table with one error and its exact
 * text per row, and equality is checked on pairs that differ in a single respect. The tests share
 * no state and need no bridge.
 */
#include <QTest>

#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueError.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::HueError;

class TestHueError : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void description_data();
    void description();
    void equalityComparesPayloads();
    void describeErrorCoversEveryClientError();
};

void TestHueError::description_data()
{
    QTest::addColumn<HueError>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("http without messages")
        << HueError(HueError::Http { .status = 403, .messages = {} }) << u"HTTP 403"_s;
    QTest::newRow("http with the unauthorised text")
        << HueError(HueError::Http { 403, { u"Unauthorized \u2014 the app key may have been removed."_s } })
        << u"HTTP 403: Unauthorized \u2014 the app key may have been removed."_s;
    QTest::newRow("http joins messages") << HueError(HueError::Http { 500, { u"a"_s, u"b"_s } }) << u"HTTP 500: a; b"_s;
    // A status outside the HTTP range is printed as it is, not hidden or replaced.
    QTest::newRow("negative status") << HueError(HueError::Http { -1, {} }) << u"HTTP -1"_s;
    QTest::newRow("bridge joins") << HueError(HueError::Bridge { { u"x"_s, u"y"_s } }) << u"x; y"_s;
    // With no messages nothing is left to say, as this kind has no status to fall back on the way
    // Http has.
    QTest::newRow("bridge empty is empty text") << HueError(HueError::Bridge { {} }) << QString();
    // The payload is type, address, text, but the sentence starts with the text and puts the other
    // two in brackets.
    QTest::newRow("v1") << HueError(HueError::V1 { 101, u"/"_s, u"link button not pressed"_s })
                        << u"link button not pressed (error 101 at /)"_s;
    QTest::newRow("v1 negative type") << HueError(HueError::V1 { -7, u"/lights"_s, u"d"_s })
                                      << u"d (error -7 at /lights)"_s;
    // The payload names the expected bridge first and the one found second; the sentence turns
    // them round.
    QTest::newRow("certificate mismatch")
        << HueError(HueError::CertificateMismatch { u"001788FFFE5A1B2C"_s, u"other"_s })
        << u"Certificate is for \u201Cother\u201D, expected bridge 001788FFFE5A1B2C. This might not be your bridge."_s;
    // Neither aa nor bb may appear in the sentence. equalityComparesPayloads() builds on this.
    QTest::newRow("certificate changed hides fingerprints")
        << HueError(HueError::CertificateChanged { u"aa"_s, u"bb"_s })
        << u"The bridge's certificate has changed since it was paired. Re-trust it in Bridge settings if this is "
           u"expected (e.g. after a firmware update or reset)."_s;
    QTest::newRow("unsupported is its text")
        << HueError(HueError::Unsupported { u"Whole text."_s }) << u"Whole text."_s;
    QTest::newRow("unsupported empty") << HueError(HueError::Unsupported { QString() }) << QString();
    QTest::newRow("invalid response") << HueError(HueError::InvalidResponse {})
                                      << u"The bridge returned an unexpected response."_s;
    QTest::newRow("link button") << HueError(HueError::LinkButtonNotPressed {})
                                 << u"Press the link button on the bridge."_s;
    QTest::newRow("not paired") << HueError(HueError::NotPaired {}) << u"This bridge isn't paired yet."_s;
    QTest::newRow("timeout") << HueError(HueError::Timeout {}) << u"Timed out."_s;
    // Bytes are counted in decimal megabytes and rounded to one place: 2,345,678 gives 2.3, where
    // units of 1024 would give 2.2.
    QTest::newRow("event backlog") << HueError(HueError::EventBacklog { .events = 10001, .bytes = 2'345'678 })
                                   << u"Events came faster than they were read: the event stream was dropped with "
                                      u"10001 events (2.3 MB) waiting, and everything is read again."_s;
}

void TestHueError::description()
{
    QFETCH(HueError, error);
    QFETCH(QString, text);
    QCOMPARE(error.description(), text);
}

void TestHueError::equalityComparesPayloads()
{
    // The two differ only in the presented fingerprint, which the text leaves out. Their sentences
    // are the same but the errors are not, so equality cannot rest on the text.
    const HueError changedA(HueError::CertificateChanged { u"aa"_s, u"bb"_s });
    const HueError changedB(HueError::CertificateChanged { u"aa"_s, u"cc"_s });
    QCOMPARE(changedA.description(), changedB.description());
    QVERIFY(changedA != changedB);
    QVERIFY(changedA == HueError(HueError::CertificateChanged { u"aa"_s, u"bb"_s }));
    // The order of the messages counts: a, b is not b, a.
    QVERIFY(
        HueError(HueError::Http { 400, { u"a"_s, u"b"_s } }) != HueError(HueError::Http { 400, { u"b"_s, u"a"_s } }));
    // Errors of different kinds differ, however little their payloads hold.
    QVERIFY(HueError(HueError::Bridge { {} }) != HueError(HueError::Http { 0, {} }));
}

void TestHueError::describeErrorCoversEveryClientError()
{
    using pellanor::describeError;
    // Errors arrive as exception pointers, the form in which a failed task keeps them.
    QCOMPARE(describeError(std::make_exception_ptr(HueError(HueError::Timeout {}))), u"Timed out."_s);
    QCOMPARE(describeError(std::make_exception_ptr(pellanor::TransportError(QNetworkReply::TimeoutError))),
        u"The request timed out."_s);
    QCOMPARE(describeError(std::make_exception_ptr(pellanor::JSONCodingError(u"Unreadable."_s))), u"Unreadable."_s);
    // For an exception that is none of the client's own the wording is left open, but the user
    // must not be shown an empty text.
    QVERIFY(!describeError(std::make_exception_ptr(std::runtime_error("x"))).isEmpty());
}

VRK_TEST_GUILESS_MAIN(TestHueError)
#include "TestHueError.moc"
