// What both preloaded libraries share, the driver stand-in (tanager-lb,
// tanager-drv) and the BAR0 trap (tanager-pci): the C library's function
// behind the library's own, the card attached out of the program's way, and
// the comma lists of their environment.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "card/state_file.h"

// The next definition of a function past the preloaded library (the C
// library's), looked up once into slot; when it has none, the fallback
// name's (e.g. open for open64).
template <typename Fn>
Fn preload_next(Fn &slot, const char *name, const char *fallback = nullptr)
{
    if (slot == nullptr) {
        void *sym = dlsym(RTLD_NEXT, name);
        if (sym == nullptr && fallback != nullptr)
            sym = dlsym(RTLD_NEXT, fallback);
        slot = reinterpret_cast<Fn>(sym);
    }
    return slot;
}

// The lowest descriptor of the card's state file once attached.
inline constexpr int PRELOAD_CARD_FD = 512;

// Attaches file to the card, once (true at once when attached). The state
// file's descriptor is moved to PRELOAD_CARD_FD or above, close-on-exec, so
// that the program's own descriptors are numbered as the system would
// number them without the library; the program's sleeps and clock go on the
// card's (standin/sleep_clock.h). A card that cannot be used is reported on
// standard error as "<me>: <reason>" and gives false.
bool preload_attach(card_file *file, const char *me);

// Calls fn(item, length) for every item of a comma list, until fn returns
// true; an empty item (",,") is no item.
template <typename Fn>
void preload_for_each_item(const char *list, Fn &&fn)
{
    for (const char *p = list; *p != '\0';) {
        const char *end = std::strchr(p, ',');
        size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len > 0 && fn(p, len))
            return;
        if (end == nullptr)
            break;
        p = end + 1;
    }
}

// Whether the comma list holds item (of item_len bytes, not empty) exactly.
bool preload_list_has(const char *list, const char *item, size_t item_len);

// Reports on standard error each item of the list (the variable var's) that
// known refuses, as "<me>: <var>: unknown item '<item>'": a misspelt fault
// would otherwise let a test pass without its fault. Returns how many.
int preload_check_list(const char *me, const char *var, const char *list,
                       bool (*known)(const char *item, size_t len));
