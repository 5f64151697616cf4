#pragma once

#include <QString>

namespace pellanor
{

class AppProfile;

// The application's own folder for its files (the list of bridges, histories, journals), one per profile.
class AppSupport final
{
public:
    // A support folder at a given place (tests use a temporary folder).
    explicit AppSupport(QString directory);
    // The user's data folder (QStandardPaths::GenericDataLocation), then the profile's folder name.
    static AppSupport forProfile(const AppProfile &profile);

    // The folder, created with any missing parents when it is missing; a failure shows at the first write.
    QString directory() const;
    // A subfolder, created on every call.
    QString folder(const QString &name) const;
    // A file directly in the folder.
    QString filePath(const QString &name) const;

private:
    QString m_directory;
};

}
