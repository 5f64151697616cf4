#pragma once

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace vrktest
{

// A folder where writes fail part-way: a 64 KiB tmpfs filled up, or a limit on the size of any file this
// process writes (writes past it fail with EFBIG). Either way a write starts, then fails.
class FailingDisk
{
public:
    enum class Kind
    {
        fullTmpfs,
        fileSizeLimit,
    };

    FailingDisk(Kind kind, QString folder)
        : m_kind(kind)
        , m_folder(std::move(folder))
    {
    }
    ~FailingDisk() { release(); }

    // Prepares the folder; false with a reason to skip when this machine does not allow it.
    bool prepare(QString *why)
    {
        if (m_kind == Kind::fullTmpfs) {
            if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=64k") != 0) {
                *why = QStringLiteral("mounting a tmpfs is not permitted here");
                return false;
            }
            m_mounted = true;
        }
        return true;
    }

    // From now on writes fail once a file would pass a few KiB.
    void fail()
    {
        if (m_kind == Kind::fullTmpfs) {
            QFile filler(QDir(m_folder).filePath(QStringLiteral("filler")));
            if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                const QByteArray block(1024, 'f');
                while (filler.size() < 64 * 1024 && filler.write(block) == block.size()) { }
                filler.resize(filler.size() - 8 * 1024); // leaves room for a small file, not a large one
            }
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_saved);
            rlimit limited = m_saved;
            limited.rlim_cur = 8 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limited);
            m_limited = true;
        }
    }

    void release()
    {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
            m_limited = false;
        }
        if (m_mounted) {
            ::umount(QFile::encodeName(m_folder).constData());
            m_mounted = false;
        }
    }

    QStringList strayFiles() const
    {
        QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    Kind m_kind;
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved {};
};

}
