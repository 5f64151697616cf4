/*
 * Builds the widgets that the scenes pages have in common: labels, tooltips, the top bar, the
 * scrolling column and keyboard handling for self-painted buttons. The bar and the column come
 * back as small structs of raw pointers without a parent; the page that puts them in its layout
 * takes them over. Helpers attached to a button are its children and go with it.
 */
#include "features/scenes/ScenePageParts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/scenes/ScenesModel.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QLabel *sceneText(const QString &text, TextStyle style, Theme::Role role, QFont::Weight weight)
{
    auto *label = new QLabel(text);
    // QLabel otherwise guesses the format, and a scene named "<b>Hall</b>" would lose its tags and
    // turn bold.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    setTextRole(label, role);
    return label;
}

QString lightCount(std::size_t count)
{
    return QString::number(count) + (count == 1 ? u" light"_s : u" lights"_s);
}

QString plainToolTip(const QString &text)
{
    // Tooltips guess too, so the text is made rich on purpose and its own markup escaped: "<b>"
    // becomes "&lt;b&gt;" and shows as typed.
    return u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s;
}

SceneTopBar sceneTopBar(QWidget &page, ScenesModel &model, QWidget *title, int spacing)
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 16, 8);
    bar->setSpacing(spacing);
    auto *back = new QToolButton;
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    // Read once while building, so setPresentedInSheet has to be called before the page is made.
    back->setText(model.presentedInSheet() ? u"Close"_s : u"Back"_s);
    back->setIcon(symbolIcon(model.presentedInSheet() ? u"xmark" : u"chevron.backward"));
    // The page is the context, which ends the connection with it; the model is held by reference
    // and must outlive the button.
    QObject::connect(back, &QToolButton::clicked, &page, [&model] { model.pop(); });
    bar->addWidget(back);
    bar->addWidget(title, 1);
    return { .layout = bar, .back = back };
}

SceneTopBar sceneTopBar(QWidget &page, ScenesModel &model, const QString &title, int spacing)
{
    auto *label = new QLabel(title);
    label->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    return sceneTopBar(page, model, label, spacing);
}

SceneScrollColumn sceneScrollColumn(int maximumWidth, int spacing)
{
    auto *scroll = new QScrollArea;
    scroll->setAccessibleName(u"Scene"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *columnBox = new QWidget;
    // In a viewport 1000 wide the margins leave 952, and a maximum of 600 keeps the column at 600;
    // at 500 wide it shrinks to 452.
    columnBox->setMaximumWidth(maximumWidth);
    auto *column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    centre->addWidget(columnBox, 1);
    scroll->setWidget(body);
    return { .scroll = scroll, .column = column };
}

namespace
{

class ReturnClicks final : public QObject
{
public:
    explicit ReturnClicks(QAbstractButton &button)
        : QObject(&button)
        , m_button(button)
    {
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_button && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && isPlainKey(*key)) {
                // Holding the key down clicks once; the repeats are swallowed.
                if (!key->isAutoRepeat()) {
                    m_button.click();
                }
                // Consumed, so that a dialog around the button does not also press its default
                // button.
                return true;
            }
        }
        return false;
    }

private:
    QAbstractButton &m_button;
};

}

void sceneKeyboardButton(QAbstractButton &button, double cornerRadius)
{
    // A policy that already includes Tab is left as the caller chose it.
    if (!(button.focusPolicy() & Qt::TabFocus)) {
        button.setFocusPolicy(Qt::StrongFocus);
    }
    new FocusRing(&button, [&button, cornerRadius] {
        const QRectF rect(button.rect());
        // The radius is held to half the shorter side: a button 60 by 20 asked for 16 gets 10.
        // Worked out at each call, so it follows a resize.
        return FocusShape { .rect = rect, .cornerRadius = std::min(cornerRadius, std::min(rect.width(), rect.height()) / 2) };
    });
    new ReturnClicks(button);
}

}
