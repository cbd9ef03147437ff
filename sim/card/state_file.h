// The card's state file, and the card's public interface for the programs
// that attach to it (tanager-sim's platform, the driver stand-ins, the
// control program): attach and detach here, the lock (card/card_lock.h), and
// one locked register access or sleep on the card's time base
// (card/card_access.h), both included here for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/card.h"
#include "card/card_access.h"
#include "card/card_lock.h"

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
