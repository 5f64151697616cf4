#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace pellanor
{

// Who may read the written file. `ownerOnly` (0600) is set before the first byte is written, for files that hold
// what other users of the computer must not read.
enum class FileAccess
{
    standard,
    ownerOnly,
};

// When the folder is flushed after the rename. `always`: the new name is on the disk when the call returns.
// `newNamesOnly`: only a new name is; a replaced name reaches the disk with the filesystem's next commit and, until
// then, the file it replaced stands after a power cut (never after a killed process). For files saved again and
// again, where one flush per save matters and the previous version is still a good file.
enum class FolderSync
{
    always,
    newNamesOnly,
};

// Replaces the file whole or not at all: written beside the target, every write checked, synced to the disk and
// only then renamed over it. Returns the reason on failure; the previous file is then left as it was and no
// temporary file stays behind.
std::optional<QString> writeFileAtomically(
    const QString &path, const QByteArray &bytes, FileAccess access = FileAccess::standard,
    FolderSync folderSync = FolderSync::always);

}
