/*
 * Turns limits text in TOML into one map of limits per capture channel. parse_limits sorts the
 * entries of the signal table into a common layer or one channel's layer, then lays both over a
 * copy of the base limits. Metric names are checked against those the capture report itself
 * writes. A wrong entry throws input_error, so a caller gets a complete result or none.
 */
#include "accept_limits.h"

#include <toml++/toml.h>

#include <cmath>
#include <set>
#include <string_view>

#include "capture_file.h"
#include "capture_report.h"
#include "spectrum.h"

namespace {

constexpr const char *DEFAULT_LIMITS =
#include "limits_toml.inc"
    ;

constexpr int CAPTURES_MAX = 64;

// The numeric keys of the capture analysis' JSON, taken from the report
// itself so that the two never drift apart.
const std::set<std::string> &metric_keys()
{
    // Built once, at the first call. A zeroed analysis is enough because just the key names are
    // used, and nulls count since the report may write null for a figure without a value.
    static const std::set<std::string> keys = [] {
        capture_analysis a{};
        std::set<std::string> k;
        nlohmann::json j = capture_json(a);
        for (auto &[key, v] : j["channels"][0].items())
            if (v.is_number() || v.is_null())
                k.insert(key);
        return k;
    }();
    return keys;
}

int line_of(const toml::node &n) { return static_cast<int>(n.source().begin.line); }

// "snr_db_min" -> ("snr_db", true); false when it is no limit key.
bool split_key(const std::string &key, std::string &metric, bool &is_min)
{
    // "snr_db_min" has 10 characters; less the 4 of the suffix, "snr_db" is looked up. A bare
    // "_min" fails the length test.
    for (const char *suffix : {"_min", "_max"}) {
        std::string_view s(suffix);
        if (key.size() > s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0) {
            metric = key.substr(0, key.size() - s.size());
            is_min = s == "_min";
            return metric_keys().count(metric) != 0;
        }
    }
    return false;
}

void read_limit(const std::string &name, const std::string &key, const toml::node &n,
                std::map<std::string, limit> &into)
{
    std::string metric;
    bool is_min = false;
    if (!split_key(key, metric, is_min))
        throw input_error(name, line_of(n), "unknown key \"" + key + "\"");
    std::optional<double> v = n.value<double>();
    // TOML allows inf and nan as floats. Both are refused here, as NaN inside a limit means that
    // side is not set.
    if (!v || !n.is_number() || !std::isfinite(*v))
        throw input_error(name, line_of(n), "\"" + key + "\" must be a number");
    // An existing entry is kept, so a metric's _min and _max fill two halves of one limit in
    // either order.
    limit &l = into.try_emplace(metric, limit{NAN, NAN}).first->second;
    (is_min ? l.min : l.max) = *v;
}

int channel_index(const std::string &key)
{
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        if (key == CAPTURE_CHANNEL_NAMES[c])
            return c;
    return -1;
}

}  // namespace

const char *default_limits_text() { return DEFAULT_LIMITS; }

accept_limits parse_limits(const std::string &text, const std::string &name, const accept_limits &base)
{
    toml::table root;
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error &e) {
        throw input_error(name, static_cast<int>(e.source().begin.line), std::string(e.description()));
    }

    accept_limits lim = base;
    // Layers are gathered first and merged after the whole text is read, so a channel's own limit
    // wins whatever order the table yields its entries in.
    std::map<std::string, limit> common;
    std::map<std::string, limit> per_channel[CAPTURE_CHANNELS];
    for (auto &[k, node] : root) {
        std::string key(k.str());
        if (key != "signal" || !node.is_table())
            throw input_error(name, line_of(node), "unknown " + std::string(node.is_table() ? "table" : "key") +
                                                       " \"" + key + "\"");
        for (auto &[sk, sn] : *node.as_table()) {
            std::string skey(sk.str());
            if (sn.is_table()) {
                int c = channel_index(skey);
                if (c < 0)
                    throw input_error(name, line_of(sn), "unknown channel \"" + skey +
                                                             "\" (ADC0 A, ADC0 B, ADC1 A or ADC1 B)");
                for (auto &[ck, cn] : *sn.as_table())
                    read_limit(name, std::string(ck.str()), cn, per_channel[c]);
            } else if (skey == "captures") {
                std::optional<int64_t> n = sn.value<int64_t>();
                // is_integer refuses 4.0, which value<int64_t> alone would convert.
                if (!sn.is_integer() || !n || *n < 1 || *n > CAPTURES_MAX)
                    throw input_error(name, line_of(sn), "\"captures\" must be a whole number from 1 to 64");
                lim.captures = static_cast<int>(*n);
            } else {
                read_limit(name, skey, sn, common);
            }
        }
    }
    lim.signal.resize(CAPTURE_CHANNELS);
    for (int c = 0; c < CAPTURE_CHANNELS; ++c)
        for (const auto *layer : {&common, &per_channel[c]})
            for (auto &[metric, l] : *layer) {
                limit &into = lim.signal[static_cast<size_t>(c)].try_emplace(metric, limit{NAN, NAN}).first->second;
                // Each side moves alone: base {60, none}, common max 80 and channel min 62 end as
                // {62, 80}. A file can replace a default but not remove it.
                if (!std::isnan(l.min))
                    into.min = l.min;
                if (!std::isnan(l.max))
                    into.max = l.max;
            }
    return lim;
}
