// The card file mapped into the process, and the guard against the file
// being cut short under the mapping.
#pragma once

#include <cstddef>

#include "card/card.h"

// Maps a whole card from the open file fdesc (named path); the card, or null
// with the reason in err.
card_state *card_map(int fdesc, const char *path, char *err, size_t errlen);
// Undoes card_map (and card_map_watch).
void        card_unmap(card_state *card);

// A card file truncated while mapped (a restore with cp does it) makes the
// next access fault (SIGBUS). Once watched, the fault is caught: the
// program's buffered output is let out, the message names the file (path)
// and the program ends with status 1; a fault elsewhere goes to the handler
// there was before (the program's, a sanitizer's, or the default).
void        card_map_watch(const card_state *card, const char *path);
