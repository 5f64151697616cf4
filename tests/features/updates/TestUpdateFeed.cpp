/*
 * Checks the parts of the updater that work on plain data: reading and ordering versions, decoding
 * a feed, choosing the newest suitable release and verifying a signature. A document that is
 * broken as a whole is refused, while a single broken entry is left out and the rest is kept.
 * Signatures cover a text statement built from a release's fields, so the tests build that
 * statement on both the signing and the verifying side. The last test signs with the openssl
 * command instead of the test key.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "features/updates/UpdateFeed.h"
#include "features/updates/UpdateSignature.h"
#include "support/TestMain.h"
#include "support/UpdateFeedServer.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// value() fails on text that does not parse, so pass only versions known to be good.
UpdateVersion version(const QString &text)
{
    return UpdateVersion::parse(text).value();
}

// A filler for the choice of a release, where kind and architecture are what differ. The digest
// and signature have the right lengths, 32 and 64 bytes, but are not real.
UpdateArtefact artefact(ArtefactKind kind, const QString &arch)
{
    return UpdateArtefact { .kind = kind,
        .url = QUrl(u"https://example.org/a"_s),
        .arch = arch,
        .size = 1,
        .sha256 = QByteArray(32, 'x'),
        .signature = QByteArray(64, 's') };
}

}

class TestUpdateFeed final : public QObject
{
    Q_OBJECT

private slots:
    void versionOrder_data();
    void versionOrder();
    void versionsRefused_data();
    void versionsRefused();
    void feedDecodes();
    void feedRefused_data();
    void feedRefused();
    void entriesThatDoNotDecodeAreLeftOut();
    void newestUpdateAboveTheRunningVersion();
    void signatureCoversEveryClaim_data();
    void signatureCoversEveryClaim();
    void publicKeyText();
    void signedWithTheOpensslCommandLine();
};

void TestUpdateFeed::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // sign of a <=> b
    // As text 0.10.0 would come first, since 1 sorts before 9; as numbers 10 is above 9.
    QTest::newRow("numbers, not text") << u"0.10.0"_s << u"0.9.9"_s << 1;
    QTest::newRow("patch") << u"1.2.3"_s << u"1.2.4"_s << -1;
    QTest::newRow("missing parts are zero") << u"1.2"_s << u"1.2.0"_s << 0;
    QTest::newRow("fourth part counts") << u"1.2.0.1"_s << u"1.2"_s << 1;
    QTest::newRow("leading zeros") << u"1.02"_s << u"1.2"_s << 0;
    // Parts of six digits are still accepted, and a large minor part does not carry over into the
    // major one.
    QTest::newRow("major beats all") << u"2"_s << u"1.999999.999999"_s << 1;
}

void TestUpdateFeed::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto result = version(a) <=> version(b);
    // The result of <=> has no number of its own, so it is mapped to -1, 0 or 1 for the table.
    QCOMPARE(result < 0 ? -1 : (result > 0 ? 1 : 0), order);
}

void TestUpdateFeed::versionsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("empty part") << u"1..2"_s;
    QTest::newRow("trailing dot") << u"1.2."_s;
    QTest::newRow("pre-release suffix") << u"1.2.0-beta"_s;
    QTest::newRow("leading v") << u"v1.2"_s;
    QTest::newRow("sign") << u"-1.2"_s;
    // Four parts are the most a version may have.
    QTest::newRow("five parts") << u"1.2.3.4.5"_s;
    // The second part has seven digits, one more than the longest accepted in versionOrder_data().
    QTest::newRow("part too long") << u"1.2345678"_s;
    QTest::newRow("space") << u"1.2 "_s;
    // An Arabic-Indic two. Unicode counts it as a digit, but only 0 to 9 are read.
    QTest::newRow("other digits") << u"1.\u0662"_s;
}

void TestUpdateFeed::versionsRefused()
{
    QFETCH(QString, text);
    QVERIFY(!UpdateVersion::parse(text));
}

void TestUpdateFeed::feedDecodes()
{
    vrktest::TestSigningKey key;
    QVERIFY(key.isValid());
    const QByteArray package = "package bytes";
    // The signatures are left empty and filled in by feedDocument(), which is why the deb's
    // signature can be verified at the end.
    const QByteArray document = vrktest::feedDocument(key,
        { { .version = u"0.2"_s,
            .notes = u"Faster.\nFixed a crash."_s,
            .artefacts = { { .kind = u"deb"_s, .arch = u"amd64"_s, .url = QUrl(u"https://h.example/v.deb"_s),
                               .bytes = package, .signature = {} },
                { .kind = u"source"_s, .arch = u"all"_s, .url = QUrl(u"https://h.example/v.tar.gz"_s),
                    .bytes = "source", .signature = {} } } } });
    const auto releases = parseUpdateFeed(document);
    QVERIFY(releases);
    QCOMPARE(releases->size(), 1u);
    // This and the artefact reference below point into the decoded list, which has to stay alive
    // through the checks.
    const UpdateRelease &release = releases->front();
    // The version compares by value, so 0.2 equals 0.2.0, while the text is kept as written
    // because the signature covers the text.
    QCOMPARE(release.version, version(u"0.2.0"_s));
    QCOMPARE(release.versionText, u"0.2"_s);
    QCOMPARE(release.notes, u"Faster.\nFixed a crash."_s);
    QCOMPARE(release.artefacts.size(), 2u);
    const UpdateArtefact &deb = release.artefacts[0];
    QCOMPARE(deb.kind, ArtefactKind::deb);
    QCOMPARE(deb.url, QUrl(u"https://h.example/v.deb"_s));
    QCOMPARE(deb.size, package.size());
    // The feed's digest is decoded to its 32 raw bytes, not kept as hex text.
    QCOMPARE(deb.sha256, QCryptographicHash::hash(package, QCryptographicHash::Sha256));
    QCOMPARE(release.artefacts[1].kind, ArtefactKind::source);
    // The program's statement is the signer's, byte for byte: the key's signature holds over it.
    QVERIFY(verifyUpdateSignature(
        *updatePublicKey(key.publicKeyBase64()), updateStatement(release, deb), deb.signature));
}

void TestUpdateFeed::feedRefused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("not JSON") << QByteArray("<html>502</html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an array") << QByteArray("[]");
    QTest::newRow("no releases") << QByteArray(R"({"items":[]})");
    QTest::newRow("releases not a list") << QByteArray(R"({"releases":{}})");
    QTest::newRow("cut short") << QByteArray(R"({"releases":[{"version":"1.0")");
    // Valid JSON with a proper empty release list, so only its size can be the reason to refuse
    // it.
    QTest::newRow("past 1 MB") << QByteArray(R"({"releases":[],"pad":")") + QByteArray(1024 * 1024, 'a')
            + QByteArray("\"}");
}

void TestUpdateFeed::feedRefused()
{
    QFETCH(QByteArray, document);
    QVERIFY(!parseUpdateFeed(document));
}

void TestUpdateFeed::entriesThatDoNotDecodeAreLeftOut()
{
    // 64 hex digits make a digest of 32 bytes.
    const QString digest = QString(64, u'a');
    const QString signature = QString::fromLatin1(QByteArray(64, 's').toBase64());
    // Puts the given fields after four good ones, so each caller spells out only the digest and
    // signature, or a second kind that comes last.
    const auto entry = [&](const QString &fields) -> QString {
        return u"{\"kind\":\"deb\",\"url\":\"https://h.example/p.deb\",\"arch\":\"amd64\",\"size\":10,"_s + fields
            + u"}"_s;
    };
    // After the good first entry each one has a single fault: a digest of 31 bytes, a digest that
    // is not hex, a short signature, an unknown kind, an http address, an architecture with path
    // characters, a fractional size, a size of zero, and a string in place of an object.
    const QStringList artefacts {
        entry(u"\"sha256\":\"%1\",\"signature\":\"%2\""_s.arg(digest, signature)), // the one that decodes
        entry(u"\"sha256\":\"%1\",\"signature\":\"%2\""_s.arg(digest.left(62), signature)),
        entry(u"\"sha256\":\"%1\",\"signature\":\"%2\""_s.arg(QString(64, u'g'), signature)),
        entry(u"\"sha256\":\"%1\",\"signature\":\"c2ln\""_s.arg(digest)),
        entry(u"\"sha256\":\"%1\",\"signature\":\"%2\",\"kind\":\"exe\""_s.arg(digest, signature)),
        u"{\"kind\":\"deb\",\"url\":\"http://h.example/p.deb\",\"arch\":\"amd64\",\"size\":10,\"sha256\":\"%1\","
        u"\"signature\":\"%2\"}"_s.arg(digest, signature),
        u"{\"kind\":\"deb\",\"url\":\"https://h.example/p.deb\",\"arch\":\"../x\",\"size\":10,\"sha256\":\"%1\","
        u"\"signature\":\"%2\"}"_s.arg(digest, signature),
        u"{\"kind\":\"deb\",\"url\":\"https://h.example/p.deb\",\"arch\":\"amd64\",\"size\":1.5,\"sha256\":\"%1\","
        u"\"signature\":\"%2\"}"_s.arg(digest, signature),
        u"{\"kind\":\"deb\",\"url\":\"https://h.example/p.deb\",\"arch\":\"amd64\",\"size\":0,\"sha256\":\"%1\","
        u"\"signature\":\"%2\"}"_s.arg(digest, signature),
        u"\"not an object\""_s,
    };
    const QByteArray document = (u"{\"releases\":[{\"version\":\"1.0\",\"artefacts\":["_s + artefacts.join(u',')
        + u"]},{\"version\":\"1.0-rc1\",\"artefacts\":[]},{\"version\":\"1.1\"}]}"_s)
                                    .toUtf8();
    const auto releases = parseUpdateFeed(document);
    QVERIFY(releases);
    QCOMPARE(releases->size(), 2u); // the release with a version that does not read is left out
    // Of the ten entries only the first is left, and the broken ones did not take it or the
    // release with them.
    QCOMPARE(releases->at(0).artefacts.size(), 1u);
    QCOMPARE(releases->at(0).artefacts[0].size, 10);
    // A release with no artefact list is kept and has none, unlike one with an unreadable version.
    QVERIFY(releases->at(1).artefacts.empty());
}

void TestUpdateFeed::newestUpdateAboveTheRunningVersion()
{
    // The notes repeat the version, so the test can tell by its notes which release was chosen.
    const auto release = [](const QString &v, std::vector<UpdateArtefact> artefacts) {
        return UpdateRelease { .version = version(v), .versionText = v, .notes = v, .artefacts = std::move(artefacts) };
    };
    // Deliberately out of order, and the highest version has no deb for amd64.
    const std::vector<UpdateRelease> releases {
        release(u"0.3.0"_s, { artefact(ArtefactKind::deb, u"amd64"_s) }),
        release(u"0.5.0"_s, { artefact(ArtefactKind::deb, u"arm64"_s), artefact(ArtefactKind::source, u"all"_s) }),
        release(u"0.4.0"_s, { artefact(ArtefactKind::deb, u"amd64"_s) }),
        release(u"0.0.9"_s, { artefact(ArtefactKind::deb, u"amd64"_s) }),
    };
    const auto newest = [&](const QString &running, ArtefactKind kind, const QString &arch) {
        const auto found = newestUpdate(releases, version(running), kind, arch);
        return found ? found->release.notes : QString();
    };
    QCOMPARE(newest(u"0.1.0"_s, ArtefactKind::deb, u"amd64"_s), u"0.4.0"_s); // not listed first, and for amd64
    QCOMPARE(newest(u"0.1.0"_s, ArtefactKind::deb, u"arm64"_s), u"0.5.0"_s);
    // The source archive is marked for all, so it also suits a program running on amd64.
    QCOMPARE(newest(u"0.1.0"_s, ArtefactKind::source, u"amd64"_s), u"0.5.0"_s);
    QCOMPARE(newest(u"0.4.0"_s, ArtefactKind::deb, u"amd64"_s), QString()); // the same version is no update
    QCOMPARE(newest(u"0.6.0"_s, ArtefactKind::deb, u"arm64"_s), QString()); // nothing older is offered
    // Newer releases exist, but none has a deb for this architecture.
    QCOMPARE(newest(u"0.1.0"_s, ArtefactKind::deb, u"riscv64"_s), QString());
}

// Each row but the first changes one field of what was signed, so a field missing from the
// statement would show as a signature that still holds.
void TestUpdateFeed::signatureCoversEveryClaim_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<bool>("holds");
    const QByteArray digest = QCryptographicHash::hash("x", QCryptographicHash::Sha256);
    QTest::newRow("as signed") << u"1.4.0"_s << u"deb"_s << u"amd64"_s << qint64(100) << digest << true;
    // 1.4 and 1.4.0 are equal as versions, but the statement holds the text, so the signature does
    // not carry over.
    QTest::newRow("same version written otherwise") << u"1.4"_s << u"deb"_s << u"amd64"_s << qint64(100) << digest
                                                    << false;
    QTest::newRow("other version") << u"1.5.0"_s << u"deb"_s << u"amd64"_s << qint64(100) << digest << false;
    QTest::newRow("other kind") << u"1.4.0"_s << u"source"_s << u"amd64"_s << qint64(100) << digest << false;
    QTest::newRow("other arch") << u"1.4.0"_s << u"deb"_s << u"arm64"_s << qint64(100) << digest << false;
    QTest::newRow("other size") << u"1.4.0"_s << u"deb"_s << u"amd64"_s << qint64(101) << digest << false;
    QTest::newRow("other digest") << u"1.4.0"_s << u"deb"_s << u"amd64"_s << qint64(100)
                                  << QCryptographicHash::hash("y", QCryptographicHash::Sha256) << false;
}

void TestUpdateFeed::signatureCoversEveryClaim()
{
    QFETCH(QString, version);
    QFETCH(QString, kind);
    QFETCH(QString, arch);
    QFETCH(qint64, size);
    QFETCH(QByteArray, digest);
    QFETCH(bool, holds);
    vrktest::TestSigningKey key;
    // Signed over fixed values in each row; only the statement it is checked against follows the
    // table.
    const QByteArray signature = key.sign(vrktest::releaseStatement(u"1.4.0"_s, u"deb"_s, u"amd64"_s, 100,
        QCryptographicHash::hash("x", QCryptographicHash::Sha256)));
    const QByteArray statement = updateStatement(version,
        kind == u"deb"_s ? ArtefactKind::deb : ArtefactKind::source, arch, size, digest);
    QCOMPARE(verifyUpdateSignature(*updatePublicKey(key.publicKeyBase64()), statement, signature), holds);
    // Another key's signature over the very same statement does not hold.
    vrktest::TestSigningKey other;
    QVERIFY(!verifyUpdateSignature(*updatePublicKey(other.publicKeyBase64()), statement, signature));
}

void TestUpdateFeed::publicKeyText()
{
    vrktest::TestSigningKey key;
    QVERIFY(updatePublicKey(key.publicKeyBase64()));
    QVERIFY(updatePublicKey(u"  "_s + key.publicKeyBase64() + u"\n"_s)); // pasted with white space
    QVERIFY(!updatePublicKey(QString()));
    // 31 bytes, one short of an Ed25519 public key.
    QVERIFY(!updatePublicKey(QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    QVERIFY(!updatePublicKey(u"not base64 at all!"_s));
}

// A release manager signs with the openssl command line, as the README shows; the program accepts that key and
// signature as they come out.
void TestUpdateFeed::signedWithTheOpensslCommandLine()
{
    // The command is an outside tool, so a machine without it skips this test and does not fail.
    if (QStandardPaths::findExecutable(u"openssl"_s).isEmpty()) {
        QSKIP("the openssl command is not installed");
    }
    QTemporaryDir folder;
    // Runs one command in the temporary folder and returns its output. A failure and a run without
    // output both give an empty array, so the callers check the size of what they expect.
    const auto openssl = [&](const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(u"openssl"_s, arguments);
        const bool finished = process.waitForFinished(30'000) && process.exitCode() == 0;
        return finished ? process.readAllStandardOutput() : QByteArray();
    };
    // Writes only to a file, so a failure here shows in the next step, which reads key.pem.
    openssl({ u"genpkey"_s, u"-algorithm"_s, u"ed25519"_s, u"-out"_s, u"key.pem"_s });
    const QByteArray publicDER = openssl({ u"pkey"_s, u"-in"_s, u"key.pem"_s, u"-pubout"_s, u"-outform"_s, u"DER"_s });
    // The DER form has a header in front of the 32 bytes of the key itself.
    QVERIFY(publicDER.size() > 32);
    const QByteArray digest = QCryptographicHash::hash("the package", QCryptographicHash::Sha256);
    // The size is 11, the length of "the package", whose digest is used above.
    const QByteArray statement = updateStatement(u"0.2.0"_s, ArtefactKind::deb, u"amd64"_s, 11, digest);
    // Fixes the exact text that is signed, including the final newline. Changing one byte of this
    // form would make signatures over the old form fail.
    QCOMPARE(statement,
        "Vantrelisk update\nversion: 0.2.0\nkind: deb\narch: amd64\nsize: 11\nsha256: " + digest.toHex() + "\n");
    {
        // Closed at the block's end, so the whole statement is on disk before openssl reads it.
        QFile file(folder.filePath(u"statement"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(statement);
    }
    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
    const QByteArray signature = openssl(
        { u"pkeyutl"_s, u"-sign"_s, u"-inkey"_s, u"key.pem"_s, u"-rawin"_s, u"-in"_s, u"statement"_s });
    QCOMPARE(signature.size(), 64);
    // The last 32 bytes of the DER form are the raw key, which is the form updatePublicKey() takes
    // as base64.
    const std::optional<QByteArray> key = updatePublicKey(QString::fromLatin1(publicDER.right(32).toBase64()));
    QVERIFY(key);
    QVERIFY(verifyUpdateSignature(*key, statement, signature));
}

VRK_TEST_GUILESS_MAIN(TestUpdateFeed)
#include "TestUpdateFeed.moc"
