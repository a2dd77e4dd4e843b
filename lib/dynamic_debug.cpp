// SPDX-License-Identifier: GPL-2.0
/*
 * Debug messages switched at run time: the tables of call-site descriptors
 * (one per module run of the image's "__verbose" section, one per loaded
 * module), the query language that changes their flags, the control file's
 * listing and the boot options.
 */
#define pr_fmt(fmt) "dynamic_debug:%s: " fmt, __func__

#include <norva/bug.h>
#include <norva/ctype.h>
#include <norva/debugfs.h>
#include <norva/fs.h>
#include <norva/dynamic_debug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/list.h>
#include <norva/moduleparam.h>
#include <norva/mutex.h>
#include <norva/parser.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/string_helpers.h>
#include <norva/kstrtox.h>
#include <asm/uaccess.h>

extern struct _ddebug __start___verbose[];
extern struct _ddebug __stop___verbose[];

/* The descriptors of one module (or of one module run of the image). */
struct ddebug_table {
	struct list_head link;
	const char *mod_name;
	unsigned int num_ddebugs;
	struct _ddebug *ddebugs;
};

struct ddebug_query {
	const char *filename;
	const char *module;
	const char *function;
	const char *format;
	unsigned int first_lineno, last_lineno;
};

static LIST_HEAD(ddebug_tables);
static DEFINE_MUTEX(ddebug_lock);
static int verbose;
static char ddebug_setup_string[DDEBUG_STRING_SIZE] __initdata;
int ddebug_init_success;

#define vpr_info(fmt, ...)                                \
	do {                                              \
		if (verbose)                              \
			pr_info(fmt, ##__VA_ARGS__);      \
	} while (0)

static const struct {
	unsigned int flag;
	char opt_char;
} opt_array[] = {
	{_DPRINTK_FLAGS_PRINT, 'p'},
	{_DPRINTK_FLAGS_INCL_MODNAME, 'm'},
	{_DPRINTK_FLAGS_INCL_FUNCNAME, 'f'},
	{_DPRINTK_FLAGS_INCL_LINENO, 'l'},
	{_DPRINTK_FLAGS_INCL_TID, 't'},
	{_DPRINTK_FLAGS_NONE, '_'},
};

/* Letters of the set flags, or "_" for none. */
struct flagsbuf {
	char buf[ARRAY_SIZE(opt_array) + 1];
};

static const char *ddebug_describe_flags(unsigned int flags, struct flagsbuf *fb)
{
	char *p = fb->buf;

	for (const auto &opt : opt_array)
		if (opt.flag && (flags & opt.flag))
			*p++ = opt.opt_char;
	if (p == fb->buf)
		*p++ = '_';
	*p = '\0';
	return fb->buf;
}

/*
 * The source path relative to the tree: paths are cut by the prefix that
 * this file's own path has in front of "lib/dynamic_debug.cpp".
 */
static const char *trim_prefix(const char *path)
{
	static const char self[] = __FILE__;
	size_t skip = sizeof(self) - 1 - (sizeof("lib/dynamic_debug.cpp") - 1);

	if (strncmp(path, self, skip))
		return path;
	return path + skip;
}

static const char *kbasename(const char *path)
{
	const char *tail = strrchr(path, '/');

	return tail ? tail + 1 : path;
}

static bool ddebug_match_file(const char *pattern, const char *filename)
{
	return match_wildcard(pattern, filename) || match_wildcard(pattern, kbasename(filename)) ||
	       match_wildcard(pattern, trim_prefix(filename));
}

static bool ddebug_match_site(const struct ddebug_query *query, const struct _ddebug *dp)
{
	if (query->filename && !ddebug_match_file(query->filename, dp->filename))
		return false;
	if (query->function && !match_wildcard(query->function, dp->function))
		return false;
	if (query->format && !strstr(dp->format, query->format))
		return false;
	if (query->first_lineno && dp->lineno < query->first_lineno)
		return false;
	if (query->last_lineno && dp->lineno > query->last_lineno)
		return false;
	return true;
}

/* Applies (flags AND mask) OR flags to every matching site; returns the number matched. */
static int ddebug_change(const struct ddebug_query *query, unsigned int flags, unsigned int mask)
{
	struct ddebug_table *dt;
	struct flagsbuf fbuf;
	int nfound = 0;

	mutex_lock(&ddebug_lock);
	list_for_each_entry(dt, &ddebug_tables, link) {
		if (query->module && !match_wildcard(query->module, dt->mod_name))
			continue;
		for (unsigned int i = 0; i < dt->num_ddebugs; i++) {
			struct _ddebug *dp = &dt->ddebugs[i];
			unsigned int newflags;

			if (!ddebug_match_site(query, dp))
				continue;
			nfound++;
			newflags = (dp->flags & mask) | flags;
			if (newflags == dp->flags)
				continue;
			if (!(dp->flags & _DPRINTK_FLAGS_PRINT) && (newflags & _DPRINTK_FLAGS_PRINT))
				static_key_enable(&dp->key);
			else if ((dp->flags & _DPRINTK_FLAGS_PRINT) && !(newflags & _DPRINTK_FLAGS_PRINT))
				static_key_disable(&dp->key);
			dp->flags = newflags;
			vpr_info("changed %s:%d [%s]%s =%s\n", trim_prefix(dp->filename), dp->lineno,
				 dt->mod_name, dp->function, ddebug_describe_flags(dp->flags, &fbuf));
		}
	}
	mutex_unlock(&ddebug_lock);

	if (!nfound)
		vpr_info("no matches for query\n");
	return nfound;
}

/*
 * Splits buf in place into at most maxwords words: white space separates,
 * double or single quotes group (and are dropped), a word starting with
 * '#' ends the query. Returns the number of words or -EINVAL.
 */
static int ddebug_tokenize(char *buf, char *words[], int maxwords)
{
	int nwords = 0;

	while (*buf) {
		char *end;

		buf = skip_spaces(buf);
		if (!*buf || *buf == '#')
			break;

		if (*buf == '"' || *buf == '\'') {
			int quote = *buf++;

			for (end = buf; *end && *end != quote; end++)
				;
			if (!*end) {
				pr_err("unclosed quote: %s\n", buf);
				return -EINVAL;
			}
		} else {
			for (end = buf; *end && !isspace(*end); end++)
				;
		}

		if (nwords == maxwords) {
			pr_err("too many words, legal max <=%d\n", maxwords);
			return -EINVAL;
		}
		if (*end)
			*end++ = '\0';
		words[nwords++] = buf;
		buf = end;
	}
	return nwords;
}

/* An empty number means no bound (0). */
static int parse_lineno(const char *str, unsigned int *val)
{
	if (*str == '\0') {
		*val = 0;
		return 0;
	}
	if (kstrtouint(str, 10, val) < 0) {
		pr_err("bad line-number: %s\n", str);
		return -EINVAL;
	}
	return 0;
}

static int parse_linerange(struct ddebug_query *query, char *first)
{
	char *last = strchr(first, '-');

	if (query->first_lineno || query->last_lineno) {
		pr_err("match-spec: line used 2x\n");
		return -EINVAL;
	}
	if (last)
		*last++ = '\0';
	if (parse_lineno(first, &query->first_lineno) < 0)
		return -EINVAL;
	if (!last) {
		query->last_lineno = query->first_lineno;
		return 0;
	}
	if (parse_lineno(last, &query->last_lineno) < 0)
		return -EINVAL;
	if (!query->last_lineno)
		query->last_lineno = UINT_MAX;
	if (query->last_lineno < query->first_lineno) {
		pr_err("last-line:%d < 1st-line:%d\n", query->last_lineno, query->first_lineno);
		return -EINVAL;
	}
	return 0;
}

static int check_set(const char **dest, char *src, const char *name)
{
	if (*dest) {
		pr_err("match-spec:%s val:%s overridden by %s\n", name, *dest, src);
		return -EINVAL;
	}
	*dest = src;
	return 0;
}

/* Keyword-value pairs into query; modname (if any) restricts the module. */
static int ddebug_parse_query(char *words[], int nwords, struct ddebug_query *query,
			      const char *modname)
{
	if (nwords % 2 != 0) {
		pr_err("expecting pairs of match-spec <value>\n");
		return -EINVAL;
	}
	memset(query, 0, sizeof(*query));
	query->module = modname;

	for (int i = 0; i < nwords; i += 2) {
		char *keyword = words[i], *arg = words[i + 1];
		int rc;

		if (!strcmp(keyword, "func")) {
			rc = check_set(&query->function, arg, "func");
		} else if (!strcmp(keyword, "file")) {
			rc = check_set(&query->filename, arg, "file");
		} else if (!strcmp(keyword, "module")) {
			rc = check_set(&query->module, arg, "module");
		} else if (!strcmp(keyword, "format")) {
			string_unescape(arg, arg, 0, UNESCAPE_SPACE | UNESCAPE_OCTAL | UNESCAPE_SPECIAL);
			rc = check_set(&query->format, arg, "format");
		} else if (!strcmp(keyword, "line")) {
			rc = parse_linerange(query, arg);
		} else {
			pr_err("unknown keyword \"%s\"\n", keyword);
			return -EINVAL;
		}
		if (rc)
			return rc;
	}
	return 0;
}

/* "+", "-" or "=" and option letters, into the new flags and the mask of kept ones. */
static int ddebug_parse_flags(const char *str, unsigned int *flagsp, unsigned int *maskp)
{
	unsigned int flags = 0;
	int op;

	switch (*str) {
	case '+':
	case '-':
	case '=':
		op = *str++;
		break;
	default:
		pr_err("bad flag-op %c, at start of %s\n", *str, str);
		return -EINVAL;
	}

	for (; *str; str++) {
		bool known = false;

		for (const auto &opt : opt_array) {
			if (*str == opt.opt_char) {
				flags |= opt.flag;
				known = true;
				break;
			}
		}
		if (!known) {
			pr_err("unknown flag '%c' in \"%s\"\n", *str, str);
			return -EINVAL;
		}
	}

	switch (op) {
	case '=':
		*maskp = 0;
		*flagsp = flags;
		break;
	case '+':
		*maskp = ~0U;
		*flagsp = flags;
		break;
	default:
		*maskp = ~flags;
		*flagsp = 0;
		break;
	}
	return 0;
}

#define MAXWORDS 9

static int ddebug_exec_query(char *query_string, const char *modname)
{
	unsigned int flags = 0, mask = 0;
	struct ddebug_query query;
	char *words[MAXWORDS];
	int nwords;

	nwords = ddebug_tokenize(query_string, words, MAXWORDS);
	if (nwords <= 0) {
		pr_err("tokenize failed\n");
		return -EINVAL;
	}
	if (ddebug_parse_flags(words[nwords - 1], &flags, &mask)) {
		pr_err("flags parse failed\n");
		return -EINVAL;
	}
	if (ddebug_parse_query(words, nwords - 1, &query, modname)) {
		pr_err("query parse failed\n");
		return -EINVAL;
	}
	return ddebug_change(&query, flags, mask);
}

extern "C" int ddebug_exec_queries(char *query, const char *modname)
{
	int i = 0, errs = 0, exitcode = 0, nfound = 0;
	char *split;

	for (; query; query = split) {
		int rc;

		split = strpbrk(query, ";\n");
		if (split)
			*split++ = '\0';
		query = skip_spaces(query);
		if (!*query || *query == '#')
			continue;

		vpr_info("query %d: \"%s\"\n", i, query);
		rc = ddebug_exec_query(query, modname);
		if (rc < 0) {
			errs++;
			exitcode = rc;
		} else {
			nfound += rc;
		}
		i++;
	}
	vpr_info("processed %d queries, with %d matches, %d errs\n", i, nfound, errs);
	return exitcode ? exitcode : nfound;
}

/* The message prefix of the site's flags, cut to PREFIX_SIZE. */
static char *dynamic_emit_prefix(const struct _ddebug *desc, char *buf)
{
	int pos = 0, pos_after_tid;

	*buf = '\0';
	auto put = [&](const char *fmt, auto... args) {
		if (pos < PREFIX_SIZE)
			pos += snprintf(buf + pos, PREFIX_SIZE - pos, fmt, args...);
	};

	if (desc->flags & _DPRINTK_FLAGS_INCL_TID) {
		if (in_interrupt())
			put("<intr> ");
		else
			put("[%d] ", current->pid);
	}
	pos_after_tid = pos;
	if (desc->flags & _DPRINTK_FLAGS_INCL_MODNAME)
		put("%s:", desc->modname);
	if (desc->flags & _DPRINTK_FLAGS_INCL_FUNCNAME)
		put("%s:", desc->function);
	if (desc->flags & _DPRINTK_FLAGS_INCL_LINENO)
		put("%d:", desc->lineno);
	if (pos != pos_after_tid)
		put(" ");
	return buf;
}

#define _DPRINTK_FLAGS_INCL_ANY                                                          \
	(_DPRINTK_FLAGS_INCL_MODNAME | _DPRINTK_FLAGS_INCL_FUNCNAME | _DPRINTK_FLAGS_INCL_LINENO | \
	 _DPRINTK_FLAGS_INCL_TID)

extern "C" void __dynamic_pr_debug(struct _ddebug *descriptor, const char *fmt, ...)
{
	char buf[PREFIX_SIZE];
	struct va_format vaf;
	va_list args;

	BUG_ON(!descriptor);
	BUG_ON(!fmt);

	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	printk(KERN_DEBUG "%s%pV",
	       (descriptor->flags & _DPRINTK_FLAGS_INCL_ANY) ? dynamic_emit_prefix(descriptor, buf) : "",
	       &vaf);
	va_end(args);
}
EXPORT_SYMBOL(__dynamic_pr_debug);

extern "C" int ddebug_add_module(struct _ddebug *tab, unsigned int n, const char *name)
{
	struct ddebug_table *dt = (struct ddebug_table *)kzalloc(sizeof(*dt), GFP_KERNEL);

	if (!dt) {
		pr_err("error adding module: %s\n", name);
		return -ENOMEM;
	}
	dt->mod_name = kstrdup_const(name, GFP_KERNEL);
	if (!dt->mod_name) {
		kfree(dt);
		return -ENOMEM;
	}
	dt->num_ddebugs = n;
	dt->ddebugs = tab;

	mutex_lock(&ddebug_lock);
	list_add_tail(&dt->link, &ddebug_tables);
	mutex_unlock(&ddebug_lock);

	vpr_info("%u debug prints in module %s\n", n, dt->mod_name);
	return 0;
}
EXPORT_SYMBOL(ddebug_add_module);

static void ddebug_table_free(struct ddebug_table *dt)
{
	list_del_init(&dt->link);
	kfree_const(dt->mod_name);
	kfree(dt);
}

extern "C" int ddebug_remove_module(const char *mod_name)
{
	struct ddebug_table *dt, *nextdt;
	int ret = -ENOENT;

	mutex_lock(&ddebug_lock);
	list_for_each_entry_safe(dt, nextdt, &ddebug_tables, link) {
		if (!strcmp(dt->mod_name, mod_name)) {
			ddebug_table_free(dt);
			ret = 0;
		}
	}
	mutex_unlock(&ddebug_lock);
	return ret;
}
EXPORT_SYMBOL(ddebug_remove_module);

static void ddebug_remove_all_tables(void)
{
	mutex_lock(&ddebug_lock);
	while (!list_empty(&ddebug_tables))
		ddebug_table_free(list_first_entry(&ddebug_tables, struct ddebug_table, link));
	mutex_unlock(&ddebug_lock);
}

/*
 * A "dyndbg" parameter, alone or as "module.dyndbg": runs its value (or
 * "+p") as queries restricted to the module; other names give on_err.
 */
static int ddebug_dyndbg_param_cb(char *param, char *val, const char *modname, int on_err)
{
	char *sep = strchr(param, '.');
	char plus_p[] = "+p";

	if (sep) {
		*sep = '\0';
		modname = param;
		param = sep + 1;
	}
	if (strcmp(param, "dyndbg"))
		return on_err;
	ddebug_exec_queries(val ? val : plus_p, modname);
	return 0;
}

static int ddebug_dyndbg_boot_param_cb(char *param, char *val, const char *unused, void *arg)
{
	vpr_info("%s=\"%s\"\n", param, val ? val : "");
	return ddebug_dyndbg_param_cb(param, val, NULL, 0);
}

extern "C" int ddebug_dyndbg_module_param_cb(char *param, char *val, const char *modname)
{
	vpr_info("module: %s %s=\"%s\"\n", modname, param, val ? val : "");
	return ddebug_dyndbg_param_cb(param, val, modname, -ENOENT);
}

/* The control file: writing runs the queries of the text. */
extern "C" ssize_t ddebug_proc_write(struct file *file, const char __user *ubuf, size_t len,
				     loff_t *offp)
{
	char *tmpbuf;
	int ret;

	if (len == 0)
		return 0;
	if (len > USER_BUF_PAGE - 1) {
		pr_warn("expected <%d bytes into control\n", USER_BUF_PAGE);
		return -E2BIG;
	}
	tmpbuf = (char *)kmalloc(len + 1, GFP_KERNEL);
	if (!tmpbuf)
		return -ENOMEM;
	if (copy_from_user(tmpbuf, ubuf, len)) {
		kfree(tmpbuf);
		return -EFAULT;
	}
	tmpbuf[len] = '\0';
	vpr_info("read %d bytes from userspace\n", (int)len);

	ret = ddebug_exec_queries(tmpbuf, NULL);
	kfree(tmpbuf);
	if (ret < 0)
		return ret;
	*offp += len;
	return len;
}

/* Moves the listing's position to the next descriptor, across tables. */
static struct _ddebug *ddebug_iter_next(struct ddebug_iter *iter)
{
	if (!iter->table)
		return NULL;
	iter->idx++;
	while (iter->idx >= iter->table->num_ddebugs) {
		if (list_is_last(&iter->table->link, &ddebug_tables)) {
			iter->table = NULL;
			return NULL;
		}
		iter->table = list_next_entry(iter->table, link);
		iter->idx = 0;
	}
	return &iter->table->ddebugs[iter->idx];
}

static struct _ddebug *ddebug_iter_first(struct ddebug_iter *iter)
{
	if (list_empty(&ddebug_tables)) {
		iter->table = NULL;
		return NULL;
	}
	iter->table = list_first_entry(&ddebug_tables, struct ddebug_table, link);
	iter->idx = UINT_MAX; /* the step below makes it 0 */
	return ddebug_iter_next(iter);
}

/* Holds ddebug_lock from here until ddebug_proc_stop. Record 0 is the header. */
static void *ddebug_proc_start(struct seq_file *m, loff_t *pos) __acquires(ddebug_lock)
{
	struct ddebug_iter *iter = (struct ddebug_iter *)m->private_;
	struct _ddebug *dp;

	mutex_lock(&ddebug_lock);
	if (!*pos)
		return SEQ_START_TOKEN;
	dp = ddebug_iter_first(iter);
	for (loff_t n = *pos - 1; dp && n > 0; n--)
		dp = ddebug_iter_next(iter);
	return dp;
}

static void *ddebug_proc_next(struct seq_file *m, void *p, loff_t *pos)
{
	struct ddebug_iter *iter = (struct ddebug_iter *)m->private_;
	struct _ddebug *dp;

	if (p == SEQ_START_TOKEN)
		dp = ddebug_iter_first(iter);
	else
		dp = ddebug_iter_next(iter);
	++*pos;
	return dp;
}

/* The format with tab, CR, newline and '"' as a backslash and three octal digits. */
static void seq_escape_format(struct seq_file *m, const char *s)
{
	for (; *s; s++) {
		unsigned char c = *s;

		if (c == '\t' || c == '\r' || c == '\n' || c == '"')
			seq_printf(m, "\\%03o", c);
		else
			seq_putc(m, c);
	}
}

static int ddebug_proc_show(struct seq_file *m, void *p)
{
	struct ddebug_iter *iter = (struct ddebug_iter *)m->private_;
	struct _ddebug *dp = (struct _ddebug *)p;
	struct flagsbuf flags;

	if (p == SEQ_START_TOKEN) {
		seq_puts(m, "# filename:lineno [module]function flags format\n");
		return 0;
	}
	seq_printf(m, "%s:%u [%s]%s =%s \"", trim_prefix(dp->filename), dp->lineno,
		   iter->table->mod_name, dp->function, ddebug_describe_flags(dp->flags, &flags));
	seq_escape_format(m, dp->format);
	seq_puts(m, "\"\n");
	return 0;
}

static void ddebug_proc_stop(struct seq_file *m, void *p) __releases(ddebug_lock)
{
	mutex_unlock(&ddebug_lock);
}

const struct seq_operations ddebug_proc_seqops = {
	.start = ddebug_proc_start,
	.stop = ddebug_proc_stop,
	.next = ddebug_proc_next,
	.show = ddebug_proc_show,
};

/* "ddebug_query=": kept for dynamic_debug_init. */
extern "C" int __init ddebug_setup_query(char *str)
{
	if (strlen(str) >= DDEBUG_STRING_SIZE) {
		pr_warn("ddebug boot param string too large\n");
		return 0;
	}
	strlcpy(ddebug_setup_string, str, DDEBUG_STRING_SIZE);
	return 1;
}
__setup("ddebug_query=", ddebug_setup_query);

/* Runs the stored "ddebug_query=" value; the text is reported unchanged. */
static void __init ddebug_run_boot_query(void)
{
	char *query;
	int ret;

	if (!ddebug_setup_string[0])
		return;
	pr_warn("ddebug_query param name is deprecated, change it to dyndbg\n");
	query = kstrdup(ddebug_setup_string, GFP_KERNEL);
	if (!query) {
		pr_warn("Invalid ddebug boot param %s\n", ddebug_setup_string);
		return;
	}
	ret = ddebug_exec_queries(query, NULL);
	kfree(query);
	if (ret < 0)
		pr_warn("Invalid ddebug boot param %s\n", ddebug_setup_string);
	else
		pr_info("%d changes by ddebug_query\n", ret);
}

/*
 * Groups the image's descriptors into module runs and registers them, then
 * applies "ddebug_query=" and every "dyndbg" boot parameter.
 */
extern "C" int __init dynamic_debug_init(void)
{
	struct _ddebug *iter, *iter_start;
	int ntables = 0, entries = 0, verbose_bytes = 0;
	const char *modname;
	unsigned int n = 0;
	char *cmdline;
	int ret;

	if ((struct _ddebug *)__start___verbose == (struct _ddebug *)__stop___verbose) {
		pr_warn("_ddebug table is empty in a CONFIG_DYNAMIC_DEBUG build\n");
		return 1;
	}

	iter_start = __start___verbose;
	modname = iter_start->modname;
	for (iter = __start___verbose; iter < __stop___verbose; iter++) {
		entries++;
		verbose_bytes += strlen(iter->modname) + strlen(iter->function) +
				 strlen(iter->filename) + strlen(iter->format);
		if (strcmp(modname, iter->modname)) {
			ret = ddebug_add_module(iter_start, n, modname);
			if (ret)
				goto out_err;
			ntables++;
			n = 0;
			modname = iter->modname;
			iter_start = iter;
		}
		n++;
	}
	ret = ddebug_add_module(iter_start, n, modname);
	if (ret)
		goto out_err;
	ntables++;

	ddebug_init_success = 1;
	vpr_info("%d modules, %d entries and %d bytes in ddebug tables, %d bytes in (readonly) verbose section\n",
		 ntables, entries, (int)(ntables * sizeof(struct ddebug_table)),
		 verbose_bytes + (int)((char *)__stop___verbose - (char *)__start___verbose));

	ddebug_run_boot_query();

	cmdline = saved_command_line ? kstrdup(saved_command_line, GFP_KERNEL) : NULL;
	if (cmdline) {
		parse_args("dyndbg params", cmdline, NULL, 0, 0, 0, NULL, ddebug_dyndbg_boot_param_cb);
		kfree(cmdline);
	}
	return 0;

out_err:
	ddebug_remove_all_tables();
	return 0;
}
early_initcall(dynamic_debug_init);

/* The control file: a listing under ddebug_lock, and a query writer. */
static int ddebug_proc_open(struct inode *inode, struct file *file)
{
	vpr_info("called\n");
	return seq_open_private(file, &ddebug_proc_seqops, sizeof(struct ddebug_iter));
}

static const struct file_operations ddebug_proc_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = ddebug_proc_write,
	.open = ddebug_proc_open,
	.release = seq_release_private,
};

static int __init dynamic_debug_init_control(void)
{
	if (!ddebug_init_success)
		return -ENODEV;
	struct dentry *dir = debugfs_create_dir("dynamic_debug", NULL);
	if (!dir)
		return -ENOMEM;
	struct dentry *file = debugfs_create_file("control", 0644, dir, NULL, &ddebug_proc_fops);
	if (!file) {
		debugfs_remove(dir);
		return -ENOMEM;
	}
	return 0;
}
fs_initcall(dynamic_debug_init_control);
