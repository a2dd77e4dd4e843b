// SPDX-License-Identifier: GPL-2.0
/*
 * The %p conversions: plain %p prints a keyed hash of the pointer, the
 * letters after 'p' select what the pointer's target is printed as.
 */
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/ctype.h>
#include <norva/kernel.h>
#include <norva/bug.h>
#include <norva/init.h>
#include <norva/export.h>
#include <norva/ioport.h>
#include <norva/string_helpers.h>
#include <norva/of.h>
#include <norva/fs.h>
#include <norva/genhd.h>
#include <norva/notifier.h>
#include <norva/random.h>

/* Resource attribute bits the decoded form names. */
#ifndef IORESOURCE_MEM_64
#define IORESOURCE_MEM_64 0x00100000
#endif
#ifndef IORESOURCE_WINDOW
#define IORESOURCE_WINDOW 0x00200000
#endif
#include <norva/siphash.h>

#include "vsprintf.h"

/*
 * Services of subsystems not in the image yet, referenced weakly: absent, a
 * conversion takes its conservative path (addresses in hexadecimal instead
 * of symbols, zeros for %pK, no clock name).
 */
__BEGIN_DECLS
/* Provided by the kernel symbol table (kallsyms). */
int sprint_symbol(char *buffer, unsigned long address) __weak;
int sprint_symbol_no_offset(char *buffer, unsigned long address) __weak;
int sprint_backtrace(char *buffer, unsigned long address) __weak;
/* Provided by the credentials code: true in hard-interrupt, softirq-serving
 * or NMI context. */
bool kptr_in_interrupt(void) __weak;
/* Provided by the credentials code: true when the current task holds
 * CAP_SYSLOG (no audit record) and its effective user and group IDs equal
 * its real ones. */
bool kptr_current_may_see(void) __weak;
/* Provided by the common clock framework. */
struct clk;
const char *__clk_get_name(const struct clk *clk) __weak;

struct work_struct;
void enable_ptr_key_workfn(struct work_struct *work);
int initialize_ptr_random(void);
int debug_boot_weak_hash_enable(char *str);
__END_DECLS

extern "C" {
int kptr_restrict;
EXPORT_SYMBOL(kptr_restrict);
}

#define KSYM_BUF_LEN 256
#define PTR_WIDTH (2 * (int)sizeof(void *))

/* Symbols: the symbol service's text, or the address when there is none. */
static char *symbol_string(char *buf, char *end, void *ptr, struct printf_spec spec,
			   const char *fmt)
{
	char sym[KSYM_BUF_LEN];
	unsigned long value = (unsigned long)ptr;

	if (!sprint_symbol)
		return special_hex_number(buf, end, value, sizeof(void *));
	if (*fmt == 'B')
		sprint_backtrace(sym, value);
	else if (*fmt != 'f' && *fmt != 's')
		sprint_symbol(sym, value);
	else
		sprint_symbol_no_offset(sym, value);
	return string_nocheck(buf, end, sym, spec);
}

static char *resource_string(char *buf, char *end, struct resource *res,
			     struct printf_spec spec, const char *fmt)
{
	static const struct printf_spec io_spec = {
		.type = 0, .field_width = 6, .flags = SPECIAL | SMALL | ZEROPAD, .base = 16,
		.precision = -1,
	};
	static const struct printf_spec mem_spec = {
		.type = 0, .field_width = 10, .flags = SPECIAL | SMALL | ZEROPAD, .base = 16,
		.precision = -1,
	};
	static const struct printf_spec bus_spec = {
		.type = 0, .field_width = 2, .flags = SMALL | ZEROPAD, .base = 16, .precision = -1,
	};
	static const struct printf_spec str_spec = {
		.type = 0, .field_width = -1, .flags = LEFT, .base = 0, .precision = 10,
	};
	/* "[mem " start '-' end " 64bit pref window disabled]" or " flags 0x...". */
	char sym[2 * 20 + sizeof("[mem - 64bit pref window disabled]") + 2 * sizeof(unsigned long) +
		 sizeof(" flags 0x")];
	char *p = sym, *pend = sym + sizeof(sym);
	int decode = (fmt[0] == 'R') ? 1 : 0;
	const struct printf_spec *specp;

	*p++ = '[';
	if (res->flags & IORESOURCE_IO) {
		p = string_nocheck(p, pend, "io  ", str_spec);
		specp = &io_spec;
	} else if (res->flags & IORESOURCE_MEM) {
		p = string_nocheck(p, pend, "mem ", str_spec);
		specp = &mem_spec;
	} else if (res->flags & IORESOURCE_IRQ) {
		p = string_nocheck(p, pend, "irq ", str_spec);
		specp = &default_dec_spec;
	} else if (res->flags & IORESOURCE_DMA) {
		p = string_nocheck(p, pend, "dma ", str_spec);
		specp = &default_dec_spec;
	} else if (res->flags & IORESOURCE_BUS) {
		p = string_nocheck(p, pend, "bus ", str_spec);
		specp = &bus_spec;
	} else {
		p = string_nocheck(p, pend, "??? ", str_spec);
		specp = &mem_spec;
		decode = 0;
	}
	if (decode && (res->flags & IORESOURCE_UNSET)) {
		p = string_nocheck(p, pend, "size ", str_spec);
		p = number(p, pend, resource_size(res), *specp);
	} else {
		p = number(p, pend, res->start, *specp);
		if (res->start != res->end) {
			*p++ = '-';
			p = number(p, pend, res->end, *specp);
		}
	}
	if (decode) {
		if (res->flags & IORESOURCE_MEM_64)
			p = string_nocheck(p, pend, " 64bit", str_spec);
		if (res->flags & IORESOURCE_PREFETCH)
			p = string_nocheck(p, pend, " pref", str_spec);
		if (res->flags & IORESOURCE_WINDOW)
			p = string_nocheck(p, pend, " window", str_spec);
		if (res->flags & IORESOURCE_DISABLED)
			p = string_nocheck(p, pend, " disabled", str_spec);
	} else {
		p = string_nocheck(p, pend, " flags ", str_spec);
		p = number(p, pend, res->flags, default_flag_spec);
	}
	*p++ = ']';
	*p = '\0';
	return string_nocheck(buf, end, sym, spec);
}

/* Pointer values this small are not buffers but NULL or a small number. */
static bool bad_buffer(const void *addr)
{
	return (unsigned long)addr <= 16;
}

static char *hex_string(char *buf, char *end, const u8 *addr, struct printf_spec spec,
			const char *fmt)
{
	int i, len;
	char separator;

	if (spec.field_width == 0)
		return buf;
	if (bad_buffer(addr))
		return string_nocheck(buf, end, "(null)", spec);

	switch (fmt[1]) {
	case 'C': separator = ':'; break;
	case 'D': separator = '-'; break;
	case 'N': separator = 0; break;
	default: separator = ' '; break;
	}
	len = spec.field_width < 0 ? 1 : min(spec.field_width, 64);
	for (i = 0; i < len; ++i) {
		buf = put_char(buf, end, hex_asc_hi(addr[i]));
		buf = put_char(buf, end, hex_asc_lo(addr[i]));
		if (separator && i != len - 1)
			buf = put_char(buf, end, separator);
	}
	return buf;
}

static char *mac_address_string(char *buf, char *end, const u8 *addr, struct printf_spec spec,
				const char *fmt)
{
	char mac_addr[sizeof("xx:xx:xx:xx:xx:xx")];
	char *p = mac_addr;
	int i;
	char separator;
	bool reversed = false;

	switch (fmt[1]) {
	case 'F':
		separator = '-';
		break;
	case 'R':
		reversed = true;
		fallthrough;
	default:
		separator = ':';
		break;
	}
	for (i = 0; i < 6; i++) {
		p = hex_byte_pack(p, reversed ? addr[5 - i] : addr[i]);
		if (fmt[0] == 'M' && i != 5)
			*p++ = separator;
	}
	*p = '\0';
	return string_nocheck(buf, end, mac_addr, spec);
}

/* Dotted decimal; fmt[0] 'i' zero-fills each part to three digits, fmt[2]
 * 'h' or 'l' takes the bytes in reverse (host) order. */
static char *ip4_string(char *p, const u8 *addr, const char *fmt)
{
	static const struct printf_spec plain = {
		.type = 0, .field_width = -1, .flags = 0, .base = 10, .precision = -1,
	};
	struct printf_spec spec = plain;
	int index, step;

	if (fmt[0] == 'i')
		spec.precision = 3;
	switch (fmt[2]) {
	case 'h':
	case 'l':
		index = 3;
		step = -1;
		break;
	default:
		index = 0;
		step = 1;
		break;
	}
	for (int i = 0; i < 4; i++) {
		p = number(p, p + 4, addr[index], spec);
		if (i < 3)
			*p++ = '.';
		index += step;
	}
	*p = '\0';
	return p;
}

static inline unsigned int ip6_group(const u8 *addr, int i)
{
	return (addr[2 * i] << 8) | addr[2 * i + 1];
}

static char *ip6_compressed_string(char *p, const u8 *addr)
{
	int i, j, range;
	unsigned char zerolength[8];
	int longest = 1;
	int colonpos = -1;
	bool needcolon = false;
	bool v4mapped = !ip6_group(addr, 0) && !ip6_group(addr, 1) && !ip6_group(addr, 2) &&
			!ip6_group(addr, 3) && !ip6_group(addr, 4) && ip6_group(addr, 5) == 0xffff;
	bool isatap = (ip6_group(addr, 4) | 0x0200) == 0x0200 && ip6_group(addr, 5) == 0x5efe;
	bool use_ipv4 = v4mapped || isatap;

	memset(zerolength, 0, sizeof(zerolength));
	range = use_ipv4 ? 6 : 8;

	/* The length of the run of zero groups starting at each position. */
	for (i = 0; i < range; i++) {
		for (j = i; j < range; j++) {
			if (ip6_group(addr, j))
				break;
			zerolength[i]++;
		}
	}
	/* The longest run wins, the first on a tie; a single group stays. */
	for (i = 0; i < range; i++) {
		if (zerolength[i] > longest) {
			longest = zerolength[i];
			colonpos = i;
		}
	}

	for (i = 0; i < range; i++) {
		if (i == colonpos) {
			if (needcolon || i == 0)
				*p++ = ':';
			*p++ = ':';
			needcolon = false;
			i += longest - 1;
			continue;
		}
		if (needcolon) {
			*p++ = ':';
			needcolon = false;
		}
		unsigned int word = ip6_group(addr, i);
		u8 hi = word >> 8, lo = word & 0xff;

		if (hi) {
			if (hi > 0x0f)
				p = hex_byte_pack(p, hi);
			else
				*p++ = hex_asc_lo(hi);
			p = hex_byte_pack(p, lo);
		} else if (lo > 0x0f) {
			p = hex_byte_pack(p, lo);
		} else {
			*p++ = hex_asc_lo(lo);
		}
		needcolon = true;
	}
	if (use_ipv4) {
		if (needcolon)
			*p++ = ':';
		p = ip4_string(p, &addr[12], "I4");
	}
	*p = '\0';
	return p;
}

static char *ip6_string(char *p, const u8 *addr, const char *fmt)
{
	for (int i = 0; i < 8; i++) {
		p = hex_byte_pack(p, *addr++);
		p = hex_byte_pack(p, *addr++);
		if (fmt[0] == 'I' && i != 7)
			*p++ = ':';
	}
	*p = '\0';
	return p;
}

static char *ip6_addr_string(char *buf, char *end, const u8 *addr, struct printf_spec spec,
			     const char *fmt)
{
	char ip6_addr[sizeof("xxxx:xxxx:xxxx:xxxx:xxxx:xxxx:255.255.255.255")];

	if (fmt[0] == 'I' && fmt[2] == 'c')
		ip6_compressed_string(ip6_addr, addr);
	else
		ip6_string(ip6_addr, addr, fmt);
	return string_nocheck(buf, end, ip6_addr, spec);
}

static char *ip4_addr_string(char *buf, char *end, const u8 *addr, struct printf_spec spec,
			     const char *fmt)
{
	char ip4_addr[sizeof("255.255.255.255")];

	ip4_string(ip4_addr, addr, fmt);
	return string_nocheck(buf, end, ip4_addr, spec);
}

/* The socket address layouts (network byte order fields). */
struct sa_in {
	u16 family;
	__be16 port;
	u8 addr[4];
};
struct sa_in6 {
	u16 family;
	__be16 port;
	__be32 flowinfo;
	u8 addr[16];
	u32 scope_id;
};
#define SA_FAMILY_INET 2
#define SA_FAMILY_INET6 10

static inline u16 be16_value(__be16 v)
{
	const u8 *b = (const u8 *)&v;

	return (b[0] << 8) | b[1];
}

static inline u32 be32_value(__be32 v)
{
	const u8 *b = (const u8 *)&v;

	return ((u32)b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

static char *ip6_addr_string_sa(char *buf, char *end, const struct sa_in6 *sa,
				struct printf_spec spec, const char *fmt)
{
	bool have_p = false, have_s = false, have_f = false, have_c = false;
	char ip6_addr[sizeof("[xxxx:xxxx:xxxx:xxxx:xxxx:xxxx:255.255.255.255]") + sizeof(":12345") +
		      sizeof("/123456789") + sizeof("%1234567890")];
	char *p = ip6_addr, *pend = ip6_addr + sizeof(ip6_addr);
	char fmt6[2] = {fmt[0], '6'};
	int off = 0;

	fmt++;
	while (isalpha(*++fmt)) {
		switch (*fmt) {
		case 'p': have_p = true; break;
		case 'f': have_f = true; break;
		case 's': have_s = true; break;
		case 'c': have_c = true; break;
		}
	}
	if (have_p || have_s || have_f) {
		*p = '[';
		off = 1;
	}
	if (fmt6[0] == 'I' && have_c)
		p = ip6_compressed_string(ip6_addr + off, sa->addr);
	else
		p = ip6_string(ip6_addr + off, sa->addr, fmt6);
	if (have_p || have_s || have_f)
		*p++ = ']';
	if (have_p) {
		*p++ = ':';
		p = number(p, pend, be16_value(sa->port), default_dec_spec);
	}
	if (have_f) {
		*p++ = '/';
		p = number(p, pend, be32_value(sa->flowinfo) & 0x0fffffff, default_dec_spec);
	}
	if (have_s) {
		*p++ = '%';
		p = number(p, pend, sa->scope_id, default_dec_spec);
	}
	*p = '\0';
	return string_nocheck(buf, end, ip6_addr, spec);
}

static char *ip4_addr_string_sa(char *buf, char *end, const struct sa_in *sa,
				struct printf_spec spec, const char *fmt)
{
	bool have_p = false;
	char ip4_addr[sizeof("255.255.255.255") + sizeof(":12345")];
	char *p, *pend = ip4_addr + sizeof(ip4_addr);
	char fmt4[3] = {fmt[0], '4', 0};

	fmt++;
	while (isalpha(*++fmt)) {
		switch (*fmt) {
		case 'p':
			have_p = true;
			break;
		case 'h':
		case 'l':
		case 'n':
		case 'b':
			fmt4[2] = *fmt;
			break;
		}
	}
	p = ip4_string(ip4_addr, sa->addr, fmt4);
	if (have_p) {
		*p++ = ':';
		p = number(p, pend, be16_value(sa->port), default_dec_spec);
	}
	*p = '\0';
	return string_nocheck(buf, end, ip4_addr, spec);
}

/* Returns NULL when the suffix is not an address form (hashed instead). */
static char *ip_addr_string(char *buf, char *end, const void *ptr, struct printf_spec spec,
			    const char *fmt)
{
	switch (fmt[1]) {
	case '6':
		return ip6_addr_string(buf, end, (const u8 *)ptr, spec, fmt);
	case '4':
		return ip4_addr_string(buf, end, (const u8 *)ptr, spec, fmt);
	case 'S': {
		u16 family = *(const u16 *)ptr;

		if (family == SA_FAMILY_INET)
			return ip4_addr_string_sa(buf, end, (const struct sa_in *)ptr, spec, fmt);
		if (family == SA_FAMILY_INET6)
			return ip6_addr_string_sa(buf, end, (const struct sa_in6 *)ptr, spec, fmt);
		return string_nocheck(buf, end, "(invalid address)", spec);
	}
	}
	return NULL;
}

static char *escaped_string(char *buf, char *end, const u8 *addr, struct printf_spec spec,
			    const char *fmt)
{
	bool found = true;
	int count = 1;
	unsigned int flags = 0;
	int len;

	if (spec.field_width == 0)
		return buf;
	if (bad_buffer(addr))
		return string_nocheck(buf, end, "(null)", spec);
	if (spec.field_width > 0)
		count = spec.field_width;

	while (found) {
		switch (*++fmt) {
		case 'a': flags |= ESCAPE_ANY; break;
		case 'c': flags |= ESCAPE_SPECIAL; break;
		case 'h': flags |= ESCAPE_HEX; break;
		case 'n': flags |= ESCAPE_NULL; break;
		case 'o': flags |= ESCAPE_OCTAL; break;
		case 'p': flags |= ESCAPE_NP; break;
		case 's': flags |= ESCAPE_SPACE; break;
		default: found = false; break;
		}
	}
	if (!flags)
		flags = ESCAPE_ANY_NP;
	len = string_escape_mem((const char *)addr, count, buf, room_left(buf, end), flags, NULL);
	return pos_add(buf, len);
}

static const u8 uuid_index[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
static const u8 guid_index[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

static char *uuid_string(char *buf, char *end, const u8 *addr, struct printf_spec spec,
			 const char *fmt)
{
	char uuid[sizeof("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx")];
	char *p = uuid;
	const u8 *index = uuid_index;
	bool uc = false;

	switch (*(++fmt)) {
	case 'L':
		uc = true;
		fallthrough;
	case 'l':
		index = guid_index;
		break;
	case 'B':
		uc = true;
		break;
	}
	for (int i = 0; i < 16; i++) {
		if (uc)
			p = hex_byte_pack_upper(p, addr[index[i]]);
		else
			p = hex_byte_pack(p, addr[index[i]]);
		switch (i) {
		case 3:
		case 5:
		case 7:
		case 9:
			*p++ = '-';
			break;
		}
	}
	*p = 0;
	return string_nocheck(buf, end, uuid, spec);
}

static char *va_format(char *buf, char *end, const struct va_format *va_fmt)
{
	va_list va;

	va_copy(va, *va_fmt->va);
	buf = pos_add(buf, vsnprintf(buf, room_left(buf, end), va_fmt->fmt, va));
	va_end(va);
	return buf;
}

static char *netdev_bits(char *buf, char *end, const void *addr, const char *fmt)
{
	if (fmt[1] == 'F')
		return special_hex_number(buf, end, *(const u64 *)addr, sizeof(u64));
	return special_hex_number(buf, end, (unsigned long)addr, sizeof(void *));
}

static char *address_val(char *buf, char *end, const void *addr)
{
	/* Physical and DMA addresses are 64 bits wide in this build. */
	return special_hex_number(buf, end, *(const u64 *)addr, sizeof(u64));
}

/* Flag-name tables: rows whose whole mask is present print their name. */
struct trace_print_flags {
	unsigned long mask;
	const char *name;
};

static const struct trace_print_flags pageflag_names[] = {
	{0x1, "locked"}, {0x80, "waiters"}, {0x2, "error"}, {0x4, "referenced"},
	{0x8, "uptodate"}, {0x10, "dirty"}, {0x20, "lru"}, {0x40, "active"},
	{0x100, "slab"}, {0x200, "owner_priv_1"}, {0x400, "arch_1"}, {0x800, "reserved"},
	{0x1000, "private"}, {0x2000, "private_2"}, {0x4000, "writeback"}, {0x8000, "head"},
	{0x10000, "mappedtodisk"}, {0x20000, "reclaim"}, {0x40000, "swapbacked"},
	{0x80000, "unevictable"}, {0x100000, "mlocked"}, {0, NULL},
};
#define PAGEFLAGS_MASK 0x1fffffUL

static const struct trace_print_flags vmaflag_names[] = {
	{0x1, "read"}, {0x2, "write"}, {0x4, "exec"}, {0x8, "shared"},
	{0x10, "mayread"}, {0x20, "maywrite"}, {0x40, "mayexec"}, {0x80, "mayshare"},
	{0x100, "growsdown"}, {0x200, "uffd_missing"}, {0x400, "pfnmap"}, {0x800, "denywrite"},
	{0x1000, "uffd_wp"}, {0x2000, "locked"}, {0x4000, "io"}, {0x8000, "seqread"},
	{0x10000, "randread"}, {0x20000, "dontcopy"}, {0x40000, "dontexpand"},
	{0x80000, "lockonfault"}, {0x100000, "account"}, {0x200000, "noreserve"},
	{0x400000, "hugetlb"}, {0x1000000, "arch_1"}, {0x2000000, "wipeonfork"},
	{0x4000000, "dontdump"}, {0x10000000, "mixedmap"}, {0x20000000, "hugepage"},
	{0x40000000, "nohugepage"}, {0x80000000, "mergeable"}, {0, NULL},
};

static const struct trace_print_flags gfpflag_names[] = {
	{0x2342ca, "GFP_TRANSHUGE"}, {0x342ca, "GFP_TRANSHUGE_LIGHT"},
	{0x6200ca, "GFP_HIGHUSER_MOVABLE"}, {0x6200c2, "GFP_HIGHUSER"}, {0x6200c0, "GFP_USER"},
	{0x7000c0, "GFP_KERNEL_ACCOUNT"}, {0x6000c0, "GFP_KERNEL"}, {0x600040, "GFP_NOFS"},
	{0x480020, "GFP_ATOMIC"}, {0x600000, "GFP_NOIO"}, {0x400000, "GFP_NOWAIT"},
	{0x1, "GFP_DMA"}, {0x2, "__GFP_HIGHMEM"}, {0x4, "GFP_DMA32"}, {0x20, "__GFP_HIGH"},
	{0x80000, "__GFP_ATOMIC"}, {0x40, "__GFP_IO"}, {0x80, "__GFP_FS"},
	{0x200, "__GFP_NOWARN"}, {0x400, "__GFP_RETRY_MAYFAIL"}, {0x800, "__GFP_NOFAIL"},
	{0x1000, "__GFP_NORETRY"}, {0x4000, "__GFP_COMP"}, {0x8000, "__GFP_ZERO"},
	{0x10000, "__GFP_NOMEMALLOC"}, {0x2000, "__GFP_MEMALLOC"}, {0x20000, "__GFP_HARDWALL"},
	{0x40000, "__GFP_THISNODE"}, {0x10, "__GFP_RECLAIMABLE"}, {0x8, "__GFP_MOVABLE"},
	{0x100000, "__GFP_ACCOUNT"}, {0x100, "__GFP_WRITE"}, {0x600000, "__GFP_RECLAIM"},
	{0x200000, "__GFP_DIRECT_RECLAIM"}, {0x400000, "__GFP_KSWAPD_RECLAIM"}, {0, NULL},
};

static char *format_flags(char *buf, char *end, unsigned long flags,
			  const struct trace_print_flags *names)
{
	for (; flags && names->name; names++) {
		unsigned long mask = names->mask;

		if ((flags & mask) != mask)
			continue;
		buf = string_nocheck(buf, end, names->name, default_str_spec);
		flags &= ~mask;
		if (flags)
			buf = put_char(buf, end, '|');
	}
	if (flags)
		buf = number(buf, end, flags, default_flag_spec);
	return buf;
}

static char *flags_string(char *buf, char *end, const void *flags_ptr, const char *fmt)
{
	unsigned long flags;
	const struct trace_print_flags *names;

	switch (fmt[1]) {
	case 'p':
		flags = *(const unsigned long *)flags_ptr & PAGEFLAGS_MASK;
		names = pageflag_names;
		break;
	case 'v':
		flags = *(const unsigned long *)flags_ptr;
		names = vmaflag_names;
		break;
	case 'g':
		flags = *(const unsigned int *)flags_ptr;
		names = gfpflag_names;
		break;
	default:
		WARN_ONCE(1, "Unsupported flags modifier: %c\n", fmt[1]);
		return buf;
	}
	return format_flags(buf, end, flags, names);
}

static inline bool bitmap_bit(const unsigned long *bitmap, int nr)
{
	return (bitmap[nr / 32] >> (nr % 32)) & 1;
}

static char *bitmap_string(char *buf, char *end, const unsigned long *bitmap,
			   struct printf_spec spec)
{
	const int CHUNKSZ = 32;
	int nr_bits = max((int)spec.field_width, 0);
	int i, chunksz;
	bool first = true;

	/* The first (most significant) chunk may be short. */
	spec.flags = SMALL | ZEROPAD;
	spec.base = 16;
	spec.precision = -1;
	chunksz = nr_bits & (CHUNKSZ - 1);
	if (chunksz == 0)
		chunksz = CHUNKSZ;

	i = ALIGN(nr_bits, CHUNKSZ) - CHUNKSZ;
	for (; i >= 0; i -= CHUNKSZ) {
		u32 chunkmask = chunksz == 32 ? ~0u : ((1u << chunksz) - 1);
		u32 val = (bitmap[i / 32] >> (i % 32)) & chunkmask;

		if (!first)
			buf = put_char(buf, end, ',');
		first = false;
		spec.field_width = DIV_ROUND_UP(chunksz, 4);
		buf = number(buf, end, val, spec);
		chunksz = CHUNKSZ;
	}
	return buf;
}

static char *bitmap_list_string(char *buf, char *end, const unsigned long *bitmap,
				struct printf_spec spec)
{
	int nr_bits = max((int)spec.field_width, 0);
	bool first = true;
	int cur = 0;

	while (cur < nr_bits) {
		if (!bitmap_bit(bitmap, cur)) {
			cur++;
			continue;
		}
		int rbot = cur;

		while (cur + 1 < nr_bits && bitmap_bit(bitmap, cur + 1))
			cur++;
		if (!first)
			buf = put_char(buf, end, ',');
		first = false;
		buf = number(buf, end, rbot, default_dec_spec);
		if (rbot < cur) {
			buf = put_char(buf, end, '-');
			buf = number(buf, end, cur, default_dec_spec);
		}
		cur++;
	}
	return buf;
}

/* The part of a node's full name after its last '/'. */
static const char *kbasename(const char *path)
{
	const char *tail = strrchr(path, '/');

	return tail ? tail + 1 : path;
}

static char *device_node_full_name(char *buf, char *end, const struct device_node *np)
{
	const struct device_node *parent = np->parent;
	int depth;

	if (!parent)
		return string_nocheck(buf, end, "/", default_str_spec);
	for (depth = 0; parent->parent; depth++)
		parent = parent->parent;
	/* From the node nearest the root down to np itself. */
	for (; depth >= 0; depth--) {
		const struct device_node *n = np;

		for (int i = 0; i < depth; i++)
			n = n->parent;
		buf = put_char(buf, end, '/');
		buf = string(buf, end, kbasename(n->full_name), default_str_spec);
	}
	return buf;
}

static char *device_node_string(char *buf, char *end, const struct device_node *dn,
				struct printf_spec spec, const char *fmt)
{
	static const char options[] = "fnpPFcC";
	char *buf_start = buf;
	struct printf_spec str_spec = spec;
	const char *opts = fmt + 2; /* after "OF" */
	bool pass;

	str_spec.field_width = -1;
	if ((unsigned long)dn < PRINTF_BAD_PTR)
		return string_nocheck(buf, end, "(null)", spec);
	if (!*opts || !strchr(options, *opts))
		opts = "f";

	for (pass = false; *opts && strchr(options, *opts); opts++, pass = true) {
		if (pass)
			buf = put_char(buf, end, ':');
		switch (*opts) {
		case 'f':
			buf = device_node_full_name(buf, end, dn);
			break;
		case 'n':
			buf = string(buf, end, dn->name, str_spec);
			break;
		case 'p':
			buf = number(buf, end, (unsigned int)dn->phandle, default_dec_spec);
			break;
		case 'P': {
			const char *p = kbasename(dn->full_name ? dn->full_name : "");

			buf = string(buf, end, *p ? p : "/", str_spec);
			break;
		}
		case 'F': {
			char tbuf[5];

			tbuf[0] = of_node_check_flag(dn, OF_DYNAMIC) ? 'D' : '-';
			tbuf[1] = of_node_check_flag(dn, OF_DETACHED) ? 'd' : '-';
			tbuf[2] = of_node_check_flag(dn, OF_POPULATED) ? 'P' : '-';
			tbuf[3] = of_node_check_flag(dn, OF_POPULATED_BUS) ? 'B' : '-';
			tbuf[4] = '\0';
			buf = string_nocheck(buf, end, tbuf, str_spec);
			break;
		}
		case 'c': {
			const char *p;

			if (!of_property_read_string(dn, "compatible", &p))
				buf = string(buf, end, p, str_spec);
			break;
		}
		case 'C': {
			int len = 0;
			const struct property *prop = of_find_property(dn, "compatible", &len);
			const char *p = prop ? (const char *)prop->value : NULL;
			const char *vend = p ? p + len : NULL;
			bool has_mult = false;

			/* The value is a list of NUL-terminated strings. */
			while (p && p < vend) {
				size_t n = strnlen(p, vend - p);

				if (has_mult)
					buf = put_char(buf, end, ',');
				buf = put_char(buf, end, '"');
				buf = put_literal(buf, end, p, n);
				buf = put_char(buf, end, '"');
				has_mult = true;
				p += n + 1;
			}
			break;
		}
		}
	}
	return widen_string(buf, pos_diff(buf, buf_start), end, spec);
}

/*
 * The last 1 to 4 components of a dentry's path. The root is its own
 * parent and contributes an empty component, so a path reaching it starts
 * with '/'. There is no RCU in this build yet: names are read directly.
 */
static char *dentry_name(char *buf, char *end, const struct dentry *d, struct printf_spec spec,
			 const char *fmt)
{
	const char *array[4], *s;
	const struct dentry *p;
	int depth;
	int i, n;

	switch (fmt[1]) {
	case '2':
	case '3':
	case '4':
		depth = fmt[1] - '0';
		break;
	default:
		depth = 1;
	}

	for (i = 0; i < depth; i++, d = p) {
		p = READ_ONCE(d->d_parent);
		array[i] = (const char *)READ_ONCE(d->d_name.name);
		if (p == d) {
			if (i)
				array[i] = "";
			i++;
			break;
		}
	}
	s = array[--i];
	for (n = 0; n != spec.precision; n++) {
		char c = *s++;

		if (!c) {
			if (!i)
				break;
			c = '/';
			s = array[--i];
		}
		buf = put_char(buf, end, c);
	}
	return widen_string(buf, n, end, spec);
}

/* The disk's name, then the partition number ('p' between after a digit). */
static char *bdev_name(char *buf, char *end, const struct block_device *bdev,
		       struct printf_spec spec)
{
	const struct gendisk *hd = bdev->bd_disk;

	buf = string(buf, end, hd->disk_name, spec);
	if (bdev->bd_part && bdev->bd_part->partno) {
		size_t len = strnlen(hd->disk_name, DISK_NAME_LEN);

		if (len && isdigit(hd->disk_name[len - 1]))
			buf = put_char(buf, end, 'p');
		buf = number(buf, end, bdev->bd_part->partno, spec);
	}
	return buf;
}

/* The hashing key for plain %p, filled once from the random pool. */
static siphash_key_t ptr_key;
/* On until ptr_key is filled; switched off exactly once, after the key. */
static bool not_filled_random_ptr_key = true;
static bool debug_boot_weak_hash __ro_after_init;

extern "C" int __init debug_boot_weak_hash_enable(char *str)
{
	debug_boot_weak_hash = true;
	printk(KERN_INFO "debug_boot_weak_hash enabled\n");
	return 0;
}
early_param("debug_boot_weak_hash", debug_boot_weak_hash_enable);

static void ptr_key_filled(void)
{
	/* The key bytes are stored before readers may see the switch off. */
	__atomic_thread_fence(__ATOMIC_RELEASE);
	WRITE_ONCE(not_filled_random_ptr_key, false);
}

extern "C" void enable_ptr_key_workfn(struct work_struct *work)
{
	if (!READ_ONCE(not_filled_random_ptr_key))
		return;
	get_random_bytes(&ptr_key, sizeof(ptr_key));
	ptr_key_filled();
}

/*
 * The notifier the random-number generator calls once it is fully seeded.
 * The key is filled by enable_ptr_key_workfn; there is no workqueue in
 * this build to defer it to, so the notifier runs it directly.
 */
static int fill_random_ptr_key(struct notifier_block *nb, unsigned long action, void *data)
{
	enable_ptr_key_workfn(NULL);
	return NOTIFY_DONE;
}

static struct notifier_block random_ready = {
	.notifier_call = fill_random_ptr_key,
	.next = NULL,
	.priority = 0,
};

/*
 * Fills the key from the processor's random source when it gives all 16
 * bytes; else waits for the generator to be seeded (filling at once when it
 * already is).
 */
extern "C" int __init initialize_ptr_random(void)
{
	siphash_key_t key;
	int ret = 0;

	if (get_random_bytes_arch(&key, sizeof(key)) == sizeof(key)) {
		ptr_key = key;
		ptr_key_filled();
	} else {
		ret = register_random_ready_notifier(&random_ready);
		if (ret == -EALREADY) {
			enable_ptr_key_workfn(NULL);
			ret = 0;
		}
	}
	memzero_explicit(&key, sizeof(key));
	return ret;
}
early_initcall(initialize_ptr_random);

static char *ptr_to_id(char *buf, char *end, const void *ptr, struct printf_spec spec)
{
	unsigned long hashval;

	if (unlikely(debug_boot_weak_hash)) {
		hashval = (u32)((unsigned long)ptr * 0x61C88647u);
		return pointer_string(buf, end, (const void *)hashval, spec);
	}
	if (READ_ONCE(not_filled_random_ptr_key)) {
		if (spec.field_width == -1)
			spec.field_width = PTR_WIDTH;
		return string_nocheck(buf, end, "(ptrval)", spec);
	}
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	hashval = (unsigned long)siphash_1u32((u32)(unsigned long)ptr, &ptr_key);
	return pointer_string(buf, end, (const void *)hashval, spec);
}

/* A clock's name; without the clock framework the pointer is hashed. */
static char *clock_name(char *buf, char *end, const struct clk *clk, struct printf_spec spec)
{
	if (!__clk_get_name)
		return ptr_to_id(buf, end, clk, spec);
	return string(buf, end, __clk_get_name(clk), spec);
}

static char *restricted_pointer(char *buf, char *end, const void *ptr, struct printf_spec spec)
{
	switch (kptr_restrict) {
	case 0:
		return ptr_to_id(buf, end, ptr, spec);
	case 1:
		if (kptr_in_interrupt && kptr_in_interrupt()) {
			if (spec.field_width == -1)
				spec.field_width = PTR_WIDTH;
			return string_nocheck(buf, end, "pK-error", spec);
		}
		if (!kptr_current_may_see || !kptr_current_may_see())
			ptr = NULL;
		break;
	default:
		ptr = NULL;
		break;
	}
	return pointer_string(buf, end, ptr, spec);
}

char *pointer(const char *fmt, char *buf, char *end, void *ptr, struct printf_spec spec)
{
	if (!ptr && *fmt != 'K' && *fmt != 'x') {
		/* Right-aligned in the width of a pointer when none was given. */
		if (spec.field_width == -1)
			spec.field_width = PTR_WIDTH;
		return string_nocheck(buf, end, "(null)", spec);
	}

	switch (*fmt) {
	case 'F':
	case 'f':
	case 'S':
	case 's':
	case 'B':
		return symbol_string(buf, end, ptr, spec, fmt);
	case 'R':
	case 'r':
		return resource_string(buf, end, (struct resource *)ptr, spec, fmt);
	case 'h':
		return hex_string(buf, end, (const u8 *)ptr, spec, fmt);
	case 'b':
		if (fmt[1] == 'l')
			return bitmap_list_string(buf, end, (const unsigned long *)ptr, spec);
		return bitmap_string(buf, end, (const unsigned long *)ptr, spec);
	case 'M':
	case 'm':
		return mac_address_string(buf, end, (const u8 *)ptr, spec, fmt);
	case 'I':
	case 'i': {
		char *r = ip_addr_string(buf, end, ptr, spec, fmt);

		if (r)
			return r;
		break;
	}
	case 'E':
		return escaped_string(buf, end, (const u8 *)ptr, spec, fmt);
	case 'U':
		return uuid_string(buf, end, (const u8 *)ptr, spec, fmt);
	case 'V':
		return va_format(buf, end, (const struct va_format *)ptr);
	case 'K':
		return restricted_pointer(buf, end, ptr, spec);
	case 'N':
		return netdev_bits(buf, end, ptr, fmt);
	case 'a':
		return address_val(buf, end, ptr);
	case 'G':
		return flags_string(buf, end, ptr, fmt);
	case 'x':
		return pointer_string(buf, end, ptr, spec);
	case 'd':
		return dentry_name(buf, end, (const struct dentry *)ptr, spec, fmt);
	case 'D':
		return dentry_name(buf, end, ((const struct file *)ptr)->f_path.dentry, spec, fmt);
	case 'g':
		return bdev_name(buf, end, (const struct block_device *)ptr, spec);
	case 'C':
		return clock_name(buf, end, (const struct clk *)ptr, spec);
	case 'O':
		if (fmt[1] == 'F')
			return device_node_string(buf, end, (const struct device_node *)ptr, spec, fmt);
		break;
	}
	return ptr_to_id(buf, end, ptr, spec);
}
