// The stand-in's environment and trace.

#include "standin/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin/driver_abi.h"
#include "standin/preload.h"
#include "util/parse.h"

namespace {

// The nodes that exist when the environment does not say: the first
// carrier model's local-bus node and the PCIe driver's.
static_assert(DRIVER_NODES[0].kind == NODE_LB && DRIVER_NODES[3].kind == NODE_PCIE);
char default_nodes[64];

const char *default_node_list()
{
    std::snprintf(default_nodes, sizeof default_nodes, "%s,%s", DRIVER_NODES[0].path, DRIVER_NODES[3].path);
    return default_nodes;
}

const char *env_or(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

// One item of a fail list: get or set, N (0 for every request) and whether
// the requests after the Nth fail too.
bool fail_item(const char *p, size_t len, int *kind, uint32_t *nth, bool *onward)
{
    if (len < 3 || (std::strncmp(p, "get", 3) != 0 && std::strncmp(p, "set", 3) != 0))
        return false;
    *kind   = p[0] == 'g' ? 0 : 1;
    *nth    = 0;
    *onward = len > 4 && p[len - 1] == '+';
    if (*onward)
        --len;
    if (len == 3)
        return !*onward;
    char num[16];
    if (p[3] != '@' || len - 4 >= sizeof num)
        return false;
    std::memcpy(num, p + 4, len - 4);
    num[len - 4] = '\0';
    return parse_u32(num, 0xFFFFFFFF, nth, 10) && *nth != 0;
}

// The environment, read once when the library loads (a request then costs
// no lookup); the fail list parsed into its items.
constexpr int FAIL_ITEMS = 64;

struct fail_rule {
    int      kind;    // 0 get, 1 set
    uint32_t nth;     // 0: every request of the kind
    bool     onward;  // and every later one
};

struct standin_env {
    const char *nodes;
    const char *deny;
    const char *fail;
    const char *trace;  // null when not tracing
    fail_rule   rules[FAIL_ITEMS];
    int         rule_count;
    bool        long_list;  // more items than rules: the list is read at each request
};

standin_env env;

[[gnu::constructor]] void load_env()
{
    env.nodes = env_or("TANAGER_SIMDRV_NODES", default_node_list());
    env.deny  = env_or("TANAGER_SIMDRV_DENY", "");
    env.fail  = env_or("TANAGER_SIMDRV_FAIL", "");
    env.trace = std::getenv("TANAGER_SIMDRV_TRACE");
    if (env.trace != nullptr && *env.trace == '\0')
        env.trace = nullptr;
    preload_for_each_item(env.fail, [&](const char *p, size_t len) {
        fail_rule r{};
        if (fail_item(p, len, &r.kind, &r.nth, &r.onward)) {
            if (env.rule_count < FAIL_ITEMS)
                env.rules[env.rule_count++] = r;
            else
                env.long_list = true;
        }
        return false;
    });
}

}  // namespace

bool standin_node_denied(const char *path)
{
    return preload_list_has(env.deny, path, std::strlen(path));
}

bool standin_node_exists(const char *path)
{
    return preload_list_has(env.nodes, path, std::strlen(path)) || standin_node_denied(path);
}

const char *standin_fail_list() { return env.fail; }

bool standin_tracing() { return env.trace != nullptr; }

bool standin_fails(int kind, uint32_t nth)
{
    auto hits = [&](int k, uint32_t n, bool onward) {
        return k == kind && (n == 0 || n == nth || (onward && nth > n));
    };
    if (env.long_list) {
        bool fails = false;
        preload_for_each_item(env.fail, [&](const char *p, size_t len) {
            int      k = 0;
            uint32_t n = 0;
            bool     onward = false;
            fails = fail_item(p, len, &k, &n, &onward) && hits(k, n, onward);
            return fails;
        });
        return fails;
    }
    for (int i = 0; i < env.rule_count; ++i)
        if (hits(env.rules[i].kind, env.rules[i].nth, env.rules[i].onward))
            return true;
    return false;
}

int standin_check_fail_list(const char *list)
{
    return preload_check_list("tanager-simdrv", "TANAGER_SIMDRV_FAIL", list, [](const char *p, size_t len) {
        int      k = 0;
        uint32_t n = 0;
        bool     onward = false;
        return fail_item(p, len, &k, &n, &onward);
    });
}

void standin_trace(const char *fmt, ...)
{
    const char *file = env.trace;
    if (file == nullptr)
        return;
    int saved = errno;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0)
        n = 0;
    if (static_cast<size_t>(n) > sizeof line - 2)
        n = static_cast<int>(sizeof line - 2);
    line[n++] = '\n';
    // One write per line on an O_APPEND descriptor: lines of concurrent runs
    // never mix.
    int t = standin_libc_open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (t >= 0) {
        ssize_t w = write(t, line, static_cast<size_t>(n));
        (void)w;
        standin_libc_close(t);
    } else {
        static bool told;  // once a run
        if (!told)
            std::fprintf(stderr, "tanager-simdrv: TANAGER_SIMDRV_TRACE: cannot write '%s': %s; no trace\n", file,
                         std::strerror(errno));
        told = true;
    }
    errno = saved;
}

const char *standin_errname(int e)
{
    switch (e) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case EIO:    return "EIO";
    case EMFILE: return "EMFILE";
    case ENFILE: return "ENFILE";
    default:     return "EOTHER";
    }
}

void standin_record_hex(const void *rec, char out[17])
{
    const auto *b = static_cast<const unsigned char *>(rec);
    for (int i = 0; i < 8; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", b[i]);
}
