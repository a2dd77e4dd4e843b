// SPDX-License-Identifier: GPL-2.0
/* tmpfs mount options: limits, the root directory's mode and owner, the huge policy. */
#include <norva/cmdline.h>
#include <norva/cred.h>
#include <norva/ctype.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/string.h>
#include "shmem_internal.h"

/* Huge policies of a mount; only "never" takes effect (no huge pages are built). */
enum {
	SHMEM_HUGE_NEVER,
	SHMEM_HUGE_ALWAYS,
	SHMEM_HUGE_WITHIN_SIZE,
	SHMEM_HUGE_ADVISE,
};

static int shmem_parse_huge(const char *str)
{
	if (!strcmp(str, "never"))
		return SHMEM_HUGE_NEVER;
	if (!strcmp(str, "always"))
		return SHMEM_HUGE_ALWAYS;
	if (!strcmp(str, "within_size"))
		return SHMEM_HUGE_WITHIN_SIZE;
	if (!strcmp(str, "advise"))
		return SHMEM_HUGE_ADVISE;
	return -EINVAL;
}

/* The next option; a comma followed by a digit continues the value. */
static char *shmem_next_option(char **options)
{
	char *this_char = *options;
	char *rest = this_char;

	for (;;) {
		rest = strchr(rest, ',');
		if (!rest || !isdigit(rest[1]))
			break;
		rest++;
	}
	if (rest)
		*rest++ = '\0';
	*options = rest;
	return this_char;
}

extern "C" int shmem_parse_options(char *options, struct shmem_sb_info *sbinfo, bool remount)
{
	char *this_char, *value, *rest;
	kuid_t uid;
	kgid_t gid;

	while (options != nullptr) {
		this_char = shmem_next_option(&options);
		if (!*this_char)
			continue;
		value = strchr(this_char, '=');
		if (!value) {
			pr_err("tmpfs: No value for mount option '%s'\n", this_char);
			return 1;
		}
		*value++ = '\0';

		if (!strcmp(this_char, "size")) {
			unsigned long long size = memparse(value, &rest);

			if (*rest == '%') {
				size <<= PAGE_SHIFT;
				size *= totalram_pages;
				size /= 100;
				rest++;
			}
			if (*rest)
				goto bad_val;
			sbinfo->max_blocks = (unsigned long)DIV_ROUND_UP(size, PAGE_SIZE);
		} else if (!strcmp(this_char, "nr_blocks")) {
			sbinfo->max_blocks = (unsigned long)memparse(value, &rest);
			if (*rest)
				goto bad_val;
		} else if (!strcmp(this_char, "nr_inodes")) {
			sbinfo->max_inodes = (unsigned long)memparse(value, &rest);
			if (*rest)
				goto bad_val;
		} else if (!strcmp(this_char, "mode")) {
			if (remount)
				continue;
			sbinfo->mode = (umode_t)(simple_strtoul(value, &rest, 8) & 07777);
			if (*rest)
				goto bad_val;
		} else if (!strcmp(this_char, "uid")) {
			if (remount)
				continue;
			uid = make_kuid(current_user_ns(), (uid_t)simple_strtoul(value, &rest, 0));
			if (*rest || !uid_valid(uid))
				goto bad_val;
			sbinfo->uid = uid;
		} else if (!strcmp(this_char, "gid")) {
			if (remount)
				continue;
			gid = make_kgid(current_user_ns(), (gid_t)simple_strtoul(value, &rest, 0));
			if (*rest || !gid_valid(gid))
				goto bad_val;
			sbinfo->gid = gid;
		} else if (!strcmp(this_char, "huge")) {
			int huge = shmem_parse_huge(value);

			if (huge < 0)
				goto bad_val;
			sbinfo->huge = (unsigned char)huge;
		} else {
			pr_err("tmpfs: Bad mount option %s\n", this_char);
			return 1;
		}
	}
	return 0;

bad_val:
	pr_err("tmpfs: Bad value '%s' for mount option '%s'\n", value, this_char);
	return 1;
}

extern "C" const char *shmem_format_huge(int huge)
{
	switch (huge) {
	case SHMEM_HUGE_NEVER:
		return "never";
	case SHMEM_HUGE_ALWAYS:
		return "always";
	case SHMEM_HUGE_WITHIN_SIZE:
		return "within_size";
	case SHMEM_HUGE_ADVISE:
		return "advise";
	default:
		return "bad_val";
	}
}
