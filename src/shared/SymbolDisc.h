#pragma once

#include <QString>
#include <QWidget>

#include "shared/Theme.h"

namespace vantrelisk
{

// A symbol centred on a circle of its own tint at a faint strength: a sheet's emblem. The symbol is held readable
// on that fill over the face behind it (`symbolOnFaintFill`).
class SymbolDisc final : public QWidget
{
public:
    SymbolDisc(QString symbol, int diameter, int symbolSide, Theme::Role tint, double fillAlpha,
        QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    double fillAlpha() const { return m_fillAlpha; }
    int symbolSide() const { return m_symbolSide; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_symbolSide;
    Theme::Role m_tint;
    double m_fillAlpha;
};

}
