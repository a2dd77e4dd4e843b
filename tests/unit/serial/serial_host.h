// The serial-core tests' view of the kernel side (serial_kside.cpp): plain
// C calls over one fake UART driver of two lines.
#ifndef NORVA_TESTS_SERIAL_HOST_H
#define NORVA_TESTS_SERIAL_HOST_H

typedef unsigned int sx_u32;

#ifdef __cplusplus
extern "C" {
#endif

/* The port description of the get-info and set-info ioctls, as user space sees it. */
struct sx_serial_struct {
	int type, line;
	unsigned int port;
	int irq, flags, xmit_fifo_size, custom_divisor, baud_base;
	unsigned short close_delay;
	char io_type, reserved_char;
	int hub6;
	unsigned short closing_wait, closing_wait2;
	sx_u32 iomem_base;
	unsigned short iomem_reg_shift;
	unsigned int port_high, iomap_base;
};

void sx_reset(void);
const char *sx_log_text(void);
void sx_log_clear(void);
void sx_set_privileged(bool on);
void sx_set_register_result(int err);
void sx_set_device_result(int err);
void sx_set_flip_room(int n);
unsigned int sx_startups(void);
unsigned int sx_set_termios_count(void);

int sx_register(void);
bool sx_registered(void);
int sx_add_port(unsigned int line);
bool sx_line_attached(unsigned int line);
unsigned int sx_port_type(void);
int sx_remove_port(void);
void sx_unregister(void);

int sx_open(void);
int sx_write(int count);
int sx_put_char(unsigned char c);
int sx_write_room(void);
int sx_chars_in_buffer(void);
void sx_set_ring(int head, int tail);
int sx_ring_head(void);
unsigned char sx_ring_byte(int i);
int sx_ioctl(unsigned int cmd, void *arg);
unsigned int sx_port_flags(void);
unsigned int sx_port_irq(void);
unsigned int sx_port_custom_divisor(void);
void sx_insert_char(unsigned int status, unsigned int overrun, unsigned int ch, unsigned int flag,
		    unsigned int ignore);
unsigned int sx_buf_overruns(void);

const char *sx_proc(bool privileged);
const char *sx_attr(const char *name);
void sx_set_uartclk(unsigned int hz);
void sx_count(unsigned int tx, unsigned int rx, unsigned int frame);
unsigned int sx_dtr_rts(bool rs485, unsigned int rs485_flags, unsigned int mctrl, int raise);
void sx_throttle(unsigned int status, bool ixoff);
unsigned char sx_x_char(void);
int sx_break_then(unsigned int ch, unsigned long ticks, bool console, int *break_dropped);

unsigned int sx_baud(unsigned int flags, unsigned int req, int old, unsigned int min,
		     unsigned int max, unsigned int *rewritten);
unsigned int sx_divisor(unsigned int uartclk, unsigned int baud, unsigned int flags,
			unsigned int custom);
unsigned int sx_timeout(unsigned int cflag, unsigned int fifosize, unsigned int baud,
			unsigned int before);
unsigned int sx_cflag(const char *name);

const char *sx_console_write(const char *s, unsigned int count);
void sx_parse_options(const char *options, int *baud, int *parity, int *bits, int *flow);
unsigned int sx_set_options(int baud, int parity, int bits, int flow, unsigned int *console_cflag);

#ifdef __cplusplus
}
#endif

#endif
