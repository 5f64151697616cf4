/*
 * Tells a dpkg install from other copies by looking for the running file in the package's list,
 * and maps Qt's CPU names to Debian's. Doubt counts as source: a missing executable, an unreadable
 * list and a list without a match all end there.
 */
#include "features/updates/UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

InstallKind installKind(const QString &dpkgInfoFolder, const QString &executable)
{
    const QString running = QFileInfo(executable).canonicalFilePath();
    if (running.isEmpty()) {
        return InstallKind::source;
    }
    const QDir folder(dpkgInfoFolder);
    // The second pattern covers lists named with an architecture, such as "vantrelisk:amd64.list".
    const QStringList lists = folder.entryList({ u"vantrelisk.list"_s, u"vantrelisk:*.list"_s }, QDir::Files);
    for (const QString &name : lists) {
        QFile list(folder.filePath(name));
        if (!list.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!list.atEnd()) {
            const QString listed = QString::fromUtf8(list.readLine()).trimmed();
            // Comparing the names first saves resolving links on disk for each listed path.
            if (QFileInfo(listed).fileName() == QFileInfo(running).fileName()
                && QFileInfo(listed).canonicalFilePath() == running) {
                return InstallKind::package;
            }
        }
    }
    return InstallKind::source;
}

QString debianArchitecture()
{
    const QString cpu = QSysInfo::buildCpuArchitecture();
    if (cpu == u"x86_64"_s) {
        return u"amd64"_s;
    }
    if (cpu == u"i386"_s) {
        return u"i386"_s;
    }
    if (cpu == u"arm"_s) {
        return u"armhf"_s;
    }
    return cpu; // "arm64", "riscv64", "ppc64le" … are spelled alike
}

}
