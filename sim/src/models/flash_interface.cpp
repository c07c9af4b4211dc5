/*
 * Gives the flash interface its register table and its one behaviour beyond storage: a refused
 * store raises PGSERR in SR. The table is handed to RegisterStore, which the class builds on. Bit
 * masks are looked up in the same table by field name, and a second list names the CR bits that
 * are kept without effect, so that the bus can report them.
 */
#include "models/flash_interface.hpp"

namespace f4sim::models {
namespace {

using enum Access;
constexpr uint32_t ACR = 0x00, KEYR = 0x04, OPTKEYR = 0x08, SR = 0x0C, CR = 0x10, OPTCR = 0x14;

// RM0090 3, Flash interface registers.
constexpr Field acr_fields[] = {{"LATENCY", 0, 3}, {"PRFTEN", 8}, {"ICEN", 9},
                                {"DCEN", 10},      {"ICRST", 11}, {"DCRST", 12}};
constexpr Field keyr_fields[] = {{"KEY", 0, 32, WriteOnly}};
constexpr Field optkeyr_fields[] = {{"OPTKEYR", 0, 32, WriteOnly}};
// BSY is never set: a store is refused at once.
constexpr Field sr_fields[] = {{"EOP", 0, 1, ClearByOne},    {"OPERR", 1, 1, ClearByOne},
                               {"WRPERR", 4, 1, ClearByOne}, {"PGAERR", 5, 1, ClearByOne},
                               {"PGPERR", 6, 1, ClearByOne}, {"PGSERR", 7, 1, ClearByOne},
                               {"BSY", 16, 1, ReadOnly}};
// LOCK stays set: there is no unlock sequence.
constexpr Field cr_fields[] = {{"PG", 0},     {"SER", 1},      {"MER", 2},
                               {"SNB", 3, 4}, {"PSIZE", 8, 2}, {"STRT", 16},
                               {"EOPIE", 24}, {"ERRIE", 25},   {"LOCK", 31, 1, ReadOnly}};
constexpr Field optcr_fields[] = {{"OPTLOCK", 0},   {"OPTSTRT", 1},    {"BOR_LEV", 2, 2}, {"WDG_SW", 5},
                                  {"nRST_STOP", 6}, {"nRST_STDBY", 7}, {"RDP", 8, 8},     {"nWRP", 16, 12}};
constexpr Register registers[] = {
    {"ACR", ACR, 0, acr_fields},
    {"KEYR", KEYR, 0, keyr_fields},
    {"OPTKEYR", OPTKEYR, 0, optkeyr_fields},
    {"SR", SR, 0, sr_fields},
    {"CR", CR, 0x80000000, cr_fields},
    {"OPTCR", OPTCR, 0x0FFFAAED, optcr_fields},
};
static_assert(well_formed(registers));
// Taken from the table by name, so a mask follows its field if that moves: PGSERR at bit 7 gives
// 0x80.
constexpr uint32_t SR_PGSERR = fields(registers, SR, {"PGSERR"});
constexpr uint32_t CR_EOPIE = fields(registers, CR, {"EOPIE"}), CR_ERRIE = fields(registers, CR, {"ERRIE"});

}  // namespace

FlashInterface::FlashInterface() : RegisterStore(registers) {}

// PGSERR is declared ClearByOne, so firmware takes it down again by writing 1 to it.
void FlashInterface::refuse_store() { raise(SR, SR_PGSERR); }

namespace {

constexpr StoredOnly flash_settings[] = {
    {CR, CR_EOPIE, "EOPIE in FLASH_CR: no interrupt comes from the flash interface"},
    {CR, CR_ERRIE, "ERRIE in FLASH_CR: no interrupt comes from the flash interface"},
};

}  // namespace

// The bits returned are the ones unhonoured_setting() turns into text, so both must use the same
// list.
uint32_t FlashInterface::unhonoured() const {
  return in_force(flash_settings, [&](uint32_t offset) { return value(offset); });
}

const char* FlashInterface::unhonoured_setting(int bit) const { return what_of(flash_settings, bit); }

}  // namespace f4sim::models
