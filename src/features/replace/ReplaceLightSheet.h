#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "features/replace/ReplaceLightController.h"

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class ElidedLabel;
class FooterMessage;

// The replace-light wizard: choose the two lights, review the plan, replace, undo. 860 × 640.
class ReplaceLightSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplaceLightSheet)

public:
    // The controller lives on under its owner while its work runs; the sheet releases it when it goes.
    // `settings`, the profile's, keep where the user last chose a backup (none: nothing is kept).
    ReplaceLightSheet(QDialog &sheet, ReplaceLightController &controller, bool autoPlan, QSettings &settings,
        QWidget *parent = nullptr);
    ~ReplaceLightSheet() override;

    ReplaceLightController *controller() const { return m_controller; }

    // The footer's actions, as its buttons and the confirmations start them.
    void reviewChanges();
    void confirmReplace(); // the confirmation's "Replace"
    void confirmDelete(); // the confirmation's "Delete"
    void undoAll();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildChoose();
    void refresh();
    void refreshLists();
    void rebuildReview();
    void rebuildProgress();
    QWidget *integrations(const pellanor::ReplacementPlan &plan, QWidget *parent);
    void askReplace();
    void askDelete();

    QPointer<QDialog> m_sheet;
    QPointer<ReplaceLightController> m_controller;
    QSettings &m_settings;
    bool m_autoPlan = false;
    bool m_appeared = false;
    QLabel *m_subtitle = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_reviewContent = nullptr;
    QWidget *m_progressContent = nullptr;
    // The rows each list shows, which its delegate draws from.
    std::vector<ReplaceLightController::Candidate> m_oldRows;
    std::vector<ReplaceLightController::Candidate> m_newRows;
    // The chosen light each list last scrolled into view.
    std::optional<std::string> m_oldScrolledTo;
    std::optional<std::string> m_newScrolledTo;
    QListWidget *m_oldList = nullptr;
    QListWidget *m_newList = nullptr;
    QLineEdit *m_oldSearch = nullptr;
    QLineEdit *m_newSearch = nullptr;
    QPushButton *m_fromBridge = nullptr;
    QPushButton *m_fromBackup = nullptr;
    QWidget *m_backupRow = nullptr;
    QPushButton *m_chooseBackup = nullptr;
    ElidedLabel *m_backupName = nullptr;
    QLabel *m_backupHint = nullptr;
    QWidget *m_backupGap = nullptr;
    QCheckBox *m_copyName = nullptr;
    QCheckBox *m_copySettings = nullptr;
    QCheckBox *m_renameOld = nullptr;
    QToolButton *m_recent = nullptr;
    FooterMessage *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_review = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_undoAll = nullptr;
    QPushButton *m_deleteOld = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_applying = nullptr;
    int m_shownOutcomes = -1;
};

}
