#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "shell/SysRequestDraft.h"

namespace vantrelisk
{

// The API explorer's history (newest first) and saved requests, one per profile for the run, kept in
// "api-explorer.json". Entries are held in their masked storage form: an application key never reaches the file,
// and loading an entry puts the current bridge's key back. Main thread only.
class SysExplorerStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysExplorerStore)

public:
    static constexpr int defaultHistoryLimit = 200;
    // A larger file is not read: it cannot be ours, and reading it would stall the screen.
    static constexpr qint64 maxFileBytes = 8 * 1024 * 1024;
    static inline const QString fileName = QStringLiteral("api-explorer.json");

    using Now = std::function<QDateTime()>;

    // Reads `path` once. A file that reads only in part keeps what decoded; it is set aside before the first
    // change rewrites it.
    explicit SysExplorerStore(QString path, Now now = {}, QObject *parent = nullptr);

    const std::vector<SysRequestDraft> &history() const { return m_history; }
    const std::vector<SysRequestDraft> &saved() const { return m_saved; }
    int historyLimit() const { return m_historyLimit; }
    QString path() const { return m_path; } // where the lists are saved
    // What the user must hear of a file that did not read whole; empty once dismissed.
    QString notice() const { return m_notice; }
    void dismissNotice();

    // `appKey` is the key of the bridge the draft was sent to; it is masked in what is kept.
    void addHistory(const SysRequestDraft &draft, const std::optional<QString> &appKey);
    void save(const SysRequestDraft &draft, const QString &name, const std::optional<QString> &appKey);
    void removeSaved(const QUuid &id);
    void removeHistory(const QUuid &id);
    void clearHistory();

    static std::vector<SysRequestDraft> starters();

    // The file's content: compact JSON {"history": [...], "saved": [...]}.
    static QByteArray encode(const std::vector<SysRequestDraft> &history, const std::vector<SysRequestDraft> &saved);
    struct Decoded
    {
        std::vector<SysRequestDraft> history;
        std::vector<SysRequestDraft> saved;
        int skipped = 0; // entries that did not decode
        bool unreadable = false; // not JSON, not an object, or a list missing
    };
    // Entry by entry: one entry that does not decode is skipped, not the whole file.
    static Decoded decode(const QByteArray &bytes);

signals:
    void changed(); // either list
    void noticeChanged();

private:
    void persist();
    SysRequestDraft stored(const SysRequestDraft &draft, const std::optional<QString> &appKey) const;

    QString m_path;
    Now m_now;
    std::vector<SysRequestDraft> m_history;
    std::vector<SysRequestDraft> m_saved;
    int m_historyLimit = defaultHistoryLimit;
    bool m_keepAside = false; // the file on disk holds what did not read; copy it before overwriting
    QString m_notice;
};

}
