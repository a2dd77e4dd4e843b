// The kernel's parsing and text helpers as the host tests see them. Kernel
// headers clash with the host's types, so the functions under test are
// declared here with host types of the same sizes (long is 32 bits); names
// the host C library shares carry their norva_ prefix. view_check.cpp
// compiles this file after the kernel's own headers, so a prototype here
// that differs from the kernel's does not build.
#ifndef LIB_PARSE_TEST_H
#define LIB_PARSE_TEST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdarg>
#include <cstdint>

#include "kconsts.h"

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef uint64_t u64;
#endif

extern "C" {
const char *_parse_integer_fixup_radix(const char *s, unsigned int *base);
unsigned int _parse_integer_limit(const char *s, unsigned int base, unsigned long long *res,
				  size_t max_chars);
unsigned int _parse_integer(const char *s, unsigned int base, unsigned long long *res);
int kstrtoull(const char *s, unsigned int base, unsigned long long *res);
int kstrtoll(const char *s, unsigned int base, long long *res);
int _kstrtoul(const char *s, unsigned int base, unsigned long *res);
int _kstrtol(const char *s, unsigned int base, long *res);
int kstrtouint(const char *s, unsigned int base, unsigned int *res);
int kstrtoint(const char *s, unsigned int base, int *res);
int kstrtou16(const char *s, unsigned int base, u16 *res);
int kstrtos16(const char *s, unsigned int base, s16 *res);
int kstrtou8(const char *s, unsigned int base, u8 *res);
int kstrtos8(const char *s, unsigned int base, s8 *res);
int kstrtobool(const char *s, bool *res);
int kstrtoull_from_user(const char *s, size_t count, unsigned int base, unsigned long long *res);
int kstrtoint_from_user(const char *s, size_t count, unsigned int base, int *res);
int kstrtou8_from_user(const char *s, size_t count, unsigned int base, u8 *res);
int kstrtobool_from_user(const char *s, size_t count, bool *res);
unsigned long long simple_strtoull(const char *cp, char **endp, unsigned int base);
unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base);
long long simple_strtoll(const char *cp, char **endp, unsigned int base);
long simple_strtol(const char *cp, char **endp, unsigned int base);
unsigned long long simple_strntoull(const char *cp, char **endp, unsigned int base,
				    size_t max_chars);
}


// Command line, token tables, wildcards and argument vectors.
#ifndef NORVA_VIEW_CHECK
struct match_token {
	int token;
	const char *pattern;
};
typedef struct {
	char *from;
	char *to;
} substring_t;
#endif

extern "C" {
int get_option(char **str, int *pint);
char *get_options(const char *str, int nints, int *ints);
unsigned long long memparse(const char *ptr, char **retptr);
bool parse_option_str(const char *str, const char *option);
char *next_arg(char *args, char **param, char **val);

int match_token(char *s, const struct match_token table[], substring_t args[]);
int match_int(substring_t *s, int *result);
int match_octal(substring_t *s, int *result);
int match_hex(substring_t *s, int *result);
int match_u64(substring_t *s, u64 *result);
bool match_wildcard(const char *pattern, const char *str);
size_t match_strlcpy(char *dest, const substring_t *src, size_t size);
char *match_strdup(const substring_t *s);
bool glob_match(const char *pat, const char *str);
char **argv_split(unsigned int gfp, const char *str, int *argcp);
void argv_free(char **argv);

// The allocator double (tests/host/doubles/slab.cpp).
void host_kmalloc_fail(int skip, int n);
void host_kmalloc_fail_next(int n);
long host_kmalloc_live();
void kfree(const void *p);
}

// Text helpers, hex dumps, sequence buffers and allocated printing. The
// escape classes and the enumerators' values are the kernel's (kconsts.h).
#ifndef NORVA_VIEW_CHECK
enum string_size_units { STRING_UNITS_10 = K_STRING_UNITS_10, STRING_UNITS_2 = K_STRING_UNITS_2 };
enum { DUMP_PREFIX_NONE = K_DUMP_PREFIX_NONE, DUMP_PREFIX_ADDRESS = K_DUMP_PREFIX_ADDRESS,
       DUMP_PREFIX_OFFSET = K_DUMP_PREFIX_OFFSET };

struct seq_buf {
	char *buffer;
	size_t size;
	size_t len;
	long long readpos __attribute__((aligned(8)));
};
#endif

extern "C" {
void string_get_size(u64 size, u64 blk_size, enum string_size_units units, char *buf, int len);
int string_unescape(char *src, char *dst, size_t size, unsigned int flags);
int string_escape_mem(const char *src, size_t isz, char *dst, size_t osz, unsigned int flags,
		      const char *only);
char *kstrdup_quotable(const char *src, unsigned int gfp);
struct task_struct;
struct file;
char *kstrdup_quotable_cmdline(struct task_struct *task, unsigned int gfp);
char *kstrdup_quotable_file(struct file *file, unsigned int gfp);
int hex_to_bin(unsigned char ch);
int hex2bin(u8 *dst, const char *src, size_t count);
char *bin2hex(char *dst, const void *src, size_t count);
int hex_dump_to_buffer(const void *buf, size_t len, int rowsize, int groupsize, char *linebuf,
		       size_t linebuflen, bool ascii);
void print_hex_dump(const char *level, const char *prefix_str, int prefix_type, int rowsize,
		    int groupsize, const void *buf, size_t len, bool ascii);

int seq_buf_printf(struct seq_buf *s, const char *fmt, ...);
int seq_buf_puts(struct seq_buf *s, const char *str);
int seq_buf_putc(struct seq_buf *s, unsigned char c);
int seq_buf_putmem(struct seq_buf *s, const void *mem, unsigned int len);
int seq_buf_putmem_hex(struct seq_buf *s, const void *mem, unsigned int len);
int seq_buf_to_user(struct seq_buf *s, char *ubuf, int cnt);
struct path;
struct seq_file;
int seq_buf_print_seq(struct seq_file *m, struct seq_buf *s);
int seq_buf_path(struct seq_buf *s, const struct path *path, const char *esc);

char *kasprintf(unsigned int gfp, const char *fmt, ...);
const char *kvasprintf_const(unsigned int gfp, const char *fmt, va_list args);
}

#endif /* LIB_PARSE_TEST_H */
