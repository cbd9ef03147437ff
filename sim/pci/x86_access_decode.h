// Decoding of the x86-64 instructions that make a 32-bit access to memory
// through a general-purpose register or an immediate: the forms a compiler
// emits for a volatile uint32_t load or store.
//
//   8B /r      mov r32, r/m32     (load)
//   89 /r      mov r/m32, r32     (store of a register)
//   C7 /0 id   mov r/m32, imm32   (store of an immediate)
//
// with an optional REX prefix (R, X and B reach r8-r15; W, a 64-bit access,
// is refused), any ModRM memory form, SIB (base + index * scale + disp8 or
// disp32, no base, no index) and RIP-relative addressing. Every other
// instruction, prefix or a register operand in place of the memory operand
// is refused with the reason. Intel SDM vol. 2, 2.1-2.2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x86_access {

// Register numbers as the encoding has them: 0 rax, 1 rcx, 2 rdx, 3 rbx,
// 4 rsp, 5 rbp, 6 rsi, 7 rdi, 8-15 r8-r15.
inline constexpr int NO_REG = -1;

enum op_kind : uint8_t {
    OP_LOAD,       // reg <- [mem], zero-extended to 64 bits
    OP_STORE_REG,  // [mem] <- low 32 bits of reg
    OP_STORE_IMM,  // [mem] <- imm
};

struct mem_access {
    op_kind  op;
    uint8_t  length;        // bytes of the instruction, prefixes included
    int8_t   reg;           // OP_LOAD: destination; OP_STORE_REG: source; else NO_REG
    uint32_t imm;           // OP_STORE_IMM
    // The memory operand: base + index * scale + disp, or, RIP-relative,
    // the address of the next instruction + disp.
    int8_t   base;          // NO_REG: none
    int8_t   index;         // NO_REG: none
    uint8_t  scale;         // 1, 2, 4 or 8
    int32_t  disp;
    bool     rip_relative;
};

// The longest instruction x86-64 allows.
inline constexpr size_t MAX_LENGTH = 15;

// Decodes the instruction at code (n readable bytes). Returns null with the
// instruction in *out, or the reason it is refused.
const char *decode(const uint8_t *code, size_t n, mem_access *out);

// The address the instruction's memory operand names, given the 16 general
// registers (numbered as above) and the address of the instruction.
uint64_t effective_address(const mem_access &a, const uint64_t regs[16], uint64_t rip);

// The register file after a load of value into a's destination: the 32-bit
// write clears bits 63..32.
void complete_load(const mem_access &a, uint64_t regs[16], uint32_t value);

// The value a store writes.
uint32_t store_value(const mem_access &a, const uint64_t regs[16]);

}  // namespace x86_access
