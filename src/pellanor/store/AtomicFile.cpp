#include "pellanor/store/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace pellanor
{

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath()); // open() reports a failure here
    QSaveFile file(path); // writes beside the target, renames on commit()
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    file.write(bytes); // a failed write is remembered and makes commit() fail
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

}
