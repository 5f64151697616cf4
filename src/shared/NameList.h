#pragma once

#include <QStringList>
#include <QWidget>

class QFontMetrics;
class QLabel;
class QListWidget;
class QPushButton;

namespace vantrelisk
{

// How many of `names`, from the first, joined by `separator` and followed by `more` when some are left out, wrap into
// at most `lines` lines of `width` pixels. All of them when they fit; at least one.
qsizetype namesThatFit(const QStringList &names, const QString &separator, const QString &more,
    const QFontMetrics &metrics, int width, int lines);

// A list of names as one wrapped text, in their order, joined by ", ": as many as fit in a few lines, then "…" and a
// link that shows the whole list in a scrolling popup. A list of thousands stays a few lines tall.
class NameList final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumLines = 3;

    explicit NameList(QWidget *parent = nullptr);
    void setNames(const QStringList &names);
    const QStringList &names() const { return m_names; }
    qsizetype shownCount() const { return m_shown; }
    QLabel *label() const { return m_label; }
    QPushButton *showAllButton() const { return m_showAll; }
    QWidget *popup() const; // the whole list while it is open, else null
    void setAlignment(Qt::Alignment alignment);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit(int width);
    void showAll();

    QStringList m_names;
    qsizetype m_shown = 0;
    int m_fittedWidth = -1;
    QLabel *m_label;
    QPushButton *m_showAll;
    QWidget *m_popup = nullptr;
};

}
