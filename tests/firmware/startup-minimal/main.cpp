// Nothing but the reset sequence runs before this.
int main() { return 0; }
