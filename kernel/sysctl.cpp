// SPDX-License-Identifier: GPL-2.0
/*
 * The standard handlers of tunables: they convert between the text a
 * reader or writer sees and the entry's data (maxlen bytes). Numbers are
 * written as text (decimal, 0x hexadecimal or 0 octal) separated by white
 * space; a read gives them separated by tabs and ended by a newline, and
 * only from position 0. A write at a non-zero position follows
 * sysctl_writes_strict.
 */
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <asm/uaccess.h>

/* Longest text accepted by one write. */
#define SYSCTL_WRITE_MAX 4095
/* A number's text (sign included) must be shorter than TMPBUFLEN - 1 characters. */
#define TMPBUFLEN 22

extern "C" {
int sysctl_writes_strict = SYSCTL_WRITES_STRICT;
}

namespace {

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

/* The text being parsed: the next character and how many are left. */
struct text {
	const char *p;
	size_t left;
};

void skip_spaces(struct text *t)
{
	while (t->left && isspace(*t->p)) {
		t->p++;
		t->left--;
	}
}

void skip_char(struct text *t, char c)
{
	while (t->left && *t->p == c) {
		t->p++;
		t->left--;
	}
}

const char wspace_sep[] = {' ', '\t', '\n'};

/*
 * Reads one number: an optional '-' (when at least two characters are
 * left), then digits with a base prefix (0x hexadecimal, 0 octal), fitting
 * an unsigned long; the character after it, if any, must be one of
 * perm_tr (any when perm_tr_len is 0) and is returned through tr. 0 or
 * -EINVAL.
 */
int get_long(struct text *t, unsigned long *val, bool *neg, const char *perm_tr,
	     size_t perm_tr_len, char *tr)
{
	char tmp[TMPBUFLEN];
	size_t len;
	const char *p;
	unsigned int base = 10;
	unsigned long long v = 0;

	if (!t->left)
		return -EINVAL;
	len = min_t(size_t, t->left, sizeof(tmp) - 1);
	memcpy(tmp, t->p, len);
	tmp[len] = '\0';
	p = tmp;

	*neg = false;
	if (*p == '-' && t->left > 1) {
		*neg = true;
		p++;
	}
	if (!isdigit(*p))
		return -EINVAL;
	if (p[0] == '0' && tolower(p[1]) == 'x' && isxdigit(p[2])) {
		base = 16;
		p += 2;
	} else if (p[0] == '0') {
		base = 8;
	}
	for (;; p++) {
		unsigned int d;

		if (isdigit(*p))
			d = (unsigned int)(*p - '0');
		else if (isxdigit(*p))
			d = (unsigned int)(tolower(*p) - 'a' + 10);
		else
			break;
		if (d >= base)
			break;
		v = v * base + d;
		if (v > ULONG_MAX)
			return -EINVAL;
	}

	len = (size_t)(p - tmp);
	/* A number as long as the buffer may go on beyond it. */
	if (len == sizeof(tmp) - 1)
		return -EINVAL;
	if (len < t->left && perm_tr_len && !memchr(perm_tr, *p, perm_tr_len))
		return -EINVAL;
	if (tr && len < t->left)
		*tr = *p;
	*val = (unsigned long)v;
	t->p += len;
	t->left -= len;
	return 0;
}

/* Warns once per boot of a write at a non-zero position that is not ignored. */
void warn_sysctl_write(const struct ctl_table *table)
{
	static bool warned;

	if (warned)
		return;
	warned = true;
	pr_warn("%s wrote to %s when file position was not 0!\n"
		"This will not be supported in the future. To silence this\n"
		"warning, set kernel.sysctl_writes_strict = -1\n",
		current->comm, table->procname);
}

/*
 * The rule for a numeric write at a non-zero position: true when the write
 * is ignored (strict: the position advances by the count, result 0).
 */
bool write_ignored(const struct ctl_table *table, size_t *lenp, loff_t *ppos)
{
	if (!*ppos)
		return false;
	switch (sysctl_writes_strict) {
	case SYSCTL_WRITES_STRICT:
		*ppos += (loff_t)*lenp;
		return true;
	case SYSCTL_WRITES_WARN:
		warn_sysctl_write(table);
		return false;
	default:
		return false;
	}
}

/* Copies out as much of s as fits the reader's buffer; the bytes left room for. */
int put_text(char __user **buf, size_t *left, const char *s, size_t len)
{
	len = min(len, *left);
	if (len && copy_to_user(*buf, s, len))
		return -EFAULT;
	*buf += len;
	*left -= len;
	return 0;
}

/*
 * One element's conversion: store(i, neg, magnitude) gives 0 when stored, 1
 * when the number is skipped (the element keeps its value) and -EINVAL
 * when refused; show(i, out) formats element i with its sign.
 */
template <typename Store, typename Show>
int do_proc_vector(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		   loff_t *ppos, size_t nvals, Store store, Show show)
{
	if (!table->data || !table->maxlen || !nvals || !*lenp || (*ppos && !write)) {
		*lenp = 0;
		return 0;
	}

	if (write) {
		if (write_ignored(table, lenp, ppos))
			return 0;
		size_t len = min_t(size_t, *lenp, SYSCTL_WRITE_MAX);
		char *kbuf = fetch_text(buffer, len);
		if (IS_ERR(kbuf))
			return PTR_ERR(kbuf);

		struct text t = {kbuf, len};
		bool first = true;
		int err = 0;

		for (size_t i = 0; t.left && i < nvals; i++, first = false) {
			unsigned long val;
			bool neg;

			skip_spaces(&t);
			if (!t.left)
				break;
			err = get_long(&t, &val, &neg, wspace_sep, sizeof(wspace_sep), nullptr);
			if (err)
				break;
			if (store(i, neg, val) < 0) {
				err = -EINVAL;
				break;
			}
		}
		if (!err && t.left)
			skip_spaces(&t);
		kfree(kbuf);
		if (first)
			return err ? err : -EINVAL;
		/* Text beyond the parsed part, extra values included, is not consumed. */
		*lenp -= t.left;
		*ppos += (loff_t)*lenp;
		return err;
	}

	char __user *out = (char __user *)buffer;
	size_t left = *lenp;
	int err = 0;

	for (size_t i = 0; i < nvals && left && !err; i++) {
		char tmp[TMPBUFLEN + 1];
		size_t n = 0;

		if (i)
			tmp[n++] = '\t';
		n += show(i, tmp + n, sizeof(tmp) - n);
		err = put_text(&out, &left, tmp, n);
	}
	if (!err)
		err = put_text(&out, &left, "\n", 1);
	if (err)
		return err;
	*lenp -= left;
	*ppos += (loff_t)*lenp;
	return 0;
}

/* An int element: from the text's sign and magnitude, and back. */
struct int_conv {
	/* false when the number is refused. */
	bool (*to_data)(bool neg, unsigned long lval, int *valp);
	/* The text's magnitude of a stored value (the sign is the value's). */
	unsigned long (*to_text)(unsigned long magnitude);
};

bool int_to_data(bool neg, unsigned long lval, int *valp)
{
	if (neg) {
		if (lval > (unsigned long)INT_MAX + 1)
			return false;
		*valp = (int)-(long long)lval;
	} else {
		if (lval > (unsigned long)INT_MAX)
			return false;
		*valp = (int)lval;
	}
	return true;
}

unsigned long same(unsigned long v)
{
	return v;
}

/* Seconds in the text, jiffies in data. */
bool jiffies_to_data(bool neg, unsigned long lval, int *valp)
{
	if (lval > (unsigned long)INT_MAX / HZ)
		return false;
	*valp = neg ? -(int)(lval * HZ) : (int)(lval * HZ);
	return true;
}

unsigned long jiffies_to_text(unsigned long j)
{
	return j / HZ;
}

/* Hundredths of a second in the text; a negative number saturates. */
bool userhz_to_data(bool neg, unsigned long lval, int *valp)
{
	if (USER_HZ < HZ && lval > (LONG_MAX / HZ) * USER_HZ)
		return false;
	*valp = (int)clock_t_to_jiffies(neg ? -lval : lval);
	return true;
}

unsigned long userhz_to_text(unsigned long j)
{
	return (unsigned long)jiffies_to_clock_t(j);
}

/* Milliseconds in the text, rounded up to whole jiffies. */
bool ms_to_data(bool neg, unsigned long lval, int *valp)
{
	unsigned long jif = __msecs_to_jiffies((unsigned int)(neg ? -lval : lval));

	if (jif > (unsigned long)INT_MAX)
		return false;
	*valp = (int)jif;
	return true;
}

unsigned long ms_to_text(unsigned long j)
{
	return jiffies_to_msecs(j);
}

const int_conv plain_int = {int_to_data, same};
const int_conv jiffies_int = {jiffies_to_data, jiffies_to_text};
const int_conv userhz_int = {userhz_to_data, userhz_to_text};
const int_conv ms_int = {ms_to_data, ms_to_text};

/* A vector of ints, each within *min and *max when those are given. */
int do_proc_dointvec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos, const int_conv &cv, const int *min, const int *max)
{
	int *data = (int *)table->data;

	return do_proc_vector(
		table, write, buffer, lenp, ppos, (size_t)table->maxlen / sizeof(int),
		[&](size_t i, bool neg, unsigned long lval) {
			int v;

			if (!cv.to_data(neg, lval, &v) || (min && v < *min) || (max && v > *max))
				return -EINVAL;
			WRITE_ONCE(data[i], v);
			return 0;
		},
		[&](size_t i, char *out, size_t room) {
			int v = READ_ONCE(data[i]);
			unsigned long mag = v < 0 ? -(unsigned long)v : (unsigned long)v;

			return (size_t)snprintf(out, room, "%s%lu", v < 0 ? "-" : "", cv.to_text(mag));
		});
}

/*
 * Unsigned longs, text multiplied by convmul and divided by convdiv on the
 * way in (in unsigned long arithmetic), the reverse on the way out; bounds
 * in data units. A negative number is skipped: its element keeps its value.
 */
int do_proc_doulongvec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		       loff_t *ppos, unsigned long convmul, unsigned long convdiv)
{
	unsigned long *data = (unsigned long *)table->data;
	const unsigned long *min = (const unsigned long *)table->extra1;
	const unsigned long *max = (const unsigned long *)table->extra2;

	return do_proc_vector(
		table, write, buffer, lenp, ppos, (size_t)table->maxlen / sizeof(unsigned long),
		[&](size_t i, bool neg, unsigned long lval) {
			if (neg)
				return 1;
			unsigned long v = lval * convmul / convdiv;
			if ((min && v < *min) || (max && v > *max))
				return -EINVAL;
			WRITE_ONCE(data[i], v);
			return 0;
		},
		[&](size_t i, char *out, size_t room) {
			return (size_t)snprintf(out, room, "%lu", convdiv * READ_ONCE(data[i]) / convmul);
		});
}

/* One unsigned int, within *min and *max when given. */
int do_proc_douint(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		   loff_t *ppos, const unsigned int *min, const unsigned int *max)
{
	unsigned int *data = (unsigned int *)table->data;

	if (!data || !*lenp || (*ppos && !write)) {
		*lenp = 0;
		return 0;
	}
	/* Exactly one element. */
	if (table->maxlen < (int)sizeof(unsigned int) || table->maxlen >= 2 * (int)sizeof(unsigned int)) {
		*lenp = 0;
		return -EINVAL;
	}

	if (!write) {
		char tmp[TMPBUFLEN];
		int n = snprintf(tmp, sizeof(tmp), "%u\n", READ_ONCE(*data));
		char __user *out = (char __user *)buffer;
		size_t left = *lenp;
		int err = put_text(&out, &left, tmp, (size_t)n);

		if (err)
			return err;
		*lenp -= left;
		*ppos += (loff_t)*lenp;
		return 0;
	}

	if (write_ignored(table, lenp, ppos))
		return 0;
	size_t len = min_t(size_t, *lenp, SYSCTL_WRITE_MAX);
	char *kbuf = fetch_text(buffer, len);
	if (IS_ERR(kbuf))
		return PTR_ERR(kbuf);

	struct text t = {kbuf, len};
	unsigned long val;
	bool neg;
	int err;

	skip_spaces(&t);
	err = get_long(&t, &val, &neg, wspace_sep, sizeof(wspace_sep), nullptr);
	if (!err && (neg || val > UINT_MAX || (min && val < *min) || (max && val > *max)))
		err = -EINVAL;
	if (!err) {
		skip_spaces(&t);
		if (t.left)
			err = -EINVAL;
	}
	kfree(kbuf);
	if (err)
		return -EINVAL;
	WRITE_ONCE(*data, (unsigned int)val);
	/* The count stays as given and the position does not move. */
	return 0;
}

} // namespace

/*
 * A string of at most maxlen - 1 bytes. A write stores up to the first
 * newline or NUL; a strict write at a non-zero position continues the
 * string there (nothing when beyond its end), the other modes start over.
 * A read gives the string from the position, then a newline.
 */
extern "C" int proc_dostring(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			     loff_t *ppos)
{
	char *data = (char *)table->data;
	size_t maxlen = (size_t)table->maxlen;

	if (!data || !maxlen || !*lenp) {
		*lenp = 0;
		return 0;
	}
	if (write) {
		size_t len = 0;

		if (*ppos && sysctl_writes_strict == SYSCTL_WRITES_WARN)
			warn_sysctl_write(table);
		if (sysctl_writes_strict == SYSCTL_WRITES_STRICT) {
			len = strnlen(data, maxlen - 1);
			if (*ppos > (loff_t)len)
				return 0;
			len = (size_t)*ppos;
		}
		size_t n = min(*lenp, maxlen - 1 - len);
		char *kbuf = fetch_text(buffer, n);
		if (IS_ERR(kbuf))
			return PTR_ERR(kbuf);
		*ppos += (loff_t)*lenp;
		for (size_t i = 0; i < n && kbuf[i] && kbuf[i] != '\n'; i++)
			data[len++] = kbuf[i];
		data[len] = '\0';
		kfree(kbuf);
		return 0;
	}

	size_t len = strnlen(data, maxlen);
	if (*ppos > (loff_t)len) {
		*lenp = 0;
		return 0;
	}
	size_t from = (size_t)*ppos;
	size_t n = min(*lenp, len - from);

	if (n && copy_to_user(buffer, data + from, n))
		return -EFAULT;
	if (n < *lenp) {
		if (copy_to_user((char __user *)buffer + n, "\n", 1))
			return -EFAULT;
		n++;
	}
	*lenp = n;
	*ppos += (loff_t)n;
	return 0;
}
EXPORT_SYMBOL(proc_dostring);

extern "C" int proc_dointvec(struct ctl_table *table, int write, void __user *buffer,
			     size_t *lenp, loff_t *ppos)
{
	return do_proc_dointvec(table, write, buffer, lenp, ppos, plain_int, nullptr, nullptr);
}
EXPORT_SYMBOL(proc_dointvec);

extern "C" int proc_dointvec_minmax(struct ctl_table *table, int write, void __user *buffer,
				    size_t *lenp, loff_t *ppos)
{
	return do_proc_dointvec(table, write, buffer, lenp, ppos, plain_int,
				(const int *)table->extra1, (const int *)table->extra2);
}
EXPORT_SYMBOL(proc_dointvec_minmax);

extern "C" int proc_dointvec_jiffies(struct ctl_table *table, int write, void __user *buffer,
				     size_t *lenp, loff_t *ppos)
{
	return do_proc_dointvec(table, write, buffer, lenp, ppos, jiffies_int, nullptr, nullptr);
}
EXPORT_SYMBOL(proc_dointvec_jiffies);

extern "C" int proc_dointvec_userhz_jiffies(struct ctl_table *table, int write,
					    void __user *buffer, size_t *lenp, loff_t *ppos)
{
	return do_proc_dointvec(table, write, buffer, lenp, ppos, userhz_int, nullptr, nullptr);
}
EXPORT_SYMBOL(proc_dointvec_userhz_jiffies);

extern "C" int proc_dointvec_ms_jiffies(struct ctl_table *table, int write, void __user *buffer,
					size_t *lenp, loff_t *ppos)
{
	return do_proc_dointvec(table, write, buffer, lenp, ppos, ms_int, nullptr, nullptr);
}
EXPORT_SYMBOL(proc_dointvec_ms_jiffies);

extern "C" int proc_douintvec(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	return do_proc_douint(table, write, buffer, lenp, ppos, nullptr, nullptr);
}
EXPORT_SYMBOL(proc_douintvec);

extern "C" int proc_douintvec_minmax(struct ctl_table *table, int write, void __user *buffer,
				     size_t *lenp, loff_t *ppos)
{
	return do_proc_douint(table, write, buffer, lenp, ppos, (const unsigned int *)table->extra1,
			      (const unsigned int *)table->extra2);
}
EXPORT_SYMBOL(proc_douintvec_minmax);

extern "C" int proc_doulongvec_minmax(struct ctl_table *table, int write, void __user *buffer,
				      size_t *lenp, loff_t *ppos)
{
	return do_proc_doulongvec(table, write, buffer, lenp, ppos, 1, 1);
}
EXPORT_SYMBOL(proc_doulongvec_minmax);

/* Milliseconds in the text, jiffies in data. */
extern "C" int proc_doulongvec_ms_jiffies_minmax(struct ctl_table *table, int write,
						 void __user *buffer, size_t *lenp, loff_t *ppos)
{
	return do_proc_doulongvec(table, write, buffer, lenp, ppos, HZ, 1000);
}
EXPORT_SYMBOL(proc_doulongvec_ms_jiffies_minmax);

/*
 * A bitmap of maxlen bits behind the pointer at data, as comma-separated
 * bit numbers and inclusive ranges. A write at position 0 replaces the
 * bitmap, at a later position adds to it; an error leaves it unchanged.
 */
extern "C" int proc_do_large_bitmap(struct ctl_table *table, int write, void __user *buffer,
				    size_t *lenp, loff_t *ppos)
{
	unsigned long **data = (unsigned long **)table->data;
	unsigned long *bitmap = data ? *data : nullptr;
	unsigned long nbits = (unsigned long)table->maxlen;
	size_t words = (nbits + BITS_PER_LONG - 1) / BITS_PER_LONG;
	auto bit = [](const unsigned long *map, unsigned long n) {
		return (map[n / BITS_PER_LONG] >> (n % BITS_PER_LONG)) & 1;
	};

	if (!bitmap || !nbits || !*lenp || (*ppos && !write)) {
		*lenp = 0;
		return 0;
	}

	if (!write) {
		char __user *out = (char __user *)buffer;
		size_t left = *lenp;
		bool first = true;
		int err = 0;

		for (unsigned long a = 0; a < nbits && left && !err; a++) {
			if (!bit(bitmap, a))
				continue;
			unsigned long b = a;
			while (b + 1 < nbits && bit(bitmap, b + 1))
				b++;
			char tmp[2 * TMPBUFLEN + 2];
			int n = a == b ? snprintf(tmp, sizeof(tmp), "%s%lu", first ? "" : ",", a)
				       : snprintf(tmp, sizeof(tmp), "%s%lu-%lu", first ? "" : ",", a, b);
			err = put_text(&out, &left, tmp, (size_t)n);
			first = false;
			a = b;
		}
		if (!err)
			err = put_text(&out, &left, "\n", 1);
		if (err)
			return err;
		*lenp -= left;
		*ppos += (loff_t)*lenp;
		return 0;
	}

	static const char tr_a[] = {'-', ',', '\n'};
	static const char tr_b[] = {',', '\n', 0};
	size_t len = min_t(size_t, *lenp, SYSCTL_WRITE_MAX);
	char *kbuf = fetch_text(buffer, len);
	if (IS_ERR(kbuf))
		return PTR_ERR(kbuf);
	unsigned long *tmp_bitmap = (unsigned long *)kcalloc(words, sizeof(unsigned long), GFP_KERNEL);
	if (!tmp_bitmap) {
		kfree(kbuf);
		return -ENOMEM;
	}

	struct text t = {kbuf, len};
	int err = 0;

	skip_char(&t, '\n');
	while (!err && t.left) {
		unsigned long a, b;
		bool neg;
		char c = 0;

		err = get_long(&t, &a, &neg, tr_a, sizeof(tr_a), &c);
		if (err)
			break;
		if (a >= nbits || neg) {
			err = -EINVAL;
			break;
		}
		b = a;
		if (t.left) {
			t.p++;
			t.left--;
		}
		if (c == '-') {
			c = 0;
			err = get_long(&t, &b, &neg, tr_b, sizeof(tr_b), &c);
			if (err)
				break;
			if (b >= nbits || neg || a > b) {
				err = -EINVAL;
				break;
			}
			if (t.left) {
				t.p++;
				t.left--;
			}
		}
		for (unsigned long n = a; n <= b; n++)
			tmp_bitmap[n / BITS_PER_LONG] |= 1UL << (n % BITS_PER_LONG);
		skip_char(&t, '\n');
	}

	if (!err) {
		for (size_t i = 0; i < words; i++)
			bitmap[i] = *ppos ? bitmap[i] | tmp_bitmap[i] : tmp_bitmap[i];
		*lenp -= t.left;
		*ppos += (loff_t)*lenp;
	}
	kfree(tmp_bitmap);
	kfree(kbuf);
	return err;
}
EXPORT_SYMBOL(proc_do_large_bitmap);
