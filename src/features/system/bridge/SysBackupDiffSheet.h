#pragma once

#include <QWidget>

#include "features/system/bridge/SysBackupDiffModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QSettings;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace vantrelisk
{

class EmptyState;
class FooterMessage;

class BusyIndicator;
class SplitSettingsHub;

// The comparison of two backups, or of a backup and the live bridge: sources, the list of differences by API and
// section with change chips and a filter, the selected resource's fields, and "Copy Report". Sends nothing.
class SysBackupDiffSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysBackupDiffSheet)

public:
    SysBackupDiffSheet(pellanor::BridgeConnection &bridge, SplitSettingsHub &splits, SysBackupDiffModel::Source before,
        SysBackupDiffModel::Source after, bool autoCompare, QWidget *parent = nullptr);

    SysBackupDiffModel &model() const { return *m_model; }

signals:
    void done(); // "Done" or Escape

protected:
    void changeEvent(QEvent *event) override;

private:
    QToolButton *makePicker(bool before);
    void refresh();
    void fillList();
    void fillDetail();

    SysBackupDiffModel *m_model;
    QSettings &m_settings; // the profile's: where a chosen backup's folder is kept
    QToolButton *m_beforePicker;
    QToolButton *m_afterPicker;
    QCheckBox *m_ignore;
    QPushButton *m_compare;
    BusyIndicator *m_busy;
    QStackedLayout *m_stack;
    QPushButton *m_placeholderCompare = nullptr;
    QPushButton *m_chips[3] {};
    QLineEdit *m_filter;
    QTreeWidget *m_list;
    EmptyState *m_empty = nullptr; // identical snapshots
    EmptyState *m_emptyIgnoring = nullptr; // identical once live state is left out
    QWidget *m_detail;
    QVBoxLayout *m_detailLayout;
    FooterMessage *m_error;
    QPushButton *m_copy;
    bool m_filling = false;
};

}
