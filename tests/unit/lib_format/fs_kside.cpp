// SPDX-License-Identifier: GPL-2.0
/*
 * Directory entries and files laid out as the kernel lays them, for the
 * %pd and %pD conversions: the tests see them only as addresses.
 */
#include <norva/fs.h>
#include <norva/string.h>

extern "C" {

/* A dentry named name below parent (its own parent when parent is null). */
void *fmt_dentry(void *parent, const char *name)
{
	static struct dentry pool[8];
	static unsigned int used;
	struct dentry *d = &pool[used++ % 8];

	memset(d, 0, sizeof(*d));
	d->d_parent = parent ? (struct dentry *)parent : d;
	d->d_name.name = (const unsigned char *)name;
	d->d_name.len = strlen(name);
	return d;
}

/* A file opened through dentry. */
void *fmt_file(void *dentry)
{
	static struct file f;

	memset(&f, 0, sizeof(f));
	f.f_path.dentry = (struct dentry *)dentry;
	return &f;
}

} /* extern "C" */
