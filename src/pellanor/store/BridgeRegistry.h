#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "pellanor/network/BridgeInfo.h"

namespace pellanor
{

class CredentialStore;

// The known bridges, in "bridges.json" of the support folder: a pretty-printed JSON array of bridge records with
// sorted keys, replaced whole at every write. Main thread only.
//
// A file that exists but cannot be read or parsed is never overwritten by a list derived from it: it is moved
// aside under a dated name and reported, and the bridges that could be read are kept. When it cannot even be
// moved aside, the registry stops writing for the rest of the run.
class BridgeRegistry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeRegistry)

public:
    static inline const QString fileName = QStringLiteral("bridges.json");
    // A larger file is refused like an unreadable one: a list of bridges takes a few kilobytes.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // `directory` is the support folder; `credentials` is where remove() deletes a bridge's keys.
    BridgeRegistry(QString directory, CredentialStore &credentials, QObject *parent = nullptr);

    QString filePath() const { return m_path; }

    // The bridges in file order; empty when there is no file.
    std::vector<BridgeInfo> load();
    // Writes the list; false (and reported) when it could not be written.
    bool save(const std::vector<BridgeInfo> &bridges);
    // Replaces the entry with the same id in place (exact comparison), or appends it.
    void upsert(const BridgeInfo &info);
    // Replaces the entry with the same id in place; does nothing when there is none, so a bridge that was removed
    // is never written back by a connection's late change.
    void update(const BridgeInfo &info);
    // Drops the entry with that id and deletes the bridge's credentials.
    void remove(const std::string &id);

    // The latest problem reported, for a view that opens after it was reported.
    const std::optional<QString> &lastProblem() const { return m_lastProblem; }

signals:
    void problemReported(const QString &message);

private:
    void report(const QString &message);
    // Moves an unusable file aside; the new name, or nullopt when it could not be moved.
    std::optional<QString> moveAside();

    QString m_directory;
    QString m_path;
    CredentialStore &m_credentials;
    bool m_frozen = false; // an unusable file could not be moved aside: never write over it
    std::optional<QString> m_lastProblem;
};

}
