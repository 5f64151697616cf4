#pragma once

#include <QPointer>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace vantrelisk
{

class AppModel;
class BridgeGlyph;
class BusyIndicator;

struct SyncingTexts
{
    QString title;
    QString detail;
    bool operator==(const SyncingTexts &) const = default;
};
SyncingTexts syncingTexts(const pellanor::BridgeConnection::Status &status, const QString &name, const QString &host);
// The actions take the spinner's place when the connection has a problem or has failed.
bool syncingShowsActions(const pellanor::BridgeConnection &bridge);

// What a section shows until its bridge's first full sync: what is being done with the bridge and, when it
// cannot be reached, the ways out.
class BridgeSyncingView final : public QWidget
{
    Q_OBJECT

public:
    BridgeSyncingView(AppModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    bool isPulsing() const;

private:
    void refresh();

    AppModel &m_model;
    QPointer<pellanor::BridgeConnection> m_bridge;
    BridgeGlyph *m_glyph;
    QGraphicsOpacityEffect *m_fade;
    QPropertyAnimation *m_pulse;
    QLabel *m_title;
    QLabel *m_detail;
    BusyIndicator *m_spinner;
    QWidget *m_actions = nullptr;
};

}
