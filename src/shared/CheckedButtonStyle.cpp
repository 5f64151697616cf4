#include "shared/CheckedButtonStyle.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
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

    // A label left to guess whether its text is markup reads it as plain text: a name from the bridge, a file or
    // another app ("<b>Desk</b> lamp") shows as it was typed. A label that shows markup of its own says so.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->textFormat() == Qt::AutoText) {
            label->setTextFormat(Qt::PlainText);
        }
    }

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
