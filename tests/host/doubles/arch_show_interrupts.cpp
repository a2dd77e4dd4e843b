// The architecture's last lines of /proc/interrupts, for host tests
// without the processor code: it adds none.
extern "C" {
int arch_show_interrupts(void *seq, int prec) { return 0; }
}
