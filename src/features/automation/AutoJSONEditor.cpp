/*
 * A JSON text field that checks its whole text after each change and shows the result twice, as a
 * warning line and as the border's colour. User edits arrive through the editor's textChanged,
 * update the validity and are then passed on; text set by the caller takes the same check but
 * emits nothing. The border is painted by the outer widget, beneath the transparent editor.
 */
#include "features/automation/AutoJSONEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int jsonInset = 6;
constexpr double jsonRadius = 8;

}

bool isValidJSONText(const QString &text)
{
    // Our own reader decides, as the editors apply the text with it; it takes scalars where QJsonDocument won't.
    return pellanor::JSONValue::parse(pellanor::toStdString(text)).has_value();
}

AutoJSONEditor::AutoJSONEditor(int minHeight, QWidget *parent)
    : QWidget(parent)
    , m_box(new QWidget(this))
    , m_editor(new QPlainTextEdit(this))
    , m_warning(new QWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The editor sits inside the rounded box this widget paints around `m_box`; the warning goes 4 below it.
    auto *inset = new QVBoxLayout(m_box);
    inset->setContentsMargins(jsonInset, jsonInset, jsonInset, jsonInset);
    m_editor->setParent(m_box);
    m_editor->setObjectName(u"jsonText"_s);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(monospacedFont(12));
    // The inset above and below counts towards the minimum: for 120 the editor gets 120 - 12 =
    // 108, and the box comes to 120. The warning line is extra.
    m_editor->setMinimumHeight(minHeight - 2 * jsonInset);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the field.
    m_editor->setTabChangesFocus(true);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Both the viewport and the editor must leave their background unfilled, or they would cover
    // the fill painted in paintEvent().
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    inset->addWidget(m_editor);
    column->addWidget(m_box, 1);

    m_warning->setObjectName(u"invalidJSON"_s);
    auto *row = new QHBoxLayout(m_warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolView(u"exclamationmark.triangle"_s, QSize(12, 12), Theme::red, m_warning));
    auto *label = new QLabel(u"Invalid JSON"_s, m_warning);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, Theme::red);
    row->addWidget(label);
    row->addStretch(1);
    column->addWidget(m_warning);

    // Validity is updated before the signal goes out, so a listener calling isValid() gets the
    // answer for the text it was handed.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        showValidity();
        emit textEdited(m_editor->toPlainText());
    });
    // No textChanged has come yet, so the empty start text is checked by hand; it is not valid
    // JSON, and the warning starts out shown.
    showValidity();
}

void AutoJSONEditor::setText(const QString &text)
{
    // setPlainText() resets the cursor and the undo history. Returning early keeps both when a
    // caller hands back the text it has just received from textEdited.
    if (text == m_editor->toPlainText()) {
        return;
    }
    // Blocking the editor's signals also silences the connection that updates the validity, hence
    // the direct call below.
    const QSignalBlocker blocker(m_editor);
    m_editor->setPlainText(text);
    showValidity();
}

QString AutoJSONEditor::text() const
{
    return m_editor->toPlainText();
}

void AutoJSONEditor::showValidity()
{
    const bool valid = isValidJSONText(m_editor->toPlainText());
    m_warning->setVisible(!valid);
    // Only the border depends on the flag, so typing that leaves the validity as it was needs no
    // repaint of the box.
    if (valid != m_valid) {
        m_valid = valid;
        update();
    }
}

void AutoJSONEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // `m_box` is a direct child, so its geometry is already in the painter's coordinates. Half a
    // unit in on each side keeps the 1-wide pen within the box: an edge at 0 is drawn from 0 to 1.
    const QRectF box = QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border = m_valid ? withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.3)
                                  : withAlpha(Theme::color(Theme::red, palette()), 0.7);
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(box, jsonRadius, jsonRadius);
}

}
