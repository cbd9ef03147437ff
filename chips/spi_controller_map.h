// The FPGA's SPI/SDIO controller core (window blocks 0x1000 to 0x4000): its
// registers at block offsets 0x60 to 0x74 and the control word's fields, the
// one description the controller's model reads by name.
#pragma once

// Internal linkage on purpose: the compile-time checks take the tables'
// addresses, which a weak (inline) symbol would not give them.

#include <cstdint>

#include "chips/reg_row.h"

namespace spi_ctrl {

enum spi_kind : uint8_t {
    SPI_CTRL,    // kept only when the core accepts the word
    SPI_STATUS,  // done, as the transfer left it
    SPI_TX,      // a write starts a transfer
    SPI_RX,      // the receive word: read-only
    SPI_RW,      // plain store
};

constexpr uint32_t CTRL_OFF   = 0x60;
constexpr uint32_t STATUS_OFF = 0x64;
constexpr uint32_t TX_OFF     = 0x68;
constexpr uint32_t RX_OFF     = 0x6C;
constexpr uint32_t CH_SEL_OFF = 0x70;
constexpr uint32_t TX1_OFF    = 0x74;

constexpr reg_row spi_rows[] = {
    // offset     kind        power-on    mask        name
    {CTRL_OFF,    SPI_CTRL,   0x00000000, 0x0F3F3F3F, "control word"},
    {STATUS_OFF,  SPI_STATUS, 0x00000001, 0x00000001, "status: done"},
    {TX_OFF,      SPI_TX,     0x00000000, 0xFFFFFFFF, "transmit word"},
    {RX_OFF,      SPI_RX,     0x00000000, 0x00000000, "receive word"},
    {CH_SEL_OFF,  SPI_RW,     0x00000001, 0xFFFFFFFF, "chip-select channels, one-hot"},
    {TX1_OFF,     SPI_RW,     0x00000000, 0xFFFFFFFF, "second transmit word: frame bits 33 and on"},
};

constexpr auto spi_map = make_reg_map<0x400, 4>(spi_rows);

// The fields of the core's registers.
constexpr reg_field LSB_FIRST  {CTRL_OFF, 27, 1, "LSB first: the frame goes out from its bit 0 up"};
constexpr reg_field RX_ALWAYS  {CTRL_OFF, 26, 1, "receive on every frame (else on read frames only)"};
constexpr reg_field FOUR_WIRE  {CTRL_OFF, 25, 1, "four-wire: receive on SDO, never release SDIO"};
constexpr reg_field RD_VAL     {CTRL_OFF, 24, 1, "value of the read/write bit that marks a read"};
constexpr reg_field RW_POS     {CTRL_OFF, 16, 6, "read/write bit position from 1 (0: none)"};
constexpr reg_field DATA_END   {CTRL_OFF, 8, 6, "upper end of the data field"};
constexpr reg_field FRAME_LEN  {CTRL_OFF, 0, 6, "frame length in clocks"};
constexpr reg_field DONE       {STATUS_OFF, 0, 1, "done"};
constexpr reg_field CS0        {CH_SEL_OFF, 0, 1, "chip select 0: the card's one chip position"};

constexpr const reg_field *spi_fields[] = {
    &LSB_FIRST, &RX_ALWAYS, &FOUR_WIRE, &RD_VAL, &RW_POS, &DATA_END, &FRAME_LEN, &DONE, &CS0,
};
static_assert(fields_fit(spi_map, spi_fields), "an SPI controller field outside its register or over another");

}  // namespace spi_ctrl
