// The card's lock: one word in the card record that serialises the
// accesses of every process attached to the card, whatever its build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/card.h"

struct card_file;  // an attachment (card/state_file.h)

// Serialises accesses between processes (and nests within one attachment).
// The lock lives in the card: uncontended it costs one compare-and-swap
// each way and no system call; a waiter spins briefly, then sleeps on a
// futex, and a release wakes one only when a waiter is counted. The holder
// is known by its process ID, start time and boot: a holder that dies
// (killed, crashed), or a lock word that names a process that is not its
// holder (an ID reused, another boot, a damaged byte), does not wedge the
// card: a waiter takes the lock over and marks the card as possibly
// inconsistent (card_state::holder_died, shown by 'tanager-simctl status',
// cleared by a reset). A wait of more than a second for a live holder
// (running, or stopped: Ctrl-Z, a debugger) is said once on standard
// error, naming the holder, its state and how long it has held the lock.
void card_lock(card_file *file);
void card_unlock(card_file *file);

// The lock's holder as a look at it finds it.
inline constexpr int CARD_LOCK_FREE       = 0;
inline constexpr int CARD_LOCK_RUNNING    = 1;  // a live holder
inline constexpr int CARD_LOCK_STOPPED    = 2;  // a live holder, stopped
inline constexpr int CARD_LOCK_GONE       = 3;  // no process has its ID
inline constexpr int CARD_LOCK_NOT_HOLDER = 4;  // its ID names another process (start time or boot)
inline constexpr int CARD_LOCK_UNWRITTEN  = 5;  // the word names a process that never said it holds it

struct card_lock_view {
    uint32_t pid;
    int      state;     // CARD_LOCK_*
    char     name[20];  // the process's name, when it has one
    bool     timed;     // held_ns known (a running or stopped holder)
    uint64_t held_ns;   // how long it has held the lock
};

card_lock_view card_lock_look(const card_state &card);
// Takes the lock from a holder that is stopped, gone or no holder at all
// (with force, from a running one too), counts it in holder_died, and frees
// it. *taken is 1 when it did; the result is the holder as it was found.
card_lock_view card_lock_break(card_state &card, bool force, int *taken);
// "process 1234 (tanager-sim, stopped, held 2.5 s)"
void card_lock_describe(const card_lock_view &v, char *buf, size_t len);

// Whether the lock word and the waiters' count have the form a lock
// leaves them in (a process ID or 0, a count of processes), as a card
// file's check wants them.
bool card_lock_in_range(const card_state &card);

// For tests of the recovery: TANAGER_SIM_DIE_LOCKED=N makes the process
// kill itself (SIGKILL) right after it takes the lock for the Nth time;
// TANAGER_SIM_STOP_LOCKED=N stops it (SIGSTOP) there instead: a holder
// stopped by Ctrl-Z or a debugger. Read from the environment here; an
// attach calls it.
void card_lock_read_test_env();
