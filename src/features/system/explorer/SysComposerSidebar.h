#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QWidget>

#include "shared/Theme.h"
#include "shell/SysRequestDraft.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace pellanor
{
class Clock;
}

namespace vantrelisk
{

class SysRequestComposer;
class SysScreenTime;

// The texts of one sidebar row, computed without drawing.
struct SysRequestRowTexts
{
    QString method;
    Theme::Role methodRole;
    QString title; // saved: the name, else method and path; history: the path (key masked)
    QString api;
    QString path; // saved rows' second line
    QString status {}; // history: the code, or "failed"; empty when neither applies
    Theme::Role statusRole = Theme::secondaryLabel;
    QString duration {}; // history: empty without a duration
    QString date {}; // history: empty without a date
};
SysRequestRowTexts sysRequestRowTexts(const SysRequestDraft &draft, bool showsName, const QDateTime &now);
// The filter of both lists: the title text (name, else method and path) or the path contains the filter text,
// case-insensitively. `filter` is trimmed of spaces and tabs by the caller.
bool sysSidebarShows(const SysRequestDraft &draft, const QString &filter);
Theme::Role sysMethodRole(const QString &method);
QString sysTrimmedFilter(const QString &text); // spaces and tabs at both ends

// The composer's left pane: saved requests, then the history, filtered; selecting loads, double-click sends.
class SysComposerSidebar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysComposerSidebar)

public:
    // The relative dates of the history age with `clock`.
    SysComposerSidebar(SysRequestComposer &composer, pellanor::Clock &clock, QWidget *parent = nullptr);

    void setFilter(const QString &text); // as typed
    QListWidget *list() const { return m_list; }
    QPushButton *clearButton() const { return m_clear; }
    // Row ids in list order, headers left out; for tests.
    std::vector<QUuid> shownIDs() const;

signals:
    void saveRequested(); // "Save…" on a history row, after loading it

private:
    void rebuild();
    void selectionChanged();
    void activated(QListWidgetItem *item);
    void showMenu(const QPoint &position);
    std::optional<SysRequestDraft> entry(const QUuid &id) const;
    void updateDates();

    SysRequestComposer &m_composer;
    QListWidget *m_list;
    SysScreenTime *m_time;
    QPushButton *m_clear = nullptr;
    QString m_filter;
    bool m_rebuilding = false;
};

}
