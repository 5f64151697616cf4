#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "shared/Theme.h"

namespace vantrelisk
{

class LineLimitedLabel;
class SymbolView;

// A sheet footer's message at its leading edge: a symbol before a text, both in one role, the text wrapped onto at
// most two lines and the second cut with "…" when it does not fit, the whole text then its tooltip. Hidden while
// it has no text.
class FooterMessage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxLines = 2;

    explicit FooterMessage(TextStyle style, QWidget *parent = nullptr);

    // A failure: "exclamationmark.triangle.fill" in red. An empty text hides the message.
    void setError(const QString &text);
    void setMessage(const QString &symbol, Theme::Role role, const QString &text);

    QString text() const;
    QString symbol() const;
    Theme::Role role() const;
    QStringList lines() const; // as drawn at the present width

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void offerWholeText(); // as a tooltip, while the lines cut it
    SymbolView *m_symbol;
    LineLimitedLabel *m_text;
};

}
