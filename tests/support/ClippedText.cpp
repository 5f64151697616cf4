#include "support/ClippedText.h"

#include <optional>

#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace vrktest
{
namespace
{

QString describe(const QLabel &label, const QString &why)
{
    QString name = label.objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(label.metaObject()->className());
    }
    return name + u" \"" + label.text().left(60) + u"\" " + why;
}

// The size the label's own layout logic needs for its text at its present width.
std::optional<QString> clipOf(const QLabel &label)
{
    if (label.text().isEmpty()) {
        return std::nullopt;
    }
    if (label.hasHeightForWidth()) {
        // Wrapped or rich text: whatever width it has, the height must hold every line.
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height()) {
            return describe(label,
                u"needs %1 px of height at width %2 and has %3"_s.arg(needed).arg(label.width()).arg(label.height()));
        }
        return std::nullopt;
    }
    // One line: it must fit whole, since a cut line shows no ellipsis unless the code put one in the text.
    const QSize hint = label.minimumSizeHint();
    if (hint.width() > label.width()) {
        return describe(label, u"needs %1 px of width and has %2"_s.arg(hint.width()).arg(label.width()));
    }
    if (hint.height() > label.height()) {
        return describe(label, u"needs %1 px of height and has %2"_s.arg(hint.height()).arg(label.height()));
    }
    return std::nullopt;
}

}

QStringList clippedTexts(const QWidget &root)
{
    QStringList found;
    QList<const QLabel *> labels = root.findChildren<const QLabel *>();
    if (const auto *self = qobject_cast<const QLabel *>(&root)) {
        labels.prepend(self);
    }
    for (const QLabel *label : labels) {
        if (!label->isVisible() || label->window() != root.window()) {
            continue; // hidden, or in a window of its own that its test checks
        }
        if (const std::optional<QString> clip = clipOf(*label)) {
            found.append(*clip);
        }
    }
    return found;
}

}
