#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "features/system/SysDiff.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// The comparison sheet's state and everything it derives, apart from drawing. Main thread.
class SysBackupDiffModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysBackupDiffModel)

public:
    struct Source
    {
        enum class Kind
        {
            file,
            none,
            live
        };
        Kind kind = Kind::none;
        QString path; // for a file

        static Source file(QString path) { return { Kind::file, std::move(path) }; }
        static Source none() { return { Kind::none, {} }; }
        static Source live() { return { Kind::live, {} }; }
        QString label() const; // the file's name, "Choose…" or "Live bridge"
        bool operator==(const Source &) const = default;
    };
    struct Group
    {
        QString key; // "v1 · rules"
        std::vector<const SysDiffEntry *> entries;
    };

    SysBackupDiffModel(pellanor::BridgeConnection &bridge, Source before, Source after, QObject *parent = nullptr);

    const Source &before() const { return m_before; }
    const Source &after() const { return m_after; }
    void setBefore(Source source);
    void setAfter(Source source);
    bool canCompare() const;
    bool isBusy() const { return m_busy; }
    bool isCompared() const { return m_compared; }
    const std::optional<QString> &error() const { return m_error; }
    const std::vector<SysDiffEntry> &entries() const { return m_entries; }
    bool ignoresVolatile() const { return m_ignoreVolatile; }
    void setIgnoreVolatile(bool ignore);
    const std::optional<SysDiffEntry::Change> &changeFilter() const { return m_changeFilter; }
    // Clicking the active chip again clears the filter.
    void toggleChangeFilter(SysDiffEntry::Change change);
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);
    const std::optional<std::string> &selection() const { return m_selection; }
    void setSelection(std::optional<std::string> id);
    const SysDiffEntry *selected() const; // among all entries, shown or not

    // Loads both sides, the before side first, and compares them; a side that fails to load changes nothing.
    void compare();

    std::vector<const SysDiffEntry *> visible() const;
    std::vector<Group> groups() const; // v1 groups before v2, sections alphabetical
    int count(SysDiffEntry::Change change) const; // over all entries
    QString report() const;

signals:
    void changed();

private:
    void recompute();

    QPointer<pellanor::BridgeConnection> m_bridge;
    Source m_before;
    Source m_after;
    std::optional<pellanor::JSONValue> m_beforeValue;
    std::optional<pellanor::JSONValue> m_afterValue;
    std::vector<SysDiffEntry> m_entries;
    bool m_compared = false;
    bool m_ignoreVolatile = true;
    std::optional<SysDiffEntry::Change> m_changeFilter;
    QString m_search;
    std::optional<std::string> m_selection;
    bool m_busy = false;
    std::optional<QString> m_error;
};

}
