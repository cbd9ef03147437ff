// write_plot: the plotting module loaded on the first figure, its entry
// called. The module is where it is installed relative to the program's
// folder, else where it is built beside the program; no library search
// path is involved. (The folder is read from /proc/self/exe: the dynamic
// loader's $ORIGIN would be a sanitizer's when it wraps dlopen.)
#include "plot.h"

#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

std::string program_dir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace

std::string write_plot(const std::string &path, const std::string &title, const capture_data &cap,
                       const capture_analysis &a)
{
    static plot_entry entry;
    if (entry == nullptr) {
        const std::string dir = program_dir();
        const std::string installed = dir + TANAGER_PLOT_INSTALLED + "/" + PLOT_MODULE;
        void *module = dlopen(installed.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::string why = module != nullptr ? "" : dlerror();
        if (module == nullptr)
            module = dlopen((dir + TANAGER_PLOT_BUILT + "/" + PLOT_MODULE).c_str(), RTLD_NOW | RTLD_LOCAL);
        void *sym = module != nullptr ? dlsym(module, PLOT_ENTRY) : nullptr;
        if (sym == nullptr)
            return path + ": cannot plot: " + (module != nullptr ? dlerror() : why.c_str());
        entry = reinterpret_cast<plot_entry>(sym);
    }
    plot_request r{&path, &title, &cap, &a, window_name(a)};
    std::string err;
    entry(&r, &err);
    return err;
}
