#include "pellanor/store/AppSupport.h"

#include <QDir>
#include <QStandardPaths>

#include "pellanor/store/AppProfile.h"

namespace pellanor
{

AppSupport::AppSupport(QString directory)
    : m_directory(QDir::cleanPath(directory))
{
}

AppSupport AppSupport::forProfile(const AppProfile &profile)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return AppSupport(QDir(base).filePath(profile.supportFolderName()));
}

QString AppSupport::directory() const
{
    QDir().mkpath(m_directory);
    return m_directory;
}

QString AppSupport::folder(const QString &name) const
{
    const QString path = QDir(m_directory).filePath(name);
    QDir().mkpath(path);
    return path;
}

QString AppSupport::filePath(const QString &name) const
{
    return QDir(directory()).filePath(name);
}

}
