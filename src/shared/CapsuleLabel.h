#pragma once

#include <QLabel>

namespace vantrelisk
{

// A short tag on a capsule of the faint fill (`quaternaryLabel`): "Current", "from backup".
class CapsuleLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CapsuleLabel)

public:
    CapsuleLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}
