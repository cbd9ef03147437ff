// Opening a driver node so that it never gets descriptor 0: the register
// access takes a handle of 0 for "no driver" and would then use the direct
// path with a null window (standard input closed at start).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

inline int zt_open_node(const char *name)
{
    int node = open(name, O_RDWR);
    if (node != 0)
        return node;
    int moved = fcntl(node, F_DUPFD, 1);
    int saved = errno;
    close(node);
    errno = saved;
    return moved;
}
