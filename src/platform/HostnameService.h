#pragma once

#include "pellanor/network/ComputerName.h"

namespace vantrelisk
{

// The computer's names as systemd's host-name service (org.freedesktop.hostname1 on the system bus) keeps them.
// Without that service both names are empty, and the network host name stands in.
class HostnameService final : public pellanor::ComputerNameSource
{
public:
    QString prettyHostname() const override;
    QString staticHostname() const override;

private:
    static QString property(const char *name);
};

}
