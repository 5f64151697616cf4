#include "shared/KeptPlace.h"

#include <algorithm>
#include <climits>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Hidden by someone, as a view hides what it replaces until its deletion comes; one made and not shown yet is not.
bool hiddenOnPurpose(const QWidget &widget)
{
    return widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

QString stepOf(const QWidget &widget)
{
    const QWidget *parent = widget.parentWidget();
    int rank = 0;
    if (parent) {
        for (const QObject *sibling : parent->children()) {
            if (sibling == &widget) {
                break;
            }
            const auto *other = qobject_cast<const QWidget *>(sibling);
            if (other && !hiddenOnPurpose(*other) && other->metaObject() == widget.metaObject()
                && other->objectName() == widget.objectName()) {
                ++rank;
            }
        }
    }
    return QString::fromLatin1(widget.metaObject()->className()) + u'#' + widget.objectName() + u':'
        + QString::number(rank);
}

QWidget *childAt(QWidget &parent, const QString &step)
{
    for (QObject *child : parent.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !hiddenOnPurpose(*widget) && stepOf(*widget) == step) {
            return widget;
        }
    }
    return nullptr;
}

void scrollTo(QAbstractScrollArea &area, int vertical, int horizontal)
{
    QScrollBar *down = area.verticalScrollBar();
    QScrollBar *across = area.horizontalScrollBar();
    down->setValue(std::min(vertical, down->maximum()));
    across->setValue(std::min(horizontal, across->maximum()));
}

}

QStringList placePath(const QWidget &root, const QWidget &widget)
{
    QStringList path;
    for (const QWidget *at = &widget; at && at != &root; at = at->parentWidget()) {
        if (at->isWindow()) {
            return {};
        }
        path.prepend(stepOf(*at));
    }
    return path;
}

QWidget *widgetAtPlace(QWidget &root, const QStringList &path)
{
    QWidget *at = &root;
    for (const QString &step : path) {
        at = childAt(*at, step);
        if (!at) {
            return nullptr;
        }
    }
    return at != &root && at->isVisible() ? at : nullptr;
}

namespace
{

// A row's texts, every column's, as it is found again by.
QString rowText(const QModelIndex &row)
{
    QStringList texts;
    for (int column = 0; column < row.model()->columnCount(row.parent()); ++column) {
        texts << row.siblingAtColumn(column).data().toString();
    }
    return texts.join(u'\t');
}

// The row with these texts, and its parents with theirs; none where two rows read the same.
QModelIndex rowByKey(const QAbstractItemView &list, const QStringList &key)
{
    const QAbstractItemModel *model = list.model();
    if (!model || key.isEmpty()) {
        return {};
    }
    QModelIndex at = list.rootIndex();
    for (const QString &text : key) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(at); ++row) {
            const QModelIndex candidate = model->index(row, 0, at);
            if (rowText(candidate) == text) {
                if (found.isValid()) {
                    return {};
                }
                found = candidate;
            }
        }
        if (!found.isValid()) {
            return {};
        }
        at = found;
    }
    return at;
}

}

ScrollAnchor anchorOf(QWidget &root, QAbstractScrollArea &area)
{
    ScrollAnchor anchor;
    if (auto *list = qobject_cast<QAbstractItemView *>(&area)) {
        const QModelIndex row = list->indexAt(QPoint(1, 1));
        if (row.isValid()) {
            anchor.row = row;
            for (QModelIndex at = row.siblingAtColumn(0); at.isValid(); at = at.parent()) {
                anchor.rowKey.prepend(rowText(at));
            }
            if (anchor.rowKey.join(QString()).remove(u'\t').isEmpty()) {
                anchor.rowKey.clear(); // rows drawn by widgets of their own: no text finds one again
            }
            anchor.rowNumber = row.row();
            anchor.rowOffset = list->visualRect(row).top();
        }
        return anchor;
    }
    auto *scroll = qobject_cast<QScrollArea *>(&area);
    QWidget *content = scroll ? scroll->widget() : nullptr;
    if (!content || !content->isVisible()) {
        return anchor;
    }
    const int edge = -content->y();
    const auto step = [&](QWidget &widget) {
        return ScrollAnchor::Step { .widget = &widget,
            .path = root.isAncestorOf(&widget) ? placePath(root, widget) : QStringList(),
            .offset = widget.mapTo(content, QPoint()).y() - edge };
    };
    // The focused control, where it shows, is what the user is at; else what they read at the top edge.
    QWidget *focus = QApplication::focusWidget();
    if (focus && content->isAncestorOf(focus)) {
        const QRect shown(0, edge, area.viewport()->width(), area.viewport()->height());
        if (shown.intersects(QRect(focus->mapTo(content, QPoint()), focus->size()))) {
            for (QWidget *at = focus; at && at != content; at = at->parentWidget()) {
                anchor.steps.insert(anchor.steps.begin(), step(*at));
            }
            return anchor;
        }
    }
    // Down through what crosses the top edge; in a gap, the first thing below it.
    for (QWidget *at = content;;) {
        QWidget *crossing = nullptr;
        QWidget *below = nullptr;
        int belowTop = 0;
        for (QObject *child : at->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget || widget->isWindow() || !widget->isVisible()) {
                continue;
            }
            const int top = widget->mapTo(content, QPoint()).y();
            if (top <= edge && edge < top + widget->height()) {
                crossing = widget;
                break;
            }
            if (top > edge && (!below || top < belowTop)) {
                below = widget;
                belowTop = top;
            }
        }
        QWidget *next = crossing ? crossing : below;
        if (!next) {
            break;
        }
        anchor.steps.push_back(step(*next));
        if (!crossing) {
            break;
        }
        at = crossing;
    }
    return anchor;
}

std::optional<int> anchoredScroll(QWidget &root, QAbstractScrollArea &area, const ScrollAnchor &anchor)
{
    if (auto *list = qobject_cast<QAbstractItemView *>(&area)) {
        if (!anchor.row.isValid()) {
            // Reset since: the row is found again by its text.
            const QModelIndex again = rowByKey(*list, anchor.rowKey);
            if (!again.isValid()) {
                return std::nullopt;
            }
            QScrollBar *bar = list->verticalScrollBar();
            const int was = bar->value();
            list->scrollTo(again, QAbstractItemView::PositionAtTop);
            const int top = bar->value();
            bar->setValue(was);
            return list->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? top : top - anchor.rowOffset;
        }
        if (list->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
            // Rows that came or went above it move it by as many steps; a tree's inner rows are not counted so.
            if (anchor.row.parent().isValid()) {
                return std::nullopt;
            }
            return list->verticalScrollBar()->value() + anchor.row.row() - anchor.rowNumber;
        }
        const QRect rect = list->visualRect(anchor.row);
        if (!rect.isValid()) {
            return std::nullopt;
        }
        return list->verticalScrollBar()->value() + rect.top() - anchor.rowOffset;
    }
    auto *scroll = qobject_cast<QScrollArea *>(&area);
    QWidget *content = scroll ? scroll->widget() : nullptr;
    if (!content) {
        return std::nullopt;
    }
    for (auto step = anchor.steps.rbegin(); step != anchor.steps.rend(); ++step) {
        QWidget *widget = step->widget;
        if (!widget || !widget->isVisible() || hiddenOnPurpose(*widget) || !content->isAncestorOf(widget)) {
            widget = step->path.isEmpty() ? nullptr : widgetAtPlace(root, step->path);
        }
        if (widget && content->isAncestorOf(widget)) {
            return widget->mapTo(content, QPoint()).y() - step->offset;
        }
    }
    return std::nullopt;
}

// What the first of a turn's rebuilds of a view took, till it is put back on the next turn.
class KeptPlace::Pending final : public QObject
{
public:
    // Known to the view by a property, not as its child: a view's children are the widgets it shows.
    static constexpr const char *property = "vrkKeptPlace";

    explicit Pending(QWidget &root, Held taken)
        : m_root(&root)
        , held(std::move(taken))
    {
        root.setProperty(property, QVariant::fromValue<QObject *>(this));
        // A scroll that leaves the end of its range was set by someone (the view scrolling to what it made, a
        // script): the place kept gives way to it. One at the end is a range that shrank while the view was remade.
        for (const Scroll &scroll : held.scrolls) {
            QAbstractScrollArea *area = scroll.area;
            if (!area && !scroll.path.isEmpty()) {
                area = qobject_cast<QAbstractScrollArea *>(widgetAtPlace(root, scroll.path));
            }
            if (area) {
                watched.push_back(area);
                QScrollBar *bar = area->verticalScrollBar();
                connect(bar, &QScrollBar::valueChanged, this, [this, area, bar](int value) {
                    if (!putting && value != bar->maximum()) {
                        left.push_back(area);
                    }
                });
            }
        }
    }

    ~Pending() override { release(); }

    // The focus given elsewhere after the place was taken, not by a rebuild, stays there.
    void watchFocus()
    {
        connect(static_cast<QApplication *>(QCoreApplication::instance()), &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) {
                if (!putting && rebuilding == 0 && now) {
                    focusLeft = true;
                }
            });
    }

    // The one a view holds now, if any.
    static Pending *of(const QWidget &root)
    {
        return dynamic_cast<Pending *>(root.property(property).value<QObject *>());
    }

    QWidget *root() const { return m_root; }

    // A rebuild from here on takes the place afresh.
    void release()
    {
        if (m_root && of(*m_root) == this) {
            m_root->setProperty(property, QVariant());
        }
    }

    void putBack()
    {
        if (!m_root) {
            return;
        }
        // One made anew after the place was taken starts at its top: anywhere else but its end, someone scrolled it.
        for (const Scroll &scroll : held.scrolls) {
            auto *area = scroll.path.isEmpty()
                ? nullptr
                : qobject_cast<QAbstractScrollArea *>(widgetAtPlace(*m_root, scroll.path));
            if (area && std::find(watched.begin(), watched.end(), area) == watched.end()) {
                const QScrollBar *bar = area->verticalScrollBar();
                if (bar->value() != 0 && bar->value() != bar->maximum()) {
                    left.push_back(area);
                }
            }
        }
        putting = true;
        KeptPlace::putBack(*m_root, held, left, focusLeft, laidOut);
        putting = false;
    }

    // Put back once the new contents are laid out; contents that are made only when shown (a section's) come a
    // turn or two later and move what the user was at, so it is put back again on the next turns.
    void settle(int turns)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        laidOut = true;
        putBack();
        if (turns > 0 && m_root) {
            QTimer::singleShot(0, this, [this, turns] { settle(turns - 1); });
        } else {
            deleteLater();
        }
    }

private:
    QPointer<QWidget> m_root;

public:
    Held held;
    std::vector<QAbstractScrollArea *> watched;
    std::vector<QAbstractScrollArea *> left;
    bool putting = false;
    bool focusLeft = false;
    int rebuilding = 0; // rebuilds of this turn running now
    bool laidOut = false;
    quint64 generation = 0; // only the newest wake-up puts the place back: it comes after every widget made
};

KeptPlace::KeptPlace(QWidget &root)
    : m_root(&root)
{
    if (Pending *pending = Pending::of(root)) {
        m_held = pending->held; // an earlier rebuild this turn may have taken the focus with it already
        m_pending = pending;
        ++pending->rebuilding;
        return;
    }
    if (!root.isVisible()) {
        return;
    }
    for (QWidget *at = &root; at && !at->isWindow(); at = at->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(at)) {
            m_held.scrolls.push_back({ .area = area,
                .path = {},
                .vertical = area->verticalScrollBar()->value(),
                .horizontal = area->horizontalScrollBar()->value(),
                .anchor = anchorOf(root, *area) });
        }
    }
    for (QAbstractScrollArea *area : root.findChildren<QAbstractScrollArea *>()) {
        const QScrollBar *down = area->verticalScrollBar();
        const QScrollBar *across = area->horizontalScrollBar();
        if (area->isVisible()) {
            m_held.scrolls.push_back({ .area = {},
                .path = placePath(root, *area),
                .vertical = down->value(),
                .horizontal = across->value(),
                .anchor = anchorOf(root, *area) });
        }
    }
    QWidget *focus = QApplication::focusWidget();
    if (focus && root.isAncestorOf(focus)) {
        m_held.focus = focus;
        m_held.focusPath = placePath(root, *focus);
        // Where the focused control goes with its row, the focus goes on to the control after it, down the page,
        // else to the one before.
        constexpr std::size_t reach = 8;
        const auto at = [&](const QWidget &widget) {
            const QPoint point = widget.mapTo(&root, QPoint());
            return std::pair(point.y(), point.x());
        };
        const auto focusAt = at(*focus);
        std::vector<std::pair<std::pair<int, int>, QWidget *>> after;
        std::pair<std::pair<int, int>, QWidget *> before { { INT_MIN, INT_MIN }, nullptr };
        for (QWidget *widget : root.findChildren<QWidget *>()) {
            if (widget == focus || widget->isWindow() || !widget->isVisible() || !widget->isEnabled()
                || !(widget->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            const auto where = at(*widget);
            if (where > focusAt) {
                after.emplace_back(where, widget);
            } else if (where > before.first) {
                before = { where, widget };
            }
        }
        std::sort(after.begin(), after.end());
        for (std::size_t index = 0; index < after.size() && index < reach; ++index) {
            m_held.successors.push_back(placePath(root, *after[index].second));
        }
        if (before.second) {
            m_held.successors.push_back(placePath(root, *before.second));
        }
        if (const auto *field = qobject_cast<QLineEdit *>(focus); field && field->isModified()) {
            m_held.typing = true;
            m_held.typed = field->text();
            m_held.cursor = field->cursorPosition();
        }
    }
}

KeptPlace::~KeptPlace()
{
    if (auto *earlier = dynamic_cast<Pending *>(m_pending.data())) {
        --earlier->rebuilding;
    }
    if (!m_root || (m_held.scrolls.empty() && m_held.focusPath.isEmpty())) {
        return;
    }
    Pending *pending = Pending::of(*m_root);
    if (pending) {
        pending->putBack();
    } else {
        putBack(*m_root, m_held);
        pending = new Pending(*m_root, m_held);
        pending->watchFocus();
    }
    // What was made anew is shown, laid out and what it replaced deleted on the next turn; the place is put back
    // once more then, when the scroll ranges are those of the new contents.
    const quint64 generation = ++pending->generation;
    QTimer::singleShot(0, pending, [pending, generation] {
        if (generation != pending->generation) {
            return;
        }
        pending->release();
        pending->settle(3);
    });
}

void KeptPlace::putBack(
    QWidget &root, const Held &held, const std::vector<QAbstractScrollArea *> &left, bool focusLeft, bool laidOut)
{
    // Where each goes: by what the user read at its top once the new contents have their places, else by the number.
    std::vector<std::pair<QAbstractScrollArea *, std::pair<int, int>>> targets;
    for (const Scroll &scroll : held.scrolls) {
        QAbstractScrollArea *area = scroll.area;
        if (!area && !scroll.path.isEmpty()) {
            area = qobject_cast<QAbstractScrollArea *>(widgetAtPlace(root, scroll.path));
        }
        if (area && std::find(left.begin(), left.end(), area) == left.end()) {
            const std::optional<int> anchored = laidOut ? anchoredScroll(root, *area, scroll.anchor) : std::nullopt;
            targets.emplace_back(area, std::pair(anchored.value_or(scroll.vertical), scroll.horizontal));
        }
    }
    for (const auto &[area, at] : targets) {
        scrollTo(*area, at.first, at.second);
    }
    if (held.focusPath.isEmpty() || focusLeft) {
        return;
    }
    QWidget *now = QApplication::focusWidget();
    if (now && now->window() != root.window()) {
        return; // a sheet or another window took it
    }
    const bool stands = held.focus && held.focus->isVisible();
    if (stands && now && now != held.focus && root.isAncestorOf(now)) {
        return; // the view itself moved it from a control that is still there
    }
    QWidget *again = stands ? held.focus.data() : widgetAtPlace(root, held.focusPath);
    for (auto next = held.successors.begin(); !again && next != held.successors.end(); ++next) {
        again = widgetAtPlace(root, *next);
    }
    if (!again || again == now || !again->isEnabled()) {
        return;
    }
    if (auto *field = qobject_cast<QLineEdit *>(again); field && held.typing && field->text() != held.typed) {
        field->setText(held.typed);
        field->setCursorPosition(held.cursor);
        field->setModified(true);
    }
    again->setFocus(Qt::OtherFocusReason);
    // Focus moved by the rebuild may have scrolled a page to it; the scroll is the one kept.
    for (const auto &[area, at] : targets) {
        scrollTo(*area, at.first, at.second);
    }
}

}
