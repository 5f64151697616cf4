#include "support/Contrast.h"

#include <algorithm>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "shared/BrightnessSlider.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;

namespace vrktest
{

std::vector<std::pair<QString, QPalette>> contrastPalettes()
{
    QPalette plain = darkPalette();
    plain.setColor(QPalette::Link, QColor(0, 0, 255));
    plain.setColor(QPalette::Highlight, QColor(0x19, 0x5a, 0x7e));
    plain.setColor(QPalette::AlternateBase, QColor(0x3c, 0x3c, 0x3c));
    return { { u"light"_s, QApplication::palette() }, { u"dark"_s, darkPalette() },
        { u"dark, plain colours"_s, plain } };
}

std::vector<std::pair<QString, QColor>> lightColours()
{
    return {
        { u"candle 2000 K"_s, QColor(255, 137, 14) },
        { u"warm white 2700 K"_s, QColor(255, 169, 87) },
        { u"neutral 5348 K"_s, QColor(255, 236, 224) },
        { u"cool white 6500 K"_s, QColor(0xf7, 0xff, 0xf2) },
        { u"daylight white"_s, QColor(255, 255, 255) },
        { u"red"_s, QColor(255, 0, 0) },
        { u"green"_s, QColor(0, 255, 40) },
        { u"blue"_s, QColor(0, 40, 255) },
        { u"deep blue"_s, QColor(20, 0, 120) },
        { u"yellow"_s, QColor(255, 230, 0) },
        { u"purple"_s, QColor(150, 0, 255) },
        { u"mixed blue and orange"_s, QColor(240, 226, 236) },
        { u"mixed red and green"_s, QColor(230, 214, 120) },
    };
}

std::pair<QColor, double> drawnContrast(
    QWidget &widget, const std::function<void()> &strip, const std::function<void()> &restore)
{
    const QImage with = rendered(widget);
    strip();
    const QImage without = rendered(widget);
    restore();
    QColor core;
    double strongest = 0;
    std::vector<QColor> faces;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QColor shown = with.pixelColor(x, y);
            const QColor face = without.pixelColor(x, y);
            if (shown == face) {
                continue;
            }
            faces.push_back(face);
            if (const double ratio = vantrelisk::contrastRatio(shown, face); ratio > strongest) {
                strongest = ratio;
                core = shown;
            }
        }
    }
    double weakest = 21;
    for (const QColor &face : faces) {
        weakest = std::min(weakest, vantrelisk::contrastRatio(core, face));
    }
    return { core, faces.empty() ? 0 : weakest };
}

double drawnTextContrast(QAbstractButton &button)
{
    // A see-through symbol in the icon's place keeps the text where it is drawn, and leaves only the text to differ.
    const QIcon icon = button.icon();
    if (!icon.isNull()) {
        QPixmap nothing(button.iconSize());
        nothing.fill(Qt::transparent);
        button.setIcon(QIcon(nothing));
    }
    const QString text = button.text();
    const double ratio = drawnContrast(
        button, [&] { button.setText(QString()); },
        [&] {
            button.setText(text);
        }).second;
    if (!icon.isNull()) {
        button.setIcon(icon);
    }
    return ratio;
}

QStringList filledSymbolsApartFromTheirLabel(QWidget &screen)
{
    QStringList apart;
    int measured = 0;
    QWidget &window = *screen.window();
    const QPalette before = window.testAttribute(Qt::WA_SetPalette) ? window.palette() : QPalette();
    for (const auto &[paletteName, palette] : contrastPalettes()) {
        window.setPalette(palette);
        for (QAbstractButton *button : screen.findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(&window) || !button->isEnabled() || button->styleSheet().isEmpty()
                || button->icon().isNull() || button->text().isEmpty()) {
                continue;
            }
            ++measured;
            const QIcon icon = button->icon();
            QPixmap nothing(button->iconSize());
            nothing.fill(Qt::transparent);
            const QIcon clear(nothing);
            const QColor symbol = drawnContrast(
                *button, [&] { button->setIcon(clear); },
                [&] {
                    button->setIcon(icon);
                }).first;
            const QString text = button->text();
            button->setIcon(clear);
            const QColor label = drawnContrast(
                *button, [&] { button->setText(QString()); },
                [&] {
                    button->setText(text);
                }).first;
            button->setIcon(icon);
            if (vantrelisk::contrastRatio(symbol, label) >= 1.1) {
                apart << u"%1, \"%2\": symbol %3 beside %4"_s.arg(paletteName, text, symbol.name(), label.name());
            }
        }
    }
    window.setPalette(before);
    if (measured == 0) {
        apart << u"no filled button with a symbol shown"_s;
    }
    return apart;
}

QStringList buttonsThatDoNotRead(QWidget &screen)
{
    QStringList unread;
    int measured = 0;
    QWidget &window = *screen.window();
    const QPalette before = window.testAttribute(Qt::WA_SetPalette) ? window.palette() : QPalette();
    for (const auto &[paletteName, palette] : contrastPalettes()) {
        window.setPalette(palette);
        for (QAbstractButton *button : screen.findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(&window) || !button->isEnabled() || button->text().isEmpty()) {
                continue;
            }
            ++measured;
            for (const QString &state : { u"at rest"_s, u"hovered"_s, u"pressed"_s }) {
                button->setAttribute(Qt::WA_UnderMouse, state == u"hovered");
                button->setDown(state == u"pressed");
                if (const double ratio = drawnTextContrast(*button); ratio < vantrelisk::Theme::minimumTextContrast) {
                    unread << u"%1, \"%2\" %3: %4:1"_s.arg(paletteName, button->text(), state).arg(ratio, 0, 'f', 2);
                }
            }
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->setDown(false);
        }
    }
    window.setPalette(before);
    if (measured == 0) {
        unread << u"no button shown"_s;
    }
    return unread;
}

double drawnShapeContrast(QWidget &control, QPoint point)
{
    if (control.graphicsEffect()) {
        return 0; // drawn through an effect of its own, which this would replace
    }
    QWidget &window = *control.window();
    const QPoint at = control.mapTo(&window, point);
    const QColor shape = rendered(window).pixelColor(at);
    auto *clear = new QGraphicsOpacityEffect(&control);
    clear->setOpacity(0);
    control.setGraphicsEffect(clear);
    const QColor face = rendered(window).pixelColor(at);
    control.setGraphicsEffect(nullptr);
    return vantrelisk::contrastRatio(shape, face);
}

QStringList tintedControlsThatVanish(QWidget &screen)
{
    QStringList vanishing;
    int measured = 0;
    QWidget &window = *screen.window();
    const QPalette before = window.testAttribute(Qt::WA_SetPalette) ? window.palette() : QPalette();
    const auto name = [](const QWidget *control) {
        return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                               : control->objectName();
    };
    for (const auto &[paletteName, palette] : contrastPalettes()) {
        window.setPalette(palette);
        for (const auto &[colourName, colour] : lightColours()) {
            for (auto *toggle : screen.findChildren<vantrelisk::HueSwitch *>()) {
                if (!toggle->isVisibleTo(&window) || !toggle->label().isEmpty()) {
                    continue;
                }
                ++measured;
                toggle->setOn(true);
                toggle->setTint(colour);
                if (const double ratio = drawnShapeContrast(*toggle, QPoint(toggle->width() / 4, toggle->height() / 2));
                    ratio < vantrelisk::Theme::minimumSymbolContrast) {
                    vanishing << u"%1, %2 switch in %3: %4:1"_s.arg(paletteName, name(toggle), colourName)
                                     .arg(ratio, 0, 'f', 2);
                }
            }
            for (auto *bar : screen.findChildren<vantrelisk::BrightnessSlider *>()) {
                if (!bar->isVisibleTo(&window)) {
                    continue;
                }
                ++measured;
                bar->setEnabled(true);
                bar->setShowsEnabled(true);
                bar->setValue(60);
                bar->setTint(colour);
                if (const double ratio = drawnShapeContrast(*bar, QPoint(bar->width() * 57 / 100, bar->height() / 2));
                    ratio < vantrelisk::Theme::minimumSymbolContrast) {
                    vanishing
                        << u"%1, %2 bar in %3: %4:1"_s.arg(paletteName, name(bar), colourName).arg(ratio, 0, 'f', 2);
                }
            }
        }
    }
    window.setPalette(before);
    if (measured == 0) {
        vanishing << u"no switch or bar shown"_s;
    }
    return vanishing;
}

std::pair<QColor, double> faceAndStrongest(const QImage &image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return { QColor(), 0 };
    }
    const auto face = std::max_element(
        counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    const QColor faceColor = QColor::fromRgba(face->first);
    double strongest = 1;
    for (const auto &[pixel, count] : counts) {
        strongest = std::max(strongest, vantrelisk::contrastRatio(QColor::fromRgba(pixel), faceColor));
    }
    return { faceColor, strongest };
}

}
