#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "shared/FileDialogs.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::FileKind;

namespace
{

// Chooses `path` in the dialog as the user's double click or Save does.
void choose(QFileDialog &dialog, const QString &path)
{
    dialog.setDirectory(QFileInfo(path).absolutePath());
    dialog.selectFile(path);
    static_cast<QDialog &>(dialog).accept(); // QFileDialog hides accept() from callers
}

}

// A file dialog opens in the home folder, then where a file of its kind was last saved or opened, never in the
// program's working directory.
class TestFileDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void startsHomeThenWhereTheLastFileWas();
    void keptFolderIsTheCallersBeforeItHearsOfTheFile();
};

void TestFileDialogs::startsHomeThenWhereTheLastFileWas()
{
    QTemporaryDir profile;
    QSettings settings(profile.filePath(u"profile.ini"_s), QSettings::IniFormat);
    QTemporaryDir saved;
    QVERIFY(QDir::setCurrent(profile.path())); // the working directory is never where a dialog starts
    QWidget window;

    QPointer<QFileDialog> first = vantrelisk::fileDialog(&window, settings, FileKind::backup, u"Save"_s);
    QCOMPARE(first->directory().absolutePath(), QDir::homePath());
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    first->setAcceptMode(QFileDialog::AcceptSave);
    first->open();
    choose(*first, saved.filePath(u"bridge.json"_s));
    QTRY_VERIFY(first.isNull());

    QPointer<QFileDialog> again = vantrelisk::fileDialog(&window, settings, FileKind::backup, u"Open"_s);
    QCOMPARE(again->directory().absolutePath(), QDir(saved.path()).absolutePath());
    QCOMPARE(vantrelisk::fileDialogFolder(settings, FileKind::scenes), QDir::homePath()); // each kind its own
    delete again;

    // A kept folder that went away sends the next dialog home again.
    QVERIFY(saved.remove());
    QCOMPARE(vantrelisk::fileDialogFolder(settings, FileKind::backup), QDir::homePath());
    QScopedPointer<QFileDialog> gone(vantrelisk::fileDialog(&window, settings, FileKind::backup, u"Open"_s));
    QCOMPARE(gone->directory().absolutePath(), QDir::homePath());
}

void TestFileDialogs::keptFolderIsTheCallersBeforeItHearsOfTheFile()
{
    QTemporaryDir profile;
    QSettings settings(profile.filePath(u"profile.ini"_s), QSettings::IniFormat);
    QTemporaryDir folder;
    QFile file(folder.filePath(u"scenes.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget window;
    QFileDialog *dialog = vantrelisk::fileDialog(&window, settings, FileKind::scenes, u"Import Scenes"_s);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QString keptWhenTold;
    connect(dialog, &QFileDialog::fileSelected, this,
        [&](const QString &) { keptWhenTold = vantrelisk::fileDialogFolder(settings, FileKind::scenes); });
    dialog->open();
    choose(*dialog, file.fileName());
    QCOMPARE(keptWhenTold, QDir(folder.path()).absolutePath());
}

VRK_TEST_MAIN(TestFileDialogs)
#include "TestFileDialogs.moc"
