// The kernel functions the unpacker's and decoders' tests call.
#ifndef INITRAMFS_API_H
#define INITRAMFS_API_H

extern "C" {
char *unpack_to_rootfs(char *buf, unsigned long len);
extern char __irf_start[], __irf_end[];

typedef int (*decompress_fn)(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
			     long (*flush)(void *, unsigned long), unsigned char *outbuf,
			     long *posp, void (*error)(const char *x));
decompress_fn decompress_method(const unsigned char *inbuf, long len, const char **name);
int gunzip(unsigned char *, long, long (*)(void *, unsigned long), long (*)(void *, unsigned long),
	   unsigned char *, long *, void (*)(const char *));
int bunzip2(unsigned char *, long, long (*)(void *, unsigned long), long (*)(void *, unsigned long),
	    unsigned char *, long *, void (*)(const char *));
int unlzma(unsigned char *, long, long (*)(void *, unsigned long), long (*)(void *, unsigned long),
	   unsigned char *, long *, void (*)(const char *));
int unxz(unsigned char *, long, long (*)(void *, unsigned long), long (*)(void *, unsigned long),
	 unsigned char *, long *, void (*)(const char *));
int unlzo(unsigned char *, long, long (*)(void *, unsigned long), long (*)(void *, unsigned long),
	  unsigned char *, long *, void (*)(const char *));
int unlz4(unsigned char *, long, long (*)(void *, unsigned long), long (*)(void *, unsigned long),
	  unsigned char *, long *, void (*)(const char *));
}

#endif
