#pragma once

#include <optional>

#include <QWidget>

#include "pellanor/store/BridgeConnection.h"
#include "shared/Theme.h"

namespace vantrelisk
{

// The status colour of a connection: connected green, connecting and reconnecting orange, failed red,
// disconnected grey.
Theme::Role statusRole(const pellanor::BridgeConnection::Status &status);

// The tooltip of a glyph: the status's label, empty without a status.
QString glyphToolTip(const std::optional<pellanor::BridgeConnection::Status> &status);

// A small drawing of a bridge: a rounded square with a ring, light for a standard bridge and dark for a Bridge
// Pro, with a dot in the status colour overhanging its lower right corner.
class BridgeGlyph final : public QWidget
{
    Q_OBJECT

public:
    explicit BridgeGlyph(int size, QWidget *parent = nullptr);

    void setStatus(const std::optional<pellanor::BridgeConnection::Status> &status);
    void setPro(bool isPro);
    const std::optional<pellanor::BridgeConnection::Status> &status() const { return m_status; }
    bool isPro() const { return m_isPro; }
    int glyphSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    std::optional<pellanor::BridgeConnection::Status> m_status;
    bool m_isPro = false;
};

}
