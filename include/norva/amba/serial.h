/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARM PrimeCell PL011 UART registers (standard layout) and their bits.
 * Variants with other layouts reach the same registers through an offset
 * table indexed by the REG_* values.
 */
#ifndef _NORVA_AMBA_SERIAL_H
#define _NORVA_AMBA_SERIAL_H

#include <norva/types.h>
#include <uapi/norva/termbits.h>

/* Register offsets of the standard layout (ARM, SBSA). */
#define UART01x_DR 0x00	  /* data */
#define UART011_FBRD 0x28 /* fractional baud divisor */
#define UART011_IBRD 0x24 /* integer baud divisor */
#define UART01x_FR 0x18	  /* flags */
#define UART011_LCRH 0x2c /* line control */
#define UART011_CR 0x30	  /* control */
#define UART011_IFLS 0x34 /* FIFO interrupt levels */
#define UART011_IMSC 0x38 /* interrupt mask */
#define UART011_RIS 0x3c  /* raw interrupt status */
#define UART011_MIS 0x40  /* masked interrupt status */
#define UART011_ICR 0x44  /* interrupt clear */
#define UART011_DMACR 0x48

/* Register indices of the per-variant offset tables. */
enum {
	REG_DR,
	REG_ST_DMAWM,
	REG_ST_TIMEOUT,
	REG_FR,
	REG_LCRH_RX,
	REG_LCRH_TX,
	REG_IBRD,
	REG_FBRD,
	REG_CR,
	REG_IFLS,
	REG_IMSC,
	REG_RIS,
	REG_MIS,
	REG_ICR,
	REG_DMACR,
	REG_ST_XFCR,
	REG_ST_XON1,
	REG_ST_XON2,
	REG_ST_XOFF1,
	REG_ST_XOFF2,
	REG_ST_ITCR,
	REG_ST_ITIP,
	REG_ST_ABCR,
	REG_ST_ABIMSC,
	REG_ARRAY_SIZE,
};

/* DR read: error bits above the data byte. */
#define UART011_DR_OE 0x800
#define UART011_DR_BE 0x400
#define UART011_DR_PE 0x200
#define UART011_DR_FE 0x100
#define UART_DR_ERROR 0xf00

/* FR. */
#define UART011_FR_RI 0x100
#define UART011_FR_TXFE 0x080
#define UART011_FR_RXFF 0x040
#define UART01x_FR_TXFF 0x020
#define UART01x_FR_RXFE 0x010
#define UART01x_FR_BUSY 0x008
#define UART01x_FR_DCD 0x004
#define UART01x_FR_DSR 0x002
#define UART01x_FR_CTS 0x001
#define UART01x_FR_MODEM_ANY (UART01x_FR_DCD | UART01x_FR_DSR | UART01x_FR_CTS)

/* LCRH. */
#define UART01x_LCRH_SPS 0x80
#define UART01x_LCRH_WLEN_8 0x60
#define UART01x_LCRH_WLEN_7 0x40
#define UART01x_LCRH_WLEN_6 0x20
#define UART01x_LCRH_WLEN_5 0x00
#define UART01x_LCRH_FEN 0x10
#define UART01x_LCRH_STP2 0x08
#define UART01x_LCRH_EPS 0x04
#define UART01x_LCRH_PEN 0x02
#define UART01x_LCRH_BRK 0x01

/*
 * LCRH for the character format of cflag (word length, stop bits, parity;
 * stick parity, a PL011 extension, is not included) with the FIFOs on when
 * fifo is set. The PL010 and the PL011 share the encoding.
 */
static inline unsigned int uart01x_lcrh(unsigned int cflag, bool fifo)
{
	static const unsigned int wlen[] = {UART01x_LCRH_WLEN_5, UART01x_LCRH_WLEN_6,
					    UART01x_LCRH_WLEN_7, UART01x_LCRH_WLEN_8};
	unsigned int lcr_h = wlen[(cflag & CSIZE) / CS6];

	if (cflag & CSTOPB)
		lcr_h |= UART01x_LCRH_STP2;
	if (cflag & PARENB) {
		lcr_h |= UART01x_LCRH_PEN;
		if (!(cflag & PARODD))
			lcr_h |= UART01x_LCRH_EPS;
	}
	if (fifo)
		lcr_h |= UART01x_LCRH_FEN;
	return lcr_h;
}

/* CR. */
#define UART011_CR_CTSEN 0x8000
#define UART011_CR_RTSEN 0x4000
#define UART011_CR_OUT2 0x2000
#define UART011_CR_OUT1 0x1000
#define UART011_CR_RTS 0x0800
#define UART011_CR_DTR 0x0400
#define UART011_CR_RXE 0x0200
#define UART011_CR_TXE 0x0100
#define UART011_CR_LBE 0x0080
#define UART011_CR_OVSFACT 0x0008 /* ST variant: 8x oversampling */
#define UART01x_CR_UARTEN 0x0001

/* IMSC, RIS, MIS, ICR. */
#define UART011_OEIM 0x400
#define UART011_BEIM 0x200
#define UART011_PEIM 0x100
#define UART011_FEIM 0x080
#define UART011_RTIM 0x040
#define UART011_TXIM 0x020
#define UART011_RXIM 0x010
#define UART011_DSRMIM 0x008
#define UART011_DCDMIM 0x004
#define UART011_CTSMIM 0x002
#define UART011_RIMIM 0x001

/*
 * The most flag-register reads a console or early console spends waiting
 * for room or for the transmitter to drain. A stuck UART (held by flow
 * control, clock stopped) then costs that many reads per character instead
 * of hanging the kernel log; a working one never comes near it.
 */
#define PL011_POLL_LIMIT 0x100000u

/* IFLS: FIFO interrupt levels. */
#define UART011_IFLS_RX4_8 (2 << 3)
#define UART011_IFLS_TX4_8 2
#define UART011_IFLS_RX_HALF (5 << 3) /* ST variant */
#define UART011_IFLS_TX_HALF 5

/* DMACR. */
#define UART011_DMAONERR 0x04
#define UART011_TXDMAE 0x02
#define UART011_RXDMAE 0x01

/* Board hooks of a PL011 (platform data), run at hardware start and shut-down. */
struct amba_pl011_data {
	bool (*dma_filter)(void *chan, void *filter_param);
	void *dma_rx_param;
	void *dma_tx_param;
	bool dma_rx_poll_enable;
	unsigned int dma_rx_poll_rate;
	unsigned int dma_rx_poll_timeout;
	void (*init)(void);
	void (*exit)(void);
};

#endif /* _NORVA_AMBA_SERIAL_H */
