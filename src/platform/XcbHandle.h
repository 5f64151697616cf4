#pragma once

#include <xcb/xcb.h>

namespace vantrelisk
{

// Headers hold the connection as void * so that they need no X11 header.
inline xcb_connection_t *xcbConnection(void *connection)
{
    return static_cast<xcb_connection_t *>(connection);
}

}
