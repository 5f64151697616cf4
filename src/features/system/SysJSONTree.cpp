#include "features/system/SysJSONTree.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "features/system/SysJSONTreeDelegate.h"
#include "features/system/SysJSONTreeModel.h"
#include "shared/CallerAction.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int childIndent = 16;
constexpr int guideInset = 5;
constexpr int padding = 10;

}

SysJSONTree::SysJSONTree(pellanor::JSONValue value, SysJSONTreeContext context, bool scrolls, QWidget *parent)
    : QTreeView(parent)
    , m_model(new SysJSONTreeModel(this))
    , m_delegate(new SysJSONTreeDelegate(m_model, this))
    , m_scrolls(scrolls)
{
    setObjectName(u"jsonTree"_s);
    m_model->setContext(std::move(context));
    m_model->setValue(std::move(value));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(childIndent);
    setItemsExpandable(false); // a header click, not the branch area, toggles; the model's flags lead
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setUniformRowHeights(false); // strings with line breaks take several lines
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setFrameShape(QFrame::NoFrame);
    setFont(monospacedFont(textFont(TextStyle::callout).pixelSize()));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMouseTracking(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    if (scrolls) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    connect(this, &QWidget::customContextMenuRequested, this, &SysJSONTree::showMenu);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        sync(m_model->index(0, 0));
        contentChanged();
    });
    sync(m_model->index(0, 0));
}

void SysJSONTree::setValue(pellanor::JSONValue value)
{
    // The model starts afresh with the same nodes open: the view is laid out again at once, so it can stay
    // where the user scrolled.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    m_model->setValue(std::move(value));
    doItemsLayout();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void SysJSONTree::contentChanged()
{
    if (!m_scrolls) {
        updateGeometry();
    }
}

// Makes the view show what the model's flags say, for this node and every shown node below it.
void SysJSONTree::sync(const QModelIndex &index)
{
    if (!index.isValid() || !m_model->hasChildren(index)) {
        return;
    }
    if (!m_model->isExpanded(index)) {
        collapse(index);
        return;
    }
    expand(index);
    const int rows = m_model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        sync(m_model->index(row, 0, index));
    }
}

void SysJSONTree::toggle(const QModelIndex &index)
{
    if (!index.isValid() || !index.data(SysJSONTreeModel::ContainerRole).toBool()) {
        return;
    }
    m_model->setExpanded(index, !m_model->isExpanded(index));
    sync(index);
    contentChanged();
}

QMenu *SysJSONTree::makeMenu(const QModelIndex &index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<pellanor::ResourceRef> reference = m_model->reference(index);
    for (const SysJSONNode::MenuEntry &entry : m_model->menu(index)) {
        switch (entry.action) {
        case SysJSONNode::MenuEntry::Action::copy:
            menu->addAction(
                menuText(entry.title), menu, [text = entry.copyText] { QGuiApplication::clipboard()->setText(text); });
            break;
        case SysJSONNode::MenuEntry::Action::divider:
            menu->addSeparator();
            break;
        case SysJSONNode::MenuEntry::Action::open:
            menu->addAction(menuText(entry.title), menu,
                [open = m_model->context().openRef, ref = *reference] { runCallerAction([&] { open(ref); }); });
            break;
        }
    }
    return menu;
}

void SysJSONTree::showMenu(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return;
    }
    makeMenu(index, this)->popup(viewport()->mapToGlobal(position));
}

void SysJSONTree::openReference(const QModelIndex &index)
{
    const auto reference = m_model->reference(index);
    const auto &open = m_model->context().openRef;
    if (reference && open) {
        runCallerAction([&] { open(*reference); });
    }
}

void SysJSONTree::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // One guide line per open ancestor, 5 points in from the indented stack's leading edge, so the lines of a
    // stack join from row to row.
    const int depth = index.data(SysJSONTreeModel::DepthRole).toInt();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::separator, palette()));
    for (int level = 0; level < depth; ++level) {
        painter->drawRect(QRect(rect.left() + level * childIndent + guideInset, rect.top(), 1, rect.height()));
    }
    painter->restore();
}

void SysJSONTree::mousePressEvent(QMouseEvent *event)
{
    m_pressed = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void SysJSONTree::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() == Qt::LeftButton && index.isValid() && index == m_pressed
        && index.data(SysJSONTreeModel::ContainerRole).toBool()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        const SysJSONTreeDelegate::Layout parts = m_delegate->layout(option, index);
        const auto link = m_model->refLink(index);
        if (link && link->kind == SysJSONNode::RefLink::Kind::link && parts.extra.contains(position)) {
            openReference(index);
        } else if (parts.header.contains(position)) {
            toggle(index);
        }
    }
    m_pressed = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(event);
}

void SysJSONTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.data(SysJSONTreeModel::ContainerRole).toBool()) {
        m_pressed = index; // the second click of a double click toggles again, as two clicks do
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void SysJSONTree::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    const bool container = index.isValid() && index.data(SysJSONTreeModel::ContainerRole).toBool();
    const bool expanded = container && m_model->isExpanded(index);
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (container) {
            toggle(index);
            return;
        }
        break;
    case Qt::Key_Right:
        if (container && !expanded) {
            toggle(index);
            return;
        }
        break;
    case Qt::Key_Left:
        if (expanded) {
            toggle(index);
            return;
        }
        if (index.parent().isValid()) {
            setCurrentIndex(index.parent());
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

bool SysJSONTree::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const auto link = index.isValid() ? m_model->refLink(index) : std::nullopt;
        if (link && link->kind == SysJSONNode::RefLink::Kind::link) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = visualRect(index);
            const QRectF box = m_delegate->layout(option, index).extra;
            if (box.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), link->help, viewport(), box.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void SysJSONTree::updateGeometries()
{
    QTreeView::updateGeometries(); // sets the margins for its header, which is hidden here
    if (m_scrolls) {
        setViewportMargins(padding, padding, padding, padding);
    }
}

QSize SysJSONTree::sizeHint() const
{
    if (m_scrolls) {
        return QTreeView::sizeHint();
    }
    int height = 0;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index)) {
        height += rowHeight(index) > 0 ? rowHeight(index) : sizeHintForIndex(index).height();
    }
    const int width = sizeHintForColumn(0);
    return QSize(width, height);
}

QSize SysJSONTree::minimumSizeHint() const
{
    return m_scrolls ? QTreeView::minimumSizeHint() : sizeHint();
}

}
