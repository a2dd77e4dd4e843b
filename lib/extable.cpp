// SPDX-License-Identifier: GPL-2.0
#include <norva/bsearch.h>
#include <norva/extable.h>
#include <norva/module.h>
#include <norva/sort.h>

/* Orders entries by address without subtraction, which could overflow. */
static int cmp_ex_sort(const void *a, const void *b)
{
	const auto *x = static_cast<const struct exception_table_entry *>(a);
	const auto *y = static_cast<const struct exception_table_entry *>(b);

	if (x->insn > y->insn)
		return 1;
	if (x->insn < y->insn)
		return -1;
	return 0;
}

extern "C" void sort_extable(struct exception_table_entry *start,
			     struct exception_table_entry *finish)
{
	sort(start, finish - start, sizeof(struct exception_table_entry), cmp_ex_sort, nullptr);
}

static bool within(unsigned long addr, const struct module_layout *layout)
{
	unsigned long base = (unsigned long)layout->base;
	return addr >= base && addr - base < layout->size;
}

/*
 * The table is sorted, so entries inside the init region can only sit at
 * its beginning or its end.
 */
extern "C" void trim_init_extable(struct module *m)
{
	while (m->num_exentries && within(m->extable[0].insn, &m->init_layout)) {
		m->extable++;
		m->num_exentries--;
	}
	while (m->num_exentries && within(m->extable[m->num_exentries - 1].insn, &m->init_layout))
		m->num_exentries--;
}

static int cmp_ex_search(const void *key, const void *elt)
{
	unsigned long k = *static_cast<const unsigned long *>(key);
	const auto *e = static_cast<const struct exception_table_entry *>(elt);

	if (k > e->insn)
		return 1;
	if (k < e->insn)
		return -1;
	return 0;
}

extern "C" const struct exception_table_entry *
search_extable(const struct exception_table_entry *base, size_t num, unsigned long value)
{
	return static_cast<const struct exception_table_entry *>(
		bsearch(&value, base, num, sizeof(struct exception_table_entry), cmp_ex_search));
}
