// The discipline fixture (ntty_kside.cpp) and the settings calls as the
// tests see them. The settings record mirrors the kernel's 44-byte
// ktermios (the fixture checks the offsets on its side).
#ifndef NTTY_HOST_H
#define NTTY_HOST_H

#include <cstddef>
#include <cstdint>
#include <string>

struct ktermios {
	uint32_t c_iflag, c_oflag, c_cflag, c_lflag;
	uint8_t c_line;
	uint8_t c_cc[19];
	uint32_t c_ispeed, c_ospeed;
};
static_assert(sizeof(ktermios) == 44);

extern "C" {
unsigned int tty_termios_baud_rate(const ktermios *termios);
unsigned int tty_termios_input_baud_rate(const ktermios *termios);
void tty_termios_encode_baud_rate(ktermios *termios, unsigned int ibaud, unsigned int obaud);
void tty_termios_copy_hw(ktermios *new_termios, const ktermios *old);
int tty_termios_hw_change(const ktermios *a, const ktermios *b);

void test_setup(int disc);
void test_teardown(void);
int test_switch(int disc);
ktermios *test_termios(void);
ktermios *test_termios_locked(void);
void test_apply(ktermios *kt);
int test_receive(const void *chars, const char *flags, int n);
int test_deliver(const void *chars, int n);
int test_output(void *buf, int size);
void test_room(int room);
void test_refuse_clocal(bool on);
void test_privileged(bool on);
void test_console_file(bool on);
void test_no_pgrp(void);
void test_check_change(int result);
void test_hung_up(bool on);
void test_nonblock(bool on);
long test_read(void *buf, size_t n);
long test_write(const void *buf, size_t n);
int test_ldisc_ioctl(unsigned int cmd, unsigned long arg);
int test_mode_ioctl(unsigned int cmd, unsigned long arg);
void test_script_input(const void *chars, int n);
void test_script_room(int room);
void test_script_expire(void);
long test_sleep_timeout(int i);
int test_sleeps(void);
int test_signal(int i);
int test_nsignals(void);
int test_fasync_band(int i);
int test_kicks(void);
int test_audit_pushes(void);
int test_stopped(void);
int test_flow_stopped(void);
int test_throttled(void);
int test_driver_flushes(void);
int test_flush_chars(void);
void test_signal_pending(bool on);
unsigned char test_xchar(void);
unsigned int test_receive_room(void);
int test_pending(void);
void test_ldisc_changing(bool on);
void test_packet_pair(void);
void test_peer_status(unsigned char status);
unsigned char test_own_status(void);
unsigned int test_poll(void);
void test_other_closed(void);
void host_user_fault_range(const void *start, size_t len);
void host_user_fault_clear(void);
unsigned int test_column(void);
const unsigned char *test_ring(void);
size_t test_buffered(void);
void test_fill_ring_index(size_t head);
}

// termios values the tests use (the platform's termios interface).
namespace tb {
constexpr uint32_t IGNBRK = 0x1, BRKINT = 0x2, IGNPAR = 0x4, PARMRK = 0x8, INPCK = 0x10,
		   ISTRIP = 0x20, INLCR = 0x40, IGNCR = 0x80, ICRNL = 0x100, IXON = 0x400,
		   IXANY = 0x800, IUTF8 = 0x4000;
constexpr uint32_t OPOST = 0x1, ONLCR = 0x4, OCRNL = 0x8, ONOCR = 0x10, XTABS = 0x1800;
constexpr uint32_t CBAUD = 0x100F, BOTHER = 0x1000, CLOCAL = 0x800, CS8 = 0x30, CREAD = 0x80,
		   HUPCL = 0x400, PARENB = 0x100;
constexpr uint32_t ISIG = 0x1, ICANON = 0x2, ECHO = 0x8, ECHOE = 0x10, ECHOK = 0x20,
		   ECHONL = 0x40, NOFLSH = 0x80, TOSTOP = 0x100, ECHOCTL = 0x200, ECHOPRT = 0x400, ECHOKE = 0x800,
		   IEXTEN = 0x8000, EXTPROC = 0x10000;
enum { VINTR = 0, VQUIT = 1, VERASE = 2, VKILL = 3, VEOF = 4, VTIME = 5, VMIN = 6, VSTART = 8,
       VSTOP = 9, VSUSP = 10, VEOL = 11, VREPRINT = 12, VWERASE = 14, VLNEXT = 15, VEOL2 = 16 };
enum { N_TTY = 0, N_NULL = 27 };
constexpr unsigned int EPOLLIN = 0x1, EPOLLPRI = 0x2, EPOLLOUT = 0x4, EPOLLHUP = 0x10,
		       EPOLLRDNORM = 0x40, EPOLLWRNORM = 0x100;
enum { K_SIGINT = 2, K_SIGQUIT = 3, K_SIGTSTP = 20 };
enum { TTY_CHAR_NORMAL = 0, TTY_CHAR_BREAK = 1, TTY_CHAR_FRAME = 2, TTY_CHAR_PARITY = 3,
       TTY_CHAR_OVERRUN = 4 };
constexpr unsigned int TCGETS = 0x5401, TCSETS = 0x5402, TCSETSW = 0x5403, TCGETA = 0x5405,
		       TCSETA = 0x5406, TCXONC = 0x540A, TCFLSH = 0x540B, TIOCOUTQ = 0x5411,
		       TIOCGSOFTCAR = 0x5419, TIOCSSOFTCAR = 0x541A, TIOCINQ = 0x541B,
		       TCGETS2 = 0x802C542A, TCSETS2 = 0x402C542B, TIOCGLCKTRMIOS = 0x5456,
		       TIOCSLCKTRMIOS = 0x5457, TCGETX = 0x5432;
constexpr int K_EIO = 5, K_EAGAIN = 11, K_EFAULT = 14, K_EINVAL = 22, K_EPERM = 1,
	      K_EOPNOTSUPP = 95, K_ERESTARTSYS = 512, K_ENOIOCTLCMD = 515;
constexpr long MAX_SCHEDULE_TIMEOUT = 0x7fffffff;
} // namespace tb

// The fixture's terminal with the given flags changed, applied as a settings change.
inline void set_flags(uint32_t iflag, uint32_t oflag, uint32_t lflag)
{
	ktermios kt = *test_termios();
	kt.c_iflag = iflag;
	kt.c_oflag = oflag;
	kt.c_lflag = lflag;
	test_apply(&kt);
}

inline void set_cc(int index, uint8_t value)
{
	ktermios kt = *test_termios();
	kt.c_cc[index] = value;
	test_apply(&kt);
}

// Input as a string; the number of characters taken.
inline int receive(const std::string &s, const char *flags = nullptr)
{
	return test_receive(s.data(), flags, (int)s.size());
}

// Everything the driver was given since the last call.
inline std::string output()
{
	static char buf[65536];
	int n = test_output(buf, sizeof(buf));
	return std::string(buf, n);
}

// A read of at most n bytes: the bytes, or the error in err.
inline std::string read_str(size_t n, long *ret = nullptr)
{
	std::string buf(n, '\0');
	long r = test_read(buf.data(), n);
	if (ret)
		*ret = r;
	return r > 0 ? buf.substr(0, r) : std::string();
}

#endif
