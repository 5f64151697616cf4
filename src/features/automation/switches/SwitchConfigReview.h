#pragma once

#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/SwitchPlan.h"
#include "shared/Theme.h"

class QLabel;
class QPushButton;

namespace vantrelisk
{

class BusyIndicator;
class SymbolView;

// A symbol and a text in one role, side by side: the labels of the configurator's footer, notes and headings.
class SwitchConfigLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchConfigLabel)

public:
    SwitchConfigLabel(const QString &symbol, const QString &text, Theme::Role role, const QFont &font,
        QWidget *parent = nullptr, bool wrap = false);
    void set(const QString &symbol, const QString &text, Theme::Role role);
    QString text() const;
    QString symbol() const;
    Theme::Role role() const { return m_role; }
    QLabel *label() const { return m_label; }

private:
    SymbolView *m_symbol;
    QLabel *m_label;
    Theme::Role m_role;
};

// The plan a switch configuration compiles into, section by section with each rule as a sentence, and the
// choice to apply it or not. It changes nothing itself.
class AutoPlanReview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoPlanReview)

public:
    static constexpr QSize minimumSheetSize { 640, 520 };

    AutoPlanReview(const AutomationContext &ctx, pellanor::SwitchPlan plan, bool applying, QWidget *parent = nullptr);

    void setApplying(bool applying);
    const pellanor::SwitchPlan &plan() const { return m_plan; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *applyingLabel() const { return m_applyingText; }
    QStringList sectionTitles() const;

    QSize sizeHint() const override { return { 680, 560 }; }
    QSize minimumSizeHint() const override { return minimumSheetSize; }

signals:
    void cancelled();
    void applyRequested();

private:
    QWidget *section(const QString &title, const QString &symbol, Theme::Role role, QWidget *parent);

    pellanor::SwitchPlan m_plan;
    std::vector<SwitchConfigLabel *> m_sections;
    BusyIndicator *m_spinner;
    QLabel *m_applyingText;
    QPushButton *m_cancel;
    QPushButton *m_apply;
};

}
