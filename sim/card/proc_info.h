// What /proc says about a process (its state, start time and name) and
// about the running boot (its id): how the card's lock tells its holder
// from a process that merely has the holder's ID now.
#pragma once

#include <cstdint>

// A process as /proc/<pid>/stat (or the stat file named) shows it.
struct proc_stat {
    char     state;     // 'R', 'S', 'T', ...
    uint64_t start;     // clock ticks after boot
    char     comm[20];  // its name, as the kernel keeps it (at most 15 bytes)
};

// Reads the stat file name; false when it cannot be read or does not
// read as one.
bool proc_read_stat(const char *name, proc_stat *out);

// The boot's id (/proc/sys/kernel/random/boot_id) as 16 bytes, zeros when
// it cannot be read.
void proc_boot_id(uint8_t out[16]);

// The process that holds an flock on the file of device dev and inode ino
// (/proc/locks), 0 when none is found.
int proc_flock_holder(uint64_t dev, uint64_t ino);
