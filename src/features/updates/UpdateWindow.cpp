/*
 * Draws the update window from the updater's phase. updateWindowContent turns the phase into texts
 * and flags, and refresh() applies those to the widgets, which keeps wording and layout apart. The
 * updater drives it by two signals: stateChanged renews the whole window, progressChanged only the
 * bar and its text. Download, Install and Cancel just call the updater; what shows next follows
 * from its signals.
 */
#include "features/updates/UpdateWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/updates/AppUpdater.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QString megabytes(qint64 bytes)
{
    // Decimal megabytes, with one decimal below 10: 2500000 bytes read "2.5 MB" and 48300000 read
    // "48 MB".
    const double value = static_cast<double>(bytes) / 1e6;
    return QString::number(value, 'f', value < 10 ? 1 : 0) + u" MB"_s;
}

}

QString downloadProgressText(qint64 received, qint64 total)
{
    return megabytes(received) + u" of "_s + megabytes(total);
}

// Only reads the updater. Fields a phase does not set keep the defaults of UpdateWindowContent, so
// a phase names just what it shows.
UpdateWindowContent updateWindowContent(const AppUpdater &updater)
{
    UpdateWindowContent content;
    const QString running = updater.runningVersion().toString();
    const std::optional<UpdateCandidate> &candidate = updater.candidate();
    // Both versions go through toString(), so a feed's "1.2" shows as "1.2.0" beside the running
    // one.
    const QString newest = candidate ? candidate->release.version.toString() : QString();
    // Set ahead of the switch, so the notes show in whatever phase has a candidate; the failed
    // phase clears them again.
    if (candidate) {
        content.notes = candidate->release.notes;
    }
    switch (updater.phase()) {
    case AppUpdater::Phase::idle:
        content.title = u"Software Update"_s;
        content.message = u"You have Vantrelisk "_s + running + u'.';
        break;
    case AppUpdater::Phase::checking:
        content.title = u"Checking for updates\u2026"_s;
        content.showsProgress = true;
        // Minus one means the length is unknown: showProgress turns it into a busy bar, and
        // refresh() hides the text line.
        content.progressPercent = -1;
        content.canCancel = true;
        break;
    case AppUpdater::Phase::upToDate:
        content.title = u"You\u2019re up to date"_s;
        content.message = u"Vantrelisk "_s + running + u" is the newest version."_s;
        break;
    case AppUpdater::Phase::available:
        content.title = u"A new version of Vantrelisk is available"_s;
        // Only a copy that dpkg installed gets the Download button; a source copy is told what to
        // build.
        if (updater.installKind() == InstallKind::package) {
            content.message = u"Vantrelisk "_s + newest + u" is available; you have "_s + running
                + u". Download it to check its signature before it is installed."_s;
            content.canDownload = true;
        } else {
            content.message = u"Vantrelisk "_s + newest + u" is available; you have "_s + running
                + u". This copy was built from source: build "_s + newest + u" from its source to update."_s;
        }
        break;
    case AppUpdater::Phase::downloading:
        content.title = u"Downloading Vantrelisk "_s + newest + u"\u2026"_s;
        content.showsProgress = true;
        content.canCancel = true;
        if (candidate && candidate->artefact.size > 0) {
            // Multiplying first keeps the integer division useful: 5000000 of 20000000 bytes gives
            // 500000000 / 20000000 = 25, while dividing first would give 0 until the end. The
            // result rounds down, so 100 appears only when all bytes are in.
            content.progressPercent = static_cast<int>(updater.receivedBytes() * 100 / candidate->artefact.size);
            content.progressText = downloadProgressText(updater.receivedBytes(), candidate->artefact.size);
        }
        break;
    case AppUpdater::Phase::verified:
        content.title = u"Ready to install Vantrelisk "_s + newest;
        content.message = u"The package's size, checksum and signature are verified. Install opens it in your "
                          u"software installer, which asks for your password."_s;
        content.canInstall = true;
        break;
    case AppUpdater::Phase::handedOver:
        content.title = u"Handed to your software installer"_s;
        content.message = u"Finish installing Vantrelisk "_s + newest + u" there, then start it again."_s;
        break;
    case AppUpdater::Phase::failed:
        content.notes.clear();
        if (updater.error() && updater.error()->is<UpdateError::NotConfigured>()) {
            // Not a fault: the program ships without a feed.
            content.title = u"No update feed is configured"_s;
            content.message = u"Vantrelisk checks only a feed you choose: put its https address and the Base64 of "
                              u"its Ed25519 signing key under \"VRKUpdateFeedURL\" and \"VRKUpdatePublicKey\" in "
                              u"this profile's settings. Nothing was sent."_s;
            break;
        }
        content.title = u"The update did not go through"_s;
        // The error is optional; without one the message stays empty and refresh() hides its
        // label.
        content.message = updater.error() ? updater.error()->description() : QString();
        content.messageIsError = true;
        break;
    }
    return content;
}

// Builds each widget once; phases only show, hide and refill them. Qt::Window makes it a separate
// window even when it has a parent, and the QPointer lets it outlive the updater without calling
// into it.
UpdateWindow::UpdateWindow(AppUpdater &updater, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_updater(&updater)
{
    setObjectName(u"updateWindow"_s);
    setWindowTitle(u"Software Update"_s);
    resize(520, 200);

    auto *icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    icon->setVisible(!QApplication::windowIcon().isNull());

    m_title = new QLabel(this);
    m_title->setObjectName(u"updateTitle"_s);
    m_title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(u"updateMessage"_s);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notesTitle = new QLabel(u"Release notes"_s, this);
    m_notesTitle->setFont(textFont(TextStyle::headline));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(u"updateNotes"_s);
    m_notes->setReadOnly(true);
    m_notes->setMinimumHeight(150);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(u"updateProgressText"_s);
    m_progressText->setFont(textFont(TextStyle::callout));
    setTextRole(m_progressText, Theme::secondaryLabel);

    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"updateCancel"_s);
    m_close = new QPushButton(u"Close"_s, this);
    m_close->setObjectName(u"updateClose"_s);
    m_download = makeProminentButton(u"Download"_s, this);
    m_download->setObjectName(u"updateDownload"_s);
    m_install = makeProminentButton(u"Install\u2026"_s, this);
    m_install->setObjectName(u"updateInstall"_s);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addWidget(m_notesTitle);
    column->addWidget(m_notes, 1);
    column->addWidget(m_progress);
    column->addWidget(m_progressText);
    column->addStretch(0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    buttons->addWidget(m_download);
    buttons->addWidget(m_install);
    column->addLayout(buttons);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 16);
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(column, 1);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_updater) {
            m_updater->cancel();
        }
    });
    // Close sends nothing to the updater; stopping work is left to Cancel.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_updater) {
            m_updater->download();
        }
    });
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_updater) {
            m_updater->install();
        }
    });
    connect(&updater, &AppUpdater::stateChanged, this, &UpdateWindow::refresh);
    connect(&updater, &AppUpdater::progressChanged, this, &UpdateWindow::refreshProgress);
    // A window opened midway shows the current phase at once instead of waiting for the next
    // change.
    refresh();
}

void UpdateWindow::refresh()
{
    if (!m_updater) {
        return;
    }
    const UpdateWindowContent content = updateWindowContent(*m_updater);
    m_title->setText(content.title);
    m_message->setText(content.message);
    m_message->setVisible(!content.message.isEmpty());
    setTextRole(m_message, content.messageIsError ? Theme::red : Theme::label);
    m_notesTitle->setVisible(!content.notes.isEmpty());
    m_notes->setVisible(!content.notes.isEmpty());
    // Setting the same text again would throw away the reader's scroll position and selection.
    if (m_notes->toPlainText() != content.notes) {
        m_notes->setPlainText(content.notes);
    }
    m_progress->setVisible(content.showsProgress);
    // The text line needs a known share; while checking, only the busy bar shows.
    m_progressText->setVisible(content.showsProgress && content.progressPercent >= 0);
    showProgress(content);
    m_cancel->setVisible(content.canCancel);
    // Cancel and Close take turns: exactly one of them is visible.
    m_close->setVisible(!content.canCancel);
    m_download->setVisible(content.canDownload);
    m_install->setVisible(content.canInstall);
    // As tall as what it shows: a short answer leaves no empty window behind it.
    layout()->activate();
    // Wrapped labels need more height the narrower the window is, so the height is computed for
    // the present width, which is kept. activate() comes first so that the sizes take in the
    // widgets just shown or hidden.
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height());
    if (content.canInstall) {
        m_install->setDefault(true);
    } else if (content.canDownload) {
        m_download->setDefault(true);
    } else {
        m_close->setDefault(true);
    }
}

// Builds the full content but applies only its progress part; what is visible is left to
// refresh().
void UpdateWindow::refreshProgress()
{
    // Every few kilobytes of a download: the bar and its line only, the layout stays.
    if (m_updater) {
        showProgress(updateWindowContent(*m_updater));
    }
}

void UpdateWindow::showProgress(const UpdateWindowContent &content)
{
    // A range of 0 to 0 is Qt's sign for a busy bar with no known end. The range is set first
    // because setValue ignores values outside it.
    m_progress->setRange(0, content.progressPercent < 0 ? 0 : 100);
    m_progress->setValue(std::max(content.progressPercent, 0));
    m_progressText->setText(content.progressText);
}

// Returns a function that remembers its window. Closing deletes the window, which empties the
// QPointer, and the next call makes a new one that picks up the updater's phase.
std::function<void(AppUpdater &)> updateWindowPresenter()
{
    // Shared, so that copies of the std::function see the same window instead of opening one each,
    // and so that the lambda's const call operator can still change the pointer.
    auto shown = std::make_shared<QPointer<UpdateWindow>>();
    return [shown](AppUpdater &updater) {
        if (!*shown) {
            auto *window = new UpdateWindow(updater);
            // The window has no parent to delete it, so without this a closed one would stay in
            // memory until the updater goes.
            window->setAttribute(Qt::WA_DeleteOnClose);
            // The window reads the updater: it goes with it.
            QObject::connect(&updater, &QObject::destroyed, window, &QObject::deleteLater);
            *shown = window;
        }
        (*shown)->show();
        (*shown)->raise();
        (*shown)->activateWindow();
    };
}

}
