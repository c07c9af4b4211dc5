// The registers of the system control space (ARMv7-M ARM B3.2, B3.3, B3.4,
// and the Cortex-M4 FPU's), at their offsets from 0xE000E000. The plain
// ones, that store what software writes, are described field by field;
// the NVIC's arrays, ICSR, SHCSR and STIR are the exception state itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "models/register_map.hpp"

namespace f4sim::core::scs {

using models::Field;
using models::Register;
using enum models::Access;

constexpr uint32_t ICTR = 0x004;
constexpr uint32_t SYST_CSR = 0x010, SYST_RVR = 0x014, SYST_CVR = 0x018, SYST_CALIB = 0x01C;
constexpr uint32_t NVIC_ISER = 0x100, NVIC_ICER = 0x180, NVIC_ISPR = 0x200, NVIC_ICPR = 0x280,
                   NVIC_IABR = 0x300, NVIC_IPR = 0x400;
constexpr uint32_t CPUID = 0xD00, ICSR = 0xD04, VTOR = 0xD08, AIRCR = 0xD0C, SCR = 0xD10, CCR = 0xD14,
                   SHPR1 = 0xD18, SHPR3 = 0xD20, SHCSR = 0xD24, CFSR = 0xD28, HFSR = 0xD2C, MMFAR = 0xD34,
                   BFAR = 0xD38, CPACR = 0xD88, STIR = 0xF00, FPCCR = 0xF34, FPCAR = 0xF38, FPDSCR = 0xF3C;

// The STM32F407's 82 interrupt lines take three words of each NVIC array.
constexpr uint32_t nvic_words = 3;

constexpr Field ictr_fields[] = {{"INTLINESNUM", 0, 4, ReadOnly}};
constexpr Field syst_csr_fields[] = {
    {"ENABLE", 0}, {"TICKINT", 1}, {"CLKSOURCE", 2}, {"COUNTFLAG", 16, 1, ReadOnly}};
constexpr Field syst_rvr_fields[] = {{"RELOAD", 0, 24}};
// Any write clears the counter.
constexpr Field syst_cvr_fields[] = {{"CURRENT", 0, 24, ReadOnly}};
constexpr Field syst_calib_fields[] = {
    {"TENMS", 0, 24, ReadOnly}, {"SKEW", 30, 1, ReadOnly}, {"NOREF", 31, 1, ReadOnly}};
constexpr Field cpuid_fields[] = {{"Revision", 0, 4, ReadOnly},
                                  {"PartNo", 4, 12, ReadOnly},
                                  {"Constant", 16, 4, ReadOnly},
                                  {"Variant", 20, 4, ReadOnly},
                                  {"Implementer", 24, 8, ReadOnly}};
constexpr Field vtor_fields[] = {{"TBLOFF", 7, 23}};
// Writes without VECTKEY are ignored; VECTKEYSTAT reads 0xFA05.
constexpr Field aircr_fields[] = {{"VECTRESET", 0, 1, WriteOnly},   {"VECTCLRACTIVE", 1, 1, WriteOnly},
                                  {"SYSRESETREQ", 2, 1, WriteOnly}, {"PRIGROUP", 8, 3},
                                  {"ENDIANNESS", 15, 1, ReadOnly},  {"VECTKEY", 16, 16, WriteOnly}};
constexpr Field scr_fields[] = {{"SLEEPONEXIT", 1}, {"SLEEPDEEP", 2}, {"SEVONPEND", 4}};
constexpr Field ccr_fields[] = {{"NONBASETHRDENA", 0}, {"USERSETMPEND", 1}, {"UNALIGN_TRP", 3},
                                {"DIV_0_TRP", 4},      {"BFHFNMIGN", 8},    {"STKALIGN", 9}};
constexpr Field cfsr_fields[] = {
    {"MMFSR", 0, 8, ClearByOne}, {"BFSR", 8, 8, ClearByOne}, {"UFSR", 16, 16, ClearByOne}};
constexpr Field hfsr_fields[] = {
    {"VECTTBL", 1, 1, ClearByOne}, {"FORCED", 30, 1, ClearByOne}, {"DEBUGEVT", 31, 1, ClearByOne}};
constexpr Field address_fields[] = {{"ADDRESS", 0, 32}};
constexpr Field cpacr_fields[] = {{"CP10", 20, 2}, {"CP11", 22, 2}};
constexpr Field fpccr_fields[] = {{"LSPEN", 30}, {"ASPEN", 31}};
constexpr Field fpcar_fields[] = {{"ADDRESS", 3, 29}};
constexpr Field fpdscr_fields[] = {{"RMode", 22, 2}, {"FZ", 24}, {"DN", 25}, {"AHP", 26}};

constexpr Register plain[] = {
    {"ICTR", ICTR, nvic_words - 1, ictr_fields},
    {"SYST_CSR", SYST_CSR, 0, syst_csr_fields},
    {"SYST_RVR", SYST_RVR, 0, syst_rvr_fields},
    {"SYST_CVR", SYST_CVR, 0, syst_cvr_fields},
    {"SYST_CALIB", SYST_CALIB, 0, syst_calib_fields},
    {"CPUID", CPUID, 0x410FC241, cpuid_fields},  // Cortex-M4 r0p1
    {"VTOR", VTOR, 0, vtor_fields},
    {"AIRCR", AIRCR, 0, aircr_fields},
    {"SCR", SCR, 0, scr_fields},
    {"CCR", CCR, 1u << 9, ccr_fields},  // STKALIGN: 8-byte aligned stack frames
    {"CFSR", CFSR, 0, cfsr_fields},
    {"HFSR", HFSR, 0, hfsr_fields},
    {"MMFAR", MMFAR, 0, address_fields},
    {"BFAR", BFAR, 0, address_fields},
    {"CPACR", CPACR, 0, cpacr_fields},
    {"FPCCR", FPCCR, 0xC0000000, fpccr_fields},  // ASPEN, LSPEN
    {"FPCAR", FPCAR, 0, fpcar_fields},
    {"FPDSCR", FPDSCR, 0, fpdscr_fields},
};
constexpr models::RegisterMap plain_map = plain;
static_assert(models::well_formed(plain_map));

// Where a plain register's value is kept.
constexpr size_t slot(uint32_t offset) {
  return static_cast<size_t>(models::find(plain_map, offset) - plain);
}

constexpr uint32_t SYST_CSR_ENABLE = models::fields(plain_map, SYST_CSR, {"ENABLE"});
constexpr uint32_t AIRCR_PRIGROUP = models::fields(plain_map, AIRCR, {"PRIGROUP"});
constexpr uint32_t AIRCR_SYSRESETREQ = models::fields(plain_map, AIRCR, {"SYSRESETREQ"});
constexpr uint32_t CCR_UNALIGN_TRP = models::fields(plain_map, CCR, {"UNALIGN_TRP"});
constexpr uint32_t CCR_DIV_0_TRP = models::fields(plain_map, CCR, {"DIV_0_TRP"});
constexpr uint32_t CCR_STKALIGN = models::fields(plain_map, CCR, {"STKALIGN"});

}  // namespace f4sim::core::scs
