// tanager-simctl: the analog inputs of the four ADC channels, the noise seed,
// and faults of the sample FIFOs.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simctl/simctl.h"
#include "util/parse.h"

namespace {

// Sets and prints the part of the card's bench that feeds the sample path: four analog inputs, the
// noise seed, and the FIFO and sample-bit faults. Each setter parses its words, writes to
// card.bench only once they have been accepted, and returns 0; anything else ends in simctl_usage,
// which prints the synopsis and returns 2. main locks the card around these calls and stores a new
// bench sum afterwards, so the functions do neither themselves.
constexpr const char *channel_names[4] = {"ADC0 A", "ADC0 B", "ADC1 A", "ADC1 B"};

// One figure of an analog input; false for a word it does not know or a
// value out of its range (noise only when noise_ok).
bool set_input(analog_input &in, const char *what, double value, bool noise_ok)
{
    // A negative frequency, amplitude or noise fails its own branch, matches none of the others
    // and ends in false with the input untouched. NaN fails these comparisons too. Phase has no
    // range test, so negative angles are accepted.
    if (std::strcmp(what, "freq") == 0 && value >= 0.0)
        in.freq_hz = value;
    else if (std::strcmp(what, "amp") == 0 && value >= 0.0)
        in.amplitude = value;
    else if (std::strcmp(what, "phase") == 0)
        in.phase_deg = value;
    else if (noise_ok && std::strcmp(what, "noise") == 0 && value >= 0.0)
        in.noise_rms = value;
    else
        return false;
    return true;
}

// input <0-3> freq|amp|phase|noise <value>
// input all freq|amp|phase <value>: one source split four ways, so each
// input's own noise stays as it is
// input seed <n>
int run_input(card_state &card, int argc, char **argv)
{
    constexpr simctl_id self = CMD_INPUT;
    // Handled first because it is the only form with two words; the others need exactly three.
    if (argc == 2 && std::strcmp(argv[0], "seed") == 0) {
        uint32_t seed = 0;
        if (!parse_u32(argv[1], 0xFFFFFFFF, &seed))
            return simctl_usage(self);
        card.bench.seed = seed;
        return 0;
    }
    uint32_t ch    = 0;
    double   value = 0.0;
    bool     all   = argc == 3 && std::strcmp(argv[0], "all") == 0;
    // The count is tested first, so argv[0] and argv[2] exist when they are read. With "all" the
    // channel parse is skipped and ch stays 0; otherwise the limit of 3 keeps ch a valid index.
    if (argc != 3 || !(all || parse_u32(argv[0], 3, &ch)) || !parse_real(argv[2], &value))
        return simctl_usage(self);
    if (!all)
        return set_input(card.bench.input[ch], argv[1], value, true) ? 0 : simctl_usage(self);
    // A trial run on a copy. set_input accepts or refuses by word and value alone, not by what the
    // input holds, so success here means the loop below cannot fail after changing some of the
    // channels.
    analog_input split = card.bench.input[0];
    if (!set_input(split, argv[1], value, false))
        return simctl_usage(self);
    // Sets the one named figure in each input instead of assigning the copy, which would also
    // overwrite the others' remaining figures with those of input 0.
    for (analog_input &in : card.bench.input)
        set_input(in, argv[1], value, false);
    return 0;
}

int run_show_inputs(card_state &card, int argc, char **)
{
    if (argc != 0)
        return simctl_usage(CMD_SHOW_INPUTS);
    for (int i = 0; i < 4; ++i) {
        const analog_input &in = card.bench.input[i];
        // Fifteen significant digits are as many as a double is sure to carry, so a value typed as
        // 0.1 is shown as 0.1 and not with a rounding tail.
        std::printf("input %d (%s): freq %.15g Hz, amp %.15g codes, phase %.15g deg, noise %.15g codes rms\n",
                    i, channel_names[i], in.freq_hz.get(), in.amplitude.get(), in.phase_deg.get(), in.noise_rms.get());
    }
    std::printf("seed %u\n", static_cast<unsigned>(card.bench.seed));
    for (int adc = 0; adc < 2; ++adc) {
        const fifo_bench &fb = card.bench.fifo[adc];
        std::printf("fifo %d: ", adc);
        switch (fb.fault) {
        case FIFO_FAULT_NEVER_FILLS:
            std::printf("never fills\n");
            break;
        case FIFO_FAULT_TEST_WORDS:
            std::printf("test words");
            // The second bound keeps the loop inside test_words even if the stored count is larger
            // than the array.
            for (uint32_t i = 0; i < fb.test_word_count && i < FIFO_TEST_WORDS_MAX; ++i)
                std::printf(" 0x%08X", static_cast<unsigned>(fb.test_words[i]));
            std::printf("\n");
            break;
        default:
            std::printf("samples\n");
            break;
        }
    }
    return 0;
}

// fault fifo <0|1> never-fills|clear
// fault fifo <0|1> words <word>...
int run_fault_fifo(card_state &card, int argc, char **argv)
{
    constexpr simctl_id self = CMD_FAULT_FIFO;
    uint32_t adc = 0;
    if (argc < 2 || !parse_u32(argv[0], 1, &adc))
        return simctl_usage(self);
    fifo_bench &fb = card.bench.fifo[adc];
    if (argc == 2 && std::strcmp(argv[1], "never-fills") == 0) {
        // Changes the fault kind only; test words set earlier stay stored but are no longer listed
        // by show inputs.
        fb.fault = FIFO_FAULT_NEVER_FILLS;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "clear") == 0) {
        fb = fifo_bench{};
        return 0;
    }
    // At least one word and at most as many as the array holds. For "0 words 5 6" argc is 4, so
    // the count is 2 and argv[2] and argv[3] go to slots 0 and 1.
    if (std::strcmp(argv[1], "words") == 0 && argc >= 3 && argc - 2 <= FIFO_TEST_WORDS_MAX) {
        // Filled aside and copied over at the end, so a bad word in the middle of the list leaves
        // the FIFO's previous fault as it was.
        fifo_bench set{};
        set.fault           = FIFO_FAULT_TEST_WORDS;
        set.test_word_count = static_cast<uint32_t>(argc - 2);
        for (int i = 2; i < argc; ++i)
        {
            uint32_t word = 0;
            if (!parse_u32(argv[i], 0xFFFFFFFF, &word))
                return simctl_usage(self);
            set.test_words[i - 2] = word;
        }
        fb = set;
        return 0;
    }
    return simctl_usage(self);
}

// fault bit <0|1> <a|b> stuck0|stuck1|invert <bit>
// fault bit <0|1> <a|b> swap <bit> <bit>
// fault bit <0|1> <a|b> clear
int run_fault_bit(card_state &card, int argc, char **argv)
{
    constexpr simctl_id self = CMD_FAULT_BIT;
    uint32_t adc = 0, bit = 0, other = 0;
    if (argc < 3 || !parse_u32(argv[0], 1, &adc) ||
        (std::strcmp(argv[1], "a") != 0 && std::strcmp(argv[1], "b") != 0))
        return simctl_usage(self);
    // argv[1] is known to be exactly "a" or "b" here, so its first character decides. "1 b"
    // selects bit_fault[1][1].
    fifo_bit_fault &f = card.bench.bit_fault[adc][argv[1][0] == 'a' ? 0 : 1];
    const char *what = argv[2];
    if (argc == 3 && std::strcmp(what, "clear") == 0) {
        f = fifo_bit_fault{};
        return 0;
    }
    static constexpr struct {
        const char *word;
        uint32_t kind;
    } kinds[] = {{"stuck0", BIT_FAULT_STUCK0}, {"stuck1", BIT_FAULT_STUCK1}, {"invert", BIT_FAULT_INVERT}};
    // A known word with a bad bit number or a wrong count matches no row and falls through to the
    // usage message at the end.
    for (const auto &k : kinds)
        if (argc == 4 && std::strcmp(what, k.word) == 0 && parse_u32(argv[3], SAMPLE_BITS - 1, &bit)) {
            f = fifo_bit_fault{k.kind, bit, 0};
            return 0;
        }
    // The two bits must differ, since swapping a bit with itself would be a fault without effect:
    // "swap 3 3" is refused.
    if (argc == 5 && std::strcmp(what, "swap") == 0 && parse_u32(argv[3], SAMPLE_BITS - 1, &bit) &&
        parse_u32(argv[4], SAMPLE_BITS - 1, &other) && bit != other) {
        f = fifo_bit_fault{BIT_FAULT_SWAP, bit, other};
        return 0;
    }
    return simctl_usage(self);
}

}  // namespace

// These wrappers give the functions above, local to their namespace, the external names that
// simctl.h declares and the command table binds to.
int simctl_run_fault_bit(card_state &card, int argc, char **argv) { return run_fault_bit(card, argc, argv); }
int simctl_run_fault_fifo(card_state &card, int argc, char **argv) { return run_fault_fifo(card, argc, argv); }
int simctl_run_input(card_state &card, int argc, char **argv) { return run_input(card, argc, argv); }
int simctl_run_show_inputs(card_state &card, int argc, char **argv) { return run_show_inputs(card, argc, argv); }
