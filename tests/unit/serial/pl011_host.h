// The PL011 tests' view of the kernel side (pl011_kside.cpp).
#ifndef NORVA_TESTS_PL011_HOST_H
#define NORVA_TESTS_PL011_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

void pl_reset(unsigned long rate);
const char *pl_log(void);
void pl_log_clear(void);
int pl_init(void);
bool pl_driver_registered(void);
int pl_clock_users(void);
int pl_probe(unsigned long long phys, unsigned int periphid);
int pl_probe_sbsa(unsigned long long phys);
void pl_remove(void);
const char *pl_type(void);
unsigned int pl_uartclk(void);
unsigned int pl_line(void);
int pl_open(void);
void pl_set_termios(unsigned int baud, int bits, int parity, bool crtscts, unsigned int *got_baud);
int pl_write(const char *s, int n);
int pl_chars_in_buffer(void);
int pl_interrupt(void);
void pl_console_write(const char *s, unsigned int n);
int pl_console_setup(char *options);
int pl_console_match(char *name, int idx, char *options);
int pl_console_index(void);
unsigned int pl_console_cflag(void);
unsigned int pl_overruns(void);
unsigned int pl_rx_count(void);
unsigned int pl_tx_count(void);

#ifdef __cplusplus
}
#endif

#endif
