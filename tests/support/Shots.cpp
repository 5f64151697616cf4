/*
 * Saves pictures of widgets as PNG files and hands them out as images. The light and dark pair is
 * made by switching the palette of the whole application, so other open widgets change briefly as
 * well, and the earlier palette is put back at the end.
 */
#include "support/Shots.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include "shared/CheckedButtonStyle.h"

namespace vrktest
{

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor base(0x28, 0x28, 0x28);
    const QColor text(0xf2, 0xf2, 0xf2);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x41, 0x9c, 0xff));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    // Setting a colour without a group fills all groups, so these disabled shades must come after
    // the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7a));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7a));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7a));
    return palette;
}

void saveShot(QWidget &widget, const QString &name)
{
    QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    // An empty variable counts as unset.
    if (dir.isEmpty()) {
        dir = QStringLiteral(VRK_DEFAULT_SHOTS_DIR);
    }
    QDir().mkpath(dir);
    vantrelisk::installCheckedButtonStyle(); // as the program draws
    const QPalette before = QApplication::palette();
    widget.grab().save(dir + u'/' + name + QStringLiteral("-light.png"));
    // Widgets hear of a new application palette through posted events; deliver only those.
    QApplication::setPalette(darkPalette());
    // No event loop runs between the two pictures; without this call the second grab could still
    // show the old colours.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    widget.grab().save(dir + u'/' + name + QStringLiteral("-dark.png"));
    QApplication::setPalette(before);
    // Delivered again, so widgets are back in the earlier palette before the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

// Leaves style and palette alone, so the picture shows whatever state the test has set up.
void saveShotAsShown(QWidget &widget, const QString &name)
{
    QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (dir.isEmpty()) {
        dir = QStringLiteral(VRK_DEFAULT_SHOTS_DIR);
    }
    QDir().mkpath(dir);
    widget.grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

QImage rendered(QWidget &widget)
{
    // A fixed pixel format lets callers compare pixels without depending on the format the grab
    // came in.
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}
