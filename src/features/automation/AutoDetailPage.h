#pragma once

#include <vector>

#include <QString>
#include <QWidget>

#include "pellanor/v1/V1Describer.h"
#include "shared/Theme.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vantrelisk
{

// The pieces the detail pages of the Motion & Sunset section share.

// Fills `page` with a vertically scrolling column, 20 points from every edge and 16 between its items, and hands
// back the column.
QVBoxLayout *makeAutoScrollPage(QWidget &page);

// Plain text that wraps, in a text style and a colour role.
QLabel *autoWrappingLabel(const QString &text, TextStyle style, Theme::Role role, QWidget *parent);

// A page header's symbol on a 48-point rounded square of a faint tint.
class AutoTintedTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoTintedTile)

public:
    AutoTintedTile(
        QString symbol, Theme::Role symbolRole, Theme::Role fill, double fillAlpha, QWidget *parent = nullptr);
    void setRole(Theme::Role role);
    Theme::Role role() const { return m_role; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Theme::Role m_role;
    Theme::Role m_fill;
    double m_alpha;
};

// One caption line under a rule's sentence.
struct AutoRuleCaption
{
    QString text;
    QString objectName;
};

// A rule in a card: its status dot, then its sentence in the callout style with caption lines under it, `spacing`
// apart; the caller adds what goes after (a button) to the row.
QHBoxLayout *makeAutoRuleLine(const QString &status, const pellanor::V1Phrases &sentence, const QString &sentenceName,
    const std::vector<AutoRuleCaption> &captions, int spacing, QWidget *parent);

}
