#pragma once

#include <functional>
#include <vector>

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "features/system/SysJSONHighlighter.h"

class QLineEdit;

namespace vantrelisk
{

class SysJSONSyntaxHighlighter;

// The text view inside a code view: Command-Return (Control-Return here, as Qt maps the keys) and the keypad's
// Enter with it run `onCommandReturn` and never insert a line break; every other key is the text view's.
class SysKeyTextView final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysKeyTextView)

public:
    explicit SysKeyTextView(QWidget *parent = nullptr);

    std::function<void()> onCommandReturn;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A monospaced text editor bound to the caller's text: every user edit is reported at once through textEdited();
// the caller's text comes in through setText(). JSON colouring follows 0.25 s after the last edit, in one pass over
// the whole text, and is left out for texts of 2,000,000 UTF-16 code units or more.
class SysCodeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysCodeView)

public:
    // `wraps` holds for the view's life: lines wrap at the view's width, or never and the view scrolls sideways.
    SysCodeView(const QString &text, bool isEditable, bool highlight, bool wraps,
        std::function<void()> onCommandReturn = {}, QWidget *parent = nullptr);
    ~SysCodeView() override;

    // The caller's latest text. A changed text replaces the view's; an editable view keeps the user's selection
    // when it still fits, and the text is coloured at once.
    void setText(const QString &text);
    QString text() const;
    void setEditable(bool editable);
    void setHighlight(bool highlight); // takes effect at the next colouring pass
    void setOnCommandReturn(std::function<void()> action);

    SysKeyTextView *textView() const { return m_textView; }
    const std::vector<SysJSONHighlighter::Run> &colourRuns() const { return m_runs; }
    // The colour each role is drawn in with the view's palette; label colour for none.
    QColor colour(SysJSONHighlighter::Role role) const;
    const QTimer &pendingColouring() const { return m_pending; }
    void applyHighlight(); // the colouring pass, also run by the pending timer

signals:
    void textEdited(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    void attachHighlighter(bool attach);
    void applyPalette(); // the text view's colours from the view's palette, again when the desktop's changes
    void userEdited();
    void contentsChanged(int position, int removed, int added);
    void showFindBar();
    void find(bool backwards, bool fromSelectionStart);

    SysKeyTextView *m_textView;
    QLineEdit *m_findField;
    SysJSONSyntaxHighlighter *m_highlighter;
    std::vector<SysJSONHighlighter::Run> m_runs;
    QTimer m_pending;
    QString m_lastText; // the text as last reported or set
    bool m_highlight;
    bool m_settingText = false;
    std::function<void()> m_onCommandReturn;
};

class SysLineTextView;

// Read-only coloured JSON text, wrapping, without a Command-Return action; Find (Control-F) opens a find bar as the
// editor's does. Drawn row by row, so answers of megabytes show at once.
class SysJSONText final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysJSONText)

public:
    explicit SysJSONText(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setUtf8(QByteArray text); // the same text as UTF-8 bytes, kept as they are
    SysLineTextView *codeView() const { return m_codeView; }

private:
    void showFindBar();

    SysLineTextView *m_codeView;
    QLineEdit *m_findField;
};

}
