#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "shared/Theme.h"

class QPushButton;

namespace vantrelisk
{

// One button of an empty state, described by the caller.
struct EmptyStateAction
{
    QString title; // shown verbatim
    QString help; // tooltip, verbatim
    bool isEnabled = true;
    std::function<void()> action;
};

// The panel shown in place of missing content: symbol, title, optional message and up to two buttons, centred.
class EmptyState final : public QWidget
{
    Q_OBJECT

public:
    enum class Style
    {
        page,
        placeholder
    };

    struct Metrics
    {
        int spacing;
        int inset;
        int symbolFrame;
        int symbolFontSize;
        bool symbolBackground; // the tinted rounded square behind the symbol
        Theme::Role symbolColor; // primary stands for the accent colour here
        TextStyle titleStyle;
        QFont::Weight titleWeight;
        Theme::Role titleColor;
        Theme::Role messageColor;
        int textWidth;
        ControlSize buttonSize;
    };
    static Metrics metrics(Style style);

    EmptyState(const QString &title, const QString &symbol, const QString &message, Style style,
        std::optional<EmptyStateAction> primary = std::nullopt,
        std::optional<EmptyStateAction> secondary = std::nullopt, QWidget *parent = nullptr);

private:
    QPushButton *makeButton(const EmptyStateAction &action, bool prominent, const Metrics &m);
};

}
