// write_plot: the plotting module loaded on the first figure, its entry
// called. The program's library path (its run path, the build folder's or
// the installed private folder) leads to the module.
#include "plot.h"

#include <string>

#include <dlfcn.h>

std::string write_plot(const std::string &path, const std::string &title, const capture_data &cap,
                       const capture_analysis &a)
{
    static plot_entry entry;
    if (entry == nullptr) {
        void *module = dlopen(PLOT_MODULE, RTLD_NOW | RTLD_LOCAL);
        void *sym = module != nullptr ? dlsym(module, PLOT_ENTRY) : nullptr;
        if (sym == nullptr)
            return path + ": cannot plot: " + dlerror();
        entry = reinterpret_cast<plot_entry>(sym);
    }
    plot_request r{&path, &title, &cap, &a, window_name(a)};
    std::string err;
    entry(&r, &err);
    return err;
}
