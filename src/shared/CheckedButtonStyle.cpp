#include "shared/CheckedButtonStyle.h"

#include <algorithm>
#include <limits>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>

#include "shared/Buttons.h"
#include "shared/ChosenRows.h"
#include "shared/Theme.h"

namespace vantrelisk
{

namespace
{

class CheckedButtonStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    // A menu taller than the screen (a target for each of thousands of lights) scrolls, where many styles spread it
    // into columns across the screen until its last entries fall off the edge.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Menu_Scrollable) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // A pop-up's open list is as wide as its entries, where Qt sizes it by the closed box, whose measure leaves out
    // the room a list entry keeps for its mark: under a larger desktop font an entry ended with an ellipsis.
    // A label left to guess whether its text is markup reads it as plain text: a name from the bridge, a file or
    // another app ("<b>Desk</b> lamp") shows as it was typed. A label that shows markup of its own says so.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        if (widget->inherits("QComboBoxPrivateContainer")) {
            widget->installEventFilter(this);
        }
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->textFormat() == Qt::AutoText) {
            label->setTextFormat(Qt::PlainText);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *container = qobject_cast<QWidget *>(watched)) {
                widenToEntries(*container);
            }
        }
        return QProxyStyle::eventFilter(watched, event);
    }

    static void widenToEntries(QWidget &container)
    {
        auto *list = container.findChild<QAbstractItemView *>();
        if (!list || !list->model()) {
            return;
        }
        // An entry's measure has a floor the style gives every menu entry (the shortest entry's); only one above it
        // asks for its text.
        int widest = 0;
        int floor = std::numeric_limits<int>::max();
        for (int row = 0, rows = list->model()->rowCount(list->rootIndex()); row < rows; ++row) {
            const int wants = list->sizeHintForIndex(list->model()->index(row, 0, list->rootIndex())).width();
            widest = std::max(widest, wants);
            floor = std::min(floor, wants);
        }
        if (widest <= floor) {
            return;
        }
        // What the container draws around its list: its own margins, the list's frame, and a scroll bar when the
        // entries scroll.
        const QMargins margins = container.contentsMargins();
        int around = margins.left() + margins.right() + 2 * list->frameWidth();
        if (container.layout()) {
            const QMargins inner = container.layout()->contentsMargins();
            around += inner.left() + inner.right();
        }
        const auto *box = qobject_cast<const QComboBox *>(container.parentWidget());
        if (box && box->count() > box->maxVisibleItems()) {
            around += container.style()->pixelMetric(PM_ScrollBarExtent, nullptr, list);
        }
        const int wanted = widest + around;
        if (wanted <= container.width()) {
            return;
        }
        QRect shown = container.geometry();
        shown.setWidth(wanted);
        if (const QScreen *screen = container.screen()) {
            const QRect room = screen->availableGeometry();
            shown.setWidth(std::min(shown.width(), room.width()));
            if (shown.right() > room.right()) {
                shown.moveRight(room.right());
            }
        }
        container.setGeometry(shown);
    }

    // The desktop's placeholder text (a field's hint) is a faint grey that may not read on the field.
    void polish(QPalette &palette) override
    {
        QProxyStyle::polish(palette);
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            QPalette shown = palette;
            shown.setCurrentColorGroup(group);
            palette.setColor(group, QPalette::PlaceholderText, Theme::color(Theme::tertiaryLabel, shown));
        }
    }
    using QProxyStyle::polish;

    void drawControl(
        ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        // A chosen row of every list, table and tree, and the entry under the pointer in a menu, stand on the one
        // selection fill, in white.
        if ((element == CE_ItemViewItem || element == CE_MenuItem) && (option->state & State_Selected)) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
                QStyleOptionViewItem chosen(*item);
                chosen.palette = chosenRowPalette(option->palette);
                // Its symbol too was coloured for the view's faces.
                if (chosen.features & QStyleOptionViewItem::HasDecoration) {
                    chosen.icon = chosenRowIcon(item->icon, item->decorationSize,
                        widget ? widget->devicePixelRatioF() : painter->device()->devicePixelRatioF(), option->palette);
                }
                QProxyStyle::drawControl(element, &chosen, painter, widget);
                return;
            }
            if (const auto *entry = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem chosen(*entry);
                chosen.palette = chosenRowPalette(option->palette);
                QProxyStyle::drawControl(element, &chosen, painter, widget);
                return;
            }
        }
        // An entry of a pop-up's list that cannot be chosen heads the entries under it ("Switches", "Motion & light"):
        // it reads, in the secondary colour and semi-bold, where a disabled entry's etched grey would hardly show.
        if (element == CE_MenuItem && !(option->state & State_Enabled) && qobject_cast<const QComboBox *>(widget)) {
            if (const auto *entry = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
                entry && entry->menuItemType == QStyleOptionMenuItem::Normal) {
                QStyleOptionMenuItem heading(*entry);
                heading.state |= State_Enabled;
                heading.state &= ~(State_Selected | State_MouseOver);
                heading.font.setWeight(QFont::DemiBold);
                // The entry's palette was set to its disabled colours.
                const QPalette::ColorGroup group
                    = (option->state & State_Active) ? QPalette::Active : QPalette::Inactive;
                QPalette shown = option->palette;
                shown.setCurrentColorGroup(group);
                const QColor ink = Theme::color(Theme::secondaryLabel, shown);
                for (const QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText }) {
                    heading.palette.setColor(role, ink);
                }
                heading.palette.setCurrentColorGroup(group);
                QProxyStyle::drawControl(element, &heading, painter, widget);
                return;
            }
        }
        // A destructive entry reads in red; under the pointer it stands in white on the fill as every entry does.
        if (element == CE_MenuItem) {
            const auto *entry = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            const auto *menu = qobject_cast<const QMenu *>(widget);
            if (entry && menu && destructiveEntryAt(*menu, entry->rect)) {
                QStyleOptionMenuItem red(*entry);
                for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
                    QPalette shown = option->palette;
                    shown.setCurrentColorGroup(group);
                    const QColor tint = Theme::color(Theme::red, shown);
                    for (const QPalette::ColorRole role :
                        { QPalette::Text, QPalette::WindowText, QPalette::ButtonText }) {
                        red.palette.setColor(group, role, tint);
                    }
                }
                QProxyStyle::drawControl(element, &red, painter, widget);
                return;
            }
        }
        // A dialog's button that destroys is filled in red with white text, the red deepened until the text reads
        // on it: a red text alone would have to pale to pink to read on a dark palette's grey face.
        if ((element == CE_PushButtonBevel || element == CE_PushButtonLabel) && (option->state & State_Enabled)
            && inDestructiveRole(qobject_cast<const QAbstractButton *>(widget))) {
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
                if (element == CE_PushButtonBevel) {
                    drawDestructiveBevel(*button, *painter);
                    return;
                }
                QStyleOptionButton white(*button);
                for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
                    white.palette.setColor(group, QPalette::ButtonText, Theme::color(Theme::labelOnFill, option->palette));
                }
                QProxyStyle::drawControl(element, &white, painter, widget);
                return;
            }
        }
        // A pop-up held narrower than its entry (a name the user gave, a larger desktop font) says so with an
        // ellipsis, where the stock style cuts the text at the edge.
        if (element == CE_ComboBoxLabel) {
            if (const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
                box && !box->editable && !box->currentText.isEmpty()) {
                QStyleOptionComboBox shown(*box);
                int room = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget).width() - 2;
                if (!box->currentIcon.isNull()) {
                    room -= box->iconSize.width() + 4;
                }
                const QFontMetrics metrics = widget ? widget->fontMetrics() : box->fontMetrics;
                shown.currentText = metrics.elidedText(box->currentText, Qt::ElideRight, std::max(room, 0));
                QProxyStyle::drawControl(element, &shown, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    static void drawDestructiveBevel(const QStyleOptionButton &button, QPainter &painter)
    {
        const QColor white = Theme::color(Theme::labelOnFill, button.palette);
        // The red's own hue at full strength: a palette may have paled its red to read as text on dark faces.
        const QColor red = Theme::color(Theme::red, button.palette);
        QColor fill = fillUnder(QColor::fromHsv(red.hsvHue(), 255, 215), white);
        if (button.state & State_Sunken) {
            fill = fill.darker(115);
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF(button.rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(fill.darker(125), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(face, 4, 4);
        // The focus as a ring inside the face, in the text's white.
        if (button.state & State_HasFocus) {
            painter.setPen(QPen(white, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(face.adjusted(2, 2, -2, -2), 3, 3);
        }
        painter.restore();
    }

    // A message box lays its buttons out in a button box, which knows each one's role.
    static bool inDestructiveRole(const QAbstractButton *button)
    {
        const auto *box = button ? qobject_cast<const QDialogButtonBox *>(button->parentWidget()) : nullptr;
        return box && box->buttonRole(const_cast<QAbstractButton *>(button)) == QDialogButtonBox::DestructiveRole;
    }

    // The style is handed an entry's rectangle only; the entry is the menu's action under it.
    static bool destructiveEntryAt(const QMenu &menu, const QRect &rect)
    {
        const QAction *action = menu.actionAt(rect.center());
        return isDestructive(action) && action->isEnabled();
    }

    // Push and tool buttons both draw their face as this panel.
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        if (element == PE_FrameFocusRect && inItemView(widget)) {
            drawItemFocus(*option, *painter);
            return;
        }
        if ((element == PE_PanelItemViewItem || element == PE_PanelItemViewRow) && (option->state & State_Selected)) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
                QStyleOptionViewItem chosen(*item);
                chosen.palette = chosenRowPalette(option->palette);
                QProxyStyle::drawPrimitive(element, &chosen, painter, widget);
                return;
            }
        }
        if (element != PE_PanelButtonCommand || !(option->state & State_On)
            || option->palette.color(QPalette::Button).lightness() >= 128) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // A face lifted towards the text, so the chosen segment stands out from its neighbours; the button's text
        // stays readable on it. The option is copied as its own kind, so the style still reads what only that kind
        // holds.
        const auto lifted = [&](auto checked) {
            for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
                checked.palette.setColor(
                    group, QPalette::Button, option->palette.color(group, QPalette::Button).lighter(165));
            }
            QProxyStyle::drawPrimitive(element, &checked, painter, widget);
        };
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            lifted(QStyleOptionButton(*button));
        } else if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option)) {
            lifted(QStyleOptionToolButton(*tool));
        } else {
            lifted(QStyleOption(*option));
        }
    }

private:
    // A view draws its current item's focus frame with itself as the widget, or with none (a tree's whole row).
    static bool inItemView(const QWidget *widget)
    {
        return !widget || qobject_cast<const QAbstractItemView *>(widget)
            || (widget->parentWidget() && qobject_cast<const QAbstractItemView *>(widget->parentWidget()));
    }

    // The current item of a list, table or tree, outlined only: a style's tinted wash over the row would lay a paler
    // face under its texts and marks, which were worked out for the fill they stand on.
    static void drawItemFocus(const QStyleOption &option, QPainter &painter)
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFocusRect *>(&option);
        const QPalette &palette = option.palette;
        // A view tells a chosen row by the highlight behind it, as the row's own option may not say so.
        const bool chosen = (option.state & State_Selected)
            || (frame
                && (frame->backgroundColor == palette.color(QPalette::Highlight)
                    || frame->backgroundColor == selectionFill(palette)));
        // The row's own text colour on the fill; elsewhere the accent, held on every face a row stands on.
        const QColor ring = chosen ? chosenRowPalette(palette).color(QPalette::HighlightedText)
                                   : tintOn(palette.color(QPalette::Highlight), palette);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 1));
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
};

}

void installCheckedButtonStyle()
{
    if (dynamic_cast<CheckedButtonStyle *>(QApplication::style())) {
        return;
    }
    // A style of the same kind as the one in use (the desktop's, or one given with -style); the application owns it.
    QApplication::setStyle(new CheckedButtonStyle(QApplication::style()->name()));
}

}
