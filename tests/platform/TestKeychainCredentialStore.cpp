/*
 * Proves that a missing keyring service makes both saving and loading fail with an error naming
 * that service, and that no settings file appears instead. The test starts a private dbus-daemon,
 * points the process at it through the environment, and only then builds the store, so the
 * desktop's real keyring is not reached. The bus is killed on every way out once the scope guard
 * exists.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/Awaiting.h"
#include "platform/KeychainCredentialStore.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vantrelisk::KeychainCredentialStore;

namespace
{

void writeAll(const QString &path, const QByteArray &bytes)
{
    // The file closes as the function returns, which flushes the bytes before the daemon is
    // started on them.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}

class TestKeychainCredentialStore final : public QObject
{
    Q_OBJECT

private slots:
    void keyringNeverFallsBackToPlainText();
};

void TestKeychainCredentialStore::keyringNeverFallsBackToPlainText()
{
    // A session bus of our own where no keyring runs: saving must fail, saying which service is missing, rather
    // than put the key in a file; reading must say the keyring could not be read rather than "no key".
    // No service folders: nothing can be started on demand either.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = QDir(dir.path()).filePath(u"bus.conf"_s);
    writeAll(config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n");
    QProcess bus;
    // Without a fork the daemon stays the child that QProcess can kill. It prints its address to
    // standard output, where the first line is read below.
    bus.start(u"dbus-daemon"_s, { u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s });
    if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
        QSKIP("dbus-daemon could not be started");
    }
    const QByteArray address = bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // This must come before anything opens the session bus, since an existing connection would
    // stay with the old address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Declared after the process, so it runs before the process object is destroyed, also when a
    // failing check returns early.
    const auto stopBus = qScopeGuard([&bus] {
        bus.kill();
        bus.waitForFinished(5000);
    });

    QCoreApplication::setOrganizationName(u"vrk-test"_s);
    QCoreApplication::setApplicationName(u"store-keychain"_s);
    QStandardPaths::setTestModeEnabled(true);
    const QString service = u"io.zerkavo.vantrelisk.test-%1.bridge"_s.arg(QCoreApplication::applicationPid());
    KeychainCredentialStore store(service);
    const BridgeCredentials secret { .appKey = "secret-key-123", .clientKey = std::nullopt };
    // Stays empty when no CredentialError is thrown, so a save that succeeds fails the check
    // below.
    std::optional<QString> saveError;
    try {
        vrktest::finish(store.save(secret, u"abc"_s));
    } catch (const CredentialError &error) {
        saveError = error.description();
    }
    QVERIFY(saveError);
    QVERIFY2(saveError->contains(u"Secret Service (org.freedesktop.secrets)"_s), qPrintable(*saveError));
    // The message may reach a log or a dialog, so it must not carry the key.
    QVERIFY(!saveError->contains(u"secret-key-123"_s));

    std::optional<QString> loadError;
    try {
        vrktest::finish(store.load(u"abc"_s));
    } catch (const CredentialError &error) {
        loadError = error.description();
    }
    QVERIFY(loadError);
    QVERIFY2(loadError->contains(u"Secret Service (org.freedesktop.secrets)"_s), qPrintable(*loadError));

    const QString settingsRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Qt's native settings on Unix are named organisation/application.conf, hence the two names
    // set above.
    QVERIFY(!QFile::exists(QDir(settingsRoot).filePath(u"vrk-test/store-keychain.conf"_s)));
}

VRK_TEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "TestKeychainCredentialStore.moc"
