/*
 * Shows a list of names as a few wrapped lines and, when some are left out, a link that opens a
 * popup with all of them. Both setNames and resizes lead to refit, which asks namesThatFit for the
 * count at the present width and updates the label and the link. A layout's heightForWidth query
 * runs the same count for the width it proposes, so the height reported matches what refit will
 * show there.
 */
#include "shared/NameList.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "shared/Buttons.h"
#include "shared/PopupPlace.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString separator = u", "_s;
const QString more = u", \u2026"_s;

QString joined(const QStringList &names, qsizetype count)
{
    const QString text = names.first(count).join(separator);
    return count < names.size() ? text + more : text;
}

}

qsizetype namesThatFit(const QStringList &names, const QString &separator, const QString &more,
    const QFontMetrics &metrics, int width, int lines)
{
    if (names.isEmpty()) {
        return 0;
    }
    const int tallest = metrics.lineSpacing() * lines;
    const auto fits = [&](qsizetype count) {
        QString text = names.first(count).join(separator);
        if (count < names.size()) {
            text += more;
        }
        // The 1 << 20 height leaves only the width to limit the wrapping, and a width of 0 or less
        // is measured as 1.
        return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text).height()
            <= tallest;
    };
    if (fits(names.size())) {
        return names.size();
    }
    // The more names, the taller the text: the largest count that fits is found by halving.
    qsizetype low = 1;
    // The full list is already ruled out, and 1 is returned untested even if it is too tall. With
    // 6 of 10 names fitting, the middles are 5 (fits), 7 (too tall) and 6 (fits).
    qsizetype high = names.size() - 1;
    while (low < high) {
        // Rounds up: with low 5 and high 6, rounding down would test 5 again and never end.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

NameList::NameList(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_showAll(makeLinkButton(QString(), Theme::link, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_label->setObjectName(u"names"_s);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    // Ignored makes the label take the width it is given, so a long text does not widen the list.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_label);
    m_showAll->setObjectName(u"showAllNames"_s);
    m_showAll->hide();
    column->addWidget(m_showAll, 0, Qt::AlignLeft);
    connect(m_showAll, &QPushButton::clicked, this, &NameList::showAll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void NameList::setNames(const QStringList &names)
{
    m_names = names;
    // No real width is -1, so refit runs even when the width has not changed.
    m_fittedWidth = -1;
    refit(width());
}

void NameList::setAlignment(Qt::Alignment alignment)
{
    m_label->setAlignment(alignment);
    layout()->setAlignment(m_showAll, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

QWidget *NameList::popup() const
{
    // The popup is kept after it closes, so its existence alone does not mean it is open.
    return m_popup && m_popup->isVisible() ? m_popup : nullptr;
}

int NameList::heightForWidth(int width) const
{
    const QFontMetrics metrics(m_label->font());
    const qsizetype shown = namesThatFit(m_names, separator, more, metrics, width, maximumLines);
    int height = m_names.isEmpty()
        ? metrics.height()
        : metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, joined(m_names, shown))
              .height();
    if (shown < m_names.size()) {
        height += layout()->spacing() + m_showAll->sizeHint().height();
    }
    return height;
}

QSize NameList::minimumSizeHint() const
{
    return { m_showAll->sizeHint().width(), QFontMetrics(m_label->font()).height() };
}

void NameList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refit(event->size().width());
}

void NameList::refit(int width)
{
    // A change of height alone needs no new fitting.
    if (width == m_fittedWidth) {
        return;
    }
    m_fittedWidth = width;
    const qsizetype shown = namesThatFit(m_names, separator, more, QFontMetrics(m_label->font()), width, maximumLines);
    m_shown = shown;
    m_label->setText(m_names.isEmpty() ? QString() : joined(m_names, shown));
    m_showAll->setText(u"Show All "_s + QString::number(m_names.size()));
    m_showAll->setVisible(shown < m_names.size());
    updateGeometry();
}

void NameList::showAll()
{
    // Built at the first click and kept; the items are replaced at each opening, since the names
    // may have changed.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(u"allNames"_s);
        auto *frame = static_cast<QFrame *>(m_popup);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *column = new QVBoxLayout(m_popup);
        column->setContentsMargins(1, 1, 1, 1);
        auto *list = new QListWidget(m_popup);
        list->setObjectName(u"allNamesList"_s);
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setUniformItemSizes(true);
        column->addWidget(list);
    }
    auto *list = m_popup->findChild<QListWidget *>(u"allNamesList"_s);
    list->clear();
    list->addItems(m_names);
    // As tall as the names need, never taller than half the screen: the list scrolls.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int rowHeight = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : fontMetrics().height();
    const int height = std::min(int(m_names.size()) * rowHeight + 4, screen->availableGeometry().height() / 2);
    int width = 0;
    // Measuring stops after 200 names to bound the cost with thousands; a longer name further down
    // does not widen the popup.
    for (const QString &name : m_names.first(std::min<qsizetype>(m_names.size(), 200))) {
        width = std::max(width, list->fontMetrics().horizontalAdvance(name));
    }
    // A widest name of 100 gives 140, raised to 200; one of 300 gives 340 where a third of the
    // screen allows it.
    width = std::clamp(width + 40, 200, screen->availableGeometry().width() / 3);
    m_popup->resize(width, height);
    showPopupOnScreen(*m_popup, m_showAll->mapToGlobal(QPoint(0, m_showAll->height())), *m_showAll);
}

}
