#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "pellanor/store/StoreTestSupport.h"
#include "platform/KeychainCredentialStore.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vantrelisk::KeychainCredentialStore;

class TestKeychainCredentialStore final : public QObject
{
    Q_OBJECT

private slots:
    void keyringNeverFallsBackToPlainText();
};

void TestKeychainCredentialStore::keyringNeverFallsBackToPlainText()
{
    // Where no keyring answers, saving must fail rather than put the key in a file.
    QCoreApplication::setOrganizationName(u"vrk-test"_s);
    QCoreApplication::setApplicationName(u"store-keychain"_s);
    QStandardPaths::setTestModeEnabled(true);
    const QString service = u"io.zerkavo.vantrelisk.test-%1.bridge"_s.arg(QCoreApplication::applicationPid());
    KeychainCredentialStore store(service);
    const BridgeCredentials secret { .appKey = "secret-key-123", .clientKey = std::nullopt };
    bool saved = true;
    try {
        storetest::finish(store.save(secret, u"abc"_s));
    } catch (const CredentialError &error) {
        saved = false;
        QVERIFY(!error.description().contains(u"secret-key-123"_s));
    }
    if (saved) {
        QCOMPARE(storetest::finish(store.load(u"ABC"_s)), std::optional(secret));
        storetest::finish(store.remove(u"abc"_s));
        QVERIFY(!storetest::finish(store.load(u"abc"_s)));
        return;
    }
    QVERIFY(!storetest::finish(store.load(u"abc"_s)));
    const QString settingsRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(!QFile::exists(QDir(settingsRoot).filePath(u"vrk-test/store-keychain.conf"_s)));
}

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "TestKeychainCredentialStore.moc"
