#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vantrelisk
{

class AppUpdater;

// What the update window shows for the updater's state.
struct UpdateWindowContent
{
    QString title;
    QString message;
    bool messageIsError = false;
    QString notes; // plain text; no notes section when empty
    bool showsProgress = false;
    int progressPercent = 0;
    QString progressText;
    bool canDownload = false;
    bool canInstall = false;
    bool canCancel = false; // a check or download runs

    bool operator==(const UpdateWindowContent &) const = default;
};
UpdateWindowContent updateWindowContent(const AppUpdater &updater);

// "12.5 MB of 50 MB": decimal units, one decimal below 10 in the unit shown.
QString downloadProgressText(qint64 received, qint64 total);

// The small window of the updater: the result of a check, the release notes, the download's progress and the
// buttons that move it on. It follows the updater and holds none of its state.
class UpdateWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWindow)

public:
    explicit UpdateWindow(AppUpdater &updater, QWidget *parent = nullptr);

private:
    void refresh();
    void refreshProgress();
    void showProgress(const UpdateWindowContent &content);

    QPointer<AppUpdater> m_updater;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_notesTitle = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_install = nullptr;
};

// Brings the update window up, making it on first use; one window for each presenter made.
std::function<void(AppUpdater &)> updateWindowPresenter();

}
