#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vantrelisk
{

// What the trigger rules read of an application's desktop file. The file is only ever read as data; nothing in it
// is run.
struct DesktopEntry
{
    QString name; // localised where the file has the language, empty when it names none
    bool noDisplay = false; // kept out of menus: helpers, agents, handlers
    bool operator==(const DesktopEntry &) const = default;
};

// Files larger than this are not applications' desktop files.
inline constexpr qsizetype desktopEntryMaxBytes = 256 * 1024;

// Reads the "[Desktop Entry]" group: Name in the first of `languages` the file carries ("de_AT" tries "Name[de_AT]"
// and then "Name[de]"), else plain Name; and NoDisplay. None without that group or for an oversized file.
std::optional<DesktopEntry> parseDesktopEntry(QByteArrayView bytes, const QStringList &languages);
// The user's languages as the desktop file keys spell them ("de_AT", "de"), most wanted first.
QStringList desktopEntryLanguages();
// The desktop-file id of a path: its file name without ".desktop".
QString desktopFileID(const QString &path);
// The file of a desktop-file id in the applications folders, or an empty text.
QString locateDesktopFile(const QString &desktopID);

}
