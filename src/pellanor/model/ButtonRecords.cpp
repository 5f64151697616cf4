/*
 * Reads a button's number and latest event out of nested optional blocks, falling back when a
 * block or value is absent.
 */
#include "pellanor/model/ButtonRecords.h"

namespace pellanor
{

std::int64_t ButtonResource::controlId() const
{
    return metadata && metadata->controlId ? *metadata->controlId : 0;
}

std::optional<std::string> ButtonResource::lastEvent() const
{
    if (!button) {
        return std::nullopt;
    }
    // A report that carries no event falls through to the plain word.
    if (button->buttonReport && button->buttonReport->event) {
        return button->buttonReport->event;
    }
    return button->lastEvent;
}

}
