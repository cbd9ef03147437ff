// The one register-row type of the card's chips and FPGA cores, and the one
// lookup: a register map is a constexpr table of rows (address, kind,
// power-on value, writable bits, name), one row per register, and an index
// built from it at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

struct reg_row {
    uint16_t    addr;   // SPI address, or byte offset in an FPGA block
    uint8_t     kind;   // what the owner does on an access (its own enum)
    uint32_t    por;    // power-on value
    uint32_t    mask;   // bits that exist / can be written
    const char *name;
};

// Rows and an index over the addresses 0 .. SPAN * STEP - 1 (STEP: the
// distance of two registers, 4 in an FPGA block).
template <size_t N, size_t SPAN, uint32_t STEP>
struct reg_map {
    reg_row rows[N];
    int16_t index[SPAN];

    constexpr const reg_row *find(uint32_t addr) const
    {
        if (addr % STEP != 0 || addr / STEP >= SPAN || index[addr / STEP] < 0)
            return nullptr;
        return &rows[index[addr / STEP]];
    }

    // Every listed register of a register file (indexed by addr / STEP) to
    // its power-on value.
    template <typename T>
    void power_on(T *reg) const
    {
        for (const reg_row &r : rows)
            reg[r.addr / STEP] = static_cast<T>(r.por);
    }
};

// One field of a register: its register, lowest bit and width, and its
// name. The one place a field's position is written: its users take it
// with of() and set it with put().
struct reg_field {
    uint16_t    addr;
    uint8_t     lsb, width;
    const char *name;

    constexpr uint32_t mask() const { return (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << lsb; }
    constexpr uint32_t of(uint32_t value) const { return (value & mask()) >> lsb; }
    constexpr bool     set(uint32_t value) const { return (value & mask()) != 0; }
    constexpr uint32_t put(uint32_t value, uint32_t field) const
    {
        return (value & ~mask()) | ((field << lsb) & mask());
    }
};

// A field that spans registers of a byte-wide register file (a divider or
// counter split over registers): its parts, most significant first, each a
// field of one register; read as the parts side by side.
struct reg_wide {
    reg_field   part[3];
    uint8_t     parts;
    const char *name;

    constexpr const reg_field &low() const { return part[parts - 1]; }
    template <typename R>
    constexpr uint32_t of(const R &reg) const
    {
        uint32_t v = 0;
        for (uint8_t i = 0; i < parts; ++i)
            v = v << part[i].width | part[i].of(reg[part[i].addr]);
        return v;
    }
};

// Whether every field lies in a listed register, within its writable bits
// (any bit of a read-only one), and no two fields of one register overlap.
template <size_t N, size_t SPAN, uint32_t STEP>
constexpr bool fields_fit(const reg_map<N, SPAN, STEP> &m, const reg_field *const *fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const reg_row *r = m.find(fields[i]->addr);
        if (r == nullptr || (r->mask != 0 && (fields[i]->mask() & ~r->mask) != 0) || fields[i]->width == 0)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (fields[j]->addr == fields[i]->addr && (fields[j]->mask() & fields[i]->mask()) != 0)
                return false;
    }
    return true;
}

template <size_t N, size_t SPAN, uint32_t STEP, size_t F>
constexpr bool fields_fit(const reg_map<N, SPAN, STEP> &m, const reg_field *const (&fields)[F])
{
    return fields_fit(m, fields, F);
}

// The map of a table; a duplicated or misplaced address fails to compile.
template <size_t SPAN, uint32_t STEP, size_t N>
constexpr reg_map<N, SPAN, STEP> make_reg_map(const reg_row (&rows)[N])
{
    reg_map<N, SPAN, STEP> m{};
    for (int16_t &i : m.index)
        i = -1;
    for (size_t i = 0; i < N; ++i) {
        m.rows[i] = rows[i];
        uint32_t at = rows[i].addr / STEP;
        if (rows[i].addr % STEP != 0 || at >= SPAN || m.index[at] >= 0)
            throw "register listed twice or outside the map";
        m.index[at] = static_cast<int16_t>(i);
    }
    return m;
}

// fields_fit over single-register fields and the parts of wide ones
// together; a wide field takes 1 to 3 parts and at most 32 bits.
template <size_t N, size_t SPAN, uint32_t STEP, size_t F, size_t W>
constexpr bool fields_fit(const reg_map<N, SPAN, STEP> &m, const reg_field *const (&fields)[F],
                          const reg_wide *const (&wides)[W])
{
    const reg_field *all[F + 3 * W] = {};
    size_t           n = 0;
    for (const reg_field *f : fields)
        all[n++] = f;
    for (const reg_wide *w : wides) {
        uint32_t bits = 0;
        if (w->parts == 0 || w->parts > 3)
            return false;
        for (uint8_t i = 0; i < w->parts; ++i) {
            all[n++] = &w->part[i];
            bits += w->part[i].width;
        }
        if (bits > 32)
            return false;
    }
    return fields_fit(m, all, n);
}
