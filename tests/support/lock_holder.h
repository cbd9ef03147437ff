// A child process that holds the simulated card's lock, for the tests of
// what other processes make of a holder (killed, running, stopped).
#pragma once

#include <sys/types.h>

#include <string>

struct card_state;  // card/card.h

// How the holder ends: killing itself (SIGKILL) while it holds the lock, or
// on let_go() unlocking and telling the parent so.
enum holder_end { HOLDER_DIES_LOCKED, HOLDER_UNLOCKS_ON_GO };

// A change the holder makes to the card under the lock, before it tells
// the parent that it holds the lock.
using holder_touch = void (*)(card_state &card);

struct lock_holder {
    pid_t pid     = -1;
    bool  holding = false;  // the child said it holds the lock
    int   held    = -1;     // read end: the child's messages
    int   go      = -1;     // write end: lets a HOLDER_UNLOCKS_ON_GO child go on
};

// Forks a child that attaches the card at path, takes its lock, makes the
// change touch (if any) and tells the parent; returns when the child has
// said so (holding) or has ended without (an attach that failed: exit
// status 2).
lock_holder hold_card_lock(const std::string &path, holder_end end, holder_touch touch = nullptr);

// Lets a HOLDER_UNLOCKS_ON_GO holder go on; whether it then unlocked.
bool let_go(lock_holder &h);

// Waits for the holder's end and closes the pipes; its wait status.
int reap(lock_holder &h);
