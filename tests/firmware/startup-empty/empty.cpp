// Empty steps for the reset handler and no globals at all.
extern "C" {
void SystemInit(void) {}
void __init_fs(void) {}
void bsp_init(void) {}
}

int main() { return 0; }
