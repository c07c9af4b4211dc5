// The power controller holds settings only; the regulator is always ready.
#include "models/register_store.hpp"

namespace f4sim::models {
namespace {

using enum Access;
// CWUF and CSBF act when written 1 and read as 0; the board has no standby
// or wakeup to clear.
constexpr Field cr_fields[] = {{"LPDS", 0},
                               {"PDDS", 1},
                               {"CWUF", 2, 1, WriteOnly},
                               {"CSBF", 3, 1, WriteOnly},
                               {"PVDE", 4},
                               {"PLS", 5, 3},
                               {"DBP", 8},
                               {"FPDS", 9},
                               {"VOS", 14}};
constexpr Field csr_fields[] = {{"WUF", 0, 1, ReadOnly},
                                {"SBF", 1, 1, ReadOnly},
                                {"PVDO", 2, 1, ReadOnly},
                                {"BRR", 3, 1, ReadOnly},
                                {"EWUP", 8},
                                {"BRE", 9},
                                {"VOSRDY", 14, 1, ReadOnly}};
constexpr Register registers[] = {
    // F405/407 reset value: VOS set, regulator at scale 1.
    {"CR", 0x00, 0x00004000, cr_fields},
    {"CSR", 0x04, 0x00000000, csr_fields},
};
static_assert(well_formed(registers));

}  // namespace

RegisterStore make_pwr() { return RegisterStore(registers); }

}  // namespace f4sim::models
