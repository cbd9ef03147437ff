// The drivers' access to the simulated card's state file, apart from the
// rest of the support so that only the drivers that attach a card link the
// card's code.
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>

#include "card/state_file.h"

namespace bench {

void attach_card(card_file &f, const std::string &path)
{
    char err[4400];
    if (card_attach(&f, path.c_str(), err, sizeof err) != 0) {
        std::fprintf(stderr, "%s\n", err);
        std::exit(2);
    }
}

}  // namespace bench
