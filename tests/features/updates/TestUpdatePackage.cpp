/*
 * Builds a Debian package from the build tree with cpack, then reads it back to check the name,
 * control fields and contents the updater and the desktop rely on. The single test runs in a fixed
 * order: build, control fields, file list, then the text of two unpacked files. External programs
 * go through run(), and one error string is shared by the whole test and checked before the next
 * stage starts.
 */
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "features/updates/UpdateInstall.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;

namespace
{

// Runs a program to its end; its standard output, or a failure message in `error`.
QByteArray run(const QString &program, const QStringList &arguments, const QString &folder, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // waitForFinished also returns false when the program cannot be started or takes longer than
    // four minutes. The exit code means something only after a normal exit, so the status is
    // tested first. Success leaves `error` untouched, so an earlier failure survives later calls
    // that work.
    if (!process.waitForFinished(240'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u" failed: "_s + QString::fromLocal8Bit(process.readAllStandardError())
            + QString::fromLocal8Bit(process.readAllStandardOutput());
        return {};
    }
    return process.readAllStandardOutput();
}

}

// The package an update feed carries, built the way a release builds it and read back with dpkg-deb.
class TestUpdatePackage final : public QObject
{
    Q_OBJECT

private slots:
    void packageHoldsTheProgramAndItsDesktopFiles();
};

void TestUpdatePackage::packageHoldsTheProgramAndItsDesktopFiles()
{
    if (QStandardPaths::findExecutable(u"dpkg-deb"_s).isEmpty()) {
        QSKIP("dpkg-deb is not installed, so the package cannot be read back");
    }
    // The package is written to this temporary folder, while cpack itself runs in the build
    // directory, where it looks for CPackConfig.cmake.
    QTemporaryDir out;
    QString error;
    // Depends is worked out by dpkg-shlibdeps in a release; here it would only add seconds.
    run(u"cpack"_s, { u"-G"_s, u"DEB"_s, u"-B"_s, out.path(), u"-D"_s, u"CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF"_s },
        QStringLiteral(VRK_BUILD_DIR), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString arch = vantrelisk::debianArchitecture();
    // The name the feed's artefact carries and the updater saves under.
    const QString package = out.filePath(u"vantrelisk_"_s + QStringLiteral(VRK_PROJECT_VERSION) + u'_' + arch + u".deb"_s);
    QVERIFY2(QFile::exists(package), qPrintable(QDir(out.path()).entryList().join(u", "_s)));

    // A failed read gives an empty string and sets `error`; dpkg-deb ends the value with a
    // newline, hence trimmed().
    auto field = [&](const QString &name) {
        const QByteArray value = run(u"dpkg-deb"_s, { u"--field"_s, package, name }, out.path(), &error);
        return QString::fromUtf8(value).trimmed();
    };
    QCOMPARE(field(u"Package"_s), u"vantrelisk"_s);
    QCOMPARE(field(u"Version"_s), QStringLiteral(VRK_PROJECT_VERSION));
    QCOMPARE(field(u"Architecture"_s), arch); // what the updater asks the feed for
    QVERIFY(!field(u"Maintainer"_s).isEmpty());
    QVERIFY(!field(u"Description"_s).isEmpty());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QStringList listing
        = QString::fromUtf8(run(u"dpkg-deb"_s, { u"--contents"_s, package }, out.path(), &error)).split(u'\n');
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList files;
    // Entries are tar-style lines with the path after the last space. Folders end in a slash and
    // are skipped, as is the empty string split() leaves after the final newline.
    for (const QString &line : listing) {
        if (!line.isEmpty() && !line.endsWith(u'/')) {
            files << line.section(u' ', -1);
        }
    }
    files.sort();
    QCOMPARE(files,
        (QStringList { u"./usr/bin/vantrelisk"_s, u"./usr/share/applications/vantrelisk.desktop"_s,
            u"./usr/share/dbus-1/services/io.zerkavo.Vantrelisk.service"_s,
            u"./usr/share/icons/hicolor/scalable/apps/vantrelisk.svg"_s }));
    // value(0) is an empty string when nothing matches, so a missing program fails the next check
    // instead of indexing past the end.
    const QString program = listing.filter(u"./usr/bin/vantrelisk"_s).value(0);
    QVERIFY2(program.startsWith(u"-rwxr-xr-x root/root"_s), qPrintable(program));

    QVERIFY(QDir(out.path()).mkdir(u"root"_s));
    run(u"dpkg-deb"_s, { u"--extract"_s, package, out.filePath(u"root"_s) }, out.path(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile entry(out.filePath(u"root/usr/share/applications/vantrelisk.desktop"_s));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString desktop = QString::fromUtf8(entry.readAll());
    // The line breaks on both sides make these whole-line matches. The service check below has
    // none at its end, so more arguments may follow.
    QVERIFY(desktop.contains(u"\nMimeType=x-scheme-handler/vantrelisk;\n"_s));
    QVERIFY(desktop.contains(u"\nExec=vantrelisk %u\n"_s));
    QVERIFY(desktop.contains(u"\nIcon=vantrelisk\n"_s));
    QFile service(out.filePath(u"root/usr/share/dbus-1/services/io.zerkavo.Vantrelisk.service"_s));
    QVERIFY(service.open(QIODevice::ReadOnly));
    QVERIFY(service.readAll().contains("\nExec=/usr/bin/vantrelisk --windowless"));
}

VRK_TEST_GUILESS_MAIN(TestUpdatePackage)
#include "TestUpdatePackage.moc"
