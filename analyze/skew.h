// The delay of each channel to ADC0 A, from one tone on every channel (one
// source split four ways): ADC0 A's tone fitted with the four-parameter sine
// fit (IEEE Std 1241) for its frequency, the other channels with the
// three-parameter fit at that frequency, and each phase difference turned
// into samples. A phase repeats every period of the tone, so a delay is
// known modulo the period P = 1 / f samples (f in cycles per sample) and is
// given in (-P/2, P/2]. A positive delay: the channel sees the tone later
// than ADC0 A.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "capture_file.h"

inline constexpr int    SKEW_REFERENCE         = 0;    // ADC0 A
inline constexpr double SKEW_TOLERANCE_SAMPLES = 0.1;  // --expect-constant's default
// Two channels carry different tones when their fitted frequencies part by
// more than this many cycles over the capture (a twentieth of a bin): far
// beyond the fit's scatter for any tone the spectrum finds, far below two
// generators set to different frequencies.
inline constexpr double SKEW_TONE_CYCLES_APART = 0.05;

// One capture's tone and delays.
struct skew_file {
    double cycles_per_sample;  // ADC0 A's tone
    double delay[CAPTURE_CHANNELS];  // samples, in (-P/2, P/2]; ADC0 A's 0
};

struct skew_channel {
    const char *name;
    double delay_samples;   // the first capture's
    double spread_samples;  // max - min over the captures, each unwrapped against the first
};

struct skew_result {
    skew_channel ch[CAPTURE_CHANNELS];
    double period_samples;  // the first capture's tone's period
    size_t files;
};

// One capture's delays; name is the file's name for messages. Throws
// input_error when a channel carries no tone, or another tone than ADC0 A's.
skew_file measure_skew(const capture_data &cap, const std::string &name);

// The first capture's delays and each channel's spread over them all.
skew_result combine_skew(const std::vector<skew_file> &files);

// The channels (other than ADC0 A) whose delay moved by more than tolerance
// samples between captures.
std::vector<int> skew_moved(const skew_result &r, double tolerance);

// The text: a head line, one line per channel, the ambiguity; name is the
// captures' name ("a.tsv and 2 more").
std::string skew_text(const skew_result &r, const std::string &name);
// The lines naming each moved channel, its spread and the tolerance.
std::string skew_moved_text(const skew_result &r, const std::vector<int> &moved, double tolerance);
nlohmann::json skew_json(const skew_result &r);
