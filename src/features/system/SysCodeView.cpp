#include "features/system/SysCodeView.h"
#include "features/system/SysCodeViewLines.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

#include "shared/CallerAction.h"
#include "shared/StandardKeys.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using SysJSONHighlighter::Role;
using SysJSONHighlighter::Run;

// Applies the code view's colour runs, which come from one pass over the whole text, to each block as Qt lays it
// out; between passes the runs are moved along with the user's edits.
class SysJSONSyntaxHighlighter final : public QSyntaxHighlighter
{
public:
    SysJSONSyntaxHighlighter(QTextDocument *document, const SysCodeView *view)
        : QSyntaxHighlighter(document)
        , m_view(view)
    {
    }

    void setColours(const std::array<QTextCharFormat, 6> &formats) { m_formats = formats; }

protected:
    void highlightBlock(const QString &text) override
    {
        const std::vector<Run> &runs = m_view->colourRuns();
        const qsizetype start = currentBlock().position();
        const qsizetype end = start + text.size();
        auto run = std::upper_bound(runs.begin(), runs.end(), start,
            [](qsizetype position, const Run &r) { return position < r.start + r.length; });
        for (; run != runs.end() && run->start < end; ++run) {
            const qsizetype from = std::max(run->start, start);
            const qsizetype to = std::min(run->start + run->length, end);
            setFormat(int(from - start), int(to - from), m_formats[std::size_t(run->role)]);
        }
    }

private:
    const SysCodeView *m_view;
    std::array<QTextCharFormat, 6> m_formats;
};

SysKeyTextView::SysKeyTextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setViewportMargins(6, 8, 6, 8); // the text's inset, in the text background
}

void SysKeyTextView::keyPressEvent(QKeyEvent *event)
{
    const bool command = event->modifiers().testFlag(Qt::ControlModifier); // Command on macOS, Control here
    if (command && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        runCallerAction(onCommandReturn);
        event->accept(); // consumed even without an action: no line break
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

SysCodeView::SysCodeView(const QString &text, bool isEditable, bool highlight, bool wraps,
    std::function<void()> onCommandReturn, QWidget *parent)
    : QWidget(parent)
    , m_textView(new SysKeyTextView(this))
    , m_findField(new QLineEdit(this))
    , m_highlight(highlight)
    , m_onCommandReturn(std::move(onCommandReturn))
{
    m_textView->setObjectName(u"codeText"_s);
    m_findField->setObjectName(u"findField"_s);
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setClearButtonEnabled(true);
    m_findField->setAccessibleName(m_findField->placeholderText()); // no label beside it: its prompt names it
    m_findField->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_findField);
    layout->addWidget(m_textView);

    // The latest action counts, so the text view asks this view at the moment of the key press.
    m_textView->onCommandReturn = [this] {
        if (m_onCommandReturn) {
            m_onCommandReturn();
        }
    };
    m_textView->setReadOnly(!isEditable);
    m_textView->setTextInteractionFlags(
        isEditable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setUndoRedoEnabled(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(monospacedFont(12));
    applyPalette();
    m_textView->setAutoFillBackground(true);
    m_textView->document()->setDocumentMargin(0);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (wraps) {
        m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    // Connected before the highlighter attaches, so the runs move before it recolours the edited block.
    connect(m_textView->document(), &QTextDocument::contentsChange, this, &SysCodeView::contentsChanged);
    m_highlighter = new SysJSONSyntaxHighlighter(m_textView->document(), this);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &SysCodeView::userEdited);

    m_pending.setSingleShot(true);
    m_pending.setInterval(250);
    connect(&m_pending, &QTimer::timeout, this, &SysCodeView::applyHighlight);

    auto *findShortcut = new QShortcut(this);
    setStandardShortcut(findShortcut, QKeySequence::Find);
    connect(findShortcut, &QShortcut::activated, this, &SysCodeView::showFindBar);
    findShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_findField, &QLineEdit::textEdited, this, [this] { find(false, true); });
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { find(false, false); });
    auto *closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), m_findField, m_findField, [this] {
        m_findField->hide();
        m_textView->setFocus();
    });
    closeFind->setContext(Qt::WidgetShortcut);
    auto *findPrevious = new QShortcut(
        QKeySequence(Qt::SHIFT | Qt::Key_Return), m_findField, m_findField, [this] { find(true, false); });
    findPrevious->setContext(Qt::WidgetShortcut);

    m_settingText = true;
    attachHighlighter(text.size() < SysJSONHighlighter::maximumLength);
    m_textView->setPlainText(text);
    m_settingText = false;
    m_lastText = m_textView->toPlainText();
    applyHighlight();
}

SysCodeView::~SysCodeView() = default;

QString SysCodeView::text() const
{
    return m_textView->toPlainText();
}

void SysCodeView::applyPalette()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Theme::color(Theme::label, palette));
    palette.setColor(QPalette::Window, palette.color(QPalette::Base)); // the inset around the text
    m_textView->setPalette(palette);
}

void SysCodeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_textView) {
        applyPalette(); // else the inset keeps the colours of the palette the view was made in
        applyHighlight();
    }
}

void SysCodeView::setText(const QString &text)
{
    if (m_textView->toPlainText() == text) {
        return; // as after the user's own edits: caret and selection stay
    }
    const QTextCursor saved = m_textView->textCursor();
    const int anchor = saved.anchor();
    const int position = saved.position();
    m_runs.clear();
    m_settingText = true;
    if (text.size() >= SysJSONHighlighter::maximumLength) {
        attachHighlighter(false); // before the text goes in, or it walks every block of it
    }
    m_textView->setPlainText(text);
    m_settingText = false;
    m_lastText = m_textView->toPlainText();
    if (!m_textView->isReadOnly() && std::max(anchor, position) <= text.size()) {
        QTextCursor restored(m_textView->document());
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        m_textView->setTextCursor(restored);
    }
    applyHighlight();
}

void SysCodeView::setEditable(bool editable)
{
    m_textView->setReadOnly(!editable);
    m_textView->setTextInteractionFlags(
        editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void SysCodeView::setHighlight(bool highlight)
{
    m_highlight = highlight;
}

void SysCodeView::setOnCommandReturn(std::function<void()> action)
{
    m_onCommandReturn = std::move(action);
}

QColor SysCodeView::colour(Role role) const
{
    const QPalette &palette = m_textView->palette();
    switch (role) {
    case Role::number:
        return Theme::color(Theme::blue, palette);
    case Role::literal:
        return Theme::color(Theme::orange, palette);
    case Role::key:
        return Theme::color(Theme::purple, palette);
    case Role::keySeparator:
        return Theme::color(Theme::secondaryLabel, palette);
    case Role::string:
        return Theme::color(Theme::red, palette);
    case Role::none:
        break;
    }
    return palette.color(QPalette::Text);
}

void SysCodeView::attachHighlighter(bool attach)
{
    if (attach != (m_highlighter->document() != nullptr)) {
        m_highlighter->setDocument(attach ? m_textView->document() : nullptr);
    }
}

void SysCodeView::applyHighlight()
{
    m_pending.stop();
    // A text too long to colour keeps no highlighter at all: even finding no runs, it would visit each of the
    // text's blocks on every change and pass.
    const qsizetype length = m_textView->document()->characterCount() - 1;
    if (length >= SysJSONHighlighter::maximumLength) {
        m_runs.clear();
        attachHighlighter(false);
        return;
    }
    attachHighlighter(true);
    std::array<QTextCharFormat, 6> formats;
    for (std::size_t role = 1; role < formats.size(); ++role) {
        formats[role].setForeground(colour(Role(role)));
    }
    m_highlighter->setColours(formats);
    m_runs = m_highlight ? SysJSONHighlighter::runs(m_textView->toPlainText()) : std::vector<Run> {};
    m_highlighter->rehighlight();
}

void SysCodeView::contentsChanged(int position, int removed, int added)
{
    if (!m_settingText) {
        SysJSONHighlighter::adjust(m_runs, position, removed, added);
    }
}

void SysCodeView::userEdited()
{
    if (m_settingText) {
        return;
    }
    // The document also reports colouring as a change; only a changed text is the user's edit.
    QString text = m_textView->toPlainText();
    if (text == m_lastText) {
        return;
    }
    m_lastText = text;
    emit textEdited(text);
    m_pending.start(); // restarts: one pass 0.25 s after the last keystroke
}

void SysCodeView::showFindBar()
{
    m_findField->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

void SysCodeView::find(bool backwards, bool fromSelectionStart)
{
    const QString needle = m_findField->text();
    if (needle.isEmpty()) {
        return;
    }
    QTextCursor cursor = m_textView->textCursor();
    if (fromSelectionStart) {
        cursor.setPosition(cursor.selectionStart()); // incremental: the match may grow where it stands
        m_textView->setTextCursor(cursor);
    }
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (!m_textView->find(needle, flags)) {
        cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        m_textView->setTextCursor(cursor);
        m_textView->find(needle, flags); // wrap around
    }
}

SysJSONText::SysJSONText(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_codeView(new SysLineTextView(true, this))
    , m_findField(new QLineEdit(this))
{
    m_codeView->setObjectName(u"codeText"_s);
    m_findField->setObjectName(u"findField"_s);
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setAccessibleName(m_findField->placeholderText()); // no label beside it: its prompt names it
    m_findField->setClearButtonEnabled(true);
    m_findField->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_findField);
    layout->addWidget(m_codeView);

    auto *findShortcut = new QShortcut(this);
    setStandardShortcut(findShortcut, QKeySequence::Find);
    connect(findShortcut, &QShortcut::activated, this, &SysJSONText::showFindBar);
    findShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_findField, &QLineEdit::textEdited, this,
        [this] { m_codeView->find(m_findField->text(), false, true); });
    connect(m_findField, &QLineEdit::returnPressed, this,
        [this] { m_codeView->find(m_findField->text(), false, false); });
    auto *closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), m_findField, m_findField, [this] {
        m_findField->hide();
        m_codeView->setFocus();
    });
    closeFind->setContext(Qt::WidgetShortcut);
    auto *findPrevious = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), m_findField, m_findField,
        [this] { m_codeView->find(m_findField->text(), true, false); });
    findPrevious->setContext(Qt::WidgetShortcut);

    m_codeView->setText(text);
}

void SysJSONText::setText(const QString &text)
{
    m_codeView->setText(text);
}

void SysJSONText::setUtf8(QByteArray text)
{
    m_codeView->setUtf8(std::move(text));
}

void SysJSONText::showFindBar()
{
    m_findField->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

}
