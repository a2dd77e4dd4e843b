// The kernel's string and formatting routines as the host test build links
// them: names the host C library also has carry the norva_ prefix.
#ifndef LIB_FORMAT_KFMT_H
#define LIB_FORMAT_KFMT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/types.h>

extern "C" {
int norva_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int norva_snprintf(char *buf, size_t size, const char *fmt, ...);
int norva_sprintf(char *buf, const char *fmt, ...);
int vscnprintf(char *buf, size_t size, const char *fmt, va_list args);
int scnprintf(char *buf, size_t size, const char *fmt, ...);
int num_to_str(char *buf, int size, unsigned long long num, unsigned int width);
int vbin_printf(uint32_t *bin_buf, size_t size, const char *fmt, va_list args);
int bprintf(uint32_t *bin_buf, size_t size, const char *fmt, ...);
int bstr_printf(char *buf, size_t size, const char *fmt, const uint32_t *bin_buf);
int norva_vsscanf(const char *buf, const char *fmt, va_list args);
int norva_sscanf(const char *buf, const char *fmt, ...);
extern int kptr_restrict;
extern const unsigned char _ctype[];

int initialize_ptr_random(void);

char *norva_strcpy(char *dest, const char *src);
char *norva_stpcpy(char *dest, const char *src);
char *norva_strncpy(char *dest, const char *src, size_t count);
size_t strlcpy(char *dest, const char *src, size_t size);
ssize_t strscpy(char *dest, const char *src, size_t count);
ssize_t strscpy_pad(char *dest, const char *src, size_t count);
char *norva_strcat(char *dest, const char *src);
char *norva_strncat(char *dest, const char *src, size_t count);
size_t strlcat(char *dest, const char *src, size_t count);
int norva_strcmp(const char *a, const char *b);
int norva_strncmp(const char *a, const char *b, size_t count);
int norva_strcasecmp(const char *a, const char *b);
int norva_strncasecmp(const char *a, const char *b, size_t len);
int norva_memcmp(const void *a, const void *b, size_t count);
int norva_bcmp(const void *a, const void *b, size_t count);
size_t norva_strlen(const char *s);
size_t norva_strnlen(const char *s, size_t count);
char *norva_strchrnul(const char *s, int c);
char *strnchr(const char *s, size_t count, int c);
size_t norva_strspn(const char *s, const char *accept);
size_t norva_strcspn(const char *s, const char *reject);
char *norva_strpbrk(const char *s, const char *set);
char *norva_strsep(char **p, const char *delims);
char *norva_strstr(const char *hay, const char *needle);
char *strnstr(const char *hay, const char *needle, size_t len);
void *memscan(void *addr, int c, size_t size);
void *memchr_inv(const void *start, int c, size_t bytes);
void *memset16(uint16_t *s, uint16_t v, size_t count);
void memzero_explicit(void *s, size_t count);
char *skip_spaces(const char *s);
char *strim(char *s);
char *strreplace(char *s, char old, char new_);
bool sysfs_streq(const char *a, const char *b);
int match_string(const char *const *array, size_t n, const char *s);
int __sysfs_match_string(const char *const *array, size_t n, const char *s);
void fortify_panic(const char *name);
void *norva_memcpy(void *dest, const void *src, size_t count);
void *norva_memmove(void *dest, const void *src, size_t count);
void *norva_memset(void *s, int c, size_t count);
void *__memset32(uint32_t *s, uint32_t v, size_t count);
void *__memset64(uint64_t *s, uint32_t low, size_t count, uint32_t high);
void *norva_memchr(const void *s, int c, size_t n);
char *norva_strchr(const char *s, int c);
char *norva_strrchr(const char *s, int c);

// Dentries and files in the kernel's layout (fs_kside.cpp), for %pd and %pD.
void *fmt_dentry(void *parent, const char *name);
void *fmt_file(void *dentry);
}

// The kernel's output for a format: text (as far as size allows) and result.
struct Formatted {
	std::string text;
	int ret;
};

static inline Formatted kfmt(size_t size, const char *fmt, ...)
{
	char buf[512];
	va_list ap;

	memset(buf, 0x7e, sizeof(buf));
	va_start(ap, fmt);
	int ret = norva_vsnprintf(buf, size, fmt, ap);
	va_end(ap);
	return {size ? std::string(buf) : std::string(buf, 1), ret};
}

// Formats into a large buffer and returns the text.
#define KF(...) (kfmt(512, __VA_ARGS__).text)

#endif
