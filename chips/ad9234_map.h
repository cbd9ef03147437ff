// The AD9234's registers and fields, as the datasheet's register map gives
// them: the one description the model, the sample path, the status view
// and the analyser read by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstdint>

#include "chips/reg_row.h"

namespace ad9234 {

// Describes the chip as two layers of compile-time data: rows that give each register its
// behaviour, power-on value and mask, and fields that name the bits within them. The kind in a row
// decides how a write and a later read treat that register, while code that needs a value goes
// through a field. The rows are built into one map for lookup by address, and a static check at
// the end holds the fields against that map. A change to an address or width therefore has to be
// made in both layers.
enum adc_kind : uint8_t {
    // Kept as written: ad9234_readback_bits returns the whole row mask for this kind, as it does
    // for ADC_PAGED.
    ADC_RW,
    ADC_PAGED,    // one copy per channel, reached through the device index 0x008
    ADC_RO,       // fixed or status: writes are ignored
    ADC_DERIVED,  // read-only, computed from the link configuration
    ADC_CFG_A,    // 0x000: soft reset, LSB first, address ascension (mirrored nibbles)
    ADC_CFG_B,    // 0x001: bit 1 datapath soft reset clears itself
    ADC_INDEX,    // 0x008: device index, bits 1:0
    // Counts as status for readback: ad9234_readback_bits has no case for it, so it falls to the
    // default and gives 0.
    ADC_CLKDET,   // 0x11C: input clock detected
    ADC_SCR_L,    // 0x58B: bit 7 scrambling writable, [4:0] L - 1 derived
};

// From the AD9234 datasheet's register map; (?) marks a power-on value taken
// from the AD9680 sibling or a plausible guess. Derived rows show 0 here:
// their value is computed.
constexpr reg_row adc_rows[] = {
    // addr kind         por   mask  name
    {0x000, ADC_CFG_A,   0x00, 0xFF, "SPI config A: soft reset, LSB first, ascension"},
    {0x001, ADC_CFG_B,   0x00, 0xFF, "SPI config B: single instruction, datapath reset"},
    {0x002, ADC_PAGED,   0x00, 0xFF, "Chip power modes"},
    {0x003, ADC_RO,      0x03, 0xFF, "Chip type"},
    {0x004, ADC_RO,      0xCE, 0xFF, "Chip ID low"},
    {0x005, ADC_RO,      0x00, 0xFF, "Chip ID high"},
    {0x006, ADC_RO,      0xA0, 0xFF, "Chip grade (1 GSPS)"},
    {0x008, ADC_INDEX,   0x03, 0xFF, "Device index"},
    {0x00A, ADC_RW,      0x00, 0xFF, "Scratch pad"},
    {0x00B, ADC_RO,      0x01, 0xFF, "SPI revision"},
    {0x00C, ADC_RO,      0x56, 0xFF, "Vendor ID low"},
    {0x00D, ADC_RO,      0x04, 0xFF, "Vendor ID high"},
    {0x015, ADC_PAGED,   0x00, 0xFF, "Analog input"},
    {0x016, ADC_PAGED,   0x0C, 0xFF, "Input termination"},         // (?)
    {0x018, ADC_PAGED,   0x40, 0xFF, "Input buffer current"},      // (?)
    {0x024, ADC_RW,      0x00, 0xFF, "V_1P0 control"},
    {0x028, ADC_RW,      0x00, 0xFF, "Temperature diode"},
    {0x03F, ADC_RW,      0x00, 0xFF, "PDWN/STBY pin control"},
    {0x040, ADC_RW,      0x3F, 0xFF, "PDWN function, FD_B, FD_A"},
    {0x10B, ADC_RW,      0x00, 0xFF, "Clock divider"},
    {0x10C, ADC_RW,      0x00, 0xFF, "Clock divider phase"},
    {0x10D, ADC_RW,      0x00, 0xFF, "Clock divider SYSREF control"},
    {0x117, ADC_RW,      0x00, 0xFF, "Clock delay control"},
    {0x118, ADC_RW,      0x00, 0xFF, "Clock fine delay"},
    {0x11C, ADC_CLKDET,  0x00, 0xFF, "Clock detection"},
    {0x120, ADC_RW,      0x00, 0xFF, "SYSREF control 1"},
    {0x121, ADC_RW,      0x00, 0xFF, "SYSREF control 2"},
    {0x123, ADC_RW,      0x00, 0xFF, "SYSREF timestamp delay"},
    {0x128, ADC_RO,      0x00, 0xFF, "SYSREF status 1"},
    {0x129, ADC_RO,      0x00, 0xFF, "SYSREF status 2"},
    {0x12A, ADC_RO,      0x00, 0xFF, "SYSREF status 3"},
    {0x1FF, ADC_RW,      0x00, 0xFF, "Chip sync mode"},
    {0x200, ADC_RW,      0x00, 0xFF, "Chip application mode"},
    {0x201, ADC_RW,      0x00, 0xFF, "Chip decimation ratio"},
    {0x228, ADC_PAGED,   0x00, 0xFF, "Customer offset"},
    {0x245, ADC_PAGED,   0x00, 0xFF, "Fast detect control"},
    {0x247, ADC_PAGED,   0x00, 0xFF, "FD upper threshold LSB"},
    {0x248, ADC_PAGED,   0x00, 0xFF, "FD upper threshold MSB"},
    {0x249, ADC_PAGED,   0x00, 0xFF, "FD lower threshold LSB"},
    {0x24A, ADC_PAGED,   0x00, 0xFF, "FD lower threshold MSB"},
    {0x24B, ADC_PAGED,   0x00, 0xFF, "FD dwell time LSB"},
    {0x24C, ADC_PAGED,   0x00, 0xFF, "FD dwell time MSB"},
    {0x26F, ADC_RW,      0x00, 0xFF, "Signal monitor sync"},
    {0x270, ADC_PAGED,   0x00, 0xFF, "Signal monitor control"},
    {0x271, ADC_PAGED,   0x00, 0xFF, "Signal monitor period 0"},
    {0x272, ADC_PAGED,   0x00, 0xFF, "Signal monitor period 1"},
    {0x273, ADC_PAGED,   0x00, 0xFF, "Signal monitor period 2"},
    {0x274, ADC_PAGED,   0x00, 0xFF, "Signal monitor result control"},
    {0x275, ADC_RO,      0x00, 0xFF, "Signal monitor result 0"},
    {0x276, ADC_RO,      0x00, 0xFF, "Signal monitor result 1"},
    {0x277, ADC_RO,      0x00, 0xFF, "Signal monitor result 2"},
    {0x278, ADC_RO,      0x00, 0xFF, "Signal monitor period counter"},
    {0x279, ADC_RW,      0x00, 0xFF, "Signal monitor SPORT over JESD204B"},
    {0x27A, ADC_RW,      0x00, 0xFF, "SPORT over JESD204B input select"},
    {0x300, ADC_RW,      0x00, 0xFF, "DDC sync control"},
    {0x310, ADC_RW,      0x00, 0xFF, "DDC 0 control"},
    {0x311, ADC_RW,      0x00, 0xFF, "DDC 0 input select"},
    {0x314, ADC_RW,      0x00, 0xFF, "DDC 0 frequency LSB"},
    {0x315, ADC_RW,      0x00, 0xFF, "DDC 0 frequency MSB"},
    {0x320, ADC_RW,      0x00, 0xFF, "DDC 0 phase LSB"},
    {0x321, ADC_RW,      0x00, 0xFF, "DDC 0 phase MSB"},
    {0x327, ADC_RW,      0x00, 0xFF, "DDC 0 output test mode"},
    {0x330, ADC_RW,      0x00, 0xFF, "DDC 1 control"},
    {0x331, ADC_RW,      0x00, 0xFF, "DDC 1 input select"},
    {0x334, ADC_RW,      0x00, 0xFF, "DDC 1 frequency LSB"},
    {0x335, ADC_RW,      0x00, 0xFF, "DDC 1 frequency MSB"},
    {0x340, ADC_RW,      0x00, 0xFF, "DDC 1 phase LSB"},
    {0x341, ADC_RW,      0x00, 0xFF, "DDC 1 phase MSB"},
    {0x347, ADC_RW,      0x00, 0xFF, "DDC 1 output test mode"},
    {0x550, ADC_PAGED,   0x00, 0xFF, "ADC test modes"},
    {0x551, ADC_RW,      0x00, 0xFF, "User pattern 1 LSB"},
    {0x552, ADC_RW,      0x00, 0xFF, "User pattern 1 MSB"},
    {0x553, ADC_RW,      0x00, 0xFF, "User pattern 2 LSB"},
    {0x554, ADC_RW,      0x00, 0xFF, "User pattern 2 MSB"},
    {0x555, ADC_RW,      0x00, 0xFF, "User pattern 3 LSB"},
    {0x556, ADC_RW,      0x00, 0xFF, "User pattern 3 MSB"},
    {0x557, ADC_RW,      0x00, 0xFF, "User pattern 4 LSB"},
    {0x558, ADC_RW,      0x00, 0xFF, "User pattern 4 MSB"},
    {0x559, ADC_RW,      0x00, 0xFF, "Output mode control 1"},
    {0x55A, ADC_RW,      0x01, 0xFF, "Output mode control 2"},
    {0x561, ADC_RW,      0x01, 0xFF, "Output mode"},                // two's complement
    {0x562, ADC_RW,      0x00, 0xFF, "Output overrange clear"},
    {0x563, ADC_RO,      0x00, 0xFF, "Output overrange status"},
    {0x564, ADC_RW,      0x00, 0xFF, "Output channel select"},
    {0x56E, ADC_RW,      0x10, 0xFF, "JESD204B lane rate control"}, // (?)
    {0x570, ADC_RW,      0x88, 0xFF, "JESD204B quick configuration"},  // L 4, M 2, F 1
    {0x571, ADC_RW,      0x14, 0xFF, "JESD204B link control 1"},
    {0x572, ADC_RW,      0x00, 0xFF, "JESD204B link control 2"},
    {0x573, ADC_RW,      0x00, 0xFF, "JESD204B link control 3"},
    {0x574, ADC_RW,      0x00, 0xFF, "JESD204B link control 4"},
    {0x578, ADC_RW,      0x00, 0xFF, "JESD204B LMFC offset"},
    {0x580, ADC_RW,      0x00, 0xFF, "JESD204B DID"},
    {0x581, ADC_RW,      0x00, 0xFF, "JESD204B BID"},
    {0x583, ADC_RW,      0x00, 0xFF, "JESD204B lane 0 LID"},
    {0x584, ADC_RW,      0x01, 0xFF, "JESD204B lane 1 LID"},
    {0x585, ADC_RW,      0x02, 0xFF, "JESD204B lane 2 LID"},
    {0x586, ADC_RW,      0x03, 0xFF, "JESD204B lane 3 LID"},
    {0x58B, ADC_SCR_L,   0x80, 0xFF, "JESD204B scrambling, L - 1"},
    {0x58C, ADC_DERIVED, 0x00, 0xFF, "JESD204B F - 1"},
    {0x58D, ADC_RW,      0x1F, 0xFF, "JESD204B K - 1"},
    {0x58E, ADC_DERIVED, 0x00, 0xFF, "JESD204B M - 1"},
    {0x58F, ADC_RW,      0x0F, 0xFF, "JESD204B CS, N - 1"},         // (?)
    {0x590, ADC_RW,      0x2F, 0xFF, "JESD204B subclass, N' - 1"},
    {0x591, ADC_DERIVED, 0x00, 0xFF, "JESD204B JESDV, S - 1"},
    {0x592, ADC_DERIVED, 0x00, 0xFF, "JESD204B HD, CF"},
    {0x5A0, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 0 checksum"},
    {0x5A1, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 1 checksum"},
    {0x5A2, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 2 checksum"},
    {0x5A3, ADC_DERIVED, 0x00, 0xFF, "JESD204B lane 3 checksum"},
    {0x5B0, ADC_RW,      0xAA, 0xFF, "JESD204B lane power-down"},
    {0x5B2, ADC_RW,      0x00, 0xFF, "SERDOUT0 lane assignment"},
    {0x5B3, ADC_RW,      0x11, 0xFF, "SERDOUT1 lane assignment"},
    {0x5B5, ADC_RW,      0x22, 0xFF, "SERDOUT2 lane assignment"},
    {0x5B6, ADC_RW,      0x33, 0xFF, "SERDOUT3 lane assignment"},
    {0x5BF, ADC_RW,      0x05, 0xFF, "Serializer drive"},           // (?)
    {0x5C1, ADC_RW,      0x00, 0xFF, "De-emphasis enable"},
    {0x5C2, ADC_RW,      0x00, 0xFF, "SERDOUT0 de-emphasis"},
    {0x5C3, ADC_RW,      0x00, 0xFF, "SERDOUT1 de-emphasis"},
    {0x5C4, ADC_RW,      0x00, 0xFF, "SERDOUT2 de-emphasis"},
    {0x5C5, ADC_RW,      0x00, 0xFF, "SERDOUT3 de-emphasis"},
};

// The highest row, 0x5C5, lies below the 0x600 given here. Looking up an address without a row
// gives null, which ad9234_readback_bits turns into 0.
constexpr auto adc_map = make_reg_map<0x600, 1>(adc_rows);

// The fields the chip acts on (datasheet register map; (?) where the
// behaviour is inferred). A register without fields here acts as one value
// or has no effect on the card (docs/card-model.md: every writable field).
constexpr reg_field SOFT_RESET        {0x000, 7, 1, "soft reset"};
// The fields of 0x000 mirror each other about the middle of the byte: bit 7 pairs with 0, 6 with 1
// and 5 with 2. A byte with both halves set alike therefore reads the same in either bit order;
// 0x24, for example, sets ascension in both.
constexpr reg_field LSB_FIRST         {0x000, 6, 1, "LSB first: kept, not obeyed"};
constexpr reg_field ASCEND            {0x000, 5, 1, "address ascension"};
constexpr reg_field ASCEND_MIRROR     {0x000, 2, 1, "address ascension, mirrored"};
constexpr reg_field LSB_FIRST_MIRROR  {0x000, 1, 1, "LSB first, mirrored"};
constexpr reg_field SOFT_RESET_MIRROR {0x000, 0, 1, "soft reset, mirrored"};
// Survives a readback comparison, as only the datapath reset is taken out of 0x001: 0xFF without
// bit 1 leaves 0xFD.
constexpr reg_field SINGLE_INSTR      {0x001, 7, 1, "single instruction"};
constexpr reg_field DATAPATH_RESET    {0x001, 1, 1, "datapath soft reset, clears itself"};
// Lives in a paged register, so the two channels can differ. The plan takes 2 and 3 as powered
// down, and lets 1 stop the link only when STBY_K is set as well.
constexpr reg_field CHAN_MODE         {0x002, 0, 2, "channel power mode: 1 standby"};
// The power-on value 0x03 selects both channels, so until the index is changed a paged write
// addresses A and B together.
constexpr reg_field INDEX_A           {0x008, 0, 1, "device index: channel A"};
constexpr reg_field INDEX_B           {0x008, 1, 1, "device index: channel B"};
constexpr reg_field INPUT_OFF         {0x015, 0, 1, "analog input disabled"};
// Has inverse sense: 1 takes the pin out of use. The decoder counts the pin as a power control
// only when this is 0 and PDWN_FUNCTION is 0 or 1.
constexpr reg_field PDWN_PIN_OFF      {0x03F, 7, 1, "PDWN/STBY pin disabled"};
constexpr reg_field PDWN_FUNCTION     {0x040, 6, 2, "PDWN/STBY pin function: 0 power down, 1 standby"};
// The raw value is carried into the decoded fields and the plan adds the 1, so 0 divides by 1 and
// 7 divides by 8. Adding it in the decoder too would count it twice.
constexpr reg_field CLK_DIV           {0x10B, 0, 3, "input clock divider - 1"};
constexpr reg_field CLOCK_DETECTED    {0x11C, 0, 1, "input clock detected"};
// The plan gives two values a meaning: 0 is an input that is off, which stops a subclass-1 link
// from coming up, and 1 is continuous mode, where each SYSREF edge realigns the ADC's LMFC.
constexpr reg_field SYSREF_MODE       {0x120, 1, 2, "SYSREF mode"};
// Paged, so each channel has its own offset. Read as two's complement, 0xFF is -1 and 0x80 is
// -128.
constexpr reg_field CUSTOMER_OFFSET   {0x228, 0, 8, "offset added to the codes, two's complement (?)"};
// Four bits wide in a paged register: the channels can run different patterns, and the values 0x9
// to 0xE have no name below.
constexpr reg_field TEST_MODE         {0x550, 0, 4, "ADC test mode"};
// TEST_MODE's values: the datasheet's test modes.
constexpr uint32_t TEST_MODE_OFF          = 0x0;  // off, normal operation
constexpr uint32_t TEST_MODE_MIDSCALE     = 0x1;  // midscale short
constexpr uint32_t TEST_MODE_POS_FULL     = 0x2;  // positive full scale
constexpr uint32_t TEST_MODE_NEG_FULL     = 0x3;  // negative full scale
constexpr uint32_t TEST_MODE_CHECKERBOARD = 0x4;  // alternating checkerboard
constexpr uint32_t TEST_MODE_PN_LONG      = 0x5;  // PN sequence long (PN23)
constexpr uint32_t TEST_MODE_PN_SHORT     = 0x6;  // PN sequence short (PN9)
constexpr uint32_t TEST_MODE_TOGGLE       = 0x7;  // one/zero word toggle
constexpr uint32_t TEST_MODE_USER         = 0x8;  // user input (USER_PAT_*)
constexpr uint32_t TEST_MODE_RAMP         = 0xF;  // ramp output
// Each pattern is split over two registers, and the same index in both arrays belongs to the same
// pattern. With 0x34 in USER_PAT_LSB[0] and 0x12 in USER_PAT_MSB[0], pattern 1 is 0x1234.
constexpr reg_field USER_PAT_LSB[4]   {{0x551, 0, 8, "user pattern 1 LSB"}, {0x553, 0, 8, "user pattern 2 LSB"},
                                              {0x555, 0, 8, "user pattern 3 LSB"}, {0x557, 0, 8, "user pattern 4 LSB"}};
constexpr reg_field USER_PAT_MSB[4]   {{0x552, 0, 8, "user pattern 1 MSB"}, {0x554, 0, 8, "user pattern 2 MSB"},
                                              {0x556, 0, 8, "user pattern 3 MSB"}, {0x558, 0, 8, "user pattern 4 MSB"}};
// Shares 0x561 with OUTPUT_FORMAT just below it; the power-on 0x01 means not inverted, two's
// complement.
constexpr reg_field SAMPLE_INVERT     {0x561, 2, 1, "sample invert"};
constexpr reg_field OUTPUT_FORMAT     {0x561, 0, 2, "0 offset binary, 1 two's complement, 2 Gray"};
// The formats differ in how a code maps to bits: in 16 bits, one step below midscale is 0x7FFF in
// offset binary and 0xFFFF in two's complement.
constexpr uint32_t  OUTPUT_OFFSET_BINARY   = 0;  // OUTPUT_FORMAT's values
constexpr uint32_t  OUTPUT_TWOS_COMPLEMENT = 1;
constexpr uint32_t  OUTPUT_GRAY            = 2;
constexpr reg_field CHAN_SWAP         {0x564, 0, 1, "converter channel swap"};
// Must match the lane rate the other settings produce. The power-on 0x10 sets it, yet 1 GSPS with
// L = 4, M = 2 and N' = 16 runs at 10 Gbps and needs it clear; at 500 MSPS the lanes run at 5 Gbps
// and it must be set.
constexpr reg_field SLOW_LANES        {0x56E, 4, 1, "lane rate below 6.25 Gbps"};
// Together with the next two fields this fills 0x570 completely: bits 7:6, 5:3 and 2:0. Each is an
// exponent, so a count that is not a power of two cannot be expressed.
constexpr reg_field QUICK_LOG2_L      {0x570, 6, 2, "log2 L"};
constexpr reg_field QUICK_LOG2_M      {0x570, 3, 3, "log2 M"};
constexpr reg_field QUICK_LOG2_F      {0x570, 0, 3, "log2 F"};
// Matters only while a channel is in standby: the plan then reports the link as down, as /K/
// characters end the data phase.
constexpr reg_field STBY_K            {0x571, 7, 1, "standby sends /K/ (else zero data)"};
constexpr reg_field TAIL_PN           {0x571, 6, 1, "tail bits carry PN noise"};
constexpr reg_field LONG_TEST         {0x571, 5, 1, "long transport-layer test"};
// The power-on 0x14 gives 1, the one value the plan takes as sending an ILAS. With 0 the
// receiver's ILA support has to be off, and from 2 up the plan refuses the link.
constexpr reg_field ILAS_MODE         {0x571, 2, 2, "ILAS mode"};
constexpr reg_field LINK_PD           {0x571, 0, 1, "link powered down"};
// The plan refuses a link at 2, which forces CGS, and at 3 finds no way to come up, since the
// receiver's request is ignored.
constexpr reg_field SYNC_CTL          {0x572, 6, 2, "SYNC~ control"};
constexpr reg_field SYNC_ACTIVE_HIGH  {0x572, 5, 1, "SYNC~ active high"};
constexpr reg_field SYNC_CMOS         {0x572, 4, 1, "SYNC~ CMOS input"};
// Inverted symbols cannot be decoded by the receiver, so the plan refuses the link whenever this
// bit is set.
constexpr reg_field BIT_INVERT        {0x572, 2, 1, "serial bits inverted"};
constexpr reg_field CHECKSUM_MODE     {0x573, 6, 2, "ILAS checksum: 0 octets, 1 fields, 2 zero (?)"};
constexpr reg_field DID               {0x580, 0, 8, "DID"};
constexpr reg_field BID               {0x581, 0, 4, "BID"};
// Indexed by lane; the power-on values 0 to 3 give each lane an ID of its own.
constexpr reg_field LID[4]            {{0x583, 0, 5, "lane 0 LID"}, {0x584, 0, 5, "lane 1 LID"},
                                              {0x585, 0, 5, "lane 2 LID"}, {0x586, 0, 5, "lane 3 LID"}};
// The only bit of 0x58B that reads back as written, which is why the register has the kind
// ADC_SCR_L. Its readback mask is 0x80, leaving out the derived L - 1 in the low bits.
constexpr reg_field SCRAMBLING        {0x58B, 7, 1, "scrambling"};
// Follows the quick configuration rather than writes here: at the power-on 0x88, L is 4 and this
// reads 3.
constexpr reg_field L_MINUS_1         {0x58B, 0, 5, "L - 1, derived"};
constexpr reg_field F_MINUS_1         {0x58C, 0, 8, "F - 1, derived"};
// The power-on 0x1F means K = 32. With F = 1 that makes a multiframe of 32 octets, within the 17
// to 1024 and multiple-of-4 rule the plan checks.
constexpr reg_field K_MINUS_1         {0x58D, 0, 5, "K - 1"};
constexpr reg_field M_MINUS_1         {0x58E, 0, 8, "M - 1, derived"};
constexpr reg_field CS                {0x58F, 6, 2, "control bits per sample"};
// The power-on 0x0F means N = 16. The field stops at bit 4, so the control-bit count in bits 7:6
// does not disturb it.
constexpr reg_field N_MINUS_1         {0x58F, 0, 5, "N - 1"};
// Packed with N' - 1 in one register: the power-on 0x2F splits into subclass 1 and 15, that is N'
// = 16.
constexpr reg_field SUBCLASS          {0x590, 5, 3, "subclass"};
constexpr reg_field NP_MINUS_1        {0x590, 0, 5, "N' - 1"};
constexpr reg_field JESDV             {0x591, 5, 3, "JESDV, derived: 1 JESD204B"};
constexpr reg_field S_MINUS_1         {0x591, 0, 5, "S - 1, derived"};
constexpr reg_field HD                {0x592, 7, 1, "high density, derived"};
constexpr reg_field CF                {0x592, 0, 5, "CF, derived: 0"};
constexpr reg_field CHECKSUM[4]       {{0x5A0, 0, 8, "lane 0 checksum"}, {0x5A1, 0, 8, "lane 1 checksum"},
                                              {0x5A2, 0, 8, "lane 2 checksum"}, {0x5A3, 0, 8, "lane 3 checksum"}};
// Uses every second bit, so the power-on 0xAA, with only odd bits set, leaves all four outputs
// powered. The decoder packs these into adjacent bits.
constexpr reg_field LANE_PD[4]        {{0x5B0, 0, 1, "SERDOUT0 powered down"}, {0x5B0, 2, 1, "SERDOUT1 powered down"},
                                              {0x5B0, 4, 1, "SERDOUT2 powered down"}, {0x5B0, 6, 1, "SERDOUT3 powered down"}};
// The addresses skip 0x5B4, so go through this array rather than adding the output number to a
// base. The power-on values 0x00, 0x11, 0x22 and 0x33 give lanes 0 to 3 in order.
constexpr reg_field LANE_ASSIGN[4]    {{0x5B2, 0, 3, "SERDOUT0 lane (?)"}, {0x5B3, 0, 3, "SERDOUT1 lane (?)"},
                                              {0x5B5, 0, 3, "SERDOUT2 lane (?)"}, {0x5B6, 0, 3, "SERDOUT3 lane (?)"}};

// Feeds the check below, which sees only what is listed: a new field has to be added here, arrays
// element by element, or a wrong position in it goes unnoticed.
constexpr const reg_field *adc_fields[] = {
    &SOFT_RESET, &LSB_FIRST, &ASCEND, &ASCEND_MIRROR, &LSB_FIRST_MIRROR, &SOFT_RESET_MIRROR, &SINGLE_INSTR,
    &DATAPATH_RESET, &CHAN_MODE, &INDEX_A, &INDEX_B, &INPUT_OFF, &PDWN_PIN_OFF, &PDWN_FUNCTION, &CLK_DIV,
    &CLOCK_DETECTED, &SYSREF_MODE, &CUSTOMER_OFFSET, &TEST_MODE,
    &USER_PAT_LSB[0], &USER_PAT_LSB[1], &USER_PAT_LSB[2], &USER_PAT_LSB[3],
    &USER_PAT_MSB[0], &USER_PAT_MSB[1], &USER_PAT_MSB[2], &USER_PAT_MSB[3],
    &SAMPLE_INVERT, &OUTPUT_FORMAT, &CHAN_SWAP, &SLOW_LANES, &QUICK_LOG2_L, &QUICK_LOG2_M, &QUICK_LOG2_F,
    &STBY_K, &TAIL_PN, &LONG_TEST, &ILAS_MODE, &LINK_PD, &SYNC_CTL, &SYNC_ACTIVE_HIGH, &SYNC_CMOS,
    &BIT_INVERT, &CHECKSUM_MODE, &DID, &BID, &LID[0], &LID[1], &LID[2], &LID[3], &SCRAMBLING, &L_MINUS_1,
    &F_MINUS_1, &K_MINUS_1, &M_MINUS_1, &CS, &N_MINUS_1, &SUBCLASS, &NP_MINUS_1, &JESDV, &S_MINUS_1, &HD,
    &CF, &CHECKSUM[0], &CHECKSUM[1], &CHECKSUM[2], &CHECKSUM[3], &LANE_PD[0], &LANE_PD[1], &LANE_PD[2],
    &LANE_PD[3], &LANE_ASSIGN[0], &LANE_ASSIGN[1], &LANE_ASSIGN[2], &LANE_ASSIGN[3],
};
// Stops the build on a bad field. The fields of 0x571, for instance, must keep to bits 7, 6, 5,
// 3:2 and 0 without sharing one.
static_assert(fields_fit(adc_map, adc_fields), "an AD9234 field outside its register or over another");

// The device index's selection of channel ch (0 = A, 1 = B).
constexpr const reg_field *INDEX_OF[2] = {&INDEX_A, &INDEX_B};

}  // namespace ad9234
