// SPDX-License-Identifier: GPL-2.0
/* Quoting of untrusted strings (names, command lines) for safe logging. */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/open.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/string_helpers.h>

/* Provided by the memory manager's remote access, bound weakly until it is built (no command line: NULL). */
extern "C" int get_cmdline(struct task_struct *task, char *buffer, int buflen) __weak;

/* The command-line work buffer, and a path with room for " (deleted)". */
#define CMDLINE_BUF_SIZE 4096
#define QUOTE_PATH_MAX (4096 + 11)

extern "C" char *kstrdup_quotable(const char *src, gfp_t gfp)
{
	static const char esc[] = "\f\n\r\t\v\a\033\\\"";
	const unsigned int flags = ESCAPE_HEX;

	if (!src)
		return nullptr;
	size_t slen = strlen(src);
	size_t dlen = string_escape_mem(src, slen, nullptr, 0, flags, esc);
	char *dst = (char *)kmalloc(dlen + 1, gfp);
	if (!dst)
		return nullptr;
	/* A different second length means src changed in between. */
	WARN_ON(string_escape_mem(src, slen, dst, dlen, flags, esc) != (int)dlen);
	dst[dlen] = '\0';
	return dst;
}
EXPORT_SYMBOL_GPL(kstrdup_quotable);

extern "C" char *kstrdup_quotable_cmdline(struct task_struct *task, gfp_t gfp)
{
	if (!get_cmdline)
		return nullptr;
	char *buffer = (char *)kmalloc(CMDLINE_BUF_SIZE, GFP_KERNEL);
	if (!buffer)
		return nullptr;

	int res = get_cmdline(task, buffer, CMDLINE_BUF_SIZE - 1);
	buffer[res] = '\0';
	/* Drop trailing NULs; res ends at the last other byte. */
	while (--res >= 0 && buffer[res] == '\0')
		;
	/* The NULs between arguments become blanks. */
	for (int i = 0; i <= res; i++)
		if (buffer[i] == '\0')
			buffer[i] = ' ';

	char *quoted = kstrdup_quotable(buffer, gfp);
	kfree(buffer);
	return quoted;
}
EXPORT_SYMBOL_GPL(kstrdup_quotable_cmdline);

extern "C" char *kstrdup_quotable_file(struct file *file, gfp_t gfp)
{
	if (!file)
		return kstrdup("<unknown>", gfp);

	char *temp = (char *)kmalloc(QUOTE_PATH_MAX, GFP_KERNEL);
	if (!temp)
		return kstrdup("<no_memory>", gfp);

	char *pathname = file_path(file, temp, QUOTE_PATH_MAX);
	if (IS_ERR(pathname))
		pathname = kstrdup("<too_long>", gfp);
	else
		pathname = kstrdup_quotable(pathname, gfp);
	kfree(temp);
	return pathname;
}
EXPORT_SYMBOL_GPL(kstrdup_quotable_file);
