/*
 * Drives the update window and the update section of the settings as a user would, and checks the
 * texts and buttons that result. The window tests run a real AppUpdater on a temporary profile:
 * one takes it from check through download to opening the package, served by a local feed server,
 * and the other leaves the feed unconfigured. The settings section runs against FakeUpdater
 * instead, whose fields the test sets and whose signals it emits. The remaining tests call the
 * text functions directly with fixed times and sizes.
 */
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

#include "features/updates/AppUpdater.h"
#include "features/updates/UpdateSettings.h"
#include "features/updates/UpdateSettingsSection.h"
#include "features/updates/UpdateWindow.h"
#include "pellanor/core/Clock.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/Shots.h"
#include "support/TestMain.h"
#include "support/UpdateFeedServer.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using Answer = vrktest::UpdateFeedServer::Answer;

namespace
{

// An updater the section can be shown against, its values set by the test.
struct FakeUpdater final : UpdaterService
{
    // Writing these fields from a test emits nothing, so the matching signal has to be emitted by
    // hand before the section can take notice.
    bool canCheck = true;
    bool checks = false;
    bool installs = false;
    QDateTime last;
    QString host;
    int checksAsked = 0;

    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checksAsked; }
    bool automaticallyChecks() const override { return checks; }
    void setAutomaticallyChecks(bool on) override
    {
        // Stored before the signal goes out, so a listener that reads the value back gets the new
        // one.
        checks = on;
        emit automaticSettingsChanged();
    }
    bool automaticallyInstalls() const override { return installs; }
    void setAutomaticallyInstalls(bool on) override
    {
        installs = on;
        emit automaticSettingsChanged();
    }
    QDateTime lastCheck() const override { return last; }
    QString feedHost() const override { return host; }
};

QPushButton *button(QWidget &window, const QString &name)
{
    // Null when no button has that object name. Callers use the result unchecked, so renaming a
    // button in the window crashes the test rather than failing a comparison.
    return window.findChild<QPushButton *>(name);
}

}

class TestUpdateWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts are English and use a decimal point, so the result must not depend on
        // the locale of the machine running the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QApplication::setWindowIcon(QIcon(QStringLiteral(VRK_FIXTURES_DIR "/../../src/app/resources/vantrelisk.svg")));
    }
    void cleanup() { testsupport::drainPostedEvents(); }
    void windowLeadsFromCheckToInstaller();
    void notConfiguredSaysSo();
    void lastChecked_data();
    void lastChecked();
    void settingsSection();
    void downloadProgress();
};

void TestUpdateWindow::windowLeadsFromCheckToInstaller()
{
    // The profile, the server and, further down, `opened` are declared before the updater, so they
    // are destroyed after it and the pointers and references it was given stay valid.
    vrktest::TemporaryProfile profile;
    vrktest::UpdateFeedServer server;
    vrktest::TestSigningKey key;
    // The buffer starts uninitialised and the loop fills it with random bytes. At 2.5 million
    // bytes the download is more than a single small read.
    QByteArray package(2'500'000, Qt::Uninitialized);
    for (char &byte : package) {
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    // The offer is built to be taken: 0.2.0 is newer than the running 0.1.0, and the kind and
    // architecture match the `install` and `arch` given to the updater below. The document is made
    // with the same key whose public half goes into the settings.
    server.serve(u"/feed.json"_s,
        Answer::ok(vrktest::feedDocument(key,
            { { .version = u"0.2.0"_s,
                .notes = u"What's new\n\u2022 The settings window has a General tab with the update section.\n"
                         u"\u2022 Scenes load faster on bridges with many lights.\n\u2022 Fixed a crash when a "
                         u"bridge answered an empty event."_s,
                .artefacts = { { .kind = u"deb"_s,
                    .arch = u"amd64"_s,
                    .url = server.url(u"/v.deb"_s),
                    .bytes = package,
                    .signature = {} } } } })));
    server.serve(u"/v.deb"_s, Answer::ok(package));
    settings::updateFeedURL.write(profile.settings, server.url(u"/feed.json"_s).toString());
    settings::updatePublicKey.write(profile.settings, key.publicKeyBase64());
    QList<QUrl> opened;
    // openFile only records the address and reports success, so no installer starts on the
    // machine. The server's own certificate is handed over because no public authority vouches for
    // it.
    AppUpdater updater(AppUpdater::Dependencies {
        .settings = &profile.settings,
        .runningVersion = u"0.1.0"_s,
        .cacheFolder = profile.folder.filePath(u"cache"_s),
        .install = InstallKind::package,
        .arch = u"amd64"_s,
        .feedOverride = std::nullopt,
        .checkNow = false,
        .trustedCertificates = { server.certificate() },
        .transferTimeoutMs = 5000,
        .openFile =
            [&opened](const QUrl &url) {
                opened << url;
                return true;
            },
        .now = {},
        .present = {},
    });
    UpdateWindow window(updater);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    updater.checkForUpdates();
    // Checked straight after the call, with no wait in between: Cancel has to be there as soon as
    // the check begins.
    QVERIFY(button(window, u"updateCancel"_s)->isVisible());
    // The answer comes over a socket, so QTRY_COMPARE keeps the event loop running until the phase
    // is reached or its timeout ends. A plain QCOMPARE would look too early.
    QTRY_COMPARE(updater.phase(), AppUpdater::Phase::available);
    QVERIFY(!button(window, u"updateInstall"_s)->isVisible());
    QVERIFY(button(window, u"updateDownload"_s)->isVisible());
    QVERIFY(window.findChild<QWidget *>(u"updateNotes"_s)->isVisible());
    VERIFY_NO_CLIPPED_TEXT(window);
    vrktest::saveShot(window, u"update-window"_s);

    QTest::mouseClick(button(window, u"updateDownload"_s), Qt::LeftButton);
    QTRY_COMPARE(updater.phase(), AppUpdater::Phase::verified);
    QCOMPARE(opened, QList<QUrl>()); // a download alone opens nothing
    QVERIFY(button(window, u"updateInstall"_s)->isVisible());
    QVERIFY(!button(window, u"updateDownload"_s)->isVisible());
    VERIFY_NO_CLIPPED_TEXT(window);
    vrktest::saveShot(window, u"update-window-ready"_s);
    QTest::mouseClick(button(window, u"updateInstall"_s), Qt::LeftButton);
    // Comparing the whole list also proves that the click opened the file once and opened nothing
    // else.
    QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(updater.downloadedFile()) });
    QVERIFY(!button(window, u"updateInstall"_s)->isVisible());
}

void TestUpdateWindow::notConfiguredSaysSo()
{
    // No feed address is written to this profile and feedOverride is empty, which is the state
    // under test. The check is asked for before the window is shown, so the window must display an
    // outcome reached while it was still hidden.
    vrktest::TemporaryProfile profile;
    AppUpdater updater(AppUpdater::Dependencies {
        .settings = &profile.settings,
        .runningVersion = u"0.1.0"_s,
        .cacheFolder = profile.folder.filePath(u"cache"_s),
        .install = InstallKind::package,
        .arch = u"amd64"_s,
        .feedOverride = std::nullopt,
        .checkNow = false,
        .trustedCertificates = {},
        .transferTimeoutMs = 5000,
        .openFile = {},
        .now = {},
        .present = {},
    });
    UpdateWindow window(updater);
    updater.checkForUpdates();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChild<QLabel *>(u"updateTitle"_s)->text(), u"No update feed is configured"_s);
    QVERIFY(window.findChild<QLabel *>(u"updateMessage"_s)->text().contains(u"\"VRKUpdateFeedURL\""_s));
    QVERIFY(!button(window, u"updateDownload"_s)->isVisible());
    QVERIFY(!window.findChild<QWidget *>(u"updateNotes"_s)->isVisible());
    VERIFY_NO_CLIPPED_TEXT(window);
    vrktest::saveShot(window, u"update-window-not-configured"_s);
}

void TestUpdateWindow::lastChecked_data()
{
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<QString>("text");
    // Has to stay equal to the time lastChecked() passes as the present, since the rows are
    // offsets from it: one day back is 17 December 09:00 and reads "yesterday", three hours back
    // is 06:00 the same day. An invalid QDateTime stands for no check so far.
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());
    QTest::newRow("never") << QDateTime() << u"Never"_s;
    QTest::newRow("yesterday is a named day") << now.addDays(-1) << u"yesterday"_s;
    QTest::newRow("hours in full words") << now.addSecs(-3 * 3600) << u"3 hours ago"_s;
}

void TestUpdateWindow::lastChecked()
{
    QFETCH(QDateTime, last);
    QFETCH(QString, text);
    QCOMPARE(lastCheckedText(last, QDateTime(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc())), text);
}

void TestUpdateWindow::settingsSection()
{
    // Starts with checks off and installs on, the combination in which the second toggle must be
    // ticked yet disabled.
    FakeUpdater updater;
    updater.installs = true;
    updater.host = u"updates.example.org"_s;
    pellanor::ManualClock clock;
    UpdateSettingsSection section(updater, clock);
    section.resize(520, section.sizeHint().height());
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    auto *checks = section.findChild<QCheckBox *>(u"automaticChecks"_s);
    auto *installs = section.findChild<QCheckBox *>(u"automaticInstalls"_s);
    QVERIFY(!checks->isChecked());
    // Off keeps the second toggle's state, only greyed; on gives it back as it was.
    QVERIFY(installs->isChecked() && !installs->isEnabled());
    // A check box reacts to clicks on its indicator and label only. Without a position the click
    // would land in the middle of the widget, which in a wide row can lie beyond the label.
    QTest::mouseClick(checks, Qt::LeftButton, {}, QPoint(8, checks->height() / 2));
    QVERIFY(updater.checks);
    QVERIFY(installs->isChecked() && installs->isEnabled());
    QTest::mouseClick(installs, Qt::LeftButton, {}, QPoint(8, installs->height() / 2));
    QVERIFY(!updater.installs);
    QTest::mouseClick(checks, Qt::LeftButton, {}, QPoint(8, checks->height() / 2));
    QVERIFY(!installs->isChecked() && !installs->isEnabled());

    QCOMPARE(section.findChild<QLabel *>(u"lastChecked"_s)->text(), u"Never"_s);
    QCOMPARE(section.findChild<QLabel *>(u"updateFooter"_s)->text(),
        u"Checks updates.example.org for a new version. Nothing about your lights, bridges or network is sent."_s);
    auto *checkNow = button(section, u"checkNow"_s);
    QCOMPARE(checkNow->font().pixelSize(), 12); // the small control size, as every small button has it
    QTest::mouseClick(checkNow, Qt::LeftButton);
    QCOMPARE(updater.checksAsked, 1);
    // Two signals are tested for their effect on the button. canCheckForUpdatesChanged disables
    // it; after that canCheck is set back but only lastCheckChanged is emitted, so the section
    // must read canCheck again on that signal too.
    updater.canCheck = false;
    emit updater.canCheckForUpdatesChanged();
    QVERIFY(!checkNow->isEnabled());
    updater.canCheck = true;
    updater.last = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(-60);
    emit updater.lastCheckChanged();
    QVERIFY(checkNow->isEnabled());
    QCOMPARE(section.findChild<QLabel *>(u"lastChecked"_s)->text(), u"yesterday"_s);
    // Left open, the text ages with the clock, with nothing new from the updater.
    updater.last = QDateTime::currentDateTimeUtc().addSecs(-150);
    emit updater.lastCheckChanged();
    QCOMPARE(section.findChild<QLabel *>(u"lastChecked"_s)->text(), u"2 minutes ago"_s);
    clock.advance(std::chrono::minutes(5));
    QCOMPARE(section.findChild<QLabel *>(u"lastChecked"_s)->text(), u"7 minutes ago"_s);
    QTRY_VERIFY(vrktest::clippedTexts(section).isEmpty()); // once the rows have laid out the new text
    VERIFY_NO_CLIPPED_TEXT(section);
    vrktest::saveShot(section, u"update-settings-section"_s);

    // The section must read the host again on automaticSettingsChanged and replace the footer that
    // named it.
    updater.host.clear();
    emit updater.automaticSettingsChanged();
    QVERIFY(section.findChild<QLabel *>(u"updateFooter"_s)->text().startsWith(u"No update feed is configured"_s));
}

void TestUpdateWindow::downloadProgress()
{
    // Megabytes here are 1'000'000 bytes: 52'428'800 bytes is 52.4288 and shows as 52, where units
    // of 1'048'576 would give 50. Small amounts keep one decimal, large ones none, and the tie
    // 1.25 goes up to 1.3.
    QCOMPARE(downloadProgressText(0, 52'428'800), u"0.0 MB of 52 MB"_s);
    QCOMPARE(downloadProgressText(1'250'000, 52'428'800), u"1.3 MB of 52 MB"_s);
    QCOMPARE(downloadProgressText(2'500'000, 2'500'000), u"2.5 MB of 2.5 MB"_s);
}

VRK_TEST_MAIN(TestUpdateWindow)
#include "TestUpdateWindow.moc"
