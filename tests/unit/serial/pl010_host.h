// The PL010 tests' view of the kernel side (pl010_kside.cpp).
#ifndef NORVA_TESTS_PL010_HOST_H
#define NORVA_TESTS_PL010_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

// Settings the tests ask for, mapped to the terminal flags by the kernel side.
enum {
	P0_INPCK = 1,
	P0_IGNPAR = 2,
	P0_NOCREAD = 4,
	P0_CLOCAL = 8,
	P0_CSTOPB = 16,
};

struct p0_counts {
	unsigned int rx, tx, parity, frame, brk, overrun, dsr;
};

void p0_reset(unsigned long rate);
const char *p0_log(void);
void p0_log_clear(void);
// Probes a PL010 whose 4 KiB window starts at phys: 0 or the error.
int p0_probe(unsigned long long phys);
void p0_remove_all(void);
int p0_open(void);
void p0_set_termios(unsigned int baud, int bits, int parity, unsigned int flags, int line);
int p0_write(const char *s, int n);
int p0_interrupt(void);
void p0_get_counts(struct p0_counts *out);
void p0_console_write(const char *s, unsigned int n);
// Sets up the console at index; when options is NULL the UART's own settings count.
int p0_console_setup(int index, const char *options);
unsigned int p0_console_cflag(void);

#ifdef __cplusplus
}
#endif

#endif
