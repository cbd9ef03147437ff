// The x86-64 access decoder of the BAR0 trap: worked encodings (as GNU as
// assembles them) of every operand form it takes, the address each names,
// the register a load leaves, and the forms it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "x86_access_decode.h"

namespace {

using namespace x86_access;

// The order is the processor's own register numbering, because each value is compared with the
// number decode() reports and also indexes the sixteen-entry register arrays below. A REX bit adds
// 8 to the three-bit field in ModRM or SIB, so field 1 is RCX without it and R9 with it.
enum reg : int8_t { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
// Marks an absent operand in the tables: no base, no index, or no register because the value
// stored is an immediate.
constexpr int8_t N = NO_REG;

// One instruction and the fields decode() must fill in for it. The text is also the key by which
// AddressesAndRegisters finds a row, so rewording it here means rewording it there.
struct form {
    const char          *text;  // as objdump shows it
    std::vector<uint8_t> code;
    op_kind              op;
    int8_t               reg;
    uint32_t             imm;
    int8_t               base, index;
    uint8_t              scale;
    // Signed, since a one-byte displacement is sign-extended: byte 0xFC is -4 and 0x80 is -0x80.
    int32_t              disp;
    // Tells a displacement from the instruction pointer apart from an absolute address; both have
    // neither base nor index.
    bool                 rip_relative;
};

// The rows cover the encoding's special cases. An rm field of 4 announces a SIB byte, so RSP and
// R12 as bases need one; mod 0 with rm 5 means RIP-relative, so a plain (%r13) carries a zero
// displacement byte. SIB index 4 means no index unless REX.X turns it into R12. Worked example, 43
// 8B 44 8D 10: REX 43 sets X and B, ModRM 44 asks for SIB and a one-byte displacement, and SIB 8D
// gives scale 4, index 1+8 = R9 and base 5+8 = R13.
const form FORMS[] = {
    {"mov (%rsi),%eax", {0x8B, 0x06}, OP_LOAD, RAX, 0, RSI, N, 1, 0, false},
    {"mov %ecx,(%rsi)", {0x89, 0x0E}, OP_STORE_REG, RCX, 0, RSI, N, 1, 0, false},
    {"mov (%rsi),%r9d", {0x44, 0x8B, 0x0E}, OP_LOAD, R9, 0, RSI, N, 1, 0, false},
    {"mov %eax,(%r12)", {0x41, 0x89, 0x04, 0x24}, OP_STORE_REG, RAX, 0, R12, N, 1, 0, false},
    {"mov 0x10(%r13,%r9,4),%eax", {0x43, 0x8B, 0x44, 0x8D, 0x10}, OP_LOAD, RAX, 0, R13, R9, 4, 0x10, false},
    {"mov 0x100(%rax,%rcx,8),%eax", {0x8B, 0x84, 0xC8, 0x00, 0x01, 0x00, 0x00}, OP_LOAD, RAX, 0, RAX, RCX, 8,
     0x100, false},
    {"mov 0x1000,%eax (no base, no index)", {0x8B, 0x04, 0x25, 0x00, 0x10, 0x00, 0x00}, OP_LOAD, RAX, 0, N, N,
     1, 0x1000, false},
    {"mov 0x0(,%r12,4),%eax (r12 is an index)", {0x42, 0x8B, 0x04, 0xA5, 0x00, 0x00, 0x00, 0x00}, OP_LOAD,
     RAX, 0, N, R12, 4, 0, false},
    {"mov -0x8(%rip),%eax", {0x8B, 0x05, 0xF8, 0xFF, 0xFF, 0xFF}, OP_LOAD, RAX, 0, N, N, 1, -8, true},
    {"movl $0x12345678,(%rsi)", {0xC7, 0x06, 0x78, 0x56, 0x34, 0x12}, OP_STORE_IMM, N, 0x12345678, RSI, N, 1,
     0, false},
    {"movl $0xdeadbeef,-0x4(%r13)", {0x41, 0xC7, 0x45, 0xFC, 0xEF, 0xBE, 0xAD, 0xDE}, OP_STORE_IMM, N,
     0xDEADBEEF, R13, N, 1, -4, false},
    {"mov %r15d,0x0(%r13)", {0x45, 0x89, 0x7D, 0x00}, OP_STORE_REG, R15, 0, R13, N, 1, 0, false},
    {"mov 0x8(%rsp),%eax", {0x8B, 0x44, 0x24, 0x08}, OP_LOAD, RAX, 0, RSP, N, 1, 8, false},
    {"mov (%rdx,%rcx,1),%edx", {0x8B, 0x14, 0x0A}, OP_LOAD, RDX, 0, RDX, RCX, 1, 0, false},
    {"mov %r8d,-0x80(%rbp,%r14,2)", {0x46, 0x89, 0x44, 0x75, 0x80}, OP_STORE_REG, R8, 0, RBP, R14, 2, -0x80,
     false},
    {"mov %edi,0x7fffffff(%r15)", {0x41, 0x89, 0xBF, 0xFF, 0xFF, 0xFF, 0x7F}, OP_STORE_REG, RDI, 0, R15, N, 1,
     0x7FFFFFFF, false},
};

TEST(X86AccessDecode, EveryOperandForm)
{
    for (const form &f : FORMS) {
        SCOPED_TRACE(f.text);
        std::vector<uint8_t> code = f.code;
        code.resize(MAX_LENGTH, 0xCC);  // the next instruction's bytes are not taken
        mem_access a{};
        // A null return means success; otherwise decode() returns the reason as text.
        ASSERT_EQ(decode(code.data(), code.size(), &a), nullptr);
        EXPECT_EQ(a.op, f.op);
        // Compared with the unpadded row, so a decoder that counted any of the 0xCC filler would
        // fail here.
        EXPECT_EQ(a.length, f.code.size());
        EXPECT_EQ(a.reg, f.reg);
        EXPECT_EQ(a.imm, f.imm);
        EXPECT_EQ(a.base, f.base);
        EXPECT_EQ(a.index, f.index);
        EXPECT_EQ(a.scale, f.scale);
        EXPECT_EQ(a.disp, f.disp);
        EXPECT_EQ(a.rip_relative, f.rip_relative);
        // exactly its own bytes are needed
        EXPECT_EQ(decode(f.code.data(), f.code.size(), &a), nullptr);
        // One byte short must be refused rather than read past the given size: 8B 06 cut to 8B has
        // lost its ModRM byte.
        EXPECT_STREQ(decode(f.code.data(), f.code.size() - 1, &a), "truncated instruction");
    }
}

TEST(X86AccessDecode, AddressesAndRegisters)
{
    // Each register gets a different value, R9 for instance 0x7F0000090009, so using the wrong
    // base or index changes the computed address.
    uint64_t regs[16];
    for (int i = 0; i < 16; ++i)
        regs[i] = 0x7F0000000000ull + 0x10000ull * static_cast<uint64_t>(i) + static_cast<uint64_t>(i);
    // The address of the instruction itself, not of the next one. The RIP-relative row is six
    // bytes long with displacement -8, so its target is 0x555555554000 + 6 - 8 = 0x555555553FFE.
    const uint64_t rip = 0x555555554000;
    struct want {
        const char *text;
        uint64_t    ea;
    };
    const want eas[] = {
        {"mov (%rsi),%eax", regs[RSI]},
        {"mov 0x10(%r13,%r9,4),%eax", regs[R13] + 4 * regs[R9] + 0x10},
        {"mov 0x100(%rax,%rcx,8),%eax", regs[RAX] + 8 * regs[RCX] + 0x100},
        {"mov 0x1000,%eax (no base, no index)", 0x1000},
        {"mov 0x0(,%r12,4),%eax (r12 is an index)", 4 * regs[R12]},
        {"mov -0x8(%rip),%eax", rip + 6 - 8},  // from the end of the instruction
        {"movl $0xdeadbeef,-0x4(%r13)", regs[R13] - 4},
        {"mov %r8d,-0x80(%rbp,%r14,2)", regs[RBP] + 2 * regs[R14] - 0x80},
    };
    for (const want &w : eas) {
        SCOPED_TRACE(w.text);
        const form *f = nullptr;
        for (const form &x : FORMS)
            if (std::string(x.text) == w.text)
                f = &x;
        // Stops the test before the pointer is used if no row in FORMS has exactly this text.
        ASSERT_NE(f, nullptr);
        mem_access a{};
        ASSERT_EQ(decode(f->code.data(), f->code.size(), &a), nullptr);
        EXPECT_EQ(effective_address(a, regs, rip), w.ea);
    }

    // A load writes the 32-bit half and clears the upper one; nothing else changes.
    const std::vector<uint8_t> load_r9d = {0x44, 0x8B, 0x0E};
    mem_access a{};
    ASSERT_EQ(decode(load_r9d.data(), load_r9d.size(), &a), nullptr);
    // All ones at the start, so an upper half left uncleared shows up as well as a write to
    // another register.
    uint64_t after[16];
    for (int i = 0; i < 16; ++i)
        after[i] = ~0ull;
    // The value has its top bit set, so sign extension would leave 0xFFFFFFFF89ABCDEF in R9
    // instead of the expected zero upper half.
    complete_load(a, after, 0x89ABCDEF);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], i == R9 ? 0x0000000089ABCDEFull : ~0ull) << "register " << i;

    // A store takes the low half of its source, or its immediate.
    const std::vector<uint8_t> store_r15d = {0x45, 0x89, 0x7D, 0x00};
    ASSERT_EQ(decode(store_r15d.data(), store_r15d.size(), &a), nullptr);
    // The two halves differ, so taking the upper one would give 0xFEDCBA98. Changing the register
    // here is harmless to the address checks, which have already run.
    regs[R15] = 0xFEDCBA9876543210;
    EXPECT_EQ(store_value(a, regs), 0x76543210u);
    const std::vector<uint8_t> store_imm = {0xC7, 0x06, 0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(decode(store_imm.data(), store_imm.size(), &a), nullptr);
    EXPECT_EQ(store_value(a, regs), 0x12345678u);
}

TEST(X86AccessDecode, RefusesEverythingElse)
{
    // The reason is compared as a whole string, so a change to the decoder's wording has to be
    // made here too.
    struct refusal {
        const char          *text;
        std::vector<uint8_t> code;
        const char          *why;
    };
    // Some rows differ from an accepted form by a single detail: 48 8B 06 is the plain load with
    // REX.W added, and 89 C8 has mod 3, which names a register instead of memory. The empty row
    // requires the size to be checked before the first byte is read.
    const refusal refusals[] = {
        {"mov (%rsi),%rax", {0x48, 0x8B, 0x06}, "64-bit operand size (REX.W)"},
        {"movq $1,(%rsi)", {0x48, 0xC7, 0x06, 0x01, 0x00, 0x00, 0x00}, "64-bit operand size (REX.W)"},
        {"mov %cx,(%rsi)", {0x66, 0x89, 0x0E}, "16-bit operand size (prefix 66)"},
        {"mov (%esi),%eax", {0x67, 0x8B, 0x06}, "32-bit address size (prefix 67)"},
        {"mov %fs:(%rsi),%eax", {0x64, 0x8B, 0x06}, "segment override prefix"},
        {"lock prefix", {0xF0, 0x89, 0x0E}, "lock prefix"},
        {"rep prefix", {0xF3, 0x89, 0x0E}, "rep prefix"},
        {"mov (%rsi),%al", {0x8A, 0x06}, "not a 32-bit mov (opcode other than 8B, 89, C7)"},
        {"movzbl (%rsi),%eax", {0x0F, 0xB6, 0x06}, "not a 32-bit mov (opcode other than 8B, 89, C7)"},
        {"vmovd (%rsi),%xmm0", {0xC5, 0xF9, 0x6E, 0x06}, "not a 32-bit mov (opcode other than 8B, 89, C7)"},
        {"mov 0x1000,%eax (moffs)", {0xA1, 0x00, 0x10, 0, 0, 0, 0, 0, 0},
         "not a 32-bit mov (opcode other than 8B, 89, C7)"},
        {"addl $1,(%rsi)", {0x83, 0x06, 0x01}, "not a 32-bit mov (opcode other than 8B, 89, C7)"},
        {"mov %ecx,%eax", {0x89, 0xC8}, "register operand: no memory access"},
        {"mov $1,%eax (C7 /0, register)", {0xC7, 0xC0, 0x01, 0x00, 0x00, 0x00},
         "register operand: no memory access"},
        {"C7 /1", {0xC7, 0x0E, 0x01, 0x00, 0x00, 0x00}, "C7 with a ModRM reg field other than 0"},
        {"two REX prefixes", {0x41, 0x41, 0x8B, 0x06}, "more than one REX prefix"},
        {"nothing", {}, "truncated instruction"},
        {"REX alone", {0x41}, "truncated instruction"},
        {"SIB missing", {0x8B, 0x04}, "truncated instruction"},
        {"immediate cut short", {0xC7, 0x06, 0x78, 0x56}, "truncated instruction"},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.text);
        mem_access a{};
        // A marker no successful decode could leave, as an x86 instruction is at most 15 bytes
        // long.
        a.length = 99;
        EXPECT_STREQ(decode(r.code.data(), r.code.size(), &a), r.why);
        EXPECT_EQ(a.length, 99);  // nothing decoded is handed out
    }
}

}  // namespace
