#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace pellanor
{

// Replaces the file whole or not at all: written beside the target, every write checked, synced to the disk and
// only then renamed over it. Returns the reason on failure; the previous file is then left as it was and no
// temporary file stays behind.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

}
