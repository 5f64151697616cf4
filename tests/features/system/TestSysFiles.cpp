/*
 * Opens the file dialog without blocking and checks how its answer comes back. The data rows
 * choose between accepting and cancelling; each run drives the real dialog from the test and
 * collects what the callback receives in a vector, so a missing or second answer shows in its
 * size.
 */
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "features/system/SysFiles.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestSysFiles : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    // The dialog never blocks: the answer arrives through the callback, once.
    void answersThroughTheCallback_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void answersThroughTheCallback()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        // The file has to exist on disk: in ExistingFile mode QFileDialog refuses to accept a name
        // that isn't there.
        QFile file(dir.filePath(u"backup.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QSettings settings(dir.filePath(u"profile.ini"_s), QSettings::IniFormat);
        QWidget window;
        std::vector<std::optional<QString>> answers;
        // QPointer turns null when the dialog is destroyed, which is how the last check sees the
        // deletion.
        QPointer<QFileDialog> dialog = SysFiles::open(&window, settings, vantrelisk::FileKind::backup, { u"application/json"_s },
            [&](std::optional<QString> chosen) { answers.push_back(std::move(chosen)); });
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(answers.empty());
        dialog->setDirectory(dir.path());
        dialog->selectFile(file.fileName());
        QDialog *asDialog = dialog.data(); // QFileDialog hides accept() from callers
        accept ? asDialog->accept() : asDialog->reject();
        QCOMPARE(answers.size(), 1u);
        QCOMPARE(answers.front(), accept ? std::optional(file.fileName()) : std::nullopt);
        QTRY_VERIFY(dialog.isNull()); // deletes itself
    }
};

VRK_TEST_MAIN(TestSysFiles)
#include "TestSysFiles.moc"
