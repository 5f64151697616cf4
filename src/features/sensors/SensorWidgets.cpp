#include "features/sensors/SensorWidgets.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/sensors/SensorCharts.h"
#include "features/sensors/SensorOverviewModel.h"
#include "features/sensors/SensorUnits.h"
#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/AtomicFile.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/FileDialogs.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SysMotionDot::SysMotionDot(bool active, bool enabled, QString symbol, int size, QWidget *parent)
    : QWidget(parent)
    , m_active(active)
    , m_enabled(enabled)
    , m_symbol(std::move(symbol))
    , m_shown(active ? 1 : 0)
    , m_fade(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    m_fade->setDuration(250);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        update();
    });
}

void SysMotionDot::setState(bool active, bool enabled)
{
    if (active != m_active) {
        m_fade->stop();
        m_fade->setStartValue(m_shown);
        m_fade->setEndValue(active ? 1.0 : 0.0);
        m_fade->start();
    }
    if (active != m_active || enabled != m_enabled) {
        m_active = active;
        m_enabled = enabled;
        update();
    }
}

void SysMotionDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = this->palette();
    const QColor orange = Theme::color(Theme::orange, palette);
    const QColor secondary = Theme::color(Theme::secondaryLabel, palette);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double t = m_shown; // only `active` eases; `enabled` changes at once
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixed(withAlpha(secondary, 0.12), withAlpha(orange, 0.22), t));
    painter.drawEllipse(circle);
    if (t > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(orange, 0.6 * t), 1.5));
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    const double side = width() * 0.48;
    const QColor tint = mixed(m_enabled ? secondary : withAlpha(secondary, 0.5), orange, t);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    symbolIcon(m_symbol, tint).paint(&painter, box.toAlignedRect());
}

void SensorLiveParts::run(const SensorPageInputs &in) const
{
    for (const Update &update : m_updates) {
        update(in);
    }
}

const SysSensorUnit *SensorPageInputs::unit(const std::string &deviceID) const
{
    if (!units) {
        return nullptr;
    }
    const auto found = std::find_if(units->begin(), units->end(), [&](const SysSensorUnit &one) { return one.device.id == deviceID; });
    return found == units->end() ? nullptr : &*found;
}

const SysMotionArea *SensorPageInputs::area(const std::string &configurationID) const
{
    if (!areas) {
        return nullptr;
    }
    const auto found = std::find_if(areas->begin(), areas->end(), [&](const SysMotionArea &one) { return one.config.id == configurationID; });
    return found == areas->end() ? nullptr : &*found;
}

std::span<const SysHistoryPoint> SensorPageInputs::history(const std::string &id, SysHistorySample::Kind kind) const
{
    return recorder ? recorder->samples(id, kind, from()) : std::span<const SysHistoryPoint> {};
}

namespace SensorUI
{

QLabel *text(const QString &value, TextStyle style, Theme::Role role, QWidget *parent, QFont::Weight weight)
{
    auto *label = new QLabel(value, parent);
    label->setFont(textFont(style, weight));
    setTextRole(label, role);
    return label;
}

QWidget *symbol(const QString &name, Theme::Role role, int size, QWidget *parent)
{
    return new SysSymbolView(name, role, size, parent);
}

QWidget *statTile(const SysStatFigure &figure, QWidget *parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(symbol(figure.symbol, Theme::secondaryLabel, 12, content));
    heading->addWidget(text(figure.title, TextStyle::caption, Theme::secondaryLabel, content));
    heading->addStretch();
    column->addLayout(heading);
    auto *value = text(figure.value, TextStyle::title2, figure.highlight.value_or(Theme::label), content, QFont::DemiBold);
    value->setFont(figureFont(TextStyle::title2, QFont::DemiBold));
    value->setObjectName(u"value"_s);
    column->addWidget(value);
    auto *detail = text(figure.detail.value_or(u" "_s), TextStyle::caption, Theme::secondaryLabel, content);
    detail->setObjectName(u"detail"_s);
    column->addWidget(detail);
    auto *card = new SysCard(std::nullopt, std::nullopt, content, nullptr, parent);
    card->setObjectName(u"stat-"_s + figure.title);
    card->setMinimumWidth(150);
    return card;
}

// The figures wrap onto more rows when the pane is narrow, so they never widen the page past its scroll area.
QWidget *statStrip(const std::vector<SysStatFigure> &figures, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    auto *grid = new AdaptiveGridLayout(150, 100000, 12, strip);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const SysStatFigure &figure : figures) {
        grid->addWidget(statTile(figure, strip));
    }
    return strip;
}

void showRole(QWidget *widget, Theme::Role role)
{
    // Called on every update: the palette changes, and the widget is drawn again, only when the role does.
    const QVariant shown = widget->property("textRole");
    if (!shown.isValid() || shown.toInt() != static_cast<int>(role)) {
        setTextRole(widget, role);
        widget->setProperty("textRole", static_cast<int>(role));
    }
}

void updateStatStrip(QWidget *strip, const std::vector<SysStatFigure> &figures)
{
    for (const SysStatFigure &figure : figures) {
        QWidget *card = strip->findChild<QWidget *>(u"stat-"_s + figure.title);
        if (!card) {
            continue;
        }
        if (auto *value = card->findChild<QLabel *>(u"value"_s)) {
            value->setText(figure.value);
            showRole(value, figure.highlight.value_or(Theme::label));
        }
        if (auto *detail = card->findChild<QLabel *>(u"detail"_s)) {
            detail->setText(figure.detail.value_or(u" "_s));
        }
    }
}

void replaceWidget(QWidget *&old, QWidget *replacement)
{
    QWidget *parent = old->parentWidget();
    replacement->setParent(parent);
    replacement->setObjectName(old->objectName());
    if (parent && parent->layout()) {
        delete parent->layout()->replaceWidget(old, replacement, Qt::FindChildrenRecursively);
    }
    replacement->setVisible(old->isVisibleTo(parent));
    delete old;
    old = replacement;
}

QLabel *accessoryText(const QString &value)
{
    auto *label = new QLabel(value);
    label->setFont(figureFont(TextStyle::caption)); // a reading or a count, changing in place
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

QString temperatureAxis(double value)
{
    return QString::number(value, 'f', 1) + u"\u00B0"_s;
}

// The sensor history's line at the foot of a page: how much is kept here, and the ways to see, take or drop it.
QWidget *historyFooter(const SensorPageInputs &in, QWidget *parent)
{
    SensorHistoryRecorder *recorder = in.recorder;
    auto *row = new QWidget(parent);
    row->setObjectName(u"history-footer"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(symbol(u"externaldrive"_s, Theme::tertiaryLabel, 14, row));
    const auto counted = [](const SensorHistoryRecorder *recorder) -> QString {
        const qint64 count = recorder ? recorder->totalSamples() : 0;
        return QLocale().toString(count) + u" samples recorded locally (kept "_s
            + QString::number(static_cast<int>(recorder ? recorder->retentionDays() : 30)) + u" days)"_s;
    };
    auto *label = text(counted(recorder), TextStyle::caption, Theme::secondaryLabel, row);
    label->setObjectName(u"history-count"_s);
    layout->addWidget(label);
    in.follow([label, counted](const SensorPageInputs &now) { label->setText(counted(now.recorder)); });
    layout->addStretch();
    auto *show = new QPushButton(u"Show in File Manager"_s, row);
    auto *exporting = new QPushButton(u"Export\u2026"_s, row);
    auto *clear = new QPushButton(u"Clear\u2026"_s, row);
    setTextRole(clear, Theme::red); // destructive
    for (QPushButton *button : { show, exporting, clear }) {
        setControlSize(button, ControlSize::small);
        layout->addWidget(button);
    }
    show->setObjectName(u"show"_s);
    exporting->setObjectName(u"export"_s);
    clear->setObjectName(u"clear"_s);
    setTextRole(clear, Theme::red);
    QPointer<SensorHistoryRecorder> held(recorder);
    QObject::connect(show, &QPushButton::clicked, row, [held] {
        if (!held) {
            return;
        }
        const QString path = held->filePath();
        // The desktop's file manager shows the file itself; without one, the folder opens.
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
            u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
            if (watcher->isError()) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
            }
            watcher->deleteLater();
        });
    });
    QObject::connect(exporting, &QPushButton::clicked, row, [held, row, settings = &in.model.settings()] {
        if (!held) {
            return;
        }
        const QByteArray data = held->exportJSONLines(); // what is recorded while the dialog is open stays out
        auto *dialog = fileDialog(row->window(), *settings, FileKind::sensorHistory, u"Export Sensor History"_s);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(u"JSON Lines (*.jsonl)"_s);
        dialog->setDefaultSuffix(u"jsonl"_s);
        dialog->selectFile(u"Sensor history "_s + QDateTime::currentDateTime().toString(u"yyyy-MM-dd HHmm"_s) + u".jsonl"_s);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [dialog, data](const QString &file) {
            if (const auto failure = pellanor::writeFileAtomically(file, data)) {
                auto *alert = new QMessageBox(QMessageBox::Warning, u"The history could not be exported."_s, *failure,
                    QMessageBox::Ok, dialog->parentWidget());
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->open();
            }
        });
        dialog->open();
    });
    QObject::connect(clear, &QPushButton::clicked, row, [held, row] {
        auto *confirm = new QMessageBox(QMessageBox::Warning, u"Clear History"_s,
            u"Clear all recorded sensor history for this bridge?"_s, QMessageBox::Cancel, row->window());
        confirm->setInformativeText(u"This only deletes the history stored on this computer. Nothing on the bridge changes."_s);
        confirm->setObjectName(u"confirm-clear"_s);
        confirm->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton *destroy = confirm->addButton(u"Clear History"_s, QMessageBox::DestructiveRole);
        QObject::connect(destroy, &QPushButton::clicked, confirm, [held] {
            if (held) {
                held->clearHistory();
            }
        });
        confirm->open();
    });
    return row;
}

QWidget *page(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    return page;
}

namespace
{

QString timeOfDay(const QDateTime &at)
{
    // The locale's long time form, less its time zone: "h:mm:ss AP t" reads "3:04:05 PM". Quoted text stays.
    const QString form = QLocale().timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : form) {
        if (c == u'\'') {
            quoted = !quoted;
        }
        if (quoted || c != u't') {
            kept += c;
        }
    }
    return QLocale().toString(at.toLocalTime().time(), kept.trimmed());
}

}

QString triggerTime(double seconds, double now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000));
    const QDateTime today = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000));
    const QString time = timeOfDay(at);
    if (at.toLocalTime().date() == today.toLocalTime().date()) {
        return time;
    }
    return DateFormat::skeleton(at, u"yMMMd"_s, QTimeZone::systemTimeZone()) + u", "_s + time;
}

QString relativeStamp(const std::optional<std::string> &stamp, double now)
{
    return SysFormat::relative(SysFormat::date(stamp ? std::optional(pellanor::toQString(*stamp)) : std::nullopt),
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000)));
}

}

}
