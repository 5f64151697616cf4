#pragma once

#include <QString>

namespace pellanor
{

// Where the computer's names come from. The desktop reads them from its host-name service; a test hands in its own.
class ComputerNameSource
{
public:
    virtual ~ComputerNameSource() = default;

    virtual QString prettyHostname() const = 0; // the name the user gave the computer; empty when none is set
    virtual QString staticHostname() const = 0; // empty when none is set
    virtual QString networkHostname() const; // the host name on the network
};

// The name the user knows this computer by: the pretty name, else the static host name, else the network host
// name; empty when none of them holds more than blanks.
QString userVisibleComputerName(const ComputerNameSource &source);

}
