// The attached card's locked accesses and sleeps.

#include "card/card_access.h"

#include "card/card_lock.h"
#include "card/state_file.h"

uint32_t card_read32_now(card_state &card, uint32_t offset)
{
    // the clock is read only when the read depends on it (else the time the
    // clock tree was last brought to stands in)
    bool     clock = card.time.mode != CARD_CLOCK_WALL || card_read_needs_time(card, offset);
    uint64_t now   = clock ? card_time_now(card.time) : card.view.at_ns.get();
    return card_read32(card, offset, now);
}

uint32_t card_file_read32(card_file *file, uint32_t offset)
{
    card_lock(file);
    card_state &c     = *file->card;
    uint32_t    value = card_read32_now(c, offset);
    card_time_advance(c.time, CARD_ACCESS_NS);
    card_unlock(file);
    return value;
}

void card_file_write32(card_file *file, uint32_t offset, uint32_t value)
{
    card_lock(file);
    card_state &c = *file->card;
    card_write32(c, offset, value, card_time_now(c.time));
    card_time_advance(c.time, CARD_ACCESS_NS);
    card_unlock(file);
}

bool card_file_sleep_us(card_file *file, long us)
{
    if (file->card == nullptr || file->card->time.mode != CARD_CLOCK_VIRTUAL)
        return false;
    card_lock(file);
    if (us >= 0 && us <= 999999)
        card_time_advance(file->card->time, static_cast<uint64_t>(us) * 1000);
    card_unlock(file);
    return true;
}
