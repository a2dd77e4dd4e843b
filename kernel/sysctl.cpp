// SPDX-License-Identifier: GPL-2.0
/*
 * The standard handlers of tunables: they convert between the text a
 * reader or writer sees and the entry's data (maxlen bytes). Numbers are
 * written as decimal text separated by white space; a read gives them
 * separated by tabs and ended by a newline, and only from position 0.
 */
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <asm/uaccess.h>

/* Longest text accepted by one write. */
#define SYSCTL_WRITE_MAX 4095

namespace {

/* The value stored in data, its bounds and the text-to-value conversion. */
struct conv {
	bool is_signed;
	/* Text value (magnitude, sign) to stored value; false when out of range. */
	bool (*to_data)(bool neg, unsigned long long text, long long *out);
	/* Stored value to text value. */
	long long (*to_text)(long long data);
};

inline bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/* The writer's text (at most SYSCTL_WRITE_MAX bytes), NUL-terminated, or an error pointer. */
char *fetch_text(const void __user *buffer, size_t len)
{
	char *kbuf;

	len = min_t(size_t, len, SYSCTL_WRITE_MAX);
	kbuf = (char *)kmalloc(len + 1, GFP_KERNEL);
	if (!kbuf)
		return (char *)ERR_PTR(-ENOMEM);
	if (copy_from_user(kbuf, buffer, len)) {
		kfree(kbuf);
		return (char *)ERR_PTR(-EFAULT);
	}
	kbuf[len] = '\0';
	return kbuf;
}

/* Formats one value per element (tab-separated, newline-ended) and gives the reader *lenp of it. */
template <typename Fmt>
int give_values(void __user *buffer, size_t *lenp, loff_t *ppos, size_t nvals, Fmt fmt)
{
	char kbuf[256];
	size_t pos = 0;

	for (size_t i = 0; i < nvals && pos < sizeof(kbuf); i++)
		pos += fmt(kbuf + pos, sizeof(kbuf) - pos, i ? "\t" : "", i);
	if (pos < sizeof(kbuf))
		pos += snprintf(kbuf + pos, sizeof(kbuf) - pos, "\n");
	pos = min(pos, sizeof(kbuf) - 1);
	pos = min(pos, *lenp);
	if (copy_to_user(buffer, kbuf, pos))
		return -EFAULT;
	*lenp = pos;
	*ppos += pos;
	return 0;
}

/*
 * The next number of text at *p: optional '-', digits, then a blank or the
 * end. 1 and the magnitude when one was read, 0 at the end, -EINVAL else.
 */
int next_number(const char **p, bool *neg, unsigned long long *val)
{
	const char *s = *p;
	unsigned long long v = 0;

	while (is_blank(*s))
		s++;
	if (!*s) {
		*p = s;
		return 0;
	}
	*neg = *s == '-';
	if (*neg)
		s++;
	if (*s < '0' || *s > '9')
		return -EINVAL;
	for (; *s >= '0' && *s <= '9'; s++) {
		if (v > (ULLONG_MAX - (*s - '0')) / 10)
			return -EINVAL;
		v = v * 10 + (*s - '0');
	}
	if (*s && !is_blank(*s))
		return -EINVAL;
	*p = s;
	*val = v;
	return 1;
}

/*
 * Reads or writes the vector of ints (or unsigned ints) at data, each kept
 * within [*min, *max] when bounds are given. A write takes at most 16.
 */
int do_proc_vec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		loff_t *ppos, const struct conv &cv, const void *min, const void *max)
{
	size_t nvals = table->maxlen / sizeof(int);
	auto load = [&](const void *base, size_t i) -> long long {
		if (cv.is_signed)
			return ((const int *)base)[i];
		return ((const unsigned int *)base)[i];
	};

	if (!table->data || !nvals || !*lenp || (*ppos && !write)) {
		*lenp = 0;
		return 0;
	}

	if (write) {
		long long vals[16];
		size_t n = 0, len = *lenp;
		char *kbuf;
		const char *p;
		int err = 0;

		/* Writes continue nowhere: a non-zero position is ignored. */
		if (*ppos)
			return 0;
		kbuf = fetch_text(buffer, len);
		if (IS_ERR(kbuf))
			return PTR_ERR(kbuf);
		p = kbuf;
		/* Every value is checked before any is stored. */
		while (n < nvals && n < ARRAY_SIZE(vals)) {
			unsigned long long text;
			bool neg = false;
			int got = next_number(&p, &neg, &text);

			if (got < 0) {
				err = got;
				break;
			}
			if (!got)
				break;
			if ((neg && !cv.is_signed) || !cv.to_data(neg, text, &vals[n]) ||
			    (min && vals[n] < load(min, 0)) || (max && vals[n] > load(max, 0))) {
				err = -EINVAL;
				break;
			}
			n++;
		}
		kfree(kbuf);
		if (!err && !n)
			err = -EINVAL;
		if (err)
			return err;
		for (size_t i = 0; i < n; i++) {
			if (cv.is_signed)
				((int *)table->data)[i] = (int)vals[i];
			else
				((unsigned int *)table->data)[i] = (unsigned int)vals[i];
		}
		*ppos += *lenp;
		return 0;
	}

	return give_values(buffer, lenp, ppos, nvals, [&](char *out, size_t room, const char *sep, size_t i) {
		long long v = cv.to_text(load(table->data, i));

		if (cv.is_signed)
			return snprintf(out, room, "%s%lld", sep, v);
		return snprintf(out, room, "%s%llu", sep, (unsigned long long)v);
	});
}

bool fits_int(long long v)
{
	return v >= INT_MIN && v <= INT_MAX;
}

bool int_to_data(bool neg, unsigned long long text, long long *out)
{
	if (text > (unsigned long long)INT_MAX + neg)
		return false;
	*out = neg ? -(long long)text : (long long)text;
	return true;
}

bool uint_to_data(bool neg, unsigned long long text, long long *out)
{
	if (text > UINT_MAX)
		return false;
	*out = (long long)text;
	return true;
}

long long identity(long long v)
{
	return v;
}

const conv int_conv = {true, int_to_data, identity};
const conv uint_conv = {false, uint_to_data, identity};

/* Seconds in the text, jiffies in data. */
const conv jiffies_conv = {
	true,
	[](bool neg, unsigned long long text, long long *out) {
		if (text > (unsigned long long)INT_MAX / HZ)
			return false;
		*out = (neg ? -(long long)text : (long long)text) * HZ;
		return true;
	},
	[](long long v) -> long long { return v / HZ; },
};

/* Clock ticks of user space in the text. */
const conv userhz_conv = {
	true,
	[](bool neg, unsigned long long text, long long *out) {
		if (neg || text > UINT_MAX)
			return false;
		long long j = (long long)clock_t_to_jiffies((unsigned long)text);
		if (!fits_int(j))
			return false;
		*out = j;
		return true;
	},
	[](long long v) -> long long {
		return v < 0 ? -(long long)jiffies_to_clock_t(-v) : (long long)jiffies_to_clock_t(v);
	},
};

/* Milliseconds in the text. */
const conv ms_conv = {
	true,
	[](bool neg, unsigned long long text, long long *out) {
		if (text > UINT_MAX)
			return false;
		long long j = (long long)msecs_to_jiffies((unsigned int)text);
		if (!fits_int(j))
			return false;
		*out = neg ? -j : j;
		return true;
	},
	[](long long v) -> long long {
		return v < 0 ? -(long long)jiffies_to_msecs(-v) : (long long)jiffies_to_msecs(v);
	},
};

/*
 * Unsigned longs, text multiplied by convmul and divided by convdiv on the
 * way in, the reverse on the way out; bounds in data units.
 */
int do_proc_ulongvec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos, unsigned long convmul, unsigned long convdiv)
{
	unsigned long *data = (unsigned long *)table->data;
	const unsigned long *min = (const unsigned long *)table->extra1;
	const unsigned long *max = (const unsigned long *)table->extra2;
	size_t nvals = table->maxlen / sizeof(unsigned long);

	if (!data || !nvals || !*lenp || (*ppos && !write)) {
		*lenp = 0;
		return 0;
	}

	if (write) {
		unsigned long vals[16];
		size_t n = 0, len = *lenp;
		const char *p;
		char *kbuf;
		int err = 0;

		if (*ppos)
			return 0;
		kbuf = fetch_text(buffer, len);
		if (IS_ERR(kbuf))
			return PTR_ERR(kbuf);
		p = kbuf;
		while (n < nvals && n < ARRAY_SIZE(vals)) {
			unsigned long long text, v;
			bool neg = false;
			int got = next_number(&p, &neg, &text);

			if (got <= 0) {
				err = got;
				break;
			}
			v = text * convmul / convdiv;
			if (neg || text > ULONG_MAX / convmul || v > ULONG_MAX ||
			    (min && v < *min) || (max && v > *max)) {
				err = -EINVAL;
				break;
			}
			vals[n++] = (unsigned long)v;
		}
		kfree(kbuf);
		if (!err && !n)
			err = -EINVAL;
		if (err)
			return err;
		memcpy(data, vals, n * sizeof(unsigned long));
		*ppos += *lenp;
		return 0;
	}

	return give_values(buffer, lenp, ppos, nvals, [&](char *out, size_t room, const char *sep, size_t i) {
		return snprintf(out, room, "%s%llu", sep, (unsigned long long)data[i] * convdiv / convmul);
	});
}

} // namespace

/*
 * A string of at most maxlen - 1 bytes: a write at position 0 replaces it
 * (up to the first newline), a read gives it from the position, then a
 * newline.
 */
extern "C" int proc_dostring(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			     loff_t *ppos)
{
	char *data = (char *)table->data;
	size_t maxlen = table->maxlen;

	if (!data || !maxlen || !*lenp) {
		*lenp = 0;
		return 0;
	}
	if (write) {
		size_t len = min(*lenp, maxlen - 1);
		char *kbuf;
		char *nl;

		if (*ppos)
			return 0;
		kbuf = fetch_text(buffer, len);
		if (IS_ERR(kbuf))
			return PTR_ERR(kbuf);
		nl = strchr(kbuf, '\n');
		if (nl)
			*nl = '\0';
		strscpy(data, kbuf, maxlen);
		kfree(kbuf);
		*ppos += *lenp;
		return 0;
	}

	size_t len = strnlen(data, maxlen);
	size_t from = *ppos;
	size_t n = 0;

	if (from < len) {
		n = min(*lenp, len - from);
		if (copy_to_user(buffer, data + from, n))
			return -EFAULT;
	}
	if (n < *lenp && from + n == len) {
		if (copy_to_user((char __user *)buffer + n, "\n", 1))
			return -EFAULT;
		n++;
	}
	*lenp = n;
	*ppos += n;
	return 0;
}
EXPORT_SYMBOL(proc_dostring);

/*
 * The int handlers differ in the conversion and in whether extra1 and
 * extra2 point at the minimum and maximum (either may be NULL).
 */
#define DEFINE_INT_HANDLER(name, conv, bounded)                                              \
	extern "C" int name(struct ctl_table *table, int write, void __user *buffer,          \
			    size_t *lenp, loff_t *ppos)                                       \
	{                                                                                     \
		return do_proc_vec(table, write, buffer, lenp, ppos, conv,                    \
				   bounded ? table->extra1 : NULL, bounded ? table->extra2 : NULL); \
	}                                                                                     \
	EXPORT_SYMBOL(name)

DEFINE_INT_HANDLER(proc_dointvec, int_conv, false);
DEFINE_INT_HANDLER(proc_douintvec, uint_conv, false);
DEFINE_INT_HANDLER(proc_dointvec_minmax, int_conv, true);
DEFINE_INT_HANDLER(proc_douintvec_minmax, uint_conv, true);
DEFINE_INT_HANDLER(proc_dointvec_jiffies, jiffies_conv, false);
DEFINE_INT_HANDLER(proc_dointvec_userhz_jiffies, userhz_conv, false);
DEFINE_INT_HANDLER(proc_dointvec_ms_jiffies, ms_conv, false);

extern "C" int proc_doulongvec_minmax(struct ctl_table *table, int write, void __user *buffer,
				      size_t *lenp, loff_t *ppos)
{
	return do_proc_ulongvec(table, write, buffer, lenp, ppos, 1, 1);
}
EXPORT_SYMBOL(proc_doulongvec_minmax);

/* Milliseconds in the text, jiffies in data. */
extern "C" int proc_doulongvec_ms_jiffies_minmax(struct ctl_table *table, int write,
						 void __user *buffer, size_t *lenp, loff_t *ppos)
{
	return do_proc_ulongvec(table, write, buffer, lenp, ppos, HZ, 1000);
}
EXPORT_SYMBOL(proc_doulongvec_ms_jiffies_minmax);
