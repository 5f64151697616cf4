/*
 * Shows saved and past requests in a list and passes the one picked to the composer. Each change
 * in the store, and each new filter, rebuilds the list from the store. A request's row holds just
 * its id and a saved flag, so a click, double click or menu choice looks the draft up in the store
 * again before loading, sending or saving it. Between rebuilds, the clock's ticks refresh only the
 * date labels.
 */
#include "features/system/explorer/SysComposerSidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/system/SysFormat.h"
#include "features/system/explorer/SysExplorerStore.h"
#include "features/system/explorer/SysRequestComposer.h"
#include "pellanor/network/HueClient.h"
#include "shared/Buttons.h"
#include "shared/AccessibleTree.h"
#include "shared/ChosenRows.h"
#include "shell/SysScreenTime.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Set on request rows only. Header rows leave it unset, and an invalid value is how the other
// methods tell a header from a request.
constexpr int sidebarIDRole = Qt::UserRole + 1;
constexpr int sidebarSavedRole = Qt::UserRole + 2;

// One line cut in the middle, so both ends of a path stay readable.
class SidebarMiddleElided final : public QWidget
{
public:
    explicit SidebarMiddleElided(QString text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        // Ignored lets the layout make the widget narrower than its size hint, so a long path is
        // cut when painted instead of widening the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The tooltip gives the full text, since the painted text may be cut.
        setToolTip(m_text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_text), fontMetrics().height() }; }
    QSize minimumSizeHint() const override { return { 20, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
    }

private:
    QString m_text;
};

// A width of 0 keeps the label's natural width. Both lines of a row start with a label of 40,
// which makes what follows line up.
QLabel *sidebarLabel(const QString &text, const QFont &font, Theme::Role role, int width = 0)
{
    auto *made = new QLabel(text);
    made->setFont(font);
    setTextRole(made, role);
    if (width > 0) {
        made->setFixedWidth(width);
    }
    return made;
}

// The row comes back without a parent; rebuild hands it to setItemWidget, which takes ownership.
// An empty texts.path selects the second line with status, duration and date, and each of these
// without text gets no label.
QWidget *sidebarRowWidget(const SysRequestRowTexts &texts, const std::optional<QDateTime> &date)
{
    auto *row = new QWidget;
    row->setObjectName(u"requestRow"_s);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(8, 1, 8, 1);
    column->setSpacing(1);
    auto *first = new QHBoxLayout;
    first->setSpacing(5);
    first->addWidget(sidebarLabel(texts.method, monospacedFont(9, QFont::Bold), texts.methodRole, 40));
    auto *title = new SidebarMiddleElided(texts.title);
    title->setObjectName(u"rowTitle"_s);
    title->setFont(textFont(TextStyle::body));
    first->addWidget(title, 1);
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(5);
    const QFont small = textFont(TextStyle::caption);
    second->addWidget(sidebarLabel(texts.api, small, Theme::secondaryLabel, 40));
    if (!texts.path.isEmpty()) {
        auto *path = new SidebarMiddleElided(texts.path);
        path->setFont(small);
        setTextRole(path, Theme::secondaryLabel);
        second->addWidget(path, 1);
    } else {
        if (!texts.status.isEmpty()) {
            second->addWidget(sidebarLabel(texts.status, small, texts.statusRole));
        }
        if (!texts.duration.isEmpty()) {
            second->addWidget(sidebarLabel(texts.duration, small, Theme::secondaryLabel));
        }
        if (!texts.date.isEmpty()) {
            QLabel *shown = sidebarLabel(texts.date, small, Theme::secondaryLabel);
            shown->setObjectName(u"rowDate"_s);
            // Keeps the exact time with the label, so updateDates can work out the relative text
            // again without asking the store.
            shown->setProperty("date", date ? QVariant(*date) : QVariant());
            second->addWidget(shown);
        }
        second->addStretch(1);
    }
    column->addLayout(second);
    return row;
}

}

// Compares in upper case, so "get" is coloured like "GET". Other methods, such as PATCH, get the
// secondary label colour.
Theme::Role sysMethodRole(const QString &method)
{
    const QString upper = method.toUpper();
    if (upper == u"GET"_s) {
        return Theme::blue;
    }
    if (upper == u"PUT"_s) {
        return Theme::orange;
    }
    if (upper == u"POST"_s) {
        return Theme::green;
    }
    if (upper == u"DELETE"_s) {
        return Theme::red;
    }
    return Theme::secondaryLabel;
}

// Strips spaces and tabs from both ends and leaves inner ones alone: for "  a b\t" start stops at
// 2 and end at 5, giving "a b". Text of blanks alone ends with start equal to end and gives an
// empty string.
QString sysTrimmedFilter(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) {
        ++start;
    }
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(start, end - start);
}

bool sysSidebarShows(const SysRequestDraft &draft, const QString &filter)
{
    if (filter.isEmpty()) {
        return true;
    }
    // Without a name, the method and path stand in as the title, so "get /clip" finds a GET
    // request to a path that starts with /clip.
    const QString title = draft.name.value_or(draft.method + u' ' + draft.path);
    return title.contains(filter, Qt::CaseInsensitive) || draft.path.contains(filter, Qt::CaseInsensitive);
}

// With showsName, an unnamed GET of /x has the title "GET /x" and the path "/x". Without it, the
// title is "/x" and the path stays empty, which makes sidebarRowWidget show the outcome instead.
SysRequestRowTexts sysRequestRowTexts(const SysRequestDraft &draft, bool showsName, const QDateTime &now)
{
    // Masked before any text is built, so title and path both use the masked form.
    const QString path = pellanor::HueClient::maskApplicationKey(draft.path);
    SysRequestRowTexts texts { .method = draft.method,
        .methodRole = sysMethodRole(draft.method),
        .title = showsName ? draft.name.value_or(draft.method + u' ' + path) : path,
        .api = rawValue(draft.api),
        .path = showsName ? path : QString() };
    // Saved rows stop here: their status, duration and date stay empty even if the draft has them.
    if (showsName) {
        return texts;
    }
    if (draft.status) {
        texts.status = QString::number(*draft.status);
        // 204 is green; 300 and above, such as 404, is orange.
        texts.statusRole = *draft.status <= 299 ? Theme::green : Theme::orange;
    } else if (draft.date) {
        // A date without a status counts as a failed send. With neither, the status stays empty.
        texts.status = u"failed"_s;
        texts.statusRole = Theme::red;
    }
    if (draft.durationMs) {
        texts.duration = SysFormat::ms(draft.durationMs);
    }
    if (draft.date) {
        texts.date = SysFormat::relative(SysRequestDraft::dateTime(*draft.date), now);
    }
    return texts;
}

SysComposerSidebar::SysComposerSidebar(SysRequestComposer &composer, pellanor::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_composer(composer)
    , m_list(new QListWidget(this))
    , m_time(new SysScreenTime(clock, this))
{
    connect(m_time, &SysScreenTime::ticked, this, &SysComposerSidebar::updateDates);
    setObjectName(u"composerSidebar"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list->setObjectName(u"requestList"_s);
    m_list->setAccessibleName(u"Requests"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    keepChosenRowWidgets(m_list);
    exposeRowWidgets(m_list);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this policy the list would not emit customContextMenuRequested, and showMenu would
    // not run.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SysComposerSidebar::selectionChanged);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &SysComposerSidebar::activated);
    connect(m_list, &QListWidget::customContextMenuRequested, this, &SysComposerSidebar::showMenu);
    // Queued: a change may come from a button or menu of a row that the rebuild deletes.
    connect(&composer.store(), &SysExplorerStore::changed, this, &SysComposerSidebar::rebuild, Qt::QueuedConnection);
    rebuild();
}

// Compares after trimming, so typing a space at the end does not rebuild the list.
void SysComposerSidebar::setFilter(const QString &text)
{
    const QString trimmed = sysTrimmedFilter(text);
    if (trimmed == m_filter) {
        return;
    }
    m_filter = trimmed;
    rebuild();
}

// Gives the ids in the order of the list, saved before history, without headers and without
// requests the filter hides.
std::vector<QUuid> SysComposerSidebar::shownIDs() const
{
    std::vector<QUuid> ids;
    for (int i = 0; i < m_list->count(); ++i) {
        const QVariant id = m_list->item(i)->data(sidebarIDRole);
        if (id.isValid()) {
            ids.push_back(id.toUuid());
        }
    }
    return ids;
}

void SysComposerSidebar::rebuild()
{
    // Clearing the list and restoring the selection both emit selection signals. The flag makes
    // selectionChanged ignore them; otherwise a rebuild would load the stored draft over what the
    // composer holds.
    m_rebuilding = true;
    // Must be read before clear(), which removes the current item. If the request is gone or
    // filtered out afterwards, nothing is selected.
    const QVariant selected = m_list->currentItem() ? m_list->currentItem()->data(sidebarIDRole) : QVariant();
    m_list->clear();
    // The old button goes with its row, so the pointer must not outlive clear(). It is set again
    // only if the history header gets a button.
    m_clear = nullptr;
    const QDateTime now = m_time->now();
    auto header = [&](const QString &title, bool withClear) {
        auto *item = new QListWidgetItem(m_list);
        // Enabled but not selectable, so a header cannot become the selected row.
        item->setFlags(Qt::ItemIsEnabled);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 8, 8, 2);
        auto *text = new QLabel(title);
        text->setFont(textFont(TextStyle::caption, QFont::Bold));
        setTextRole(text, Theme::secondaryLabel);
        layout->addWidget(text);
        layout->addStretch(1);
        if (withClear) {
            m_clear = new QPushButton(u"Clear"_s);
            m_clear->setObjectName(u"clearHistory"_s);
            m_clear->setFlat(true);
            m_clear->setFont(textFont(TextStyle::caption));
            connect(m_clear, &QPushButton::clicked, this, [this] { m_composer.store().clearHistory(); });
            layout->addWidget(m_clear);
        }
        // The list does not take a row's height from its widget, so the item needs the hint
        // itself.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    };
    auto rows = [&](const std::vector<SysRequestDraft> &drafts, bool saved) {
        for (const SysRequestDraft &draft : drafts) {
            if (!sysSidebarShows(draft, m_filter)) {
                continue;
            }
            auto *item = new QListWidgetItem(m_list);
            item->setData(sidebarIDRole, draft.id);
            item->setData(sidebarSavedRole, saved);
            QWidget *row = sidebarRowWidget(sysRequestRowTexts(draft, saved, now),
                draft.date ? std::optional(SysRequestDraft::dateTime(*draft.date)) : std::nullopt);
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
            // The validity check matters because an invalid variant converts to a null id, which
            // should not count as a match.
            if (selected.isValid() && selected.toUuid() == draft.id) {
                m_list->setCurrentItem(item);
            }
        }
    };
    header(u"Saved"_s, false);
    rows(m_composer.store().saved(), true);
    // Depends on the whole history, not on the filtered rows, so the button stays even when the
    // filter hides every past request.
    header(u"History"_s, !m_composer.store().history().empty());
    rows(m_composer.store().history(), false);
    m_rebuilding = false;
}

// Changes label texts in place, which leaves the selection and scroll position alone, unlike a
// rebuild.
void SysComposerSidebar::updateDates()
{
    const QDateTime now = m_time->now();
    for (QLabel *label : m_list->findChildren<QLabel *>(u"rowDate"_s)) {
        const QString text = SysFormat::relative(label->property("date").toDateTime(), now);
        if (label->text() != text) {
            label->setText(text);
        }
    }
}

// Searches saved requests first, then history. Returns a copy, which stays valid if the store
// changes while the composer loads it, or nothing if the id is no longer there.
std::optional<SysRequestDraft> SysComposerSidebar::entry(const QUuid &id) const
{
    for (const auto *list : { &m_composer.store().saved(), &m_composer.store().history() }) {
        for (const SysRequestDraft &draft : *list) {
            if (draft.id == id) {
                return draft;
            }
        }
    }
    return std::nullopt;
}

void SysComposerSidebar::selectionChanged()
{
    if (m_rebuilding) {
        return;
    }
    const auto items = m_list->selectedItems();
    if (items.isEmpty() || !items.first()->data(sidebarIDRole).isValid()) {
        return;
    }
    m_list->setFocus();
    if (auto found = entry(items.first()->data(sidebarIDRole).toUuid())) {
        m_composer.load(*found);
    }
}

void SysComposerSidebar::activated(QListWidgetItem *item)
{
    if (!item || !item->data(sidebarIDRole).isValid()) {
        return;
    }
    if (auto found = entry(item->data(sidebarIDRole).toUuid())) {
        // Loads again even though a click on the row usually has: if the row was already selected,
        // no selection signal came, and the composer may hold something else by now. send() takes
        // no draft, so the load must come first.
        m_composer.load(*found);
        m_composer.send();
    }
}

void SysComposerSidebar::showMenu(const QPoint &position)
{
    QListWidgetItem *item = m_list->itemAt(position);
    if (!item || !item->data(sidebarIDRole).isValid()) {
        return;
    }
    // Id and flag are copied because a rebuild may delete the item while the menu is open.
    const QUuid id = item->data(sidebarIDRole).toUuid();
    const bool saved = item->data(sidebarSavedRole).toBool();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Wraps an action so that the draft is looked up when the entry is chosen, not when the menu
    // opens. If the request has gone by then, nothing happens.
    auto withEntry = [this, id](auto action) {
        return [this, id, action] {
            if (auto found = entry(id)) {
                action(*found);
            }
        };
    };
    menu->addAction(u"Load"_s, this, withEntry([this](const SysRequestDraft &d) { m_composer.load(d); }));
    menu->addAction(u"Load and Send"_s, this, withEntry([this](const SysRequestDraft &d) {
        m_composer.load(d);
        m_composer.send();
    }));
    if (saved) {
        menu->addSeparator();
        markDestructive(menu->addAction(u"Delete"_s, this, [this, id] { m_composer.store().removeSaved(id); }));
    } else {
        menu->addAction(u"Save…"_s, this, withEntry([this](const SysRequestDraft &d) {
            // Loads before the signal, so that whoever handles it finds this request in the
            // composer.
            m_composer.load(d);
            emit saveRequested();
        }));
        menu->addSeparator();
        menu->addAction(u"Remove from History"_s, this, [this, id] { m_composer.store().removeHistory(id); });
    }
    // popup() returns at once, which is why the menu lives on the heap and deletes itself on
    // closing. The position is relative to the viewport, so the viewport maps it to the screen.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

}
