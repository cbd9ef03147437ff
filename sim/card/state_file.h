// The card's state file, and the card's public interface for the programs
// that attach to it (tanager-sim's platform, the driver stand-ins, the
// control program): attach, detach, lock, and one locked register access
// or sleep on the card's time base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/card.h"

struct card_file {
    int         fd;
    card_state *card;
    int         depth;  // card_lock calls of this attachment not yet undone
};

// Why an attach failed (card_attach's result).
inline constexpr int CARD_ERR_IO         = 1;  // the file cannot be opened, created or mapped
inline constexpr int CARD_ERR_FOREIGN    = 2;  // not a card state at all (damaged or foreign)
inline constexpr int CARD_ERR_OTHER_CARD = 3;  // a card of another build

// Where the state lives: $TANAGER_SIM_STATE, else a file in the user's
// runtime directory, else /tmp/tanager-sim-<uid>.card. Returns buf, or null
// when the name does not fit in len bytes.
const char *card_state_path(char *buf, size_t len);

// Attaches to the card in the state file at path (null: card_state_path).
// The file's layout and byte order are the same for every build, so native
// and PowerPC programs share one card. A missing file is created with the
// card at power-on; so is an empty one, with a notice on standard error (a
// card file is never empty: something cut it). The file's space is reserved
// before anything is written through the mapping: on a full file system the
// attach fails ("no space left"), leaving no file behind. A file that is not
// a card state of this build (damaged, foreign, another version) is refused
// with a message in err and left untouched. Returns 0 on success, else one
// of CARD_ERR_*.
int  card_attach(card_file *file, const char *path, char *err, size_t errlen);
void card_detach(card_file *file);

// Replaces the file at path (null: card_state_path) with a new card at
// power-on, bench at its defaults, whatever the file held; processes still
// attached to the old file keep the old card. Refuses anything that is not a
// regular file. Returns 0 on success, else CARD_ERR_IO with a message in err.
int  card_recreate(const char *path, char *err, size_t errlen);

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

// One read of the locked card at its time now; the wall clock is read only
// when the read depends on it (card_read_needs_time).
uint32_t card_read32_now(card_state &card, uint32_t offset);

// One locked access at the card's time; on the virtual clock it advances
// the card's time by CARD_ACCESS_NS.
uint32_t card_file_read32(card_file *file, uint32_t offset);
void     card_file_write32(card_file *file, uint32_t offset, uint32_t value);

// A sleep of the attached program: on the virtual clock the card's time
// advances by us microseconds (nothing for a count outside 0..999,999, which
// the system refuses as a sleep) and the result is true; on the wall clock
// nothing happens and the result is false: the caller sleeps.
bool     card_file_sleep_us(card_file *file, long us);
