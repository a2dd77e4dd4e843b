// SPDX-License-Identifier: GPL-2.0
/*
 * The "crashkernel=" option: how much memory to set aside for a crash
 * kernel, and where. Forms:
 *   crashkernel=SIZE[@BASE]
 *   crashkernel=START-[END]:SIZE[,START-[END]:SIZE...][@BASE]
 * In the second form the first range that holds the system's RAM size
 * gives the size; RAM outside every range reserves nothing.
 */
#include <norva/cmdline.h>
#include <norva/crash_core.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/string.h>

/* Finds the value of the last "crashkernel=" word of cmdline. */
static const char *find_crashkernel(const char *cmdline)
{
	const char *found = NULL;
	const char *p = cmdline;
	const size_t len = sizeof("crashkernel=") - 1;

	while ((p = strstr(p, "crashkernel="))) {
		if (p == cmdline || p[-1] == ' ')
			found = p + len;
		p += len;
	}
	return found;
}

static bool at_word_end(const char *p)
{
	return *p == '\0' || *p == ' ';
}

static int parse_base(char *cur, unsigned long long *crash_base)
{
	if (*cur == '@') {
		*crash_base = memparse(cur + 1, &cur);
	}
	return at_word_end(cur) ? 0 : -EINVAL;
}

static int parse_ranges(char *cur, unsigned long long system_ram, unsigned long long *crash_size,
			unsigned long long *crash_base)
{
	char *tmp;

	*crash_size = 0;
	for (;;) {
		unsigned long long start = memparse(cur, &tmp), end = ~0ULL, size;

		if (tmp == cur || *tmp != '-')
			return -EINVAL;
		cur = tmp + 1;
		if (*cur != ':') {
			end = memparse(cur, &tmp);
			if (tmp == cur || end <= start)
				return -EINVAL;
			cur = tmp;
		}
		if (*cur != ':')
			return -EINVAL;
		size = memparse(cur + 1, &tmp);
		if (tmp == cur + 1)
			return -EINVAL;
		cur = tmp;
		if (!*crash_size && system_ram >= start && system_ram < end)
			*crash_size = size;
		if (*cur != ',')
			break;
		cur++;
	}
	return parse_base(cur, crash_base);
}

extern "C" int parse_crashkernel(char *cmdline, unsigned long long system_ram,
				 unsigned long long *crash_size, unsigned long long *crash_base)
{
	const char *val = find_crashkernel(cmdline);
	char *cur, *tmp;
	int ret;

	*crash_size = 0;
	*crash_base = 0;
	if (!val)
		return -EINVAL;

	cur = (char *)val;
	/* A ':' before the end of the word means the range form. */
	for (tmp = cur; !at_word_end(tmp); tmp++) {
		if (*tmp == ':') {
			ret = parse_ranges(cur, system_ram, crash_size, crash_base);
			return ret ? ret : (*crash_size ? 0 : -EINVAL);
		}
	}
	*crash_size = memparse(cur, &tmp);
	if (tmp == cur)
		return -EINVAL;
	ret = parse_base(tmp, crash_base);
	return ret ? ret : (*crash_size ? 0 : -EINVAL);
}
