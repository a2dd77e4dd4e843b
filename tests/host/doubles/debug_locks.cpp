// Lock debugging for host tests that taint without the lock-debugging code:
// it stays on, and nothing is reported.
extern "C" __attribute__((weak)) int debug_locks_off(void)
{
	return 0;
}
