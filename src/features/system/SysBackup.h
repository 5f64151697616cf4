#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// A backup that could not be read or written; the sentence names the file.
class SysBackupError
{
public:
    explicit SysBackupError(QString text)
        : m_text(std::move(text))
    {
    }
    QString description() const { return m_text; }

private:
    QString m_text;
};

// The sentence of any failure a capture or a load throws.
QString describeBackupError(const std::exception_ptr &error);

// A capture: the redacted document, and the types that could not be read (each with the client's sentence), which
// the document then lacks. A type the bridge does not have is not among them.
struct SysBackupCapture
{
    pellanor::JSONValue document;
    std::vector<std::pair<std::string, QString>> unreadable;
};

namespace SysBackup
{

inline constexpr std::string_view format = "io.zerkavo.vantrelisk.backup";
// Larger files are refused unread; a scaled home's backup is a few MB.
inline constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

// Reads the whole bridge, one request after another: the resource list, the two types it may leave out, and the
// older interface's datastore. Main thread; throws the client's failure of the list or of the datastore.
QCoro::Task<SysBackupCapture> capture(pellanor::BridgeConnection &connection);

// The seven-member document, redacted. `date` is written in UTC whole seconds.
pellanor::JSONValue assemble(const pellanor::JSONArray &v2, const pellanor::JSONValue &v1,
    const pellanor::JSONValue &bridgeInfo, const std::optional<std::string> &ownKey, const QDateTime &date);

// Every application key the document names, mapped to its placeholder: the whitelist's keys in code-point order
// (the own key appended when missing), then keys the whitelist lacks that appear as a classic object's "owner" or
// as the segment after "/api/" in an address, numbered on.
std::vector<std::pair<std::string, std::string>> keyPlaceholders(
    const pellanor::JSONValue &document, const std::optional<std::string> &ownKey);
pellanor::JSONValue redact(pellanor::JSONValue document, const std::optional<std::string> &ownKey);

// The file's bytes: pretty-printed, sorted keys, slashes plain. Empty when the document cannot be written.
QByteArray encode(const pellanor::JSONValue &document);

// Reads a backup file: a regular file (a link is followed) of at most 64 MB holding a document of this format.
// Throws SysBackupError with a sentence naming the file.
pellanor::JSONValue load(const QString &path);
// The same from bytes, `name` standing for the file in the sentences.
pellanor::JSONValue read(const QByteArray &bytes, const QString &name);

// "<name> · <date> · <n> resources".
QString summary(const pellanor::JSONValue &document);

}

}
