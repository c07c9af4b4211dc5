// Weak test-only stand-ins for the start-up's calls, until the descriptor
// table and the board support bring the real ones (which win at link time).
extern "C" {
__attribute__((weak)) void __init_fs(void) {}
__attribute__((weak)) void bsp_init(void) {}
}
