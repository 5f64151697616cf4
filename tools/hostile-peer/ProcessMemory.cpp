/*
 * Reads the process's memory figures from /proc afresh on each call, caching nothing, so
 * successive results can differ.
 */
#include "hostile-peer/ProcessMemory.h"

#include <QByteArray>
#include <QFile>

namespace vantrelisk::hostile
{

namespace
{

// A "Name:   1234 kB" line of /proc/self/status.
qint64 statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a name from matching a longer field that merely begins with it.
        if (line.startsWith(QByteArray(name + ':'))) {
            // Collapsing the padding leaves "1234" and "kB", so the first part gives 1234 * 1024 =
            // 1263616 bytes.
            const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
            return parts.value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

}

qint64 residentBytes()
{
    return statusField("VmRSS");
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM");
}

bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}
