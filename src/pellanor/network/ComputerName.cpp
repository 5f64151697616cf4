#include "pellanor/network/ComputerName.h"

#include <QSysInfo>

namespace pellanor
{

QString ComputerNameSource::networkHostname() const
{
    return QSysInfo::machineHostName();
}

QString userVisibleComputerName(const ComputerNameSource &source)
{
    for (const QString &name : { source.prettyHostname(), source.staticHostname(), source.networkHostname() }) {
        if (!name.trimmed().isEmpty()) {
            return name; // used whole; the pairing request cuts it to the bridge's length
        }
    }
    return {};
}

}
