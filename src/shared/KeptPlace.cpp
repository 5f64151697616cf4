#include "shared/KeptPlace.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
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
        KeptPlace::putBack(*m_root, held, left, focusLeft);
        putting = false;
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
                .horizontal = area->horizontalScrollBar()->value() });
        }
    }
    for (QAbstractScrollArea *area : root.findChildren<QAbstractScrollArea *>()) {
        const QScrollBar *down = area->verticalScrollBar();
        const QScrollBar *across = area->horizontalScrollBar();
        if (area->isVisible()) {
            m_held.scrolls.push_back({ .area = {},
                .path = placePath(root, *area),
                .vertical = down->value(),
                .horizontal = across->value() });
        }
    }
    QWidget *focus = QApplication::focusWidget();
    if (focus && root.isAncestorOf(focus)) {
        m_held.focus = focus;
        m_held.focusPath = placePath(root, *focus);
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
        pending->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pending->putBack();
    });
}

void KeptPlace::putBack(QWidget &root, const Held &held, const std::vector<QAbstractScrollArea *> &left, bool focusLeft)
{
    for (const Scroll &scroll : held.scrolls) {
        QAbstractScrollArea *area = scroll.area;
        if (!area && !scroll.path.isEmpty()) {
            area = qobject_cast<QAbstractScrollArea *>(widgetAtPlace(root, scroll.path));
        }
        if (area && std::find(left.begin(), left.end(), area) == left.end()) {
            scrollTo(*area, scroll.vertical, scroll.horizontal);
        }
    }
    if (held.focusPath.isEmpty() || focusLeft) {
        return;
    }
    QWidget *now = QApplication::focusWidget();
    if (now && now->window() != root.window()) {
        return; // a sheet or another window took it
    }
    QWidget *again = held.focus && held.focus->isVisible() ? held.focus.data() : widgetAtPlace(root, held.focusPath);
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
    for (const Scroll &scroll : held.scrolls) {
        if (scroll.area && std::find(left.begin(), left.end(), scroll.area) == left.end()) {
            scrollTo(*scroll.area, scroll.vertical, scroll.horizontal);
        }
    }
}

}
