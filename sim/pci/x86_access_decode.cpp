/*
 * Turns the bytes of one mov instruction into a mem_access, then works out from it the address
 * touched and the value moved. decode runs its stages in encoding order over one shared cursor,
 * and each stage returns null to go on or a reason string that ends the decoding. Later stages
 * rely on earlier ones: the operand needs the REX bits and the operation, and the displacement
 * needs the size that ModRM and SIB chose. The remaining functions work on a decoded mem_access
 * and a register array in encoding order, and keep no state between calls.
 */
#include "x86_access_decode.h"

namespace x86_access {

namespace {

constexpr uint8_t OPC_LOAD      = 0x8B;
constexpr uint8_t OPC_STORE_REG = 0x89;
constexpr uint8_t OPC_STORE_IMM = 0xC7;

// REX: 0100WRXB.
constexpr uint8_t REX_W = 0x08;
constexpr uint8_t REX_R = 0x04;
constexpr uint8_t REX_X = 0x02;
constexpr uint8_t REX_B = 0x01;

bool is_rex(uint8_t b) { return (b & 0xF0) == 0x40; }

// Why a legacy prefix is refused, or null for a byte that is none.
const char *legacy_prefix(uint8_t b)
{
    switch (b) {
    case 0xF0: return "lock prefix";
    case 0xF2:
    case 0xF3: return "rep prefix";
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65: return "segment override prefix";
    case 0x66: return "16-bit operand size (prefix 66)";
    case 0x67: return "32-bit address size (prefix 67)";
    default:   return nullptr;
    }
}

int32_t le32(const uint8_t *p)
{
    // Assembled unsigned, so a top byte of 80 or more is not shifted into a sign bit; the outer
    // cast then gives the sign: FC FF FF FF becomes -4.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The instruction's bytes and how far they are read.
struct cursor {
    const uint8_t *code;
    size_t         n;
    size_t         at;

    // Holds for zero bytes even at the end of the code, which lets an operand without displacement
    // pass read_displacement.
    bool has(size_t bytes) const { return at + bytes <= n; }
};

constexpr const char *TRUNCATED = "truncated instruction";

// No legacy prefix; at most one REX, without W.
const char *read_prefixes(cursor &c, uint8_t &rex)
{
    if (c.has(1)) {
        if (const char *why = legacy_prefix(c.code[c.at]); why != nullptr)
            return why;
    }
    // A REX prefix counts only directly before the opcode. A legacy prefix after it, as in 41 66,
    // falls through to read_opcode and is refused there as an unknown opcode.
    if (c.has(1) && is_rex(c.code[c.at]))
        rex = c.code[c.at++];
    if (!c.has(1))
        return TRUNCATED;
    if (is_rex(c.code[c.at]))
        return "more than one REX prefix";
    if ((rex & REX_W) != 0)
        return "64-bit operand size (REX.W)";
    return nullptr;
}

// One of the three 32-bit movs (c has a byte: read_prefixes saw it).
const char *read_opcode(cursor &c, mem_access &a)
{
    switch (c.code[c.at++]) {
    case OPC_LOAD:      a.op = OP_LOAD; return nullptr;
    case OPC_STORE_REG: a.op = OP_STORE_REG; return nullptr;
    case OPC_STORE_IMM: a.op = OP_STORE_IMM; return nullptr;
    default:            return "not a 32-bit mov (opcode other than 8B, 89, C7)";
    }
}

// SIB: scale, index (4 without REX.X: none), base (5 with mod 0: none,
// disp32).
const char *read_sib(cursor &c, uint8_t rex, int mod, mem_access &a, size_t &disp_bytes)
{
    if (!c.has(1))
        return TRUNCATED;
    const uint8_t sib = c.code[c.at++];
    const int index = ((sib >> 3) & 7) | ((rex & REX_X) != 0 ? 8 : 0);
    const int base  = (sib & 7) | ((rex & REX_B) != 0 ? 8 : 0);
    a.scale = static_cast<uint8_t>(1u << (sib >> 6));
    // Compared after REX.X is merged in: index bits 100 mean no index alone, but r12 with REX.X
    // set.
    if (index != 4)
        a.index = static_cast<int8_t>(index);
    // Tests the raw three bits, so REX.B makes no difference: r13, like rbp, cannot be a base with
    // mod 0.
    if ((sib & 7) == 5 && mod == 0)
        disp_bytes = 4;
    else
        a.base = static_cast<int8_t>(base);
    return nullptr;
}

// ModRM: a memory operand, the register of a load or store, and the
// displacement's size.
const char *read_operand(cursor &c, uint8_t rex, mem_access &a, size_t &disp_bytes)
{
    if (!c.has(1))
        return TRUNCATED;
    const uint8_t modrm = c.code[c.at++];
    const int mod = modrm >> 6;
    const int reg = (modrm >> 3) & 7;
    const int rm  = modrm & 7;
    if (mod == 3)
        return "register operand: no memory access";
    // For C7 the reg field extends the opcode and names no register, so a.reg stays NO_REG.
    if (a.op == OP_STORE_IMM) {
        if (reg != 0)
            return "C7 with a ModRM reg field other than 0";
    } else {
        a.reg = static_cast<int8_t>(reg | ((rex & REX_R) != 0 ? 8 : 0));
    }
    disp_bytes = mod == 1 ? 1 : mod == 2 ? 4 : 0;
    // REX.B is left out of this test and the next: r12 as a base needs a SIB byte just as rsp
    // does.
    if (rm == 4)
        return read_sib(c, rex, mod, a, disp_bytes);
    if (rm == 5 && mod == 0) {
        a.rip_relative = true;
        disp_bytes     = 4;
    } else {
        a.base = static_cast<int8_t>(rm | ((rex & REX_B) != 0 ? 8 : 0));
    }
    return nullptr;
}

const char *read_displacement(cursor &c, size_t disp_bytes, mem_access &a)
{
    if (!c.has(disp_bytes))
        return TRUNCATED;
    // Both sizes are sign-extended, so a disp8 of FC means -4, not 252.
    if (disp_bytes == 1)
        a.disp = static_cast<int8_t>(c.code[c.at]);
    else if (disp_bytes == 4)
        a.disp = le32(c.code + c.at);
    c.at += disp_bytes;
    return nullptr;
}

// The 32-bit immediate of a C7 store.
const char *read_immediate(cursor &c, mem_access &a)
{
    if (a.op != OP_STORE_IMM)
        return nullptr;
    if (!c.has(4))
        return TRUNCATED;
    a.imm = static_cast<uint32_t>(le32(c.code + c.at));
    c.at += 4;
    return nullptr;
}

}  // namespace

// Example: 41 8B 44 24 08 has REX.B, a load, ModRM 44 (mod 1, reg 0, rm 4) and SIB 24 (no index,
// base 4 + 8 = r12), then disp8 8: a load of eax from r12 + 8, length 5. On refusal *out is left
// untouched.
const char *decode(const uint8_t *code, size_t n, mem_access *out)
{
    cursor c{code, n > MAX_LENGTH ? MAX_LENGTH : n, 0};
    uint8_t rex = 0;
    mem_access a{};
    // Zero would mean rax, so absent registers need their own mark before the stages run.
    a.reg   = NO_REG;
    a.base  = NO_REG;
    a.index = NO_REG;
    a.scale = 1;
    size_t disp_bytes = 0;
    const char *why = read_prefixes(c, rex);
    if (why == nullptr)
        why = read_opcode(c, a);
    if (why == nullptr)
        why = read_operand(c, rex, a, disp_bytes);
    if (why == nullptr)
        why = read_displacement(c, disp_bytes, a);
    if (why == nullptr)
        why = read_immediate(c, a);
    if (why != nullptr)
        return why;
    a.length = static_cast<uint8_t>(c.at);
    *out     = a;
    return nullptr;
}

uint64_t effective_address(const mem_access &a, const uint64_t regs[16], uint64_t rip)
{
    // Widened through int64_t to keep the sign; a negative displacement then subtracts by unsigned
    // wraparound.
    uint64_t ea = static_cast<uint64_t>(static_cast<int64_t>(a.disp));
    if (a.rip_relative)
        return rip + a.length + ea;
    if (a.base != NO_REG)
        ea += regs[a.base];
    if (a.index != NO_REG)
        ea += regs[a.index] * a.scale;
    return ea;
}

// Needs a decoded OP_LOAD: for an immediate store a.reg is NO_REG and would index before the
// array.
void complete_load(const mem_access &a, uint64_t regs[16], uint32_t value)
{
    regs[a.reg] = value;
}

uint32_t store_value(const mem_access &a, const uint64_t regs[16])
{
    if (a.op == OP_STORE_IMM)
        return a.imm;
    return static_cast<uint32_t>(regs[a.reg]);
}

}  // namespace x86_access
