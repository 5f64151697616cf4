#include "pellanor/store/AtomicFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellanor
{

using namespace Qt::StringLiterals;

namespace
{

QString systemError(const QString &what, int error)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(error));
}

// Every byte or the reason; a short write is continued, an interrupted one retried.
std::optional<QString> writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemError(u"Could not write the file"_s, errno);
        }
        if (written == 0) {
            return systemError(u"Could not write the file"_s, ENOSPC);
        }
        data += written;
        left -= written;
    }
    return std::nullopt;
}

}

std::optional<QString> writeFileAtomically(
    const QString &path, const QByteArray &bytes, FileAccess access, FolderSync folderSync)
{
    const QFileInfo target(path);
    const bool newName = !target.exists();
    if (!QDir().mkpath(target.absolutePath())) {
        return u"Could not create the folder \u201C%1\u201D."_s.arg(QDir::toNativeSeparators(target.absolutePath()));
    }
    QByteArray temporary = QFile::encodeName(target.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return systemError(u"Could not create a file beside \u201C%1\u201D"_s.arg(target.fileName()), errno);
    }
    std::optional<QString> failure;
    if (access == FileAccess::ownerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        failure = systemError(u"Could not protect the file"_s, errno);
    }
    // Unbuffered writes, each checked, then the data on the disk before the rename: a full disk or a failing
    // device never leaves an empty or short file in the place of a good one.
    if (!failure) {
        failure = writeAll(fd, bytes);
    }
    // The data with its size is all a later read needs; the rest of the inode can follow with the next commit.
    const int synced = folderSync == FolderSync::always ? ::fsync(fd) : ::fdatasync(fd);
    if (!failure && synced != 0) {
        failure = systemError(u"Could not write the file to disk"_s, errno);
    }
    if (::close(fd) != 0 && !failure) {
        failure = systemError(u"Could not write the file to disk"_s, errno);
    }
    if (!failure && ::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        failure = systemError(u"Could not replace \u201C%1\u201D"_s.arg(target.fileName()), errno);
    }
    if (failure) {
        ::unlink(temporary.constData());
        return failure;
    }
    // The rename itself reaches the disk with the folder; a failure here leaves the new file in place anyway.
    if (folderSync == FolderSync::newNamesOnly && !newName) {
        return std::nullopt;
    }
    if (const int directory = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return std::nullopt;
}

}
