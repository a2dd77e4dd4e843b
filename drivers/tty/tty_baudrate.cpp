// SPDX-License-Identifier: GPL-2.0
/*
 * Speed codes of the control flags and the bits per second they stand for:
 * decoding a settings record's output and input speed, and choosing codes
 * for actual speeds.
 */
#include <norva/export.h>
#include <norva/tty.h>

/* The 31 speeds of the codes, in code order, and the codes themselves. */
static constexpr speed_t baud_table[] = {
	0,      50,      75,      110,     134,     150,     200,     300,     600,     1200,    1800,
	2400,   4800,    9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,  576000,
	921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

static constexpr tcflag_t baud_bits[] = {
	B0,       B50,      B75,      B110,     B134,     B150,     B200,     B300,
	B600,     B1200,    B1800,    B2400,    B4800,    B9600,    B19200,   B38400,
	B57600,   B115200,  B230400,  B460800,  B500000,  B576000,  B921600,  B1000000,
	B1152000, B1500000, B2000000, B2500000, B3000000, B3500000, B4000000,
};

static constexpr int n_baud_table = sizeof(baud_table) / sizeof(baud_table[0]);
static_assert(sizeof(baud_bits) / sizeof(baud_bits[0]) == n_baud_table);
static_assert(baud_bits[17] == 0x1002 && baud_bits[13] == 0xD);

/* The speed of a code other than BOTHER: 0x0-0xF are entries 0-15, 0x1001-0x100F 16-30. */
static speed_t code_to_speed(tcflag_t cbaud)
{
	if (cbaud & CBAUDEX) {
		cbaud &= ~CBAUDEX;
		/* 0x1000 alone is BOTHER, handled by the callers */
		cbaud += 15;
	}
	return baud_table[cbaud];
}

extern "C" speed_t tty_termios_baud_rate(const struct ktermios *termios)
{
	tcflag_t cbaud = termios->c_cflag & CBAUD;

	if (cbaud == BOTHER)
		return termios->c_ospeed;
	return code_to_speed(cbaud);
}
EXPORT_SYMBOL(tty_termios_baud_rate);

extern "C" speed_t tty_termios_input_baud_rate(const struct ktermios *termios)
{
	tcflag_t cbaud = (termios->c_cflag >> IBSHIFT) & CBAUD;

	if (cbaud == B0)
		return tty_termios_baud_rate(termios);
	if (cbaud == BOTHER)
		return termios->c_ispeed;
	return code_to_speed(cbaud);
}
EXPORT_SYMBOL(tty_termios_input_baud_rate);

extern "C" void tty_termios_encode_baud_rate(struct ktermios *termios, speed_t ibaud, speed_t obaud)
{
	int i = 0;
	int ifound = -1, ofound = -1;
	speed_t iclose = ibaud / 50, oclose = obaud / 50;
	bool ibinput = false;

	if (obaud == 0)
		ibaud = 0;
	termios->c_ispeed = ibaud;
	termios->c_ospeed = obaud;

	if (((termios->c_cflag >> IBSHIFT) & CBAUD) != B0)
		ibinput = true;
	/* Whoever asked for an exact speed gets exactly it or BOTHER. */
	if ((termios->c_cflag & CBAUD) == BOTHER) {
		oclose = 0;
		if (!ibinput)
			iclose = 0;
	}
	if (((termios->c_cflag >> IBSHIFT) & CBAUD) == BOTHER)
		iclose = 0;

	termios->c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));

	do {
		if (obaud - oclose <= baud_table[i] && obaud + oclose >= baud_table[i]) {
			termios->c_cflag |= baud_bits[i];
			ofound = i;
		}
		if (ibaud - iclose <= baud_table[i] && ibaud + iclose >= baud_table[i]) {
			/* The same code for both directions is written once, as the output's. */
			if (ofound == i && !ibinput) {
				ifound = i;
			} else {
				ifound = i;
				termios->c_cflag |= (baud_bits[i] << IBSHIFT);
			}
		}
	} while (++i < n_baud_table);

	if (ofound == -1)
		termios->c_cflag |= BOTHER;
	if (ifound == -1 && (ibaud != obaud || ibinput))
		termios->c_cflag |= (BOTHER << IBSHIFT);
}
EXPORT_SYMBOL_GPL(tty_termios_encode_baud_rate);

extern "C" void tty_encode_baud_rate(struct tty_struct *tty, speed_t ibaud, speed_t obaud)
{
	tty_termios_encode_baud_rate(&tty->termios, ibaud, obaud);
}
EXPORT_SYMBOL_GPL(tty_encode_baud_rate);
